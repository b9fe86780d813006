#pragma once

#include "WrapLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class TextDocument;

// The kinds of characters a word step or a double-click keeps together.
enum class CharacterClass : std::uint8_t { Blank, LineBreak, Word, Punctuation };
// The class of each byte of a code page.
using CharacterClasses = std::array<CharacterClass, 256>;

// Blanks and line breaks: what lies between words.
inline bool IsSpace(CharacterClass kind)
{
    return kind == CharacterClass::Blank || kind == CharacterClass::LineBreak;
}

// Builds the table from `isWordCharacter(byte)`, which the code page's letters, digits and '_'
// answer: spaces and tabs are blanks, CR and LF line breaks, the rest punctuation.
template<typename IsWordCharacter>
CharacterClasses MakeCharacterClasses(IsWordCharacter isWordCharacter)
{
    CharacterClasses classes {};
    for (int byte = 0; byte < 256; ++byte) {
        const auto value = static_cast<unsigned char>(byte);
        if (IsBlank(char(value)))
            classes[value] = CharacterClass::Blank;
        else if (value == '\r' || value == '\n')
            classes[value] = CharacterClass::LineBreak;
        else
            classes[value]
                = isWordCharacter(value) ? CharacterClass::Word : CharacterClass::Punctuation;
    }
    return classes;
}

// Caret steps over a text document, as free functions of the text. Offsets are bytes; the result
// of each is an offset a caret may rest at: never between the CR and the LF of a line break,
// never outside the text.

// Whether `offset` falls between the CR and the LF of a line break.
bool IsInsideLineBreak(const TextDocument &document, std::size_t offset);
// `offset` within the text, moved back off the middle of a CR LF.
std::size_t CaretOffset(const TextDocument &document, std::size_t offset);
// One character on or back; a CR LF is one character.
std::size_t NextCharacter(const TextDocument &document, std::size_t offset);
std::size_t PreviousCharacter(const TextDocument &document, std::size_t offset);
// To the start of the next word within the line, past the rest of this one and the blanks
// after it; at a line's end, to the next line's start.
std::size_t NextWord(const TextDocument &document, const CharacterClasses &classes,
                     std::size_t offset);
// To the start of this word or the one before within the line; at a line's start, to the end
// of the line before.
std::size_t PreviousWord(const TextDocument &document, const CharacterClasses &classes,
                         std::size_t offset);
// To the next word's start or back to this word's or the one before, across line breaks and
// empty lines, as Ctrl+Right and Ctrl+Left go: a screen reader speaks the word a step lands on.
std::size_t NextWordStart(const TextDocument &document, const CharacterClasses &classes,
                          std::size_t offset);
std::size_t PreviousWordStart(const TextDocument &document, const CharacterClasses &classes,
                              std::size_t offset);
// Whether a word starts at `offset`, or it is the text's start or end: where readers' words
// begin and end.
bool IsWordStart(const TextDocument &document, const CharacterClasses &classes, std::size_t offset);
// The run of one class of characters at `offset` within its line, as a double-click selects it:
// the one before a line's end at the end; empty on an empty line.
std::pair<std::size_t, std::size_t> WordAt(const TextDocument &document,
                                           const CharacterClasses &classes, std::size_t offset);
// The whole line that holds `offset`, without its line break, as a triple-click selects it.
std::pair<std::size_t, std::size_t> LineAt(const TextDocument &document, std::size_t offset);
