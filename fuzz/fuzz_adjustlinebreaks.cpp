// The line break normaliser against the rules byte by byte, on both kinds of code page. The
// first input byte picks the code page, an alphabet dense in line breaks, NULs and lead bytes,
// and the text's place in memory; the rest is the text. Each text goes through whole and cut
// short by every tail length the 16-byte blocks can leave.
#include "AdjustLineBreaks.h"
#include "FuzzCheck.h"
#include "LineStarts.h"
#include "ReferenceText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void Check(std::string_view text, const CodePage &codePage)
{
    // Exactly the room promised, so that AddressSanitizer sees a write past it.
    const std::unique_ptr<char[]> out(new char[2 * text.size()]);
    const std::size_t length = AdjustLineBreaks(text, out.get(), codePage);
    FUZZ_CHECK(length <= 2 * text.size());
    const std::string_view result(out.get(), length);
    FUZZ_CHECK(result == ReferenceLineBreaks(text, codePage));
    // On a single-byte page the result has CR LF throughout, so a second pass keeps it; and the
    // load's route, which scans the text first, finding its line starts on the way, then adjusts
    // it where it stands up to its first NUL, gives the same up to there.
    if (!codePage.IsDoubleByte()) {
        const std::unique_ptr<char[]> again(new char[2 * length]);
        FUZZ_CHECK(AdjustLineBreaks(result, again.get(), codePage) == length);
        FUZZ_CHECK(std::memcmp(again.get(), out.get(), length) == 0);

        const LineBreakScan scan = ScanLineBreaks(text, SIZE_MAX);
        FUZZ_CHECK(scan.length == std::min(text.find('\0'), text.size()));
        const std::string_view cut = result.substr(0, result.find('\0'));
        FUZZ_CHECK(scan.length + scan.growth == cut.size());
        // Exactly the room the cut text takes.
        const std::unique_ptr<char[]> inPlace(new char[cut.size()]);
        std::memcpy(inPlace.get(), text.data(), scan.length);
        AdjustLineBreaksInPlace(inPlace.get(), scan.length, scan.growth);
        FUZZ_CHECK(std::memcmp(inPlace.get(), cut.data(), cut.size()) == 0);
        LineStarts built;
        built.Build(cut);
        FUZZ_CHECK(scan.lines.Count() == built.Count());
        for (std::size_t line = 0; line < built.Count(); ++line)
            FUZZ_CHECK(scan.lines.Start(line) == built.Start(line));

        // A limit the adjusted text passes stops the scan with its length past the limit.
        if (!cut.empty()) {
            const std::size_t limit = (cut.size() - 1) * (1 + text.size() % 3) / 3;
            const LineBreakScan stopped = ScanLineBreaks(text, limit);
            FUZZ_CHECK(stopped.length + stopped.growth > limit);
            FUZZ_CHECK(stopped.lines.Count() <= built.Count());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t options = data[0];
    const CodePage &codePage = options & 1 ? DoubleByteCodePage() : CodePage::Windows1252();
    const bool dense = options & 2;
    const std::size_t shift = options >> 4;
    const std::size_t length = size - 1;

    const std::unique_ptr<char[]> buffer(new char[shift + length]);
    char *const text = buffer.get() + shift;
    static constexpr char Alphabet[8] = {'\r', '\n', '\r', '\n', '\0', 'a', '\x81', '\xFC'};
    for (std::size_t i = 0; i < length; ++i)
        text[i] = dense ? Alphabet[data[1 + i] % 8] : static_cast<char>(data[1 + i]);

    for (const std::size_t cut : {0, 1, 2, 15, 16, 17, 31, 32, 33}) {
        if (cut <= length)
            Check(std::string_view(text, length - cut), codePage);
    }
    return 0;
}
