#include "RowLayout.h"

#include "TextDocument.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// How far StepRows() goes line by line; farther steps are found on the sums.
constexpr std::int64_t NearRows = 4096;

} // namespace

RowLayout::RowLayout(TextDocument &document) : m_document(document)
{
    ResetRows();
}

RowLayout::~RowLayout() = default;

void RowLayout::SetFont(const Advances &advances, Fixed average)
{
    m_advances = advances;
    m_average = average;
    Forget(0);
    m_rows.MarkAllInexact();
    KeepTopOnRows();
}

bool RowLayout::SetWidth(Fixed width, Fixed reach)
{
    m_reach = reach;
    if (width == m_width)
        return false;
    m_width = width;
    Forget(0);
    // The counts at the old width are the best guess for the new one.
    m_rows.MarkAllInexact();
    KeepTopOnRows();
    return true;
}

void RowLayout::ResetRows()
{
    Forget(0);
    // Each run of lines as if its lines were alike: a view makes the lines it shows exact, and
    // the idle wrap the rest.
    m_rows.Reset(m_document.LineCount(), [this](std::size_t first, std::size_t end) {
        const std::size_t lines = end - first;
        const std::size_t characters
            = m_document.LineStart(end) - m_document.LineStart(first) - 2 * lines;
        return std::uint64_t(lines) * EstimateRows(characters / lines);
    });
    m_wrapFrom = 0;
    m_rowsChanged = true;
    KeepTopOnRows();
}

std::uint32_t RowLayout::EstimateRows(std::size_t length) const
{
    const std::uint64_t width = std::max(m_width, 1);
    const std::uint64_t rows
        = (std::uint64_t(length) * std::uint64_t(std::max(m_average, 0)) + width - 1) / width;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, UINT32_MAX));
}

bool RowLayout::IsWrapDone() const
{
    // Asked every event-loop round: a search for the first line left would walk every block
    // wrapped before it.
    return m_rows.InexactCount() == 0;
}

bool RowLayout::WrapSome(std::size_t lines)
{
    const std::size_t count = m_rows.LineCount();
    std::size_t line = m_rows.NextInexact(m_wrapFrom);
    for (std::size_t i = 0; i < lines && line < count && !m_rows.IsExact(line); ++i, ++line) {
        m_rows.SetRows(line,
                       static_cast<std::uint32_t>(CountRows(LineText(line), m_advances, m_width)));
        m_rowsChanged = true;
    }
    line = m_rows.NextInexact(line < count ? line : 0);
    m_wrapFrom = line < count ? line : 0;
    return line < count;
}

bool RowLayout::RowsChanged()
{
    return std::exchange(m_rowsChanged, false);
}

std::string_view RowLayout::LineText(std::size_t line) const
{
    const std::size_t start = m_document.LineStart(line);
    return m_document.Range(start, m_document.LineEnd(line) - start);
}

const std::vector<std::uint32_t> &RowLayout::RowStarts(std::size_t line) const
{
    WrappedLine &wrapped = m_wrapped[line % m_wrapped.size()];
    if (wrapped.line != line) {
        // A wrap cut short by std::bad_alloc leaves the slot empty, not holding part of a line.
        wrapped.line = NoLine;
        wrapped.rowStarts.clear();
        WrapLine(LineText(line), m_advances, m_width, wrapped.rowStarts);
        wrapped.line = line;
    }
    return wrapped.rowStarts;
}

std::uint32_t RowLayout::Rows(std::size_t line) const
{
    // A count made exact is its wrap's: steps across long lines need not wrap them again.
    if (m_rows.IsExact(line))
        return m_rows.Rows(line);
    return static_cast<std::uint32_t>(RowStarts(line).size() + 1);
}

std::uint32_t RowLayout::MakeExact(std::size_t line)
{
    const std::uint32_t rows = Rows(line);
    SetExactRows(line, rows);
    return rows;
}

void RowLayout::SetExactRows(std::size_t line, std::uint32_t rows)
{
    if (m_rows.IsExact(line) && m_rows.Rows(line) == rows)
        return;
    m_rows.SetRows(line, rows);
    m_rowsChanged = true;
}

TextRow RowLayout::ClampRow(std::size_t line, std::int64_t row) const
{
    line = std::min(line, m_rows.LineCount() - 1);
    // Every line has a first row; only a later one needs the line wrapped.
    if (row <= 0)
        return {line, 0};
    return {line, static_cast<std::uint32_t>(std::min<std::int64_t>(row, Rows(line) - 1))};
}

TextRow RowLayout::RowOf(std::size_t offset) const
{
    offset = std::min(offset, m_document.Length());
    const std::size_t line = m_document.LineOfOffset(offset);
    const std::vector<std::uint32_t> &starts = RowStarts(line);
    const auto inLine = static_cast<std::uint32_t>(offset - m_document.LineStart(line));
    const auto row = std::upper_bound(starts.begin(), starts.end(), inLine) - starts.begin();
    return {line, static_cast<std::uint32_t>(row)};
}

std::size_t RowLayout::RowStart(TextRow row) const
{
    const std::vector<std::uint32_t> &starts = RowStarts(row.line);
    assert(row.row <= starts.size());
    return m_document.LineStart(row.line) + (row.row == 0 ? 0 : starts[row.row - 1]);
}

std::size_t RowLayout::RowEnd(TextRow row) const
{
    const std::vector<std::uint32_t> &starts = RowStarts(row.line);
    assert(row.row <= starts.size());
    return row.row < starts.size() ? m_document.LineStart(row.line) + starts[row.row]
                                   : m_document.LineEnd(row.line);
}

std::size_t RowLayout::RowCaretEnd(TextRow row) const
{
    const std::size_t end = RowEnd(row);
    // Where a row wraps, its end is the next row's start: the caret stays on this row before
    // the blank the row hangs past the margin.
    if (row.row + 1 < Rows(row.line) && end > RowStart(row) && IsBlank(m_document.At(end - 1)))
        return end - 1;
    return end;
}

bool RowLayout::SplitsWordAt(TextRow row, std::size_t offset) const
{
    return row.row + 1 < Rows(row.line) && offset == RowEnd(row) && offset == RowCaretEnd(row);
}

TextRow RowLayout::CaretRow(std::size_t offset, bool atRowEnd) const
{
    const TextRow row = RowOf(offset);
    if (atRowEnd && row.row > 0) {
        const TextRow before {row.line, row.row - 1};
        if (SplitsWordAt(before, offset))
            return before;
    }
    return row;
}

std::uint64_t RowLayout::RowIndex(TextRow row) const
{
    return m_rows.FirstRow(row.line) + row.row;
}

TextRow RowLayout::RowAt(std::uint64_t index) const
{
    index = std::min(index, std::max<std::uint64_t>(m_rows.RowCount(), 1) - 1);
    const std::size_t line = m_rows.LineOfRow(index);
    return ClampRow(line, std::int64_t(index - m_rows.FirstRow(line)));
}

TextRow RowLayout::StepRows(TextRow from, std::int64_t count) const
{
    if (std::abs(count) > NearRows)
        return RowAt(
            std::uint64_t(std::max<std::int64_t>(0, std::int64_t(RowIndex(from)) + count)));
    from = ClampRow(from.line, from.row);
    const std::size_t lines = m_rows.LineCount();
    while (count > 0) {
        const std::int64_t left = std::int64_t(Rows(from.line)) - 1 - from.row;
        if (count <= left) {
            from.row += static_cast<std::uint32_t>(count);
            return from;
        }
        if (from.line + 1 >= lines) {
            from.row += static_cast<std::uint32_t>(left);
            return from;
        }
        count -= left + 1;
        ++from.line;
        from.row = 0;
    }
    while (count < 0) {
        if (-count <= std::int64_t(from.row)) {
            from.row -= static_cast<std::uint32_t>(-count);
            return from;
        }
        if (from.line == 0) {
            from.row = 0;
            return from;
        }
        count += std::int64_t(from.row) + 1;
        --from.line;
        from.row = Rows(from.line) - 1;
    }
    return from;
}

std::int64_t RowLayout::XOf(TextRow row, std::size_t offset) const
{
    const std::size_t start = RowStart(row);
    const std::string_view text
        = m_document.Range(start, offset > start ? std::min(offset, RowEnd(row)) - start : 0);
    std::int64_t x = 0;
    // Blanks hang past the reach: nothing beyond needs counting.
    for (const char byte : text) {
        x += AdvanceAt(m_advances, static_cast<unsigned char>(byte), x);
        if (x > m_reach)
            break;
    }
    return x;
}

template<typename Hit>
std::size_t RowLayout::FirstHit(TextRow row, Hit hit) const
{
    const std::size_t start = RowStart(row);
    const std::size_t end = RowCaretEnd(row);
    const std::string_view text = m_document.Range(start, end - start);
    std::int64_t position = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int64_t advance
            = AdvanceAt(m_advances, static_cast<unsigned char>(text[i]), position);
        if (hit(position, advance))
            return start + i;
        position += advance;
    }
    return end;
}

std::size_t RowLayout::OffsetAt(TextRow row, std::int64_t x) const
{
    // Left of the character's middle: before it.
    return FirstHit(row, [x](std::int64_t position, std::int64_t advance) {
        return 2 * x < 2 * position + advance;
    });
}

std::size_t RowLayout::CharacterAt(TextRow row, std::int64_t x) const
{
    return FirstHit(
        row, [x](std::int64_t position, std::int64_t advance) { return x < position + advance; });
}

std::int64_t RowLayout::AdvanceOf(std::size_t offset, std::int64_t x) const
{
    return AdvanceAt(m_advances, static_cast<unsigned char>(m_document.At(offset)), x);
}

void RowLayout::SetTop(TextRow row)
{
    m_top = ClampRow(row.line, row.row);
}

std::int64_t RowLayout::RowsFromTop(TextRow row) const
{
    return std::int64_t(RowIndex(row)) - std::int64_t(RowIndex(m_top));
}

void RowLayout::MakeExactFromTop(std::int64_t rows)
{
    KeepTopOnRows();
    const std::size_t lines = m_rows.LineCount();
    std::int64_t needed = rows + m_top.row;
    for (std::size_t line = m_top.line; line < lines && needed > 0; ++line)
        needed -= MakeExact(line);
}

void RowLayout::KeepTopOnRows()
{
    try {
        SetTop(m_top);
    } catch (const std::bad_alloc &) {
        // No room to wrap the top's line: its first row, which needs no wrap.
        m_top = ClampRow(m_top.line, 0);
    }
}

void RowLayout::TextAboutToChange(std::size_t lineBreaks)
{
    m_rows.Reserve(m_rows.LineCount() + lineBreaks);
}

void RowLayout::TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks)
{
    const std::size_t line = m_document.LineOfOffset(offset);
    if (lineBreaks > 0) {
        m_rows.InsertLines(line + 1, lineBreaks);
        if (m_top.line > line)
            m_top.line += lineBreaks;
        Forget(line);
        for (std::size_t changed = line; changed <= line + lineBreaks; ++changed)
            EstimateLine(changed);
    } else if (!RewrapEdited(line, offset - m_document.LineStart(line), 0, length)) {
        Forget(line, line);
        EstimateLine(line);
    }
    m_rowsChanged = true;
    KeepTopOnRows();
}

void RowLayout::TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks)
{
    const std::size_t line = m_document.LineOfOffset(offset);
    if (lineBreaks > 0) {
        m_rows.RemoveLines(line + 1, lineBreaks);
        if (m_top.line > line + lineBreaks)
            m_top.line -= lineBreaks;
        else if (m_top.line > line)
            m_top = {line, 0};
        Forget(line);
        EstimateLine(line);
    } else if (!RewrapEdited(line, offset - m_document.LineStart(line), length, 0)) {
        Forget(line, line);
        EstimateLine(line);
    }
    m_rowsChanged = true;
    KeepTopOnRows();
}

void RowLayout::EstimateLine(std::size_t line)
{
    try {
        m_rows.SetEstimate(line,
                           EstimateRows(m_document.LineEnd(line) - m_document.LineStart(line)));
    } catch (const std::bad_alloc &) {
        // The old count stands in as the estimate, until the idle wrap counts the line.
        m_rows.MarkInexact(line);
    }
}

// A wrap starts afresh at every row start, so after an edit within a line only the rows from
// the one before the edit need wrapping again, up to the first row start that falls where an old
// one, moved by the edit, was: a keystroke in a line of megabytes wraps a few rows, not all.
bool RowLayout::RewrapEdited(std::size_t line, std::size_t at, std::size_t removed,
                             std::size_t inserted)
{
    WrappedLine &wrapped = m_wrapped[line % m_wrapped.size()];
    if (wrapped.line != line)
        return false;
    std::vector<std::uint32_t> &starts = wrapped.rowStarts;
    const std::size_t first = m_document.LineStart(line);
    auto edited
        = std::upper_bound(starts.begin(), starts.end(), std::uint32_t(at)) - starts.begin();
    // In a word that begins on the row before, an edit may shorten the word enough to fit the row
    // before that. A word that began earlier still fills a whole row before the edit, and fits
    // no sooner.
    if (edited > 0 && !IsBlank(m_document.At(first + starts[std::size_t(edited) - 1] - 1)))
        --edited;
    const std::ptrdiff_t kept = std::max<std::ptrdiff_t>(edited - 1, 0);
    const std::size_t from = kept == 0 ? 0 : starts[std::size_t(kept) - 1];
    const std::size_t length = m_document.LineEnd(line) - first;
    const std::int64_t shift = std::int64_t(inserted) - std::int64_t(removed);
    // Old row starts from here on stand before unchanged bytes.
    const auto unchanged
        = std::lower_bound(starts.begin(), starts.end(), std::uint32_t(at + removed));

    // Built aside and put in place once the count is set, so that std::bad_alloc leaves the
    // caller to fall back on an estimate.
    std::vector<std::uint32_t> result;
    const auto takeResult = [&] {
        SetExactRows(line, std::uint32_t(result.size() + 1));
        starts.swap(result);
        return true;
    };
    try {
        std::vector<std::uint32_t> fresh;
        for (std::size_t reach = 4096;; reach *= 4) {
            const std::size_t end = std::min(length, from + reach);
            fresh.clear();
            // A wrap of the first bytes gives the first row starts of the whole.
            WrapLine(m_document.Range(first + from, end - from), m_advances, m_width, fresh);
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                const std::size_t start = from + fresh[i];
                if (start < at + inserted)
                    continue;
                const auto moved = std::uint32_t(std::int64_t(start) - shift);
                const auto old = std::lower_bound(unchanged, starts.end(), moved);
                if (old == starts.end() || *old != moved)
                    continue;
                result.assign(starts.begin(), starts.begin() + kept);
                for (std::size_t j = 0; j <= i; ++j)
                    result.push_back(std::uint32_t(from + fresh[j]));
                for (auto rest = old + 1; rest != starts.end(); ++rest)
                    result.push_back(std::uint32_t(std::int64_t(*rest) + shift));
                return takeResult();
            }
            if (end == length) {
                result.assign(starts.begin(), starts.begin() + kept);
                for (const std::uint32_t start : fresh)
                    result.push_back(std::uint32_t(from + start));
                return takeResult();
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void RowLayout::Forget(std::size_t from, std::size_t to)
{
    for (WrappedLine &wrapped : m_wrapped) {
        if (wrapped.line != NoLine && wrapped.line >= from && wrapped.line <= to)
            wrapped.line = NoLine;
    }
}
