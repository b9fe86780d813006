#pragma once

#include "LineStarts.h"
#include "TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The text of a text area as it is edited: the bytes of a text document (one byte a character,
// CR LF between lines, no NUL), an index of where each line starts, and the undo history.
//
// Every CR in the text is followed by LF and every LF follows a CR: inserted text is itself a
// text document fragment, and no insert or removal may fall between the two bytes of a CR LF.
// Offsets are byte offsets from the start of the text; lines are numbered from 0, and an empty
// text has one empty line.
class TextDocument
{
public:
    // The most bytes a text holds: its offsets and line starts take 32 bits.
    static constexpr std::size_t MaxLength = INT32_MAX;

    TextDocument();
    ~TextDocument();
    TextDocument(const TextDocument &) = delete;
    TextDocument &operator=(const TextDocument &) = delete;

    // Takes over the first `length` bytes of `buffer` as the whole text, without a copy; the
    // rest of the buffer may serve as room for edits. Clears the undo history. Throws
    // std::bad_alloc, leaving the document as it was.
    void Reset(TextBuffer buffer, std::size_t length);
    // The same with the starts of the text's lines, found already, as a load finds them.
    void Reset(TextBuffer buffer, std::size_t length, LineStarts lines);
    // The same as the first for a copy of `text`.
    void Reset(std::string_view text);

    std::size_t Length() const;
    std::size_t LineCount() const;
    // The offset of the first byte of `line`; LineStart(LineCount()) is Length() + 2, as if the
    // text ended in a line break.
    std::size_t LineStart(std::size_t line) const;
    // The offset just past the last character of `line`, before its CR LF.
    std::size_t LineEnd(std::size_t line) const;
    // The line that holds `offset`; the offset of a CR LF belongs to the line it ends.
    std::size_t LineOfOffset(std::size_t offset) const;

    char At(std::size_t offset) const;
    // Copies `length` bytes from `offset` on to `out`.
    void Copy(std::size_t offset, std::size_t length, char *out) const;
    std::string Text(std::size_t offset, std::size_t length) const;
    std::string Text() const { return Text(0, Length()); }
    // `length` bytes from `offset` on as one run in memory; may move the text's inner gap, and
    // the view lasts until the next change.
    std::string_view Range(std::size_t offset, std::size_t length);
    // The whole text as two runs, in order, for writing without a copy: valid until the next
    // change.
    std::pair<std::string_view, std::string_view> Spans() const;

    // Inserts `text` at `offset`. With `merge`, the insert joins the last undo step when that
    // step is an insert that ends at `offset` (typing one word). Throws std::bad_alloc, leaving
    // the document as it was.
    void Insert(std::size_t offset, std::string_view text, bool merge = false);
    // Removes `length` bytes from `offset` on. With `merge`, joins the last undo step when that
    // is a removal next to this one (Backspace or Delete held down). Removing the whole text
    // keeps the old bytes for undo without copying them.
    void Remove(std::size_t offset, std::size_t length, bool merge = false);

    // Every change between the two calls is one undo step. Calls may nest.
    void BeginUndoGroup();
    void EndUndoGroup();
    // Makes the next change start a step of its own, even with `merge`. Only a change made with
    // `merge` takes the next one in; Undo() and Redo() close the step too. A group's first
    // change with `merge` may join the step before the group, and later changes with it may
    // join the group's step.
    void CloseUndoStep();

    bool CanUndo() const;
    bool CanRedo() const;
    // What an undo or a redo changed, for placing the caret: the offset where it happened and
    // the length of the text that is there now (0 where text was removed).
    struct Change
    {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // Takes back the last undo step, or does again the last one taken back. Throws
    // std::bad_alloc, leaving the document as it was.
    Change Undo();
    Change Redo();
    void ClearUndo();

    // Told of every change as it happens, undo and redo included.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        // A change that puts in up to `lineBreaks` CR LFs, or only takes bytes out, is about to
        // come: the room the observer needs for it is made here, before anything changed. A
        // std::bad_alloc thrown here leaves the document as it was; the calls that follow for
        // this change must not fail.
        virtual void TextAboutToChange(std::size_t lineBreaks) { static_cast<void>(lineBreaks); }
        // `length` bytes holding `lineBreaks` CR LFs now stand at `offset`.
        virtual void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks)
            = 0;
        // `length` bytes from `offset` on are about to be taken out, and can still be read;
        // nothing fails between this call and the removal.
        virtual void TextAboutToBeRemoved(std::size_t offset, std::size_t length)
        {
            static_cast<void>(offset);
            static_cast<void>(length);
        }
        // `length` bytes holding `lineBreaks` CR LFs were taken from `offset` on.
        virtual void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks)
            = 0;
    };
    // One observer at most; nullptr for none. Not told of Reset().
    void SetObserver(Observer *observer);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
