/*
 * Caret movement over a TextDocument's bytes. Character steps treat a CR LF as one unit through
 * IsInsideLineBreak. Word steps classify each byte through a CharacterClasses table and stay
 * within the line that LineOfOffset, LineStart and LineEnd give. The WordStart steps chain those
 * steps to cross blanks and line breaks. Offsets past the end are treated as the end rather than
 * read.
 */
#include "CaretSteps.h"

#include "TextDocument.h"

#include <algorithm>

namespace {

CharacterClass ClassAt(const TextDocument &document, const CharacterClasses &classes,
                       std::size_t offset)
{
    // The cast makes bytes 0x80-0xFF index entries 128-255 rather than going negative.
    return classes[static_cast<unsigned char>(document.At(offset))];
}

} // namespace

bool IsInsideLineBreak(const TextDocument &document, std::size_t offset)
{
    // Every LF of a document follows a CR.
    return offset > 0 && offset < document.Length() && document.At(offset) == '\n';
}

std::size_t CaretOffset(const TextDocument &document, std::size_t offset)
{
    offset = std::min(offset, document.Length());
    // In "a\r\nb", offset 2 is the LF and becomes 1, the CR; offset 10 becomes 4, the end.
    return IsInsideLineBreak(document, offset) ? offset - 1 : offset;
}

std::size_t NextCharacter(const TextDocument &document, std::size_t offset)
{
    if (offset >= document.Length())
        return document.Length();
    ++offset;
    // From the CR at 1 in "a\r\nb", the step lands on the LF at 2 and moves on to 3, past the
    // whole break.
    return IsInsideLineBreak(document, offset) ? offset + 1 : offset;
}

std::size_t PreviousCharacter(const TextDocument &document, std::size_t offset)
{
    if (offset == 0)
        return 0;
    offset = std::min(offset, document.Length()) - 1;
    // From 3 in "a\r\nb", the step lands on the LF at 2, so it returns 1, the CR.
    return IsInsideLineBreak(document, offset) ? offset - 1 : offset;
}

std::size_t NextWord(const TextDocument &document, const CharacterClasses &classes,
                     std::size_t offset)
{
    if (offset >= document.Length())
        return document.Length();
    const CharacterClass kind = ClassAt(document, classes, offset);
    // On a CR, a word step is a single character step, taking the caret to the next line's start.
    if (kind == CharacterClass::LineBreak)
        return NextCharacter(document, offset);
    // Both scans stop at lineEnd, so a word never runs into the line break.
    const std::size_t lineEnd = document.LineEnd(document.LineOfOffset(offset));
    while (offset < lineEnd && ClassAt(document, classes, offset) == kind)
        ++offset;
    while (offset < lineEnd && ClassAt(document, classes, offset) == CharacterClass::Blank)
        ++offset;
    return offset;
}

std::size_t PreviousWord(const TextDocument &document, const CharacterClasses &classes,
                         std::size_t offset)
{
    if (offset == 0)
        return 0;
    offset = std::min(offset, document.Length());
    const std::size_t lineStart = document.LineStart(document.LineOfOffset(offset));
    // At a line's start, one character step back crosses the CR LF to the end of the line before.
    if (offset == lineStart)
        return PreviousCharacter(document, offset);
    // In "ab  cd" from 4, the blanks take it back to 2, then the Word run takes it back to 0.
    while (offset > lineStart && ClassAt(document, classes, offset - 1) == CharacterClass::Blank)
        --offset;
    // When only blanks lie before the offset, the step stops at the line's start.
    if (offset == lineStart)
        return offset;
    const CharacterClass kind = ClassAt(document, classes, offset - 1);
    while (offset > lineStart && ClassAt(document, classes, offset - 1) == kind)
        --offset;
    return offset;
}

std::size_t NextWordStart(const TextDocument &document, const CharacterClasses &classes,
                          std::size_t offset)
{
    offset = NextWord(document, classes, offset);
    // NextWord stops at a line's end. In "ab\r\n\r\n  cd" from 0 it gives 2, and this loop goes on
    // over the breaks and blanks to 8.
    while (offset < document.Length() && IsSpace(ClassAt(document, classes, offset)))
        offset = NextCharacter(document, offset);
    return offset;
}

std::size_t PreviousWordStart(const TextDocument &document, const CharacterClasses &classes,
                              std::size_t offset)
{
    offset = std::min(offset, document.Length());
    // PreviousCharacter keeps a CR LF together. After the loop, the byte before the offset is on
    // the same line, so PreviousWord scans its run back.
    while (offset > 0 && IsSpace(ClassAt(document, classes, offset - 1)))
        offset = PreviousCharacter(document, offset);
    return PreviousWord(document, classes, offset);
}

bool IsWordStart(const TextDocument &document, const CharacterClasses &classes, std::size_t offset)
{
    // Only a Word byte after a non-Word byte counts, so a run of punctuation starts no word.
    return offset == 0 || offset >= document.Length()
        || (ClassAt(document, classes, offset) == CharacterClass::Word
            && ClassAt(document, classes, offset - 1) != CharacterClass::Word);
}

std::pair<std::size_t, std::size_t> WordAt(const TextDocument &document,
                                           const CharacterClasses &classes, std::size_t offset)
{
    // CaretOffset first, so an offset on the LF counts as the CR and its line.
    offset = CaretOffset(document, offset);
    const auto [first, last] = LineAt(document, offset);
    // An empty line yields an empty range at its start.
    if (first == last)
        return {first, first};
    // A click at the line's end takes the last character. In "ab cd" offset 5 becomes 4, so the
    // run is [3, 5).
    offset = std::min(offset, last - 1);
    const CharacterClass kind = ClassAt(document, classes, offset);
    std::size_t from = offset;
    std::size_t to = offset;
    while (from > first && ClassAt(document, classes, from - 1) == kind)
        --from;
    while (to < last && ClassAt(document, classes, to) == kind)
        ++to;
    return {from, to};
}

std::pair<std::size_t, std::size_t> LineAt(const TextDocument &document, std::size_t offset)
{
    // Clamping makes an offset past the text select the last line.
    const std::size_t line = document.LineOfOffset(std::min(offset, document.Length()));
    return {document.LineStart(line), document.LineEnd(line)};
}
