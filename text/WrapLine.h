#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Every length of the layout is a Fixed: 1/64 pixel, as a font gives its advances. Sums along
// a row are std::int64_t of the same unit.
using Fixed = std::int32_t;

// A font's advance for each of the 256 bytes. The font draws every byte with one glyph of its
// own, with no kerning between them, so a row's width is the sum of its bytes'.
struct Advances
{
    std::array<Fixed, 256> width {};
    // The distance between tab stops; a tab advances to the next multiple of it. Without stops
    // (0 or less) a tab advances its own width.
    Fixed tabStop = 0;
    // The largest entry of `width`: a line without tabs no longer than `row width / widest` bytes
    // fits.
    Fixed widest = 0;
};

// Spaces and tabs: a row breaks after a run of them, which hangs past the margin.
inline bool IsBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// The advance of `byte` standing at `x` in its row.
inline std::int64_t AdvanceAt(const Advances &advances, unsigned char byte, std::int64_t x)
{
    if (byte == '\t' && advances.tabStop > 0)
        return (x / advances.tabStop + 1) * advances.tabStop - x;
    return advances.width[byte];
}

// Wraps one line (its bytes without the CR LF) at `width`, a display matter only: appends to
// `rowStarts` the offset in `line` of every row after the first. A row breaks after a run of
// spaces or tabs, which hang past the margin; a word wider than the row breaks after the last
// byte that fits, and every row holds at least one byte. An empty line is one row.
void WrapLine(std::string_view line, const Advances &advances, Fixed width,
              std::vector<std::uint32_t> &rowStarts);

// The number of rows WrapLine() makes, without keeping them.
std::size_t CountRows(std::string_view line, const Advances &advances, Fixed width);
