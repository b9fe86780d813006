#pragma once

#include "LineRows.h"
#include "WrapLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

class TextDocument;

// A row of the display: row `row` of text line `line`.
struct TextRow
{
    std::size_t line = 0;
    std::uint32_t row = 0;

    friend bool operator==(const TextRow &, const TextRow &) = default;
};

// The rows of a text document at a width, from a font's advances: where each line wraps, the
// rows of the whole text (exact for lines wrapped, estimated for the rest), the row at the top of
// a view, and x within a row. Lengths are Fixed.
//
// Every row it hands out exists: rows come from wraps of their lines, never from an estimate.
// The top row is kept so, as counts become exact and edits move lines. Queries are const and
// change nothing a caller sees (they wrap lines into a cache of row starts); the row sums change
// only through the functions that are not, which note it for RowsChanged().
class RowLayout
{
public:
    explicit RowLayout(TextDocument &document);
    ~RowLayout();
    RowLayout(const RowLayout &) = delete;
    RowLayout &operator=(const RowLayout &) = delete;

    // The font: its advances, and its average advance, which estimates the rows of lines not
    // wrapped yet. Every count becomes an estimate until wrapped again.
    void SetFont(const Advances &advances, Fixed average);
    const Advances &FontAdvances() const { return m_advances; }
    // Rows wrap at `width`; x past `reach`, where blanks hang out of sight, is not counted. When
    // the width changes every count becomes an estimate, and true is returned.
    bool SetWidth(Fixed width, Fixed reach);
    Fixed Width() const { return m_width; }

    // After the whole text changed: every line estimated, none wrapped.
    void ResetRows();
    // The rows a line of `length` bytes is guessed to take before it is wrapped.
    std::uint32_t EstimateRows(std::size_t length) const;

    std::size_t LineCount() const { return m_rows.LineCount(); }
    // The rows of the whole text, exact for the lines wrapped so far.
    std::uint64_t RowCount() const { return m_rows.RowCount(); }
    bool IsWrapDone() const;
    // Counts the rows of up to `lines` lines that hold estimates, from where the last call
    // stopped; returns whether any is left. The idle wrap calls it between its time checks.
    bool WrapSome(std::size_t lines);
    // Whether the row sums changed since the last call, and so the scroll range.
    bool RowsChanged();

    // The exact rows of `line`.
    std::uint32_t Rows(std::size_t line) const;
    // Row `row` of `line`, or its last if it has fewer: for rows counted on estimates.
    TextRow ClampRow(std::size_t line, std::int64_t row) const;
    // The row that shows `offset`: an offset where a line wraps belongs to the row it starts.
    TextRow RowOf(std::size_t offset) const;
    // The first offset of `row`; the offset past its last character, the line's end on its last
    // row; where a caret ends it, before a blank it hangs past the margin.
    std::size_t RowStart(TextRow row) const;
    std::size_t RowEnd(TextRow row) const;
    std::size_t RowCaretEnd(TextRow row) const;
    // Where a row breaks inside a word, its end is also the next row's start. A caret put at that
    // end from the row itself (by End, Up, Down or a click past it) is shown there, not at the
    // next row's start: SplitsWordAt() tells such an end, and CaretRow() gives the row a caret at
    // `offset` is shown on, with `atRowEnd` for one put so.
    bool SplitsWordAt(TextRow row, std::size_t offset) const;
    TextRow CaretRow(std::size_t offset, bool atRowEnd) const;

    // The row's index among all rows, counted on the sums, estimates included, and back.
    std::uint64_t RowIndex(TextRow row) const;
    TextRow RowAt(std::uint64_t index) const;
    // `count` rows on (back if negative), stopping at the ends of the text. Near rows are
    // stepped line by line on exact rows; far ones are found on the sums.
    TextRow StepRows(TextRow from, std::int64_t count) const;

    // The x of `offset` in `row`, up to the reach; and the offset whose left edge is nearest to
    // `x`: a character is hit on its right half by the offset after it.
    std::int64_t XOf(TextRow row, std::size_t offset) const;
    std::size_t OffsetAt(TextRow row, std::int64_t x) const;
    // The offset of the character whose advance holds `x`, its left edge included; the row's
    // end right of its last character.
    std::size_t CharacterAt(TextRow row, std::int64_t x) const;
    // The advance of the character at `offset` standing at `x`.
    std::int64_t AdvanceOf(std::size_t offset, std::int64_t x) const;

    // The row at the top of the view.
    TextRow Top() const { return m_top; }
    // Puts `row` at the top, moved onto a row that exists.
    void SetTop(TextRow row);
    // The rows from the top to `row` on the sums; negative above it.
    std::int64_t RowsFromTop(TextRow row) const;
    // Makes the counts of the lines the top's `rows` rows reach exact, for a view that shows them.
    void MakeExactFromTop(std::int64_t rows);

    // The document changes, as its observer is told. TextAboutToChange() makes the room the
    // change needs, and throws std::bad_alloc, changing nothing; after it, the other two cannot
    // fail: short of memory, lines keep estimates until the idle wrap counts them.
    void TextAboutToChange(std::size_t lineBreaks);
    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks);
    void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks);

private:
    static constexpr std::size_t NoLine = std::numeric_limits<std::size_t>::max();
    // Row starts of recently used lines.
    struct WrappedLine
    {
        std::size_t line = NoLine;
        std::vector<std::uint32_t> rowStarts;
    };

    std::string_view LineText(std::size_t line) const;
    // The first offset of `row` at which `hit(position, advance)` holds for the character there,
    // given its x and advance; the row's caret end if at none.
    template<typename Hit>
    std::size_t FirstHit(TextRow row, Hit hit) const;
    const std::vector<std::uint32_t> &RowStarts(std::size_t line) const;
    std::uint32_t MakeExact(std::size_t line);
    void SetExactRows(std::size_t line, std::uint32_t rows);
    void EstimateLine(std::size_t line);
    bool RewrapEdited(std::size_t line, std::size_t at, std::size_t removed, std::size_t inserted);
    void Forget(std::size_t from, std::size_t to = NoLine);
    void KeepTopOnRows();

    TextDocument &m_document;
    LineRows m_rows;
    Advances m_advances;
    Fixed m_average = 64;
    Fixed m_width = 64;
    Fixed m_reach = 64;
    TextRow m_top;
    std::size_t m_wrapFrom = 0;
    bool m_rowsChanged = false;
    // A cache of pure functions of the text, filled by the queries.
    mutable std::array<WrappedLine, 64> m_wrapped;
};
