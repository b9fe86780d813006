#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The counts a new row table gives the `lines` lines of a run estimated at `rows` rows, as its
// rule reads: at least one a line, the k-th of n lines floor((k + 1) * rows / n) -
// floor(k * rows / n).
inline std::vector<std::uint32_t> SpreadRows(std::size_t lines, std::uint64_t rows)
{
    rows = std::max<std::uint64_t>(rows, lines);
    std::vector<std::uint32_t> counts;
    for (std::uint64_t k = 0; k < lines; ++k)
        counts.push_back(std::uint32_t((k + 1) * rows / lines - k * rows / lines));
    return counts;
}
