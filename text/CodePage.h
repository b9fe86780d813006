#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

// An 8-bit code page: which bytes lead a double-byte character, and, for single-byte pages, the
// character each byte stands for.
class CodePage
{
public:
    using Table = std::array<char16_t, 256>;

    explicit CodePage(const Table &characters, const std::bitset<256> &leadBytes = {});

    // The program's code page: Windows-1252, its five unassigned bytes taken as the C1 controls
    // of the same value so that every byte stands for a character.
    static const CodePage &Windows1252();

    bool IsLeadByte(unsigned char byte) const { return m_leadBytes[byte]; }
    bool IsDoubleByte() const { return m_leadBytes.any(); }

    char16_t ToUnicode(unsigned char byte) const { return m_characters[byte]; }
    // Decodes bytes.size() bytes into as many UTF-16 units at `out`.
    void ToUnicode(std::string_view bytes, char16_t *out) const;

    // The byte for `character`, or '?' when the code page lacks it.
    char FromUnicode(char32_t character) const;
    bool Contains(char32_t character) const;
    // Encodes UTF-16 text; a character outside the code page, a surrogate pair included, becomes
    // one '?'.
    std::string FromUnicode(std::u16string_view text) const;

private:
    Table m_characters;
    std::bitset<256> m_leadBytes;
    std::array<unsigned char, 0x10000> m_bytes {}; // UTF-16 unit -> byte, 0 where unmapped
    // Whether bytes 0x00-0x7F and 0xA0-0xFF are the characters of the same value, both ways:
    // text in those ranges then converts 16 characters at a time.
    bool m_latin1Identity = false;
};
