#pragma once

#include "LineStarts.h"
#include "TextBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// A text document held by a text area: 8-bit text in the program's code page, CR LF between
// lines, no NUL, at most TextDocument::MaxLength bytes. LoadFromFile and SaveToFile move it
// between a file and the holder; a subclass gives access to the holder's text.
class TStrings
{
public:
    virtual ~TStrings() = default;

    // Replaces the holder's text by the file's bytes, up to its end or until it has none ready
    // whatever size it announces, with every lone CR or LF made CR LF, cut at the first NUL.
    // Leaves the holder alone when the text is unchanged. Throws EFOpenError, EReadError or
    // EInvalidOperation.
    void LoadFromFile(const std::string &path);

    // Writes the holder's text to the file, in place and byte for byte. Throws EFCreateError or
    // EWriteError.
    void SaveToFile(const std::string &path) const;

protected:
    // The holder's whole text as two runs of bytes, in order; valid until the text changes.
    virtual std::pair<std::string_view, std::string_view> GetTextSpans() const = 0;
    // Replaces the holder's text by the first `length` bytes of `text`, which hold no NUL and
    // whose lines start at `lines`, showing it from its start. The holder takes the buffer and
    // the starts over; the rest of the buffer may serve as room for edits. Returns false when
    // the holder cannot take that much text; it then keeps its old text, or, when it ran out of
    // memory on the way, holds none and has told its listeners with Changed().
    virtual bool SetTextBuf(TextBuffer text, std::size_t length, LineStarts lines) = 0;
    // Tells the holder's listeners that its text was replaced.
    virtual void Changed() = 0;
    // Suspends (true) or resumes (false) the holder's redrawing.
    virtual void SetUpdateState(bool updating) noexcept = 0;
    // Redraws the holder at once.
    virtual void Repaint() noexcept = 0;
};
