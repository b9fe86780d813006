#include "AdjustLineBreaks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsLineBreak(char byte)
{
    return byte == '\r' || byte == '\n';
}

// The first CR or LF in [begin, end), or end.
const char *FindLineBreak(const char *begin, const char *end)
{
    const char *p = begin;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits
            = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    while (p != end && !IsLineBreak(*p))
        ++p;
    return p;
}

// The last CR or LF in [begin, end), or nullptr.
char *FindLastLineBreak(char *begin, char *end)
{
    char *p = end;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p - begin >= 16; p -= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 16));
        const int hits
            = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return p - 16 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
    }
#endif
    while (p != begin) {
        if (IsLineBreak(*--p))
            return p;
    }
    return nullptr;
}

// The first CR, LF or lead byte in [begin, end), or end.
const char *FindLineBreakOrLeadByte(const char *begin, const char *end, const CodePage &codePage)
{
    const char *p = begin;
    while (p != end && !IsLineBreak(*p) && !codePage.IsLeadByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

} // namespace

std::size_t AdjustLineBreaks(std::string_view text, char *out, const CodePage &codePage)
{
    // The program's own code page is single-byte. The double-byte route stays because the rules
    // for a text's line breaks are defined for double-byte code pages as well.
    const bool doubleByte = codePage.IsDoubleByte();
    const char *const end = text.data() + text.size();
    char *o = out;
    // Bytes from runStart on are copied unchanged up to the next lone CR or LF, so a text that
    // already has CR LF throughout is copied in one piece.
    const char *runStart = text.data();
    const char *p = runStart;
    for (;;) {
        p = doubleByte ? FindLineBreakOrLeadByte(p, end, codePage) : FindLineBreak(p, end);
        if (p == end)
            break;
        if (doubleByte && codePage.IsLeadByte(static_cast<unsigned char>(*p))) {
            p += end - p >= 2 ? 2 : 1;
        } else if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
            p += 2;
        } else {
            std::memcpy(o, runStart, static_cast<std::size_t>(p - runStart));
            o += p - runStart;
            *o++ = '\r';
            *o++ = '\n';
            runStart = ++p;
        }
    }
    std::memcpy(o, runStart, static_cast<std::size_t>(end - runStart));
    o += end - runStart;
    return static_cast<std::size_t>(o - out);
}

std::size_t LineBreakGrowth(std::string_view text)
{
    // Each CR and each LF adds a byte, except the two of a CR LF.
    const char *p = text.data();
    const char *const end = p + text.size();
    if (p == end)
        return 0;
    std::size_t breaks = IsLineBreak(*p++);
    std::size_t pairs = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    const auto sum = [zero](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    };
    // A count a byte lane, summed before a lane can overflow.
    while (end - p >= 16) {
        const std::size_t blocks = std::min<std::size_t>(std::size_t(end - p) / 16, 255);
        __m128i breakCounts = zero;
        __m128i pairCounts = zero;
        for (std::size_t i = 0; i < blocks; ++i, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 1));
            const __m128i isLf = _mm_cmpeq_epi8(block, lf);
            breakCounts = _mm_sub_epi8(breakCounts, _mm_or_si128(_mm_cmpeq_epi8(block, cr), isLf));
            pairCounts = _mm_sub_epi8(pairCounts, _mm_and_si128(isLf, _mm_cmpeq_epi8(before, cr)));
        }
        breaks += sum(breakCounts);
        pairs += sum(pairCounts);
    }
#endif
    for (; p != end; ++p) {
        breaks += IsLineBreak(*p);
        pairs += *p == '\n' && p[-1] == '\r';
    }
    return breaks - 2 * pairs;
}

void AdjustLineBreaksInPlace(char *data, std::size_t length, std::size_t growth)
{
    // From the end backwards, so that every byte is moved before the text growing ahead of it
    // covers it. The bytes after a lone CR or LF up to the one before move unchanged; once as
    // many lone ones were met as there is growth, the rest is in place already.
    char *runEnd = data + length;
    char *out = runEnd + growth;
    char *p = runEnd;
    while (out != runEnd) {
        p = FindLastLineBreak(data, p);
        if (*p == '\n' && p != data && p[-1] == '\r') {
            --p;
            continue;
        }
        const auto run = static_cast<std::size_t>(runEnd - (p + 1));
        out -= run;
        std::memmove(out, p + 1, run);
        *--out = '\n';
        *--out = '\r';
        runEnd = p;
    }
}
