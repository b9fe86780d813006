#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// How many rows each line of a text takes at the text area's width, with the sums that map a row
// of the whole text to its line and back in O(log n). A line not yet wrapped holds an estimate
// until its exact count is set, so that wrapping can go on a piece at a time.
//
// A new table asks for an estimate a block of lines and spreads it evenly over the block's lines
// until a count in the block is set: it is made in time proportional to the blocks, so that a
// text of millions of lines shows without a pass over them.
class LineRows
{
public:
    LineRows();
    ~LineRows();
    LineRows(const LineRows &) = delete;
    LineRows &operator=(const LineRows &) = delete;

    // `lines` lines, none exact: each run of lines [first, end) it asks `estimate(first, end)`
    // for, the runs covering all lines in order, takes that many rows, at least one a line, and
    // the k-th of its n lines floor((k + 1) * rows / n) - floor(k * rows / n) of them.
    void Reset(std::size_t lines,
               const std::function<std::uint64_t(std::size_t first, std::size_t end)> &estimate);
    // Keeps every count as an estimate, none exact: for a new width.
    void MarkAllInexact();

    std::size_t LineCount() const;
    std::uint64_t RowCount() const;
    std::uint32_t Rows(std::size_t line) const;
    bool IsExact(std::size_t line) const;
    // The exact count of `line`, at least 1. Throws std::bad_alloc, changing no count.
    void SetRows(std::size_t line, std::uint32_t rows);
    // An estimate for `line`, at least 1; the line is no longer exact. Throws std::bad_alloc,
    // changing no count.
    void SetEstimate(std::size_t line, std::uint32_t rows);

    // The number of rows before `line`.
    std::uint64_t FirstRow(std::size_t line) const;
    // The line that holds `row`; the last line for a row past the end.
    std::size_t LineOfRow(std::uint64_t row) const;

    // The line is no longer exact; its count stays as an estimate. Cannot fail.
    void MarkInexact(std::size_t line);

    // Makes room for `lines` lines in all: then InsertLines() up to that many and RemoveLines()
    // cannot fail, whatever counts are set between them. Throws std::bad_alloc, changing nothing.
    void Reserve(std::size_t lines);
    // `count` new lines before `line`, one row each, not exact.
    void InsertLines(std::size_t line, std::size_t count);
    void RemoveLines(std::size_t line, std::size_t count);

    // The first line at or after `from` that is not exact, else the first before it; LineCount()
    // when every line is exact.
    std::size_t NextInexact(std::size_t from) const;
    // The lines not exact, in constant time.
    std::size_t InexactCount() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
