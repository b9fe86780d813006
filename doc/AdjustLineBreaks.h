#pragma once

#include "CodePage.h"

#include <string>
#include <string_view>

// Returns `text` with every CR LF kept and every other CR or LF made CR LF. A double-byte
// character of `codePage` is copied whole, so a CR or LF as its trail byte is no line break.
// NUL bytes are copied like any other byte.
std::string AdjustLineBreaks(std::string_view text,
                             const CodePage &codePage = CodePage::Windows1252());
