#include "BenchLines.h"

#include "Clock.h"
#include "LockedFile.h"

#include <unistd.h>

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

// A load takes the length once its text is normalised, a save before it fetches the text.
std::int32_t BenchLines::GetTextLen() const
{
    if (m_marks.lengthTaken == 0)
        m_marks.lengthTaken = NowMs();
    return TMemoStrings::GetTextLen();
}

void BenchLines::GetTextBuf(char *buffer, std::int32_t length) const
{
    m_marks.fetchBegin = NowMs();
    TMemoStrings::GetTextBuf(buffer, length);
    m_marks.fetchEnd = NowMs();
}

bool BenchLines::SetTextBuf(const char *text)
{
    m_marks.setBegin = NowMs();
    const bool taken = TMemoStrings::SetTextBuf(text);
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
