#include "WrapLine.h"

#include <cstring>

namespace {

// Whether the whole line fits in one row without looking at its bytes one by one: no byte is
// wider than `widest`, and a tab, which may be, advances at most one tab stop.
bool FitsUnscanned(std::string_view line, const Advances &advances, std::int32_t width)
{
    if (width < 0)
        return line.empty();
    const auto fits = [&line, width](std::int32_t widest) {
        return widest <= 0 || line.size() <= std::size_t(width / widest);
    };
    if (!fits(advances.widest))
        return false;
    return advances.tabStop <= advances.widest || !std::memchr(line.data(), '\t', line.size())
        || fits(advances.tabStop);
}

// The greedy wrap shared by WrapLine() and CountRows(): calls `newRow(offset)` for the start of
// every row after the first.
template<typename NewRow>
void Wrap(std::string_view line, const Advances &advances, std::int32_t width, NewRow newRow)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
    const std::size_t size = line.size();
    const std::int32_t *advance = advances.width.data();
    const std::int64_t tabStop = advances.tabStop;
    std::size_t rowStart = 0;
    // The first byte of the word the row ends in, and the row's width before it; a word that
    // begins the row offers no break before it.
    std::size_t wordStart = 0;
    std::int64_t wordX = 0;
    bool afterBlank = false;
    std::int64_t x = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == ' ') {
            x += advance[byte];
            afterBlank = true;
            continue;
        }
        if (byte == '\t') {
            x = tabStop > 0 ? (x / tabStop + 1) * tabStop : x + advance[byte];
            afterBlank = true;
            continue;
        }
        if (afterBlank) {
            afterBlank = false;
            wordStart = i;
            wordX = x;
        }
        const std::int32_t byteWidth = advance[byte];
        x += byteWidth;
        if (x <= width || i == rowStart)
            continue;
        // The blanks before the word hang past the margin; the word moves to a row of its own.
        if (wordStart > rowStart) {
            rowStart = wordStart;
            newRow(rowStart);
            x -= wordX;
        }
        // A word wider than the row: its bytes so far fill the row.
        if (x > width && i > rowStart) {
            rowStart = i;
            newRow(rowStart);
            x = byteWidth;
        }
    }
}

} // namespace

void WrapLine(std::string_view line, const Advances &advances, std::int32_t width,
              std::vector<std::uint32_t> &rowStarts)
{
    if (FitsUnscanned(line, advances, width))
        return;
    Wrap(line, advances, width,
         [&rowStarts](std::size_t offset) { rowStarts.push_back(std::uint32_t(offset)); });
}

std::size_t CountRows(std::string_view line, const Advances &advances, std::int32_t width)
{
    if (FitsUnscanned(line, advances, width))
        return 1;
    std::size_t rows = 1;
    Wrap(line, advances, width, [&rows](std::size_t) { ++rows; });
    return rows;
}
