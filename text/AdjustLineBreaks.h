#pragma once

#include "CodePage.h"

#include <cstddef>
#include <string_view>

// Writes `text` to `out` with every CR LF kept and every other CR or LF made CR LF, and returns
// the number of bytes written; `out` must have room for 2 * text.size() bytes and may not
// overlap `text`. A double-byte character of `codePage` is copied whole, so a CR or LF as its
// trail byte is no line break. NUL bytes are copied like any other byte.
std::size_t AdjustLineBreaks(std::string_view text, char *out,
                             const CodePage &codePage = CodePage::Windows1252());

// The number of bytes AdjustLineBreaks() adds to `text` on a single-byte code page: one for each
// lone CR or LF.
std::size_t LineBreakGrowth(std::string_view text);

// AdjustLineBreaks() on a single-byte code page, within one buffer: `data` holds `length` bytes
// and has room for `growth` more, `growth` being LineBreakGrowth() of them. Afterwards it holds
// the adjusted text, `length + growth` bytes.
void AdjustLineBreaksInPlace(char *data, std::size_t length, std::size_t growth);
