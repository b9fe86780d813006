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
