// The row layout after random edits against a whole wrap: every line's rows, as the layout keeps
// them after re-wrapping only around each edit, are the rows WrapLine() gives the line afresh;
// the row sums match once the idle wrap is done; the top row exists; and rows and hit tests stay
// inside the text. The first input bytes pick the font's advances (zero ones among them), the tab
// stop (none, huge) and the width (none, narrower than a character); the rest is edits, each
// typed at a place first shown or not.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "LayoutObserver.h"
#include "RowLayout.h"
#include "TextDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// A piece of a text document: CR LF between lines, words and blanks of a small alphabet.
std::string Piece(FuzzInput &input)
{
    static constexpr const char *Parts[8] = {"a", "bb", " ", "  ", "\t", "\r\n", "W", "iiii"};
    std::string piece;
    for (std::size_t count = 1 + input.Number(6); count > 0; --count)
        piece += Parts[input.Byte() % 8];
    return piece;
}

void Check(TextDocument &document, RowLayout &layout)
{
    const TextRow top = layout.Top();
    FUZZ_CHECK(top.line < document.LineCount() && top.row < layout.Rows(top.line));
    std::vector<std::uint32_t> starts;
    for (std::size_t line = 0; line < document.LineCount(); ++line) {
        const std::size_t first = document.LineStart(line);
        starts.clear();
        WrapLine(document.Text(first, document.LineEnd(line) - first), layout.FontAdvances(),
                 layout.Width(), starts);
        FUZZ_CHECK(layout.Rows(line) == starts.size() + 1);
        for (std::uint32_t row = 0; row <= starts.size(); ++row) {
            const TextRow at {line, row};
            FUZZ_CHECK(layout.RowStart(at) == first + (row == 0 ? 0 : starts[row - 1]));
            // A caret put at either end of a row is shown on it.
            FUZZ_CHECK(layout.CaretRow(layout.RowStart(at), false) == at);
            FUZZ_CHECK(layout.CaretRow(layout.RowCaretEnd(at), true) == at);
            for (const std::int64_t x : {std::int64_t(-1), std::int64_t(7 * 64),
                                         std::numeric_limits<std::int64_t>::max() / 4}) {
                const std::size_t hit = layout.OffsetAt(at, x);
                FUZZ_CHECK(layout.RowStart(at) <= hit && hit <= layout.RowCaretEnd(at));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    Advances advances;
    const std::uint8_t font = input.Byte();
    for (int byte = 0; byte < 256; ++byte)
        advances.width[byte] = font % 4 == 0 ? 0 : 64 * ((byte * (font | 1)) % 9);
    const std::uint8_t stops = input.Byte();
    advances.tabStop = stops % 3 == 0 ? 0
        : stops % 3 == 1              ? std::numeric_limits<Fixed>::max()
                                      : 64 * (stops % 64);
    advances.widest = *std::max_element(advances.width.begin(), advances.width.end());
    const Fixed width = 64 * (std::int32_t(input.Byte()) - 8);

    TextDocument document;
    RowLayout layout(document);
    LayoutObserver observer(layout);
    document.SetObserver(&observer);
    layout.SetFont(advances, 64 * (input.Byte() % 12));
    layout.SetWidth(width, std::max(width, 0) + 64);
    std::string text;
    for (std::size_t pieces = input.Number(8); pieces > 0; --pieces)
        text += Piece(input);
    document.Reset(text);
    layout.ResetRows();

    while (!input.AtEnd()) {
        const std::size_t length = document.Length();
        // Offsets a caret may rest at, never inside a CR LF.
        const auto caret = [&](std::size_t offset) {
            offset = std::min(offset, length);
            return offset > 0 && offset < length && document.At(offset) == '\n' ? offset - 1
                                                                                : offset;
        };
        const std::size_t at = caret(input.Number(length));
        // A line shown before its edit is re-wrapped around the edit only.
        if (input.Byte() & 1)
            layout.SetTop(layout.RowOf(at));
        switch (input.Byte() % 4) {
        case 0:
        case 1:
            document.Insert(at, Piece(input));
            break;
        case 2:
            document.Remove(at, caret(at + input.Number(12)) - at);
            break;
        default:
            layout.MakeExactFromTop(std::int64_t(input.Number(20)));
            layout.WrapSome(input.Number(3));
            break;
        }
        Check(document, layout);
    }
    while (layout.WrapSome(16)) { }
    std::uint64_t rows = 0;
    for (std::size_t line = 0; line < document.LineCount(); ++line)
        rows += layout.Rows(line);
    FUZZ_CHECK(layout.RowCount() == rows);
    const TextRow last = layout.RowAt(std::numeric_limits<std::uint64_t>::max());
    FUZZ_CHECK(last.line == document.LineCount() - 1 && last.row == layout.Rows(last.line) - 1);
    return 0;
}
