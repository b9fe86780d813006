#pragma once

#include "CodePage.h"
#include "LineStarts.h"

#include <cstddef>
#include <string_view>

// Writes `text` to `out` with every CR LF kept and every other CR or LF made CR LF, and returns
// the number of bytes written; `out` must have room for 2 * text.size() bytes and may not
// overlap `text`. A double-byte character of `codePage` is copied whole, so a CR or LF as its
// trail byte is no line break. NUL bytes are copied like any other byte.
std::size_t AdjustLineBreaks(std::string_view text, char *out,
                             const CodePage &codePage = CodePage::Windows1252());

// A text read from a file as a load keeps it, on a single-byte code page: up to its first NUL,
// with the line breaks AdjustLineBreaks() would give it.
struct LineBreakScan
{
    std::size_t length = 0; // the bytes before the first NUL, or all of them
    std::size_t growth = 0; // what AdjustLineBreaks() adds to those: a byte for each lone CR or LF
    LineStarts lines; // where the lines of the adjusted bytes start
};

// Scans `text` in one pass. Stops early once the adjusted bytes would exceed `limit`: length +
// growth then exceeds `limit`, and the line starts stop short. Throws std::bad_alloc.
LineBreakScan ScanLineBreaks(std::string_view text, std::size_t limit);

// AdjustLineBreaks() on a single-byte code page, within one buffer: `data` holds `length` bytes
// and has room for `growth` more, as ScanLineBreaks() found them. Afterwards it holds the adjusted
// text, `length + growth` bytes.
void AdjustLineBreaksInPlace(char *data, std::size_t length, std::size_t growth);
