#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A font's advance for each of the 256 bytes, in 1/64 pixel. The font draws every byte with one
// glyph of its own, with no kerning between them, so a row's width is the sum of its bytes'.
struct Advances
{
    std::array<std::int32_t, 256> width {};
    // The distance between tab stops; a tab advances to the next multiple of it.
    std::int32_t tabStop = 0;
    // The largest entry of `width`: a line without tabs no longer than `row width / widest` bytes
    // fits.
    std::int32_t widest = 0;
};

// Wraps one line (its bytes without the CR LF) at `width`, a display matter only: appends to
// `rowStarts` the offset in `line` of every row after the first. A row breaks after a run of
// spaces or tabs, which hang past the margin; a word wider than the row breaks after the last
// byte that fits, and every row holds at least one byte. An empty line is one row.
void WrapLine(std::string_view line, const Advances &advances, std::int32_t width,
              std::vector<std::uint32_t> &rowStarts);

// The number of rows WrapLine() makes, without keeping them.
std::size_t CountRows(std::string_view line, const Advances &advances, std::int32_t width);
