#include "TStrings.h"

#include "AdjustLineBreaks.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "EInvalidOperation.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "LockedFile.h"
#include "ScopeExit.h"
#include "TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// A page, which most files that announce no size fit in.
constexpr std::size_t FirstGrowth = 4096;
// One byte past the longest text: enough to turn down a file that may never end.
constexpr std::size_t ReadLimit = std::size_t(TStrings::MaxTextLength) + 1;
constexpr const char *TextTooLarge = "Text exceeds memo capacity";
constexpr const char *ReadFailed = "Stream read error";
constexpr const char *WriteFailed = "Stream write error";

struct ReadResult
{
    TextBuffer text;
    std::size_t length;
};

// The file's bytes with their line breaks made CR LF, and their count.
ReadResult ReadText(const LockedFile &file)
{
    const std::optional<std::uint64_t> size = file.Size();
    if (!size)
        throw EReadError(ReadFailed);
    // Turned down unread: a file that says it holds more than the longest text nearly always does.
    if (*size > TStrings::MaxTextLength)
        throw EInvalidOperation(TextTooLarge);
    // Otherwise the size is only a first guess: files the kernel makes up as they are read
    // announce 0 bytes or a page whatever they hold, and a file may grow while it is read. The
    // byte to spare shows whether the file ends where it said, so one that does takes one read.
    TextBuffer text(*size + 1);
    std::size_t count = 0;
    for (;;) {
        const std::optional<std::size_t> read = file.Read(text.data() + count, text.size() - count);
        if (!read)
            throw EReadError(ReadFailed);
        count += *read;
        if (count < text.size())
            break;
        if (count >= ReadLimit)
            throw EInvalidOperation(TextTooLarge);
        text.Grow(std::clamp(2 * count, FirstGrowth, ReadLimit));
    }
    // The line breaks are made CR LF where the bytes were read: a second buffer would double
    // the memory a load needs. A text of lone line breaks only doubles in size; pages never
    // written to cost nothing, and the rest serves the holder as room for edits.
    const std::size_t growth = LineBreakGrowth(std::string_view(text.data(), count));
    text.Grow(2 * count + 1);
    AdjustLineBreaksInPlace(text.data(), count, growth);
    return {std::move(text), count + growth};
}

// Whether the holder's two runs hold just `text`.
bool SameText(std::pair<std::string_view, std::string_view> held, std::string_view text)
{
    return held.first.size() + held.second.size() == text.size()
        && std::memcmp(held.first.data(), text.data(), held.first.size()) == 0
        && std::memcmp(held.second.data(), text.data() + held.first.size(), held.second.size())
        == 0;
}

} // namespace

void TStrings::LoadFromFile(const std::string &path)
{
    const LockedFile file = LockedFile::OpenForReading(path);
    if (!file.IsOpen())
        throw EFOpenError("Cannot open file " + path);

    SetUpdateState(true);
    // Destroyed before `file`: the file stays barred to writers until the text is shown.
    const ScopeExit resumeRedraw([this]() noexcept {
        SetUpdateState(false);
        Repaint();
    });

    try {
        auto [text, length] = ReadText(file);
        // The text ends at its first NUL, and a text cut there is set even when it is the one
        // already held.
        const auto *nul = static_cast<const char *>(std::memchr(text.data(), '\0', length));
        if (nul)
            length = static_cast<std::size_t>(nul - text.data());
        if (length > static_cast<std::size_t>(MaxTextLength))
            throw EInvalidOperation(TextTooLarge);
        // Setting the same text again would lose the holder's caret, selection and undo.
        if (!nul && SameText(GetTextSpans(), std::string_view(text.data(), length)))
            return;
        if (!SetTextBuf(std::move(text), length))
            throw EInvalidOperation(TextTooLarge);
    } catch (const std::bad_alloc &) {
        throw EInvalidOperation(TextTooLarge);
    }
    Changed();
}

void TStrings::SaveToFile(const std::string &path) const
{
    LockedFile file = LockedFile::CreateForWriting(path);
    if (!file.IsOpen())
        throw EFCreateError("Cannot create file " + path);

    const auto [first, second] = GetTextSpans();
    if (!file.Write(first, second))
        throw EWriteError(WriteFailed);
    if (!file.Flush() || !file.Close())
        throw EWriteError(WriteFailed);
}
