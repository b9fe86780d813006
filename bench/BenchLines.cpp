#include "BenchLines.h"

#include "Clock.h"
#include "LockedFile.h"

#include <unistd.h>
#include <utility>

BenchLines *BenchLines::s_current = nullptr;

BenchLines::BenchLines(TMemo *memo) : TMemoStrings(memo)
{
    s_current = this;
    LockedFile::s_read = &BenchLines::TimedRead;
}

BenchLines::~BenchLines()
{
    LockedFile::s_read = ::read;
    s_current = nullptr;
}

// The last read ends the read phase.
ssize_t BenchLines::TimedRead(int fd, void *buffer, std::size_t count)
{
    const ssize_t result = ::read(fd, buffer, count);
    s_current->m_marks.readEnd = NowMs();
    return result;
}

// A load takes the text to compare once its text is normalised, a save to write it; the memo
// gives it without a copy, so the fetch ends where it begins.
std::pair<std::string_view, std::string_view> BenchLines::GetTextSpans() const
{
    if (m_marks.lengthTaken == 0)
        m_marks.lengthTaken = NowMs();
    m_marks.fetchBegin = NowMs();
    const auto spans = TMemoStrings::GetTextSpans();
    m_marks.fetchEnd = NowMs();
    return spans;
}

bool BenchLines::SetTextBuf(TextBuffer text, std::size_t length, LineStarts lines)
{
    m_marks.setBegin = NowMs();
    const bool taken = TMemoStrings::SetTextBuf(std::move(text), length, std::move(lines));
    m_marks.setEnd = NowMs();
    return taken;
}

void BenchLines::SetUpdateState(bool updating) noexcept
{
    if (updating)
        m_marks.suspended = NowMs();
    TMemoStrings::SetUpdateState(updating);
}

void BenchLines::Repaint() noexcept
{
    m_marks.repaintBegin = NowMs();
    TMemoStrings::Repaint();
    m_marks.repaintEnd = NowMs();
}
