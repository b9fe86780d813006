// The line wrap's rules, checked on its rows rather than against a second wrap: every byte lies
// on exactly one row; a row is no wider than the width, its trailing spaces and tabs hanging
// past it, unless it holds a single character; a row starts only after a run of spaces or tabs,
// or inside a word that fills the row before it; and no row could have taken the next row's
// first word. The first input bytes pick the font's advances, the tab stop and the width; the
// rest is the line.
#include "FuzzCheck.h"
#include "WrapLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The x just past `line[from, to)` on a row that starts at `from`, and past its last byte that
// is not blank.
struct Extent
{
    std::int64_t end = 0;
    std::int64_t visible = 0;
};

Extent Measure(std::string_view line, std::size_t from, std::size_t to, const Advances &advances)
{
    Extent extent;
    for (std::size_t i = from; i < to; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\t' && advances.tabStop > 0)
            extent.end = (extent.end / advances.tabStop + 1) * advances.tabStop;
        else
            extent.end += advances.width[byte];
        if (!IsBlank(line[i]))
            extent.visible = extent.end;
    }
    return extent;
}

// The end of the word that starts at `from`.
std::size_t WordEnd(std::string_view line, std::size_t from)
{
    while (from < line.size() && !IsBlank(line[from]))
        ++from;
    return from;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    Advances advances;
    // Advances of 0 to 16 pixels in 1/64 pixel: one for every byte, or a few font-like classes.
    std::uint32_t state = data[0] | std::uint32_t(data[1]) << 8;
    for (int byte = 0; byte < 256; ++byte) {
        state = state * 1103515245u + 12345u;
        const std::int32_t random = std::int32_t((state >> 16) % (16 * 64 + 1));
        advances.width[byte] = data[0] & 1 ? random : 64 * (4 + byte % 4) * ((data[0] >> 1) & 3);
    }
    advances.tabStop = data[2] % 4 == 0 ? 0 : 64 * (data[2] % 64);
    advances.widest = *std::max_element(advances.width.begin(), advances.width.end());
    // From a little below 0 to about 60 characters of 16 pixels.
    const std::int32_t width = std::int32_t(data[3]) * 256 - 64 * 16;

    // Most lines in a small alphabet, so that runs of blanks and long words are common.
    std::string line;
    const bool dense = data[1] & 1;
    static constexpr char Alphabet[8] = {'a', 'b', ' ', ' ', '\t', 'W', 'i', '\xE9'};
    for (std::size_t i = 4; i < size; ++i)
        line += dense ? Alphabet[data[i] % 8] : static_cast<char>(data[i]);

    std::vector<std::uint32_t> rowStarts;
    WrapLine(line, advances, width, rowStarts);
    FUZZ_CHECK(CountRows(line, advances, width) == rowStarts.size() + 1);

    std::size_t rowStart = 0;
    for (std::size_t row = 0; row <= rowStarts.size(); ++row) {
        const std::size_t rowEnd = row < rowStarts.size() ? rowStarts[row] : line.size();
        // Rows in order, none empty but the one row of an empty line.
        FUZZ_CHECK(rowEnd > rowStart || (line.empty() && rowStarts.empty()));
        const Extent extent = Measure(line, rowStart, rowEnd, advances);
        std::size_t characters = rowEnd;
        while (characters > rowStart && IsBlank(line[characters - 1]))
            --characters;
        FUZZ_CHECK(extent.visible <= width || characters - rowStart <= 1);
        if (rowEnd < line.size()) {
            FUZZ_CHECK(!IsBlank(line[rowEnd]));
            if (IsBlank(line[rowEnd - 1])) {
                // After a run of blanks: the next word did not fit.
                FUZZ_CHECK(Measure(line, rowStart, WordEnd(line, rowEnd), advances).visible
                           > width);
            } else {
                // Inside a word that fills a row of its own: its next byte did not fit.
                FUZZ_CHECK(std::none_of(line.begin() + std::ptrdiff_t(rowStart),
                                        line.begin() + std::ptrdiff_t(rowEnd), IsBlank));
                FUZZ_CHECK(Measure(line, rowStart, rowEnd + 1, advances).visible > width);
            }
        }
        rowStart = rowEnd;
    }
    return 0;
}
