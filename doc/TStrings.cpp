/*
 * Loads a file into the holder and saves the holder's text to a file, each through a LockedFile. A
 * load reads the bytes, turns every line break into CR LF, and sets the text unless it already
 * matches the held one, with redraw suspended throughout. A save copies the text out, then writes,
 * flushes and closes it. Each failure becomes an open, create, read, write or invalid-operation
 * exception.
 */
#include "TStrings.h"

#include "AdjustLineBreaks.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "EInvalidOperation.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "LockedFile.h"
#include "ScopeExit.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

namespace {

// Lengths pass to and from the holder as std::int32_t, so that type's maximum caps the text.
constexpr std::size_t MaxTextLength = std::numeric_limits<std::int32_t>::max();
constexpr const char *TextTooLarge = "Text exceeds memo capacity";
constexpr const char *ReadFailed = "Stream read error";
constexpr const char *WriteFailed = "Stream write error";

// The file's bytes with their line breaks made CR LF. The bytes as read are freed on return,
// before the text goes to the holder.
std::string ReadText(const LockedFile &file)
{
    const std::optional<std::uint64_t> size = file.Size();
    if (!size)
        throw EReadError(ReadFailed);
    // Checked before allocating, so an oversized file fails without reading anything.
    if (*size > MaxTextLength)
        throw EInvalidOperation(TextTooLarge);
    const auto bytes = std::make_unique_for_overwrite<char[]>(*size);
    // Only the *count bytes actually read are adjusted.
    const std::optional<std::size_t> count = file.Read(bytes.get(), *size);
    if (!count)
        throw EReadError(ReadFailed);
    return AdjustLineBreaks(std::string_view(bytes.get(), *count));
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
        const std::string text = ReadText(file);
        // Checked again because adjusting can double the length: a file of 2^30 lone LFs becomes
        // 2^31 bytes, one past the cap.
        if (text.size() > MaxTextLength)
            throw EInvalidOperation(TextTooLarge);
        // Setting the same text again would lose the holder's caret, selection and undo.
        if (text.size() == static_cast<std::size_t>(GetTextLen())) {
            const auto held = std::make_unique_for_overwrite<char[]>(text.size());
            GetTextBuf(held.get(), static_cast<std::int32_t>(text.size()));
            if (std::memcmp(held.get(), text.data(), text.size()) == 0)
                return;
        }
        if (!SetTextBuf(text.c_str()))
            throw EInvalidOperation(TextTooLarge);
    } catch (const std::bad_alloc &) {
        // An allocation failure while reading, comparing or setting is reported as the text being
        // too large.
        throw EInvalidOperation(TextTooLarge);
    }
    // Reached only when the text was set; the early return skips Changed but still resumes and
    // repaints.
    Changed();
}

void TStrings::SaveToFile(const std::string &path) const
{
    LockedFile file = LockedFile::CreateForWriting(path);
    if (!file.IsOpen())
        throw EFCreateError("Cannot create file " + path);

    const std::int32_t length = GetTextLen();
    // An empty text writes no bytes.
    if (length > 0) {
        std::unique_ptr<char[]> text;
        try {
            text = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc &) {
            throw EWriteError(WriteFailed);
        }
        GetTextBuf(text.get(), length);
        if (!file.Write(text.get(), static_cast<std::size_t>(length)))
            throw EWriteError(WriteFailed);
    }
    // Flush and Close are checked as well, so a failure that appears only there is still reported.
    if (!file.Flush() || !file.Close())
        throw EWriteError(WriteFailed);
}
