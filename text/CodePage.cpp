/*
 * Builds an 8-bit code page from a byte-to-UTF-16 table. The constructor derives the reverse array
 * and whether the Latin-1 ranges map to themselves, which lets ToUnicode widen 16 bytes at a time
 * with SSE2. Windows1252 builds its table once. The encoders turn characters the page lacks into
 * '?'.
 */
#include "CodePage.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes, and UTF-16 units, that Latin-1 and the page may share.
bool IsLatin1Identical(int value)
{
    // 0x80-0x9F are left out: the table may give those bytes other characters, so they are always
    // looked up.
    return value < 0x80 || (value >= 0xA0 && value <= 0xFF);
}

} // namespace

CodePage::CodePage(const Table &characters, const std::bitset<256> &leadBytes)
    : m_characters(characters), m_leadBytes(leadBytes)
{
    // Filled from the top so that a character two bytes share encodes to the lower byte.
    for (int byte = 255; byte >= 0; --byte)
        m_bytes[m_characters[byte]] = static_cast<unsigned char>(byte);
    // A page with lead bytes never takes the fast path.
    m_latin1Identity = !leadBytes.any();
    for (int byte = 0; byte < 256; ++byte) {
        // Checks both directions: byte b must decode to b, and character b must encode back to b.
        if (IsLatin1Identical(byte) && (m_characters[byte] != byte || m_bytes[byte] != byte))
            m_latin1Identity = false;
    }
}

const CodePage &CodePage::Windows1252()
{
    static const CodePage codePage = [] {
        Table table;
        // Starting from identity, every byte not listed below decodes to its own value.
        for (int byte = 0; byte < 256; ++byte)
            table[byte] = static_cast<char16_t>(byte);
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep the C1 controls they already hold.
        const std::pair<unsigned char, char16_t> assigned[] = {
            {0x80, u'\u20AC'}, {0x82, u'\u201A'}, {0x83, u'\u0192'}, {0x84, u'\u201E'},
            {0x85, u'\u2026'}, {0x86, u'\u2020'}, {0x87, u'\u2021'}, {0x88, u'\u02C6'},
            {0x89, u'\u2030'}, {0x8A, u'\u0160'}, {0x8B, u'\u2039'}, {0x8C, u'\u0152'},
            {0x8E, u'\u017D'}, {0x91, u'\u2018'}, {0x92, u'\u2019'}, {0x93, u'\u201C'},
            {0x94, u'\u201D'}, {0x95, u'\u2022'}, {0x96, u'\u2013'}, {0x97, u'\u2014'},
            {0x98, u'\u02DC'}, {0x99, u'\u2122'}, {0x9A, u'\u0161'}, {0x9B, u'\u203A'},
            {0x9C, u'\u0153'}, {0x9E, u'\u017E'}, {0x9F, u'\u0178'},
        };
        for (const auto &[byte, character] : assigned)
            table[byte] = character;
        // Without lead bytes, and identical outside 0x80-0x9F, this page gets m_latin1Identity
        // set, so decoding takes the fast path.
        return CodePage(table);
    }();
    return codePage;
}

void CodePage::ToUnicode(std::string_view bytes, char16_t *out) const
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = in + bytes.size();
#if defined(__SSE2__)
    if (m_latin1Identity) {
        const __m128i zero = _mm_setzero_si128();
        // The bytes left over after the last whole block of 16 go to the loop below.
        for (; end - in >= 16; in += 16, out += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            // byte - 0x80 is below 0x20 just for 0x80-0x9F, the bytes that need the table.
            const __m128i c1 = _mm_cmpeq_epi8(
                _mm_subs_epu8(_mm_sub_epi8(block, _mm_set1_epi8(char(0x80))), _mm_set1_epi8(0x1F)),
                zero);
            // Byte 0x80 gives 0x00, and saturating minus 0x1F stays 0, so it is flagged; 0xA0
            // gives 0x20, then 1, so it is not. Any flagged byte sends the block through the
            // table.
            if (_mm_movemask_epi8(c1) != 0) {
                for (int i = 0; i < 16; ++i)
                    out[i] = m_characters[in[i]];
                continue;
            }
            // Unpacking with zero widens each byte to a 16-bit unit: the low eight bytes, then the
            // high eight.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
        }
    }
#endif
    // Covers the tail, and every byte when SSE2 or the identity is absent.
    while (in != end)
        *out++ = m_characters[*in++];
}

bool CodePage::Contains(char32_t character) const
{
    // m_bytes holds 0 both for the character of byte 0 and for characters the page lacks.
    return character < m_bytes.size() && (m_bytes[character] != 0 || m_characters[0] == character);
}

char CodePage::FromUnicode(char32_t character) const
{
    return Contains(character) ? static_cast<char>(m_bytes[character]) : '?';
}

std::string CodePage::FromUnicode(std::u16string_view text) const
{
    std::string bytes;
    // At most one byte per UTF-16 unit.
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one is a character beyond the table, so the pair
        // gives one '?'. A lone surrogate is looked up as a unit.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()
            && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pair)
            ++i;
        bytes += pair ? '?' : FromUnicode(unit);
    }
    return bytes;
}
