#include "LineRows.h"

#include "PageArray.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Lines are kept in blocks of this many; the sums cover whole blocks, and a query adds up at
// most one block's lines itself.
constexpr std::size_t BlockLines = 128;
// Two bytes a line: the exact flag and the count, or Big for a count kept in the side table.
constexpr std::uint16_t ExactBit = 0x8000;
constexpr std::uint16_t CountMask = 0x7fff;
constexpr std::uint16_t Big = CountMask;

std::size_t BlockOf(std::size_t line)
{
    return line / BlockLines;
}

// The step between the Fenwick tree's nodes.
std::size_t LowestBit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

struct LineRows::Data
{
    using BigCount = std::pair<std::size_t, std::uint32_t>;

    // Unset in the blocks still spread.
    PageArray<std::uint16_t> lines;
    // The counts of Big and more, by line, in line order: only lines of tens of thousands of rows.
    std::vector<BigCount> big;
    // Per block: its rows, its lines not exact, a Fenwick tree over the rows, and whether its
    // rows are still an estimate of the whole block spread over its lines. On the heap: a
    // 128th of the lines' count would waste most of a huge page on all but the largest texts.
    std::vector<std::uint64_t> blockRows;
    std::vector<std::uint32_t> blockInexact;
    std::vector<std::uint64_t> tree;
    std::vector<bool> spread;
    std::uint64_t rowCount = 0;
    // The lines not exact in all, so that a finished wrap shows without a search.
    std::size_t inexactCount = 0;
    // The side table's entries for the lines of the spread blocks, once they hold their own
    // counts: room that Reserve() keeps.
    std::size_t spreadBig = 0;

    std::size_t LinesIn(std::size_t block) const
    {
        return std::min(BlockLines, lines.size() - block * BlockLines);
    }

    // The rows of the first `k` lines of a spread block.
    std::uint64_t SpreadRows(std::size_t block, std::size_t k) const
    {
        return k * blockRows[block] / LinesIn(block);
    }

    // The side table's entry of `line`, or of the first line after it that has one.
    template<typename Table>
    static auto BigAt(Table &table, std::size_t line)
    {
        return std::lower_bound(
            table.begin(), table.end(), line,
            [](const BigCount &entry, std::size_t l) { return entry.first < l; });
    }
    auto BigAt(std::size_t line) { return BigAt(big, line); }
    auto BigAt(std::size_t line) const { return BigAt(big, line); }

    std::uint32_t Rows(std::size_t line) const
    {
        const std::size_t block = BlockOf(line);
        if (spread[block]) {
            const std::size_t k = line - block * BlockLines;
            return std::uint32_t(SpreadRows(block, k + 1) - SpreadRows(block, k));
        }
        const std::uint16_t count = lines[line] & CountMask;
        return count == Big ? BigAt(line)->second : count;
    }

    // The rows of lines [begin, end) of one block.
    std::uint64_t SumRows(std::size_t begin, std::size_t end) const
    {
        const std::size_t block = BlockOf(begin);
        if (spread[block])
            return SpreadRows(block, end - block * BlockLines)
                - SpreadRows(block, begin - block * BlockLines);
        std::uint64_t sum = 0;
        for (std::size_t line = begin; line < end; ++line)
            sum += lines[line] & CountMask;
        for (auto it = BigAt(begin); it != big.end() && it->first < end; ++it)
            sum += it->second - Big;
        return sum;
    }

    // The lines of a spread block whose share is Big or more.
    std::size_t BigInSpread(std::size_t block) const
    {
        if (blockRows[block] < Big)
            return 0;
        const std::size_t begin = block * BlockLines;
        std::size_t count = 0;
        for (std::size_t line = begin; line < begin + LinesIn(block); ++line)
            count += Rows(line) >= Big;
        return count;
    }

    // Gives each line of a spread block its share of the block's rows, as an estimate: the
    // block's sum stays. Throws std::bad_alloc, changing nothing, unless Reserve() made room.
    void Unspread(std::size_t block)
    {
        if (!spread[block])
            return;
        const std::size_t bigLines = BigInSpread(block);
        big.reserve(big.size() + bigLines);
        spreadBig -= bigLines;
        const std::size_t begin = block * BlockLines;
        const std::size_t end = begin + LinesIn(block);
        auto at = BigAt(begin);
        for (std::size_t line = begin; line < end; ++line) {
            const std::uint32_t rows = Rows(line);
            lines[line] = std::uint16_t(std::min<std::uint32_t>(rows, Big));
            if (rows >= Big)
                at = big.insert(at, {line, rows}) + 1;
        }
        spread[block] = false;
    }

    // Sets the count of `line` and its flag, keeping the side table and the sums.
    void Store(std::size_t line, std::uint32_t rows, bool exact)
    {
        Unspread(BlockOf(line));
        rows = std::max<std::uint32_t>(rows, 1);
        const std::uint32_t old = Rows(line);
        const bool wasBig = (lines[line] & CountMask) == Big;
        // A new entry brings its own room: what Reserve() kept is for the spread blocks.
        if (rows >= Big && !wasBig && big.capacity() - big.size() <= spreadBig)
            big.reserve(std::max(big.size() + spreadBig + 1, 2 * big.capacity()));
        if (rows >= Big) {
            if (wasBig)
                BigAt(line)->second = rows;
            else
                big.insert(BigAt(line), {line, rows});
        } else if (wasBig) {
            big.erase(BigAt(line));
        }
        const bool wasExact = lines[line] & ExactBit;
        lines[line] = std::uint16_t(std::min<std::uint32_t>(rows, Big) | (exact ? ExactBit : 0));
        std::uint32_t &inexact = blockInexact[BlockOf(line)];
        if (wasExact && !exact) {
            ++inexact;
            ++inexactCount;
        } else if (!wasExact && exact) {
            --inexact;
            --inexactCount;
        }
        if (old != rows)
            AddToBlock(BlockOf(line), std::int64_t(rows) - std::int64_t(old));
    }

    void AddToBlock(std::size_t block, std::int64_t delta)
    {
        blockRows[block] += std::uint64_t(delta);
        rowCount += std::uint64_t(delta);
        for (std::size_t i = block + 1; i <= tree.size(); i += LowestBit(i))
            tree[i - 1] += std::uint64_t(delta);
    }

    // Sums the blocks from `first` on afresh, but those still spread, and builds the tree again,
    // in linear time.
    void Rebuild(std::size_t first)
    {
        const std::size_t blocks = (lines.size() + BlockLines - 1) / BlockLines;
        blockRows.resize(blocks);
        blockInexact.resize(blocks);
        spread.resize(blocks);
        for (std::size_t block = first; block < blocks; ++block) {
            const std::size_t begin = block * BlockLines;
            const std::size_t end = begin + LinesIn(block);
            std::uint32_t inexact = 0;
            if (spread[block]) {
                inexact = std::uint32_t(end - begin);
            } else {
                blockRows[block] = SumRows(begin, end);
                for (std::size_t line = begin; line < end; ++line)
                    inexact += !(lines[line] & ExactBit);
            }
            blockInexact[block] = inexact;
        }
        tree = blockRows;
        rowCount = 0;
        inexactCount = 0;
        for (std::size_t i = 1; i <= blocks; ++i) {
            rowCount += blockRows[i - 1];
            inexactCount += blockInexact[i - 1];
            const std::size_t parent = i + LowestBit(i);
            if (parent <= blocks)
                tree[parent - 1] += tree[i - 1];
        }
    }

    // The rows of the blocks before `block`.
    std::uint64_t RowsBefore(std::size_t block) const
    {
        std::uint64_t sum = 0;
        for (std::size_t i = block; i > 0; i -= LowestBit(i))
            sum += tree[i - 1];
        return sum;
    }
};

LineRows::LineRows() : d(std::make_unique<Data>()) { }

LineRows::~LineRows() = default;

void LineRows::Reset(std::size_t lines,
                     const std::function<std::uint64_t(std::size_t, std::size_t)> &estimate)
{
    Data fresh;
    fresh.lines.Resize(lines);
    const std::size_t blocks = (lines + BlockLines - 1) / BlockLines;
    fresh.blockRows.resize(blocks);
    fresh.spread.assign(blocks, true);
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t first = block * BlockLines;
        const std::uint64_t count = fresh.LinesIn(block);
        fresh.blockRows[block]
            = std::clamp<std::uint64_t>(estimate(first, first + count), count, count * UINT32_MAX);
        fresh.spreadBig += fresh.BigInSpread(block);
    }
    fresh.Rebuild(0);
    *d = std::move(fresh);
}

void LineRows::MarkAllInexact()
{
    for (std::size_t block = 0; block < d->blockInexact.size(); ++block) {
        const std::size_t begin = block * BlockLines;
        const std::size_t end = begin + d->LinesIn(block);
        if (!d->spread[block]) {
            for (std::size_t line = begin; line < end; ++line)
                d->lines[line] &= CountMask;
        }
        d->blockInexact[block] = std::uint32_t(end - begin);
    }
    d->inexactCount = d->lines.size();
}

std::size_t LineRows::LineCount() const
{
    return d->lines.size();
}

std::uint64_t LineRows::RowCount() const
{
    return d->rowCount;
}

std::uint32_t LineRows::Rows(std::size_t line) const
{
    return d->Rows(line);
}

bool LineRows::IsExact(std::size_t line) const
{
    return !d->spread[BlockOf(line)] && (d->lines[line] & ExactBit);
}

void LineRows::SetRows(std::size_t line, std::uint32_t rows)
{
    d->Store(line, rows, true);
}

void LineRows::SetEstimate(std::size_t line, std::uint32_t rows)
{
    d->Store(line, rows, false);
}

std::uint64_t LineRows::FirstRow(std::size_t line) const
{
    const std::size_t block = BlockOf(line);
    if (block >= d->blockRows.size())
        return d->rowCount;
    return d->RowsBefore(block) + d->SumRows(block * BlockLines, line);
}

std::size_t LineRows::LineOfRow(std::uint64_t row) const
{
    if (d->lines.empty())
        return 0;
    if (row >= d->rowCount)
        return d->lines.size() - 1;
    // Down the tree to the block that holds the row, then through its lines.
    std::size_t block = 0;
    std::size_t step = 1;
    while (step * 2 <= d->tree.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (block + step <= d->tree.size() && d->tree[block + step - 1] <= row) {
            block += step;
            row -= d->tree[block - 1];
        }
    }
    std::size_t line = block * BlockLines;
    for (;; ++line) {
        const std::uint32_t rows = d->Rows(line);
        if (row < rows)
            return line;
        row -= rows;
    }
}

void LineRows::MarkInexact(std::size_t line)
{
    const std::size_t block = BlockOf(line);
    if (d->spread[block] || !(d->lines[line] & ExactBit))
        return;
    d->lines[line] &= CountMask;
    ++d->blockInexact[block];
    ++d->inexactCount;
}

void LineRows::Reserve(std::size_t lines)
{
    const std::size_t blocks = (lines + BlockLines - 1) / BlockLines;
    d->lines.Reserve(lines);
    d->blockRows.reserve(blocks);
    d->blockInexact.reserve(blocks);
    d->tree.reserve(blocks);
    d->spread.reserve(blocks);
    // Both unspread the blocks after the lines they add or remove.
    d->big.reserve(d->big.size() + d->spreadBig);
}

void LineRows::InsertLines(std::size_t line, std::size_t count)
{
    if (count == 0)
        return;
    // Lines move to other blocks: the blocks they leave hold their own counts first.
    for (std::size_t block = BlockOf(line); block < d->spread.size(); ++block)
        d->Unspread(block);
    d->lines.InsertGap(line, count);
    std::fill(d->lines.begin() + line, d->lines.begin() + line + count, std::uint16_t(1));
    for (auto it = d->BigAt(line); it != d->big.end(); ++it)
        it->first += count;
    d->Rebuild(BlockOf(line));
}

void LineRows::RemoveLines(std::size_t line, std::size_t count)
{
    if (count == 0)
        return;
    for (std::size_t block = BlockOf(line); block < d->spread.size(); ++block)
        d->Unspread(block);
    d->lines.Erase(line, count);
    const auto from = d->BigAt(line);
    const auto to = d->BigAt(line + count);
    for (auto it = to; it != d->big.end(); ++it)
        it->first -= count;
    d->big.erase(from, to);
    d->Rebuild(BlockOf(line));
}

std::size_t LineRows::InexactCount() const
{
    return d->inexactCount;
}

std::size_t LineRows::NextInexact(std::size_t from) const
{
    const std::size_t lines = d->lines.size();
    if (d->inexactCount == 0)
        return lines;
    const auto search = [this](std::size_t begin, std::size_t end) {
        while (begin < end) {
            const std::size_t block = BlockOf(begin);
            const std::size_t blockEnd = std::min(end, (block + 1) * BlockLines);
            if (d->spread[block])
                return begin;
            if (d->blockInexact[block] != 0) {
                for (std::size_t line = begin; line < blockEnd; ++line) {
                    if (!(d->lines[line] & ExactBit))
                        return line;
                }
            }
            begin = blockEnd;
        }
        return end;
    };
    from = std::min(from, lines);
    const std::size_t after = search(from, lines);
    if (after != lines)
        return after;
    const std::size_t before = search(0, from);
    return before != from ? before : lines;
}
