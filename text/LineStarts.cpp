/*
 * Keeps a text's line starts in a gap array so that edits stay cheap. Build scans the text for LF
 * bytes, 64 at a time when SSE2 is there, and appends one start past each. Edits move the gap with
 * MoveGap and record a byte shift as a pending m_shift over the lines after m_step. Start adds
 * that shift to stored values past the step, and LineOf searches through Start. InsertLine takes
 * no memory, so Reserve must come before it.
 */
#include "LineStarts.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sums wrap modulo 2^32, so adding a negated shift subtracts it.
void Add(std::uint32_t *begin, std::uint32_t *end, std::uint32_t value)
{
    for (std::uint32_t *p = begin; p != end; ++p)
        *p += value;
}

} // namespace

LineStarts::LineStarts(LineStarts &&other) noexcept
    : m_data(std::move(other.m_data)), m_count(std::exchange(other.m_count, 0)),
      m_gap(std::exchange(other.m_gap, 0)), m_step(std::exchange(other.m_step, 0)),
      m_shift(std::exchange(other.m_shift, 0))
{ }

LineStarts &LineStarts::operator=(LineStarts &&other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_count, other.m_count);
    std::swap(m_gap, other.m_gap);
    std::swap(m_step, other.m_step);
    std::swap(m_shift, other.m_shift);
    return *this;
}

void LineStarts::Build(std::string_view text)
{
    // Filled aside and moved in only at the end, so std::bad_alloc leaves *this as it was.
    LineStarts built;
    // Room for lines of 64 bytes and more; a text of shorter lines grows the array a few times.
    built.m_data.Resize(text.size() / 64 + 16);
    built.Append(0);
    const char *const bytes = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const auto hits = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))));
    };
    // Written as `size - i` rather than `i + 64 <= size` so the sum cannot overflow. Bit k of the
    // mask is byte i + k; an LF at bit 5 gives the start i + 6.
    for (; size - i >= 64; i += 64) {
        std::uint64_t mask = hits(i) | hits(i + 16) << 16 | hits(i + 32) << 32 | hits(i + 48) << 48;
        // `mask &= mask - 1` clears the lowest set bit, so each LF is appended once, in order.
        for (; mask != 0; mask &= mask - 1)
            built.Append(std::uint32_t(i + std::size_t(__builtin_ctzll(mask)) + 1));
    }
#endif
    // The bytes left after the 64-byte blocks, or every byte without SSE2.
    for (; i < size; ++i) {
        if (bytes[i] == '\n')
            built.Append(std::uint32_t(i + 1));
    }
    *this = std::move(built);
}

void LineStarts::Grow()
{
    m_data.Resize(std::max<std::size_t>(2 * m_data.size(), 16));
}

std::uint32_t LineStarts::Start(std::size_t line) const
{
    assert(line < m_count);
    const std::uint32_t stored = Stored(line);
    // The step line itself already holds its shift.
    return line > m_step ? stored + m_shift : stored;
}

std::size_t LineStarts::LineOf(std::size_t offset) const
{
    std::size_t low = 0;
    std::size_t high = m_count - 1;
    while (low < high) {
        // Rounded up so that `low = middle` always moves. With starts 0, 6, 10 and offset 7, low
        // settles on 1.
        const std::size_t middle = low + (high - low + 1) / 2;
        if (Start(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void LineStarts::Reserve(std::size_t more)
{
    if (GapLength() >= more)
        return;
    // Adds slack of an eighth of the lines, at least 64. With 100 lines and 10 more, that makes
    // room for 174.
    const std::size_t capacity = m_count + more + std::max<std::size_t>(m_count / 8, 64);
    const std::size_t after = m_count - m_gap;
    const std::size_t oldEnd = m_data.size();
    m_data.Resize(capacity);
    // The starts after the gap go to the new end, which widens the gap between them.
    std::memmove(m_data.data() + capacity - after, m_data.data() + oldEnd - after,
                 after * sizeof(std::uint32_t));
}

void LineStarts::MoveGap(std::size_t line)
{
    std::uint32_t *const data = m_data.data();
    const std::size_t gapLength = GapLength();
    // Only positions move. Stored values keep their pending shift.
    if (line < m_gap)
        std::memmove(data + line + gapLength, data + line, (m_gap - line) * sizeof *data);
    else if (line > m_gap)
        std::memmove(data + m_gap, data + m_gap + gapLength, (line - m_gap) * sizeof *data);
    m_gap = line;
}

void LineStarts::StepForward(std::size_t line)
{
    if (m_shift != 0 && line > m_step) {
        const std::size_t first = m_step + 1;
        const std::size_t end = line + 1;
        std::uint32_t *const data = m_data.data();
        const std::size_t gapLength = GapLength();
        // (step, line] can straddle the gap, so it is added in two runs.
        if (first < m_gap)
            Add(data + first, data + std::min(end, m_gap), m_shift);
        if (end > m_gap)
            Add(data + std::max(first, m_gap) + gapLength, data + end + gapLength, m_shift);
    }
    m_step = line;
}

void LineStarts::StepBack(std::size_t line)
{
    if (line >= m_step)
        return;
    // Adding the negated shift over (line, step] takes it back from the same lines.
    const std::size_t step = m_step;
    const std::uint32_t shift = m_shift;
    m_step = line;
    m_shift = 0u - shift;
    // StepForward sets the step back where it was, so the step is reset to `line` afterwards.
    StepForward(step);
    m_shift = shift;
    m_step = line;
}

void LineStarts::Shift(std::size_t line, std::int64_t delta)
{
    if (line + 1 >= m_count || delta == 0)
        return;
    // A negative delta wraps to its two's-complement value.
    const auto shift = static_cast<std::uint32_t>(delta);
    if (m_shift == 0) {
        m_step = line;
        m_shift = shift;
    } else if (line >= m_step) {
        StepForward(line);
        m_shift += shift;
    } else if (m_step - line <= m_count / 10) {
        StepBack(line);
        m_shift += shift;
    } else {
        StepForward(m_count - 1);
        m_step = line;
        m_shift = shift;
    }
}

void LineStarts::InsertLine(std::size_t line, std::uint32_t start)
{
    assert(line > 0 && line <= m_count && m_count < m_data.size());
    // Puts the new line at or before the step, so its start counts as already shifted.
    // Incrementing m_step keeps the step on the same line.
    if (m_step < line)
        StepForward(line - 1);
    MoveGap(line);
    m_data[m_gap++] = start;
    ++m_count;
    ++m_step;
}

void LineStarts::RemoveLines(std::size_t line, std::size_t count)
{
    assert(line > 0 && line + count <= m_count);
    if (count == 0)
        return;
    // A step inside the removed lines falls to line - 1.
    if (m_step >= line + count - 1)
        m_step -= count;
    else if (m_step >= line)
        m_step = line - 1;
    // The removed starts sit just past the gap, which takes them in.
    MoveGap(line);
    m_count -= count;
}
