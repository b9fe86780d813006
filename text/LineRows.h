#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// How many rows each line of a text takes at the text area's width, with the sums that map a row
// of the whole text to its line and back in O(log n). A line not yet wrapped holds an estimate
// until its exact count is set, so that wrapping can go on a piece at a time.
class LineRows
{
public:
    LineRows();
    ~LineRows();
    LineRows(const LineRows &) = delete;
    LineRows &operator=(const LineRows &) = delete;

    // `lines` lines, each with the estimate `estimate(line)` (at least 1), none exact.
    void Reset(std::size_t lines, const std::function<std::uint32_t(std::size_t)> &estimate);
    // Keeps every count as an estimate, none exact: for a new width.
    void MarkAllInexact();

    std::size_t LineCount() const;
    std::uint64_t RowCount() const;
    std::uint32_t Rows(std::size_t line) const;
    bool IsExact(std::size_t line) const;
    // The exact count of `line`, at least 1.
    void SetRows(std::size_t line, std::uint32_t rows);
    // An estimate for `line`, at least 1; the line is no longer exact.
    void SetEstimate(std::size_t line, std::uint32_t rows);

    // The number of rows before `line`.
    std::uint64_t FirstRow(std::size_t line) const;
    // The line that holds `row`; the last line for a row past the end.
    std::size_t LineOfRow(std::uint64_t row) const;

    // `count` new lines before `line`, one row each, not exact.
    void InsertLines(std::size_t line, std::size_t count);
    void RemoveLines(std::size_t line, std::size_t count);

    // The first line at or after `from` that is not exact, else the first before it; LineCount()
    // when every line is exact.
    std::size_t NextInexact(std::size_t from) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
