/*
 * Remembers the kind, caret and time of the last edit so that the next edit can join its undo
 * step: Edited() records them, Joins() compares against them, and Break() clears the run.
 */
#include "UndoGrouping.h"

#include "TextDocument.h"

bool UndoGrouping::Joins(Edit kind, std::size_t caret, Time now) const
{
    if (!m_running || kind != m_kind || caret != m_caret)
        return false;
    // Removals join with no time limit; typing joins only when it comes less than TypingPause
    // after the last edit.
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

bool UndoGrouping::BeginsWord(const TextDocument &document, const CharacterClasses &classes,
                              std::size_t caret, std::string_view typed)
{
    const auto classOf = [&classes](char byte) {
        return classes[static_cast<unsigned char>(byte)];
    };
    // At caret 0 this gives false, since there is no byte before the caret to check for a blank.
    return !typed.empty() && !IsSpace(classOf(typed.front())) && caret > 0
        && IsSpace(classOf(document.At(caret - 1)));
}
