#include "UndoGrouping.h"

#include "TextDocument.h"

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

bool UndoGrouping::BeginsWord(const TextDocument &document, const CharacterClasses &classes,
                              std::size_t caret, std::string_view typed)
{
    const auto isSpace = [&classes](char byte) {
        const CharacterClass kind = classes[static_cast<unsigned char>(byte)];
        return kind == CharacterClass::Blank || kind == CharacterClass::LineBreak;
    };
    return !typed.empty() && !isSpace(typed.front()) && caret > 0
        && isSpace(document.At(caret - 1));
}
