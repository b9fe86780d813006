// Random edits of a text document against a plain string: inserts and removals, with and without
// merging, undo groups, undo and redo, resets. After every step the text, its lines and the map
// between offsets and lines must be the model's, and what the observer was told must add up to
// the text's length and line count. Each input byte drives the next choice.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "TextBuffer.h"
#include "TextDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool SplitsLineBreak(const std::string &text, std::size_t offset)
{
    return offset > 0 && offset < text.size() && text[offset - 1] == '\r';
}

// An offset of `text` off the middle of a CR LF.
std::size_t Boundary(const std::string &text, std::size_t offset)
{
    return SplitsLineBreak(text, offset) ? offset - 1 : offset;
}

std::size_t CountLineBreaks(std::string_view text)
{
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// A text document fragment: CR only before LF, LF only after CR.
std::string Fragment(FuzzInput &input)
{
    static constexpr std::string_view Pieces[8]
        = {"a", "b", " ", "\t", "\r\n", "\xE9", "xyz", "\r\n\r\n"};
    std::size_t count = input.Byte() % 24;
    if (count == 23)
        count = input.Number(2000);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += Pieces[input.Byte() % 8];
    return text;
}

// The undo history as the texts between steps: an undo step is kept as the text after it.
struct Model
{
    std::string text;
    std::vector<std::string> states {std::string()};
    std::size_t done = 0;
    int groupDepth = 0;
    bool groupHasStep = false;
    bool mergeable = false;
    // The last change of the last step, for merging.
    bool lastInsert = false;
    bool lastWhole = false;
    std::size_t lastOffset = 0;
    std::size_t lastLength = 0;

    void Reset(std::string newText)
    {
        text = std::move(newText);
        ClearUndo();
    }
    void ClearUndo()
    {
        states = {text};
        done = 0;
        groupHasStep = false;
        mergeable = false;
    }
    // A change just made to `text`; `all` for a removal of the whole text.
    void Record(bool insert, std::size_t offset, std::size_t length, bool all, bool merge)
    {
        const bool adjacent = insert ? lastOffset + lastLength == offset
                                     : offset + length == lastOffset || offset == lastOffset;
        const bool merges = merge && mergeable && done > 0 && done + 1 == states.size()
            && !lastWhole && lastInsert == insert && adjacent;
        // A removal of everything that joins no step keeps the old text whole, which nothing
        // joins after.
        const bool whole = all && !merges;
        if (merges) {
            lastOffset = std::min(lastOffset, offset);
            lastLength += length;
            states[done] = text;
            groupHasStep = groupDepth > 0;
        } else {
            if (groupDepth > 0 && groupHasStep) {
                states[done] = text;
            } else {
                states.resize(done + 1);
                states.push_back(text);
                ++done;
                groupHasStep = groupDepth > 0;
            }
            lastInsert = insert;
            lastWhole = whole;
            lastOffset = offset;
            lastLength = length;
        }
        mergeable = merge;
    }
    void Replayed()
    {
        text = states[done];
        groupHasStep = false;
        mergeable = false;
    }
};

// Adds up what the document reports, and checks each insert's bytes as they stand.
class Counter : public TextDocument::Observer
{
public:
    explicit Counter(const TextDocument &document) : m_document(document) { }

    std::size_t length = 0;
    std::size_t lineBreaks = 0;

    void TextInserted(std::size_t offset, std::size_t count, std::size_t breaks) override
    {
        FUZZ_CHECK(offset + count <= m_document.Length());
        FUZZ_CHECK(CountLineBreaks(m_document.Text(offset, count)) == breaks);
        length += count;
        lineBreaks += breaks;
    }
    void TextRemoved(std::size_t offset, std::size_t count, std::size_t breaks) override
    {
        FUZZ_CHECK(offset <= m_document.Length());
        FUZZ_CHECK(count <= length && breaks <= lineBreaks);
        length -= count;
        lineBreaks -= breaks;
    }

private:
    const TextDocument &m_document;
};

void Check(TextDocument &document, const Model &model, const Counter &counter, FuzzInput &input)
{
    const std::string &text = model.text;
    FUZZ_CHECK(document.Length() == text.size());
    FUZZ_CHECK(document.Text() == text);
    const auto [before, after] = document.Spans();
    FUZZ_CHECK(before.size() + after.size() == text.size());
    FUZZ_CHECK(text.compare(0, before.size(), before) == 0);
    FUZZ_CHECK(text.compare(before.size(), after.size(), after) == 0);
    FUZZ_CHECK(document.CanUndo() == (model.done > 0));
    FUZZ_CHECK(document.CanRedo() == (model.done + 1 < model.states.size()));
    FUZZ_CHECK(counter.length == text.size());
    FUZZ_CHECK(counter.lineBreaks + 1 == document.LineCount());

    // Every line from its start to its end, and the two bytes of its CR LF, belong to it.
    std::size_t line = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lineBreak = text.find("\r\n", start);
        const std::size_t end = lineBreak == std::string::npos ? text.size() : lineBreak;
        FUZZ_CHECK(document.LineStart(line) == start);
        FUZZ_CHECK(document.LineEnd(line) == end);
        FUZZ_CHECK(document.LineOfOffset(start) == line);
        FUZZ_CHECK(document.LineOfOffset(end) == line);
        if (lineBreak == std::string::npos)
            break;
        FUZZ_CHECK(document.LineOfOffset(end + 1) == line);
        start = end + 2;
        ++line;
    }
    FUZZ_CHECK(document.LineCount() == line + 1);
    FUZZ_CHECK(document.LineStart(line + 1) == text.size() + 2);

    if (!text.empty()) {
        const std::size_t offset = input.Number(text.size() - 1);
        FUZZ_CHECK(document.At(offset) == text[offset]);
        const std::size_t length = input.Number(text.size() - offset);
        // Range may move the gap: the text must stay the same.
        FUZZ_CHECK(document.Range(offset, length) == std::string_view(text).substr(offset, length));
        FUZZ_CHECK(document.Text(offset, length) == text.substr(offset, length));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    TextDocument document;
    Counter counter(document);
    document.SetObserver(&counter);
    Model model;
    // Small texts: a longer one would only take longer to check.
    constexpr std::size_t MaxLength = 64 << 10;

    while (!input.AtEnd()) {
        const std::uint8_t choice = input.Byte();
        const bool merge = choice & 0x80;
        switch (choice % 12) {
        case 0:
        case 1:
        case 2: {
            const std::size_t offset = Boundary(model.text, input.Number(model.text.size()));
            const std::string text = Fragment(input);
            if (model.text.size() + text.size() > MaxLength)
                break;
            document.Insert(offset, text, merge);
            if (text.empty())
                break;
            model.text.insert(offset, text);
            model.Record(true, offset, text.size(), false, merge);
            break;
        }
        case 3:
        case 4:
        case 5: {
            const bool everything = choice % 12 == 5;
            const std::size_t from
                = everything ? 0 : Boundary(model.text, input.Number(model.text.size()));
            const std::size_t to = everything
                ? model.text.size()
                : Boundary(model.text, from + input.Number(model.text.size() - from));
            const std::size_t length = to - from;
            const bool all = length == model.text.size();
            document.Remove(from, length, merge);
            if (length == 0)
                break;
            model.text.erase(from, length);
            model.Record(false, from, length, all, merge);
            break;
        }
        case 6: {
            const TextDocument::Change change = document.Undo();
            model.mergeable = false;
            if (model.done > 0) {
                --model.done;
                model.Replayed();
            }
            FUZZ_CHECK(change.offset + change.length <= model.text.size());
            break;
        }
        case 7: {
            const TextDocument::Change change = document.Redo();
            model.mergeable = false;
            if (model.done + 1 < model.states.size()) {
                ++model.done;
                model.Replayed();
            }
            FUZZ_CHECK(change.offset + change.length <= model.text.size());
            break;
        }
        case 8:
            if (model.groupDepth < 3) {
                document.BeginUndoGroup();
                if (model.groupDepth++ == 0)
                    model.groupHasStep = false;
            }
            break;
        case 9:
            if (model.groupDepth > 0) {
                document.EndUndoGroup();
                if (--model.groupDepth == 0)
                    model.groupHasStep = false;
            }
            break;
        case 10:
            document.CloseUndoStep();
            model.mergeable = false;
            break;
        case 11:
            switch (input.Byte() % 3) {
            case 0:
                document.ClearUndo();
                model.ClearUndo();
                break;
            case 1: {
                const std::string text = Fragment(input);
                document.Reset(text);
                model.Reset(text);
                break;
            }
            case 2: {
                // Taken over with room to spare for the edits that follow.
                const std::string text = Fragment(input);
                TextBuffer buffer(text.size() + input.Number(100));
                std::memcpy(buffer.data(), text.data(), text.size());
                document.Reset(std::move(buffer), text.size());
                model.Reset(text);
                break;
            }
            }
            // Not told of a reset.
            counter.length = model.text.size();
            counter.lineBreaks = CountLineBreaks(model.text);
            break;
        }
        Check(document, model, counter, input);
    }
    return 0;
}
