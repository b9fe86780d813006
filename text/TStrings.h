#pragma once

#include <cstdint>
#include <limits>
#include <string>

// A text document held by a text area: 8-bit text in the program's code page, CR LF between
// lines, no NUL, at most MaxTextLength bytes. LoadFromFile and SaveToFile move it between a file
// and the holder; a subclass gives access to the holder's text.
class TStrings
{
public:
    // The most bytes a text holds.
    static constexpr std::int32_t MaxTextLength = std::numeric_limits<std::int32_t>::max();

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
    // Length of the holder's text in bytes.
    virtual std::int32_t GetTextLen() const = 0;
    // Copies the holder's first `length` bytes to `buffer`.
    virtual void GetTextBuf(char *buffer, std::int32_t length) const = 0;
    // Replaces the holder's text by `text` up to its first NUL, showing it from its start.
    // Returns false when the holder cannot take that much text; the text is then unspecified.
    virtual bool SetTextBuf(const char *text) = 0;
    // Tells the holder's listeners that its text was replaced.
    virtual void Changed() = 0;
    // Suspends (true) or resumes (false) the holder's redrawing.
    virtual void SetUpdateState(bool updating) noexcept = 0;
    // Redraws the holder at once.
    virtual void Repaint() noexcept = 0;
};
