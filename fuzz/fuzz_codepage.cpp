// The code page both ways. Bytes -> text -> bytes gives the bytes back, in bulk as one by one;
// text -> bytes gives each character's byte, and '?' for every character outside the page and
// for nothing else. The first input byte picks the page and the text's place in memory; the rest
// is read as bytes, as UTF-16 units and as 32-bit characters.
#include "CodePage.h"
#include "FuzzCheck.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A single-byte page whose upper half is not Latin-1, so the table route takes every byte there.
const CodePage &CyrillicCodePage()
{
    static const CodePage codePage = [] {
        CodePage::Table characters;
        for (int byte = 0; byte < 256; ++byte)
            characters[byte] = static_cast<char16_t>(byte < 0x80 ? byte : 0x0400 + byte - 0x80);
        return CodePage(characters);
    }();
    return codePage;
}

// The lowest byte that stands for each UTF-16 unit, -1 for none, found by trying every byte.
using ByteOf = std::array<int, 0x10000>;

std::unique_ptr<ByteOf> MakeByteOf(const CodePage &codePage)
{
    auto byteOf = std::make_unique<ByteOf>();
    byteOf->fill(-1);
    for (int byte = 255; byte >= 0; --byte)
        (*byteOf)[codePage.ToUnicode(static_cast<unsigned char>(byte))] = byte;
    return byteOf;
}

const ByteOf &ByteOfPage(const CodePage &codePage)
{
    static const std::unique_ptr<ByteOf> windows1252 = MakeByteOf(CodePage::Windows1252());
    static const std::unique_ptr<ByteOf> cyrillic = MakeByteOf(CyrillicCodePage());
    return &codePage == &CyrillicCodePage() ? *cyrillic : *windows1252;
}

char ReferenceByte(const ByteOf &byteOf, char32_t character)
{
    if (character >= byteOf.size() || byteOf[character] < 0)
        return '?';
    return static_cast<char>(byteOf[character]);
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void CheckBytes(std::string_view bytes, const CodePage &codePage)
{
    std::u16string text(bytes.size(), u'\0');
    codePage.ToUnicode(bytes, text.data());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        FUZZ_CHECK(text[i] == codePage.ToUnicode(static_cast<unsigned char>(bytes[i])));
    FUZZ_CHECK(codePage.FromUnicode(text) == bytes);
}

void CheckUnits(std::u16string_view units, const CodePage &codePage)
{
    const ByteOf &byteOf = ByteOfPage(codePage);
    // A surrogate pair is one character, and none of this code page's.
    std::string expectedText;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            expectedText += '?';
            ++i;
        } else {
            expectedText += ReferenceByte(byteOf, units[i]);
        }
    }
    FUZZ_CHECK(codePage.FromUnicode(units) == expectedText);
}

void CheckCharacter(char32_t character, const CodePage &codePage)
{
    const char expected = ReferenceByte(ByteOfPage(codePage), character);
    FUZZ_CHECK(codePage.FromUnicode(character) == expected);
    FUZZ_CHECK(codePage.Contains(character) == (expected != '?' || character == U'?'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t options = data[0];
    const CodePage &codePage = options & 1 ? CyrillicCodePage() : CodePage::Windows1252();
    const std::size_t shift = options >> 4;
    const std::uint8_t *const input = data + 1;
    const std::size_t length = size - 1;

    const std::unique_ptr<char[]> bytes(new char[shift + length]);
    for (std::size_t i = 0; i < length; ++i)
        bytes[shift + i] = static_cast<char>(input[i]);
    CheckBytes(std::string_view(bytes.get() + shift, length), codePage);

    const std::size_t unitCount = length / 2;
    const std::unique_ptr<char16_t[]> units(new char16_t[shift + unitCount]);
    for (std::size_t i = 0; i < unitCount; ++i)
        units[shift + i] = static_cast<char16_t>(input[2 * i] | input[2 * i + 1] << 8);
    CheckUnits(std::u16string_view(units.get() + shift, unitCount), codePage);

    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        CheckCharacter(static_cast<char32_t>(input[i] | input[i + 1] << 8 | input[i + 2] << 16
                                             | std::uint32_t(input[i + 3]) << 24),
                       codePage);
    }
    return 0;
}
