// The row counts of a text's lines against a plain vector: resets with estimates spread over runs
// of lines, exact counts and estimates, lines added and taken away, counts large enough for the
// side table, and lines enough for many blocks. After every step the counts, flags and first rows
// of the lines, the line of their first and last rows, and the search for lines not yet exact
// must be the model's: for every line while there are few and at the end, else for some. Each
// input byte drives the next choice.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "LineRows.h"
#include "SpreadRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A row count of at least 1; now and then one too large for two bytes.
std::uint32_t RowCount(FuzzInput &input)
{
    if (input.Byte() < 16)
        return 0x7FFF + std::uint32_t(input.Number(100000));
    return 1 + std::uint32_t(input.Byte() % 40);
}

struct Line
{
    std::uint32_t rows = 1;
    bool exact = false;
};

std::size_t ModelNextInexact(const std::vector<Line> &lines, std::size_t from)
{
    from = std::min(from, lines.size());
    const auto inexact = [](const Line &line) {
        return !line.exact;
    };
    const auto after = std::find_if(lines.begin() + std::ptrdiff_t(from), lines.end(), inexact);
    if (after != lines.end())
        return std::size_t(after - lines.begin());
    const auto before = std::find_if(lines.begin(), lines.begin() + std::ptrdiff_t(from), inexact);
    return before != lines.begin() + std::ptrdiff_t(from) ? std::size_t(before - lines.begin())
                                                          : lines.size();
}

void CheckLine(const LineRows &rows, const std::vector<Line> &lines, std::size_t line,
               std::uint64_t first)
{
    FUZZ_CHECK(rows.Rows(line) == lines[line].rows);
    FUZZ_CHECK(rows.IsExact(line) == lines[line].exact);
    FUZZ_CHECK(rows.FirstRow(line) == first);
    FUZZ_CHECK(rows.LineOfRow(first) == line);
    FUZZ_CHECK(rows.LineOfRow(first + lines[line].rows - 1) == line);
}

// Every line when `all`, else some: each query costs up to a block's lines.
void Check(const LineRows &rows, const std::vector<Line> &lines, FuzzInput &input, bool all)
{
    FUZZ_CHECK(rows.LineCount() == lines.size());
    std::vector<std::uint64_t> firsts(lines.size() + 1);
    for (std::size_t line = 0; line < lines.size(); ++line)
        firsts[line + 1] = firsts[line] + lines[line].rows;
    const std::uint64_t total = firsts.back();
    FUZZ_CHECK(rows.RowCount() == total);
    FUZZ_CHECK(rows.FirstRow(lines.size()) == total);
    FUZZ_CHECK(rows.LineOfRow(total) == (lines.empty() ? 0 : lines.size() - 1));
    if (all) {
        for (std::size_t line = 0; line < lines.size(); ++line)
            CheckLine(rows, lines, line, firsts[line]);
    } else if (!lines.empty()) {
        for (int i = 0; i < 4; ++i) {
            const std::size_t line = input.Number(lines.size() - 1);
            CheckLine(rows, lines, line, firsts[line]);
        }
    }
    for (const std::size_t from : {std::size_t(0), input.Number(lines.size()), lines.size()})
        FUZZ_CHECK(rows.NextInexact(from) == ModelNextInexact(lines, from));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    LineRows rows;
    std::vector<Line> lines;
    // Enough lines for tens of blocks, few enough to check them all after every step.
    constexpr std::size_t MaxLines = 2000;

    while (!input.AtEnd()) {
        switch (input.Byte() % 6) {
        case 0: {
            const std::size_t count = input.Number(MaxLines);
            const std::uint64_t big = input.Byte() < 32 ? 0x7FFF : 0;
            const std::uint64_t step = 1 + input.Byte() % 7;
            // Now and then tens of thousands of rows a line, as long lines at a narrow width.
            lines.clear();
            rows.Reset(count, [&](std::size_t first, std::size_t end) {
                FUZZ_CHECK(first == lines.size() && first < end && end <= count);
                const std::uint64_t estimate
                    = (end - first) * (first % 3 == 0 ? big : 0) + first * step % 300;
                for (const std::uint32_t spread : SpreadRows(end - first, estimate))
                    lines.push_back({spread, false});
                return estimate;
            });
            FUZZ_CHECK(lines.size() == count);
            break;
        }
        case 1:
            rows.MarkAllInexact();
            for (Line &line : lines)
                line.exact = false;
            break;
        case 2:
        case 3:
            if (!lines.empty()) {
                const bool exact = input.Byte() & 1;
                const std::size_t line = input.Number(lines.size() - 1);
                const std::uint32_t count = RowCount(input);
                if (exact)
                    rows.SetRows(line, count);
                else
                    rows.SetEstimate(line, count);
                lines[line] = {count, exact};
            }
            break;
        case 4: {
            const std::size_t line = input.Number(lines.size());
            const std::size_t count = std::min(input.Number(300), MaxLines - lines.size());
            rows.InsertLines(line, count);
            lines.insert(lines.begin() + std::ptrdiff_t(line), count, Line());
            break;
        }
        case 5: {
            const std::size_t line = input.Number(lines.size());
            const std::size_t count = input.Number(lines.size() - line);
            rows.RemoveLines(line, count);
            lines.erase(lines.begin() + std::ptrdiff_t(line),
                        lines.begin() + std::ptrdiff_t(line + count));
            break;
        }
        }
        Check(rows, lines, input, lines.size() <= 64);
    }
    Check(rows, lines, input, true);
    return 0;
}
