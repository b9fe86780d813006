#include "UndoGrouping.h"

bool UndoGrouping::Joins(Edit kind, std::size_t caret, Time now) const
{
    if (!m_running || kind != m_kind || caret != m_caret)
        return false;
    return kind != Edit::Typing || now - m_time < TypingPause;
}

void UndoGrouping::Edited(Edit kind, std::size_t caret, Time now)
{
    m_running = true;
    m_kind = kind;
    m_caret = caret;
    m_time = now;
}

void UndoGrouping::Break()
{
    m_running = false;
}
