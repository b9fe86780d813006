#include "TextDocument.h"

#include "LineStarts.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Moves and removals shorter than this leave the gap's pages alone: typing goes on in them.
constexpr std::size_t ReleaseAfter = std::size_t(8) << 20;
// The gap a taken-over buffer starts with. A gap as large as the buffer's whole spare room would
// make the first edit move the text after it that far, into pages never touched before.
constexpr std::size_t AdoptedGap = std::size_t(1) << 20;

std::size_t CountLineBreaks(std::string_view text)
{
    std::size_t count = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    while ((p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

// Whether `offset` falls between the CR and the LF of a line break.
[[maybe_unused]] bool SplitsLineBreak(const TextDocument &document, std::size_t offset)
{
    return offset > 0 && offset < document.Length() && document.At(offset - 1) == '\r';
}

// The bytes with a gap at the last edit point, so that an edit moves only the bytes between
// it and the previous one, and their line starts.
struct Storage
{
    TextBuffer buffer;
    std::size_t capacity = 0; // where the run after the gap ends; the buffer's rest is unused
    std::size_t length = 0;
    std::size_t gap = 0; // where the gap starts: the length of the run before it
    std::size_t growStep = 8;
    LineStarts lines;

    // An empty text with a little room.
    static std::unique_ptr<Storage> Empty()
    {
        auto storage = std::make_unique<Storage>();
        storage->capacity = 64;
        storage->buffer = TextBuffer(storage->capacity);
        storage->lines.Build({});
        return storage;
    }

    std::size_t GapLength() const { return capacity - length; }
    const char *After() const { return buffer.data() + gap + GapLength(); }

    char At(std::size_t offset) const
    {
        return offset < gap ? buffer.data()[offset] : buffer.data()[offset + GapLength()];
    }

    void Copy(std::size_t offset, std::size_t count, char *out) const
    {
        if (offset < gap) {
            const std::size_t before = std::min(count, gap - offset);
            std::memcpy(out, buffer.data() + offset, before);
            offset += before;
            count -= before;
            out += before;
        }
        if (count > 0)
            std::memcpy(out, buffer.data() + offset + GapLength(), count);
    }

    void MoveGap(std::size_t offset)
    {
        char *const data = buffer.data();
        const std::size_t distance = offset < gap ? gap - offset : offset - gap;
        if (offset < gap)
            std::memmove(data + offset + GapLength(), data + offset, gap - offset);
        else if (offset > gap)
            std::memmove(data + gap, data + gap + GapLength(), offset - gap);
        gap = offset;
        if (distance >= ReleaseAfter)
            ReleaseGap();
    }

    // The gap's pages that the text held before a large move or removal go back to the
    // kernel, so that the memory in use stays near the text's size.
    void ReleaseGap() { buffer.Release(gap, GapLength()); }

    // Makes room for `bytes` more bytes and `lineBreaks` more lines. A larger gap takes a step
    // more than asked for, doubling up to a sixth of the text, so that a long stream of inserts
    // moves or copies the text only a few times. The buffer's unused room serves first.
    void Reserve(std::size_t bytes, std::size_t lineBreaks)
    {
        if (bytes > TextDocument::MaxLength - length)
            throw std::bad_alloc();
        lines.Reserve(lineBreaks);
        if (GapLength() >= bytes)
            return;
        while (growStep < length / 6)
            growStep *= 2;
        const std::size_t grown = length + bytes + growStep;
        const std::size_t after = length - gap;
        if (grown <= buffer.size()) {
            std::memmove(buffer.data() + grown - after, After(), after);
            capacity = grown;
            return;
        }
        TextBuffer larger(grown);
        std::memcpy(larger.data(), buffer.data(), gap);
        std::memcpy(larger.data() + grown - after, After(), after);
        buffer = std::move(larger);
        capacity = grown;
    }

    // Needs the room from Reserve().
    void Insert(std::size_t offset, std::string_view text, std::size_t lineBreaks)
    {
        const std::size_t line = lines.LineOf(offset);
        MoveGap(offset);
        std::memcpy(buffer.data() + gap, text.data(), text.size());
        gap += text.size();
        length += text.size();
        lines.Shift(line, std::int64_t(text.size()));
        std::size_t next = line + 1;
        for (const char *p = text.data(), *end = p + text.size(); next <= line + lineBreaks;
             ++next) {
            p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))) + 1;
            lines.InsertLine(next, std::uint32_t(offset + std::size_t(p - text.data())));
        }
    }

    void Remove(std::size_t offset, std::size_t count, std::size_t lineBreaks)
    {
        const std::size_t line = lines.LineOf(offset);
        lines.RemoveLines(line + 1, lineBreaks);
        lines.Shift(line, -std::int64_t(count));
        MoveGap(offset);
        length -= count;
        if (count >= ReleaseAfter)
            ReleaseGap();
    }
};

// One change as the undo history keeps it. Its bytes are kept only while they are out of the
// text: an insert needs none until it is undone, a removal none once it is undone.
struct Action
{
    bool insert = false; // what the change was; undoing it does the opposite
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t lineBreaks = 0;
    std::string bytes;
    // The whole text, taken out by a removal of everything: the old buffer itself, swapped
    // with an empty one, and its line starts.
    std::unique_ptr<Storage> whole;
};

using Step = std::vector<Action>;

} // namespace

struct TextDocument::Data
{
    std::unique_ptr<Storage> storage = Storage::Empty();
    std::vector<Step> steps;
    std::size_t done = 0; // steps from here on can be redone
    int groupDepth = 0;
    bool groupHasStep = false; // the open group's changes go to steps.back()
    bool mergeable = false; // the last change was made with merge, and no step closed since
    Observer *observer = nullptr;

    Action *MergeTarget(const Action &next, bool merge);
    void Record(Action action, bool merge);
    Change Apply(Action &action, bool putIn);
    Change Replay(Step &step, bool forward);
};

// The last change, when `next` goes on where it stopped: typing on, or deleting on either side.
Action *TextDocument::Data::MergeTarget(const Action &next, bool merge)
{
    if (!merge || !mergeable || done == 0 || done != steps.size())
        return nullptr;
    Action &last = steps.back().back();
    if (last.whole || next.whole || last.insert != next.insert)
        return nullptr;
    const bool adjacent = next.insert
        ? last.offset + last.length == next.offset
        : next.offset + next.length == last.offset || next.offset == last.offset;
    return adjacent ? &last : nullptr;
}

// Adds a change to the history before the text changes: whatever fails leaves both as they were.
void TextDocument::Data::Record(Action action, bool merge)
{
    if (Action *last = MergeTarget(action, merge)) {
        if (!action.insert && action.offset < last->offset)
            last->bytes.insert(0, action.bytes);
        else if (!action.insert)
            last->bytes.append(action.bytes);
        last->offset = std::min(last->offset, action.offset);
        last->length += action.length;
        last->lineBreaks += action.lineBreaks;
        groupHasStep = groupDepth > 0;
    } else if (groupDepth > 0 && groupHasStep) {
        steps.back().push_back(std::move(action));
    } else {
        Step step;
        step.push_back(std::move(action));
        // Room first, so that nothing fails once the steps to redo are dropped. Grown as
        // push_back grows it: room for one more alone would move every step each time.
        if (done == steps.capacity())
            steps.reserve(2 * done + 1);
        steps.erase(steps.begin() + std::ptrdiff_t(done), steps.end());
        steps.push_back(std::move(step));
        ++done;
        groupHasStep = groupDepth > 0;
    }
    mergeable = merge;
}

// Puts the action's bytes into the text or takes them out; needs the room Replay reserves.
TextDocument::Change TextDocument::Data::Apply(Action &action, bool putIn)
{
    if (!putIn && observer)
        observer->TextAboutToBeRemoved(action.offset, action.length);
    if (action.whole)
        std::swap(storage, action.whole);
    if (putIn) {
        if (!action.whole) {
            storage->Insert(action.offset, action.bytes, action.lineBreaks);
            std::string().swap(action.bytes);
        }
        if (observer)
            observer->TextInserted(action.offset, action.length, action.lineBreaks);
        return {action.offset, action.length};
    }
    if (!action.whole) {
        storage->Copy(action.offset, action.length, action.bytes.data());
        storage->Remove(action.offset, action.length, action.lineBreaks);
    }
    if (observer)
        observer->TextRemoved(action.offset, action.length, action.lineBreaks);
    return {action.offset, 0};
}

TextDocument::Change TextDocument::Data::Replay(Step &step, bool forward)
{
    // Everything that can fail comes first: the room for every byte the step puts in, in the
    // storage that then holds the text, the strings for the bytes it takes out, and the
    // observer's room.
    Storage *target = storage.get();
    std::size_t bytes = 0;
    std::size_t lineBreaks = 0;
    std::size_t lineBreaksPutIn = 0;
    const auto prepare = [&](Action &action) {
        if (action.insert == forward)
            lineBreaksPutIn += action.lineBreaks;
        if (action.whole) {
            target->Reserve(bytes, lineBreaks);
            target = action.whole.get();
            bytes = lineBreaks = 0;
        } else if (action.insert == forward) {
            bytes += action.length;
            lineBreaks += action.lineBreaks;
        } else {
            action.bytes.resize(action.length);
        }
    };
    Change change;
    const auto apply = [&](Action &action) {
        change = Apply(action, action.insert == forward);
    };
    // A step is replayed in its order, and undone in the reverse.
    const auto inOrder = [&](const auto &function) {
        if (forward)
            std::for_each(step.begin(), step.end(), function);
        else
            std::for_each(step.rbegin(), step.rend(), function);
    };
    inOrder(prepare);
    target->Reserve(bytes, lineBreaks);
    if (observer)
        observer->TextAboutToChange(lineBreaksPutIn);
    inOrder(apply);
    groupHasStep = false;
    mergeable = false;
    return change;
}

TextDocument::TextDocument() : d(std::make_unique<Data>()) { }

TextDocument::~TextDocument() = default;

void TextDocument::Reset(TextBuffer buffer, std::size_t length)
{
    LineStarts lines;
    lines.Build({buffer.data(), length});
    Reset(std::move(buffer), length, std::move(lines));
}

void TextDocument::Reset(TextBuffer buffer, std::size_t length, LineStarts lines)
{
    assert(length <= buffer.size() && length <= MaxLength && lines.Count() > 0);
    auto storage = std::make_unique<Storage>();
    storage->lines = std::move(lines);
    storage->buffer = std::move(buffer);
    storage->capacity = std::min(storage->buffer.size(), length + AdoptedGap);
    storage->length = length;
    storage->gap = length;
    ClearUndo();
    d->storage = std::move(storage);
}

void TextDocument::Reset(std::string_view text)
{
    if (text.size() > MaxLength)
        throw std::bad_alloc();
    TextBuffer buffer(text.size() + text.size() / 8 + 64);
    std::copy(text.begin(), text.end(), buffer.data());
    Reset(std::move(buffer), text.size());
}

std::size_t TextDocument::Length() const
{
    return d->storage->length;
}

std::size_t TextDocument::LineCount() const
{
    return d->storage->lines.Count();
}

std::size_t TextDocument::LineStart(std::size_t line) const
{
    const LineStarts &lines = d->storage->lines;
    return line < lines.Count() ? lines.Start(line) : d->storage->length + 2;
}

std::size_t TextDocument::LineEnd(std::size_t line) const
{
    const std::size_t start = LineStart(line);
    const std::size_t next = LineStart(line + 1);
    return next >= start + 2 ? next - 2 : start;
}

std::size_t TextDocument::LineOfOffset(std::size_t offset) const
{
    return d->storage->lines.LineOf(offset);
}

char TextDocument::At(std::size_t offset) const
{
    assert(offset < Length());
    return d->storage->At(offset);
}

void TextDocument::Copy(std::size_t offset, std::size_t length, char *out) const
{
    assert(offset <= Length() && length <= Length() - offset);
    d->storage->Copy(offset, length, out);
}

std::string TextDocument::Text(std::size_t offset, std::size_t length) const
{
    std::string text(length, '\0');
    Copy(offset, length, text.data());
    return text;
}

std::string_view TextDocument::Range(std::size_t offset, std::size_t length)
{
    assert(offset <= Length() && length <= Length() - offset);
    Storage &storage = *d->storage;
    if (offset < storage.gap && offset + length > storage.gap)
        storage.MoveGap(storage.gap - offset < offset + length - storage.gap ? offset
                                                                             : offset + length);
    const std::size_t at = offset < storage.gap ? offset : offset + storage.GapLength();
    return {storage.buffer.data() + at, length};
}

std::pair<std::string_view, std::string_view> TextDocument::Spans() const
{
    const Storage &storage = *d->storage;
    return {{storage.buffer.data(), storage.gap}, {storage.After(), storage.length - storage.gap}};
}

void TextDocument::Insert(std::size_t offset, std::string_view text, bool merge)
{
    assert(offset <= Length() && !SplitsLineBreak(*this, offset));
    if (text.empty())
        return;
    offset = std::min(offset, Length());
    Action action;
    action.insert = true;
    action.offset = offset;
    action.length = text.size();
    action.lineBreaks = CountLineBreaks(text);
    Storage &storage = *d->storage;
    storage.Reserve(text.size(), action.lineBreaks);
    if (d->observer)
        d->observer->TextAboutToChange(action.lineBreaks);
    const std::size_t lineBreaks = action.lineBreaks;
    d->Record(std::move(action), merge);
    storage.Insert(offset, text, lineBreaks);
    if (d->observer)
        d->observer->TextInserted(offset, text.size(), lineBreaks);
}

void TextDocument::Remove(std::size_t offset, std::size_t length, bool merge)
{
    assert(offset <= Length() && length <= Length() - offset);
    assert(!SplitsLineBreak(*this, offset) && !SplitsLineBreak(*this, offset + length));
    offset = std::min(offset, Length());
    length = std::min(length, Length() - offset);
    if (length == 0)
        return;
    if (d->observer)
        d->observer->TextAboutToChange(0);
    Action action;
    action.offset = offset;
    action.length = length;
    if (length == Length() && !d->MergeTarget(action, merge)) {
        action.lineBreaks = LineCount() - 1;
        action.whole = Storage::Empty();
        const std::size_t lineBreaks = action.lineBreaks;
        d->Record(std::move(action), merge);
        if (d->observer)
            d->observer->TextAboutToBeRemoved(offset, length);
        std::swap(d->storage, d->steps.back().back().whole);
        if (d->observer)
            d->observer->TextRemoved(offset, length, lineBreaks);
        return;
    }
    action.bytes = Text(offset, length);
    action.lineBreaks = CountLineBreaks(action.bytes);
    const std::size_t lineBreaks = action.lineBreaks;
    d->Record(std::move(action), merge);
    if (d->observer)
        d->observer->TextAboutToBeRemoved(offset, length);
    d->storage->Remove(offset, length, lineBreaks);
    if (d->observer)
        d->observer->TextRemoved(offset, length, lineBreaks);
}

void TextDocument::BeginUndoGroup()
{
    if (d->groupDepth++ == 0)
        d->groupHasStep = false;
}

void TextDocument::EndUndoGroup()
{
    assert(d->groupDepth > 0);
    if (d->groupDepth > 0 && --d->groupDepth == 0)
        d->groupHasStep = false;
}

void TextDocument::CloseUndoStep()
{
    d->mergeable = false;
}

bool TextDocument::CanUndo() const
{
    return d->done > 0;
}

bool TextDocument::CanRedo() const
{
    return d->done < d->steps.size();
}

TextDocument::Change TextDocument::Undo()
{
    d->mergeable = false;
    if (!CanUndo())
        return {};
    const Change change = d->Replay(d->steps[d->done - 1], false);
    --d->done;
    return change;
}

TextDocument::Change TextDocument::Redo()
{
    d->mergeable = false;
    if (!CanRedo())
        return {};
    const Change change = d->Replay(d->steps[d->done], true);
    ++d->done;
    return change;
}

void TextDocument::ClearUndo()
{
    d->steps.clear();
    d->done = 0;
    d->groupHasStep = false;
    d->mergeable = false;
}

void TextDocument::SetObserver(Observer *observer)
{
    d->observer = observer;
}
