#pragma once

#include "TMemoStrings.h"

#include <sys/types.h>

// A memo's line list that notes the time of each step LoadFromFile and SaveToFile take through
// it, so that one real load or save can be split into its phases. The steps themselves are the
// memo's own; only clock readings are added around them.
class BenchLines : public TMemoStrings
{
public:
    // Milliseconds on NowMs(); 0 for a step that did not run.
    struct Marks
    {
        double suspended = 0;
        double readEnd = 0;
        double lengthTaken = 0;
        double setBegin = 0;
        double setEnd = 0;
        double repaintBegin = 0;
        double repaintEnd = 0;
        double fetchBegin = 0;
        double fetchEnd = 0;
    };

    explicit BenchLines(TMemo *memo);
    ~BenchLines() override;

    const Marks &marks() const { return m_marks; }
    void resetMarks() { m_marks = {}; }

protected:
    std::pair<std::string_view, std::string_view> GetTextSpans() const override;
    bool SetTextBuf(TextBuffer text, std::size_t length, LineStarts lines) override;
    void SetUpdateState(bool updating) noexcept override;
    void Repaint() noexcept override;

private:
    static ssize_t TimedRead(int fd, void *buffer, std::size_t count);
    static BenchLines *s_current;

    mutable Marks m_marks;
};
