// The text document's own steps on a text of 80-byte CR LF lines of the size given in MiB, with
// references measured on the same bytes in the same process. Prints one JSON object:
// milliseconds, unless a name ends in its unit.
#include "Clock.h"
#include "Figures.h"
#include "ProcessStatus.h"
#include "TextBuffer.h"
#include "TextDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LineLength = 80;

// Offsets at random, the same for the document and the reference.
std::vector<std::size_t> RandomOffsets(std::size_t size)
{
    std::mt19937_64 random(42);
    std::vector<std::size_t> offsets(1 << 20);
    for (std::size_t &offset : offsets)
        offset = random() % size;
    return offsets;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MIB\n", argv[0]);
        return 2;
    }
    const std::size_t size
        = std::strtoull(argv[1], nullptr, 10) * (1 << 20) / LineLength * LineLength;
    Figures figures;
    figures["text_bytes"] = double(size);

    // As the normaliser leaves it: the text, then as much room again untouched.
    TextBuffer buffer(2 * size + 1);
    char *const bytes = buffer.data();
    for (std::size_t line = 0; line < size / LineLength; ++line) {
        char *const start = bytes + line * LineLength;
        std::memset(start, char('a' + line % 26), LineLength - 2);
        std::memcpy(start + LineLength - 2, "\r\n", 2);
    }

    double begin = NowMs();
    std::vector<std::uint32_t> starts {0};
    starts.reserve(size / LineLength + 1);
    for (const char *p = bytes, *end = bytes + size;
         (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))));)
        starts.push_back(std::uint32_t(++p - bytes));
    figures["ref_memchr"] = NowMs() - begin;
    {
        TextBuffer copy(size);
        std::memset(copy.data(), 0, size);
        begin = NowMs();
        std::memmove(copy.data(), bytes, size);
        figures["ref_memmove"] = NowMs() - begin;
    }

    TextDocument document;
    // The index lives in pages of its own, not on the heap: what the reset adds to the memory
    // the process holds, the text's pages having been written already.
    const double residentBefore = ProcessStatusMiB("/proc/self/status", "VmRSS");
    begin = NowMs();
    document.Reset(std::move(buffer), size);
    figures["reset"] = NowMs() - begin;
    figures["line_bytes"] = (ProcessStatusMiB("/proc/self/status", "VmRSS") - residentBefore)
        * (1 << 20) / double(document.LineCount());

    const std::size_t middle = size / LineLength / 2 * LineLength + 10;
    begin = NowMs();
    document.Insert(middle, "x", true);
    figures["insert_far"] = NowMs() - begin;
    constexpr int Typed = 1000;
    begin = NowMs();
    for (int i = 1; i <= Typed; ++i)
        document.Insert(middle + std::size_t(i), i % 10 == 0 ? "\r\n" : "y", true);
    figures["typing_us"] = (NowMs() - begin) * 1e3 / Typed;

    // Edits that each make a step of their own in the undo history: the last thousand of a
    // hundred thousand against the first thousand.
    constexpr int Steps = 100000;
    constexpr int Timed = 1000;
    double firstSteps = 0;
    double lastSteps = 0;
    for (int i = 0; i < Steps; ++i) {
        if (i == 0 || i == Steps - Timed)
            begin = NowMs();
        document.Insert(middle, "z", false);
        if (i == Timed - 1)
            firstSteps = NowMs() - begin;
        if (i == Steps - 1)
            lastSteps = NowMs() - begin;
    }
    figures["first_steps_us"] = firstSteps * 1e3 / Timed;
    figures["later_steps_us"] = lastSteps * 1e3 / Timed;

    const std::vector<std::size_t> offsets = RandomOffsets(size);
    std::size_t sum = 0;
    begin = NowMs();
    for (const std::size_t offset : offsets)
        sum += document.LineOfOffset(offset);
    figures["line_of_offset_ns"] = (NowMs() - begin) * 1e6 / double(offsets.size());
    begin = NowMs();
    for (const std::size_t offset : offsets)
        sum -= std::size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    figures["ref_upper_bound_ns"] = (NowMs() - begin) * 1e6 / double(offsets.size());
    // Printed, so that the lookups cannot be left out.
    figures["checksum"] = double(sum);

    PrintFigures(figures);
    return 0;
}
