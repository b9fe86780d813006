#pragma once

#include "CodePage.h"

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The line break rules byte by byte, as they read: a lead byte takes the next byte along, CR LF
// stays, every other CR or LF becomes CR LF, and every other byte, NUL included, is copied.
inline std::string ReferenceLineBreaks(std::string_view text, const CodePage &codePage)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (codePage.IsLeadByte(static_cast<unsigned char>(byte))) {
            result += text.substr(i, 2);
            ++i;
        } else if (byte == '\r' || byte == '\n') {
            result += "\r\n";
            if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += byte;
        }
    }
    return result;
}

// Where the lines of a text with CR LF throughout start: at 0, and one past every LF.
inline std::vector<std::size_t> ReferenceLineStarts(std::string_view text)
{
    std::vector<std::size_t> starts {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

// A double-byte code page with the lead bytes of Shift-JIS; only they matter to line breaks.
inline const CodePage &DoubleByteCodePage()
{
    static const CodePage codePage = [] {
        CodePage::Table characters;
        for (int byte = 0; byte < 256; ++byte)
            characters[byte] = static_cast<char16_t>(byte);
        std::bitset<256> leadBytes;
        for (int byte = 0x81; byte <= 0x9F; ++byte)
            leadBytes.set(byte);
        for (int byte = 0xE0; byte <= 0xFC; ++byte)
            leadBytes.set(byte);
        return CodePage(characters, leadBytes);
    }();
    return codePage;
}
