#pragma once

#include "PageArray.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Where each line of a text starts, 4 bytes a line, for texts of at most INT32_MAX bytes.
//
// The starts lie in one array with a gap at the last place lines were added or removed, so
// that a line break typed anywhere moves only the starts between two edit points. Starts past
// the "step" are stored without the shift of the edits before them: typing on one line changes
// one number, and moving the step adds the shift only to the starts it passes over. Stored
// values wrap around modulo 2^32, so a pending negative shift needs no sign.
class LineStarts
{
public:
    // No lines at all, not even the first: Build() or Append(0) makes one.
    LineStarts() = default;
    LineStarts(LineStarts &&other) noexcept;
    LineStarts &operator=(LineStarts &&other) noexcept;
    LineStarts(const LineStarts &) = delete;
    LineStarts &operator=(const LineStarts &) = delete;

    // The starts of the lines of `text`: 0, and one past every LF. Throws std::bad_alloc,
    // leaving the starts as they were.
    void Build(std::string_view text);
    // Adds a line starting at `start` after the last one, for building the starts in order
    // before any edit. Throws std::bad_alloc.
    void Append(std::uint32_t start)
    {
        assert(m_gap == m_count && m_shift == 0);
        if (m_count == m_data.size())
            Grow();
        m_data[m_count++] = start;
        m_gap = m_count;
    }

    std::size_t Count() const { return m_count; }
    std::uint32_t Start(std::size_t line) const;
    // The last line that starts at or before `offset`.
    std::size_t LineOf(std::size_t offset) const;

    // Makes room for `more` lines, so that the next InsertLine calls cannot fail. Throws
    // std::bad_alloc.
    void Reserve(std::size_t more);
    // Moves the starts of every line after `line` by `delta` bytes.
    void Shift(std::size_t line, std::int64_t delta);
    // Adds a line starting at `start` as line `line` (> 0); needs room from Reserve.
    void InsertLine(std::size_t line, std::uint32_t start);
    void RemoveLines(std::size_t line, std::size_t count);

private:
    std::size_t GapLength() const { return m_data.size() - m_count; }
    std::uint32_t &Stored(std::size_t line)
    {
        return m_data[line < m_gap ? line : line + GapLength()];
    }
    std::uint32_t Stored(std::size_t line) const
    {
        return m_data[line < m_gap ? line : line + GapLength()];
    }
    // Doubles the room at the end. Throws std::bad_alloc.
    void Grow();
    void MoveGap(std::size_t line);
    // Adds the pending shift to the starts after the step up to `line`, or takes it back from
    // the starts after `line` up to the step.
    void StepForward(std::size_t line);
    void StepBack(std::size_t line);

    PageArray<std::uint32_t> m_data; // as long as the room for lines
    std::size_t m_count = 0;
    std::size_t m_gap = 0; // the index of the first unused slot
    std::size_t m_step = 0; // starts after this line are stored without m_shift
    std::uint32_t m_shift = 0;
};
