#pragma once

#include "CaretSteps.h"

#include <chrono>
#include <cstddef>
#include <string_view>

class TextDocument;

// Which edits join the one before into one undo step: typing that goes on where the last typing
// stopped, within a pause, and removals by key that go on where the last one stopped. Anything
// else the caret or the text does in between ends the run.
class UndoGrouping
{
public:
    enum class Edit { Typing, Removing };
    using Time = std::chrono::steady_clock::time_point;

    // Typing after a pause this long starts an undo step of its own.
    static constexpr std::chrono::milliseconds TypingPause {1000};

    // Whether an edit of `kind` with the caret at `caret` at `now` joins the last edit.
    bool Joins(Edit kind, std::size_t caret, Time now) const;
    // Whether typing `typed` at `caret` begins a word after a blank or at a line's start: it
    // starts an undo step of its own, so that undo takes typing back a word at a time.
    static bool BeginsWord(const TextDocument &document, const CharacterClasses &classes,
                           std::size_t caret, std::string_view typed);
    // An edit of `kind` was made, and left the caret at `caret`.
    void Edited(Edit kind, std::size_t caret, Time now);
    // The caret or the text changed otherwise: the next edit starts a step of its own.
    void Break();

private:
    bool m_running = false;
    Edit m_kind = Edit::Typing;
    std::size_t m_caret = 0;
    Time m_time;
};
