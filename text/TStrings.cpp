#include "TStrings.h"

#include "AdjustLineBreaks.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "EInvalidOperation.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "LockedFile.h"
#include "PageFaulter.h"
#include "ScopeExit.h"
#include "TextBuffer.h"
#include "TextDocument.h"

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
constexpr std::size_t ReadLimit = TextDocument::MaxLength + 1;
constexpr const char *TextTooLarge = "Text exceeds memo capacity";
constexpr const char *ReadFailed = "Stream read error";
constexpr const char *WriteFailed = "Stream write error";

struct ReadResult
{
    TextBuffer text;
    std::size_t length;
    LineStarts lines;
    bool cut; // the file went on past a NUL
};

// The file's bytes up to its first NUL with their line breaks made CR LF, their count and the
// starts of their lines.
ReadResult ReadText(const LockedFile &file)
{
    const std::optional<std::uint64_t> size = file.Size();
    if (!size)
        throw EReadError(ReadFailed);
    // Turned down unread: a file that says it holds more than the longest text nearly always does.
    if (*size > TextDocument::MaxLength)
        throw EInvalidOperation(TextTooLarge);
    // Otherwise the size is only a first guess: files the kernel makes up as they are read
    // announce 0 bytes or a page whatever they hold, and a file may grow while it is read. The
    // byte to spare shows whether the file ends where it said, so one that does takes one read.
    TextBuffer text(*size + 1);
    std::size_t count = 0;
    for (;;) {
        std::optional<std::size_t> read;
        {
            const PageFaulter faulter(text.data() + count, text.size() - count);
            read = file.Read(text.data() + count, text.size() - count);
        }
        if (!read)
            throw EReadError(ReadFailed);
        count += *read;
        if (count < text.size())
            break;
        if (count >= ReadLimit)
            throw EInvalidOperation(TextTooLarge);
        text.Grow(std::clamp(2 * count, FirstGrowth, ReadLimit));
    }
    // The line starts are found in the pass that counts the line breaks to adjust, and the
    // line breaks are made CR LF where the bytes were read: a second buffer would double the
    // memory a load needs. A text of lone line breaks only doubles in size; pages never
    // written to cost nothing, and the rest serves the holder as room for edits.
    LineBreakScan scan
        = ScanLineBreaks(std::string_view(text.data(), count), TextDocument::MaxLength);
    const std::size_t length = scan.length + scan.growth;
    if (length > TextDocument::MaxLength)
        throw EInvalidOperation(TextTooLarge);
    text.Grow(2 * count + 1);
    AdjustLineBreaksInPlace(text.data(), scan.length, scan.growth);
    // The bytes read past a NUL are not the text's: their pages go back, however many.
    const bool cut = scan.length < count;
    if (cut && count > length)
        text.Release(length, count - length);
    return {std::move(text), length, std::move(scan.lines), cut};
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
        auto [text, length, lines, cut] = ReadText(file);
        // Setting the same text again would lose the holder's caret, selection and undo; a text
        // cut at a NUL is set even when it is the one already held.
        if (!cut && SameText(GetTextSpans(), std::string_view(text.data(), length)))
            return;
        if (!SetTextBuf(std::move(text), length, std::move(lines)))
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
