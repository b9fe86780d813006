#include "AdjustLineBreaks.h"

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
