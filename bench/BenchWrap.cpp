// The line wrap and the row index on their own, without a window: each step timed over the same
// bytes as a reference step of known cost, so that the ratio holds on any machine. Prints one table
// of medians.
#include "BenchText.h"
#include "Clock.h"
#include "LineRows.h"
#include "WrapLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;
constexpr int Runs = 5;

// Advances of a proportional bold sans serif at 11 pixels, in 1/64 pixel, from its widths in
// thousandths of an em: what the text area's font gives, near enough for timing.
Advances BoldSansAdvances()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz";
    static const int LetterEm[] = {556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,
                                   611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500};
    static const int CapitalEm[]
        = {722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
           722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
    const auto toAdvance = [](int em) {
        return std::int32_t(em * 11 * 64 / 1000);
    };
    Advances advances;
    for (int byte = 0; byte < 256; ++byte)
        advances.width[std::size_t(byte)] = toAdvance(byte < 0x80 ? 584 : 667);
    for (int i = 0; i < 26; ++i) {
        advances.width[std::size_t(Letters[i])] = toAdvance(LetterEm[i]);
        advances.width[std::size_t(Letters[i] - 'a' + 'A')] = toAdvance(CapitalEm[i]);
    }
    advances.width[' '] = toAdvance(278);
    advances.width['@'] = toAdvance(975);
    advances.width[0xc6] = toAdvance(1000);
    advances.tabStop = 8 * advances.width['x'];
    advances.widest = *std::max_element(advances.width.begin(), advances.width.end());
    return advances;
}

// The lines of `text`, without their CR LF.
std::vector<std::string_view> Lines(const std::string &text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text.data() + start, text.size() - start);
            return lines;
        }
        lines.emplace_back(text.data() + start,
                           end - start - (end > start && text[end - 1] == '\r'));
        start = end + 1;
    }
}

// The median milliseconds of `step`, run Runs times.
double Median(const std::function<void()> &step)
{
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        const double begin = NowMs();
        step();
        times.push_back(NowMs() - begin);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A result the compiler must keep.
volatile std::size_t g_sink = 0;

// The line scan every load does anyway: the reference the wrap is measured against.
double MemchrMs(const std::string &text)
{
    return Median([&text] {
        std::size_t lines = 0;
        const char *p = text.data();
        const char *end = p + text.size();
        while ((p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))))) {
            ++p;
            ++lines;
        }
        g_sink = lines;
    });
}

// The least a wrap must do: one table lookup and one add a byte, the lower bound of the ratio
// whatever the load on the machine.
double SumMs(const std::string &text, const Advances &advances)
{
    return Median([&] {
        std::int64_t sum = 0;
        for (const char byte : text)
            sum += advances.width[static_cast<unsigned char>(byte)];
        g_sink = std::size_t(sum);
    });
}

void PrintRow(const char *label, double ms, double bytes, double referenceMs, double sumMs = 0)
{
    char perByte[32] = "";
    if (bytes > 0)
        std::snprintf(perByte, sizeof perByte, "%.3f", ms * 1e6 / bytes);
    char toSum[32] = "";
    if (sumMs > 0)
        std::snprintf(toSum, sizeof toSum, "%.2fx", ms / sumMs);
    std::printf("%-64s %9.2f %9s %8.2fx %8s\n", label, ms, perByte, ms / referenceMs, toSum);
    std::fflush(stdout);
}

// Prints the step that took `ms` over `text`, after the two references on the same bytes.
void PrintWithReferences(const char *name, const std::string &text, const Advances &advances,
                         const char *label, double ms)
{
    const double reference = MemchrMs(text);
    const double sum = SumMs(text, advances);
    char referenceLabel[128];
    std::snprintf(referenceLabel, sizeof referenceLabel, "ref: memchr for line breaks, %s", name);
    PrintRow(referenceLabel, reference, double(text.size()), reference);
    std::snprintf(referenceLabel, sizeof referenceLabel, "ref: sum of advances, %s", name);
    PrintRow(referenceLabel, sum, double(text.size()), reference, sum);
    PrintRow(label, ms, double(text.size()), reference, sum);
}

void BenchCountRows(const char *name, const std::string &text, const Advances &advances,
                    std::int32_t widthPx)
{
    const std::vector<std::string_view> lines = Lines(text);
    std::uint64_t rows = 0;
    const double ms = Median([&] {
        rows = 0;
        for (const std::string_view line : lines)
            rows += CountRows(line, advances, widthPx * 64);
    });
    char label[128];
    std::snprintf(label, sizeof label, "CountRows %s at %d px: %.2f rows a line", name, widthPx,
                  double(rows) / double(lines.size()));
    PrintWithReferences(name, text, advances, label, ms);
}

void BenchOneLine(const char *name, const std::string &text, const Advances &advances,
                  std::int32_t widthPx)
{
    std::vector<std::uint32_t> starts;
    const double ms = Median([&] {
        starts.clear();
        WrapLine(text, advances, widthPx * 64, starts);
    });
    char label[128];
    std::snprintf(label, sizeof label, "WrapLine %s at %d px: %zu rows", name, widthPx,
                  starts.size() + 1);
    PrintWithReferences(name, text, advances, label, ms);
}

void BenchLineRows(std::size_t lineCount)
{
    // What a line index of 4 bytes a line costs to copy: the reference for work over every line.
    std::vector<std::uint32_t> starts(lineCount, 1);
    std::vector<std::uint32_t> copy(lineCount);
    const double reference = Median([&] {
        std::memcpy(copy.data(), starts.data(), lineCount * sizeof(std::uint32_t));
        g_sink = copy[lineCount / 2];
    });
    PrintRow("ref: copy 4 bytes a line, 1.3 M lines", reference, 0, reference);

    LineRows rows;
    const double reset = Median([&] {
        rows.Reset(lineCount, [](std::size_t first, std::size_t end) {
            return 2 * std::uint64_t(end - first);
        });
    });
    PrintRow("LineRows::Reset, 1.3 M lines", reset, 0, reference);
    const double insert = Median([&] { rows.InsertLines(lineCount / 2, 1); });
    PrintRow("LineRows::InsertLines, one line in the middle", insert, 0, reference);
    const double remove = Median([&] { rows.RemoveLines(lineCount / 2, 1); });
    PrintRow("LineRows::RemoveLines, one line in the middle", remove, 0, reference);
    const double set = Median([&] {
        for (std::size_t line = 0; line < lineCount; ++line)
            rows.SetRows(line, 2);
    });
    PrintRow("LineRows::SetRows, every line", set, 0, reference);

    constexpr std::size_t Queries = 1'000'000;
    std::uint32_t state = 99;
    const double queries = Median([&] {
        std::size_t found = 0;
        for (std::size_t i = 0; i < Queries; ++i) {
            state = state * 1103515245u + 12345u;
            found += rows.LineOfRow(state % rows.RowCount());
        }
        g_sink = found;
    });
    PrintRow("LineRows::LineOfRow, 1 M random rows", queries, 0, reference);
}

} // namespace

int main()
{
    const Advances advances = BoldSansAdvances();
    std::printf("Line wrap (%d runs a figure, median; widest advance %.1f px)\n\n", Runs,
                advances.widest / 64.0);
    std::printf("%-64s %9s %9s %9s %8s\n", "step", "ms", "ns/byte", "/memchr", "/sum");
    {
        const std::string text = BenchText(100 * MiB, "\r\n", true);
        // Wide enough for 80 of the widest bytes: no line is scanned.
        BenchCountRows("100 MB of 80-byte lines", text, advances, 1 + 80 * advances.widest / 64);
        // The text area's width: lines are scanned, and some wrap.
        BenchCountRows("100 MB of 80-byte lines", text, advances, 489);
        // Every line wraps.
        BenchCountRows("100 MB of 80-byte lines", text, advances, 200);
    }
    BenchOneLine("10 MB line of words", BenchText(10 * MiB, nullptr, true), advances, 489);
    BenchOneLine("1 MB line without spaces", BenchText(MiB, nullptr, false), advances, 489);
    // Blanks hang past the edge however many there are: one row.
    BenchOneLine("10 MB line of spaces", std::string(10 * MiB, ' '), advances, 489);
    BenchOneLine("10 MB line of tabs", std::string(10 * MiB, '\t'), advances, 489);
    std::printf("\n");
    BenchLineRows(1'310'000);
    return 0;
}
