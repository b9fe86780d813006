#include "WrapLine.h"

#include <bit>
#include <cstring>

namespace {

// Whether the whole line fits in one row: without a look at its bytes when no byte is wider than
// `widest` and a tab, which may be, advances at most one tab stop; by the sum of its advances when
// it is short enough to be likely to fit and has no tab that goes to a stop, whose advance depends
// on where it stands.
bool FitsOneRow(std::string_view line, const Advances &advances, Fixed width)
{
    if (line.empty())
        return true;
    if (width < 0)
        return false;
    // Products, not quotients: a division costs as much as adding up a dozen bytes.
    const auto size = static_cast<std::int64_t>(line.size());
    const std::int64_t widest = advances.widest;
    if (size / 2 * widest > width)
        return false;
    const bool tabs = advances.tabStop > 0 && std::memchr(line.data(), '\t', line.size());
    const bool wideTabs = tabs && advances.tabStop > advances.widest;
    if (size * widest <= width && (!wideTabs || size * std::int64_t(advances.tabStop) <= width))
        return true;
    if (tabs)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
    const std::int32_t *advance = advances.width.data();
    std::int64_t sums[4] = {};
    std::size_t i = 0;
    for (; i + 4 <= line.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k)
            sums[k] += advance[bytes[i + k]];
    }
    for (; i < line.size(); ++i)
        sums[0] += advance[bytes[i]];
    return sums[0] + sums[1] + sums[2] + sums[3] <= width;
}

constexpr std::size_t Chunk = 8;
constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t Low7 = 0x7f7f7f7f7f7f7f7f;

// The high bit of each byte of `chunk` that equals `byte`, and of no other.
std::uint64_t BytesEqual(std::uint64_t chunk, unsigned char byte)
{
    const std::uint64_t v = chunk ^ (Ones * byte);
    return ~(((v & Low7) + Low7) | v | Low7);
}

// The position in memory order of the last byte marked in `bytes`, which is not 0.
unsigned LastMarked(std::uint64_t bytes)
{
    if constexpr (std::endian::native == std::endian::little)
        return unsigned(63 - std::countl_zero(bytes)) / 8;
    else
        return unsigned(std::countr_zero(bytes)) / 8;
}

// The end of the run of blanks from `i` on.
std::size_t EndOfBlanks(const unsigned char *bytes, std::size_t i, std::size_t size)
{
    constexpr std::uint64_t High = Ones * 0x80;
    for (; size - i >= Chunk; i += Chunk) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + i, Chunk);
        const std::uint64_t others = ~(BytesEqual(chunk, ' ') | BytesEqual(chunk, '\t')) & High;
        if (others == 0)
            continue;
        if constexpr (std::endian::native == std::endian::little)
            return i + unsigned(std::countr_zero(others)) / 8;
        else
            return i + unsigned(std::countl_zero(others)) / 8;
    }
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    return i;
}

// The greedy wrap shared by WrapLine() and CountRows(): calls `newRow(offset)` for the start of
// every row after the first.
template<typename NewRow>
void Wrap(std::string_view line, const Advances &advances, Fixed width, NewRow newRow)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
    const std::size_t size = line.size();
    const std::int32_t *advance = advances.width.data();
    std::size_t rowStart = 0;
    // The first byte of the word the row ends in, and the row's width before it; a word that
    // begins the row offers no break before it.
    std::size_t wordStart = 0;
    std::int64_t wordX = 0;
    bool afterBlank = false;
    std::int64_t x = 0;
    std::size_t i = 0;
    while (i < size) {
        // Blanks past the margin hang however wide they are: only where they end matters.
        if (afterBlank && x > width) {
            i = EndOfBlanks(bytes, i, size);
            if (i == size)
                break;
        }
        // Most of a row fits a chunk at a time: without a tab, its width is the sum of its
        // bytes', and only its last run of blanks matters for the next break.
        std::size_t slowEnd = size;
        if (size - i >= Chunk) {
            std::uint64_t chunk;
            std::memcpy(&chunk, bytes + i, Chunk);
            std::int64_t widths[Chunk];
            std::int64_t sum = 0;
            for (std::size_t k = 0; k < Chunk; ++k) {
                sum += advance[bytes[i + k]];
                widths[k] = sum;
            }
            if (x + sum <= width && !BytesEqual(chunk, '\t')) {
                if (const std::uint64_t blanks = BytesEqual(chunk, ' ')) {
                    const unsigned last = LastMarked(blanks);
                    afterBlank = last == Chunk - 1;
                    if (!afterBlank) {
                        wordStart = i + last + 1;
                        wordX = x + widths[last];
                    }
                } else if (afterBlank) {
                    afterBlank = false;
                    wordStart = i;
                    wordX = x;
                }
                x += sum;
                i += Chunk;
                continue;
            }
            slowEnd = i + Chunk;
        }
        for (; i < slowEnd; ++i) {
            const unsigned char byte = bytes[i];
            if (byte == ' ') {
                x += advance[byte];
                afterBlank = true;
                continue;
            }
            if (byte == '\t') {
                x += AdvanceAt(advances, byte, x);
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
            // The blanks before the word hang past the margin; the word moves to a row of its
            // own.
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
}

} // namespace

void WrapLine(std::string_view line, const Advances &advances, Fixed width,
              std::vector<std::uint32_t> &rowStarts)
{
    if (FitsOneRow(line, advances, width))
        return;
    Wrap(line, advances, width,
         [&rowStarts](std::size_t offset) { rowStarts.push_back(std::uint32_t(offset)); });
}

std::size_t CountRows(std::string_view line, const Advances &advances, Fixed width)
{
    if (FitsOneRow(line, advances, width))
        return 1;
    std::size_t rows = 1;
    Wrap(line, advances, width, [&rows](std::size_t) { ++rows; });
    return rows;
}
