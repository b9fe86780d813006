#include "AdjustLineBreaks.h"

#include <algorithm>
#include <cstdint>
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

LineBreakScan ScanLineBreaks(std::string_view text, std::size_t limit)
{
    // A line break is found at its first byte, a CR or an LF after none: the next line starts
    // past the CR LF that byte becomes, moved on by a byte for each lone CR or LF before it.
    // Whether a CR is lone shows only at the byte after it.
    LineBreakScan scan;
    scan.lines.Append(0);
    const char *const bytes = text.data();
    std::size_t size = text.size();
    std::size_t lone = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    std::uint64_t crBefore = 0; // the last byte of the block before was a CR
    for (; size - i >= 64; i += 64) {
        // A bit a byte of the 64 from i on.
        std::uint64_t crs = 0;
        std::uint64_t lfs = 0;
        std::uint64_t nuls = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i block
                = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 16 * part));
            const auto bits = [&](__m128i byte) {
                return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, byte))))
                    << (16 * part);
            };
            crs |= bits(cr);
            lfs |= bits(lf);
            nuls |= bits(nul);
        }
        if (nuls != 0) {
            // The rest, from here to the NUL, goes byte by byte.
            size = i + std::size_t(__builtin_ctzll(nuls));
            break;
        }
        const std::uint64_t loneLfs = lfs & ~(crs << 1 | crBefore);
        const std::uint64_t lfAfter = size - i > 64 && bytes[i + 64] == '\n';
        const std::uint64_t lones = loneLfs | (crs & ~(lfs >> 1 | lfAfter << 63));
        for (std::uint64_t ends = crs | loneLfs; ends != 0; ends &= ends - 1) {
            const std::size_t at = i + std::size_t(__builtin_ctzll(ends));
            scan.lines.Append(std::uint32_t(at + lone + 2));
            lone += (lones >> (at - i)) & 1;
        }
        crBefore = crs >> 63;
        if (i + 64 + lone > limit) {
            scan.length = i + 64;
            scan.growth = lone;
            return scan;
        }
    }
#endif
    for (; i < size; ++i) {
        const char byte = bytes[i];
        if (byte == '\0') {
            size = i;
            break;
        }
        if (byte == '\r' || (byte == '\n' && (i == 0 || bytes[i - 1] != '\r'))) {
            scan.lines.Append(std::uint32_t(i + lone + 2));
            lone += byte == '\n' || i + 1 == size || bytes[i + 1] != '\n';
        }
        if (i + 1 + lone > limit) {
            scan.length = i + 1;
            scan.growth = lone;
            return scan;
        }
    }
    scan.length = size;
    scan.growth = lone;
    return scan;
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
