// A long run of the main window's text area: rounds of load, edits, undo and save over files of
// random content and size, with idle wrapping and painting in between, every saved file checked
// against a model of the text, with the resident memory at the start, at its peak and at the
// end. Fails when a file differs from the model, or when the memory the process holds at the end
// is more than a few MiB above the start. glibc keeps the free top of its heap after large texts,
// up to twice its adaptive mmap threshold; the figures show the end as it is and once that is
// given back.
#include "Clock.h"
#include "CodePage.h"
#include "ProcessStatus.h"
#include "ProgramIdentity.h"
#include "ReferenceText.h"
#include "TApplication.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr double MiB = 1 << 20;
// Above the start at the end, the heap's free top given back: what the last large text buffer
// and the heap's free lists may keep.
constexpr double AllowedGrowthMiB = 4;
// Heap blocks still in use at the end above the start: a leak.
constexpr double AllowedHeapGrowthMiB = 0.5;

struct Memory
{
    double resident = 0; // MiB
    double peak = 0;
    double lazyFree = 0; // freed pages the kernel takes back when it needs them
    double heapInUse = 0;

    double Held() const { return resident - lazyFree; }
};

Memory MeasureMemory()
{
    return {ProcessStatusMiB("/proc/self/status", "VmRSS"),
            ProcessStatusMiB("/proc/self/status", "VmHWM"),
            ProcessStatusMiB("/proc/self/smaps_rollup", "LazyFree"),
            double(HeapInUseBytes()) / MiB};
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string &path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Bytes of the code page as the characters a user types or pastes.
QString Decode(const std::string &bytes)
{
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    CodePage::Windows1252().ToUnicode(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

class Round
{
public:
    explicit Round(std::mt19937_64 &random) : m_random(random) { }

    std::size_t Below(std::size_t bound) { return bound ? m_random() % bound : 0; }

    // From 0 to `max` bytes, evenly spread over the orders of magnitude.
    std::size_t Size(std::size_t max)
    {
        const double exponent
            = std::uniform_real_distribution<>(0, std::log(double(max) + 1))(m_random);
        return std::min(max, static_cast<std::size_t>(std::exp(exponent)) - 1);
    }

    // Lines of words between line breaks of every kind; one file in eight of any bytes at all,
    // and one in ten with a NUL somewhere.
    std::string File(std::size_t size)
    {
        std::string bytes;
        bytes.reserve(size + 16);
        if (Below(8) == 0) {
            while (bytes.size() < size)
                bytes += static_cast<char>(m_random());
        } else {
            static constexpr std::string_view Breaks[] = {"\r\n", "\r\n", "\n", "\r", "\n\r"};
            const std::string_view lineBreak = Breaks[Below(std::size(Breaks))];
            while (bytes.size() < size) {
                bytes += Word();
                bytes += Below(12) == 0 ? lineBreak : " ";
            }
            bytes.resize(size);
        }
        if (size > 0 && Below(10) == 0)
            bytes[Below(size)] = '\0';
        return bytes;
    }

    // Words and CR LFs, now and then a large paste.
    std::string Insertion()
    {
        const std::size_t size = Below(50) == 0 ? Below(256 << 10) : 1 + Below(200);
        std::string text;
        while (text.size() < size) {
            text += Word();
            text += Below(10) == 0 ? "\r\n" : " ";
        }
        return text;
    }

    // An offset in `text` that does not split a CR LF.
    std::size_t Offset(const std::string &text, std::size_t offset)
    {
        if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n')
            --offset;
        return offset;
    }

private:
    std::string Word()
    {
        std::string word;
        const std::size_t length = 1 + Below(10);
        for (std::size_t i = 0; i < length; ++i)
            word += static_cast<char>(Below(10) == 0 ? 0x80 + Below(128) : 'a' + Below(26));
        return word;
    }

    std::mt19937_64 &m_random;
};

bool Fail(int round, const char *what)
{
    std::fprintf(stderr, "round %d: %s\n", round, what);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    int rounds = 1000;
    std::size_t maxSize = 4 << 20;
    std::uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--max-mib") == 0)
            maxSize = std::size_t(std::max(1, std::atoi(argv[i + 1]))) << 20;
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
    }

    std::string folder = std::filesystem::temp_directory_path() / "quillbox-soak-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string input = folder + "/input.txt";
    const std::string output = folder + "/output.txt";
    // The paths as the window's open and save buttons pass them.
    const QString inputPath = QString::fromStdString(input);
    const QString outputPath = QString::fromStdString(output);

    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    Form1->show();
    TMemo *memo = Form1->Memo1;
    memo->setFocus();
    int resets = 0;
    QObject::connect(memo, &TMemo::textReset, memo, [&resets] { ++resets; });
    // The window's first paint and whatever starting up left to do belong to the start.
    memo->grab();
    QCoreApplication::processEvents();

    std::mt19937_64 random(seed);
    Round next(random);
    double loaded = 0;
    double saved = 0;
    std::size_t edits = 0;
    const Memory start = MeasureMemory();
    const double begin = NowMs();

    const auto run = [&](int round) {
        const std::string file = next.File(next.Size(maxSize));
        WriteFile(input, file);
        std::string model = ReferenceLineBreaks(file, CodePage::Windows1252());
        model.resize(std::min(model.size(), model.find('\0')));
        const std::string loadedText = model;
        memo->lines()->LoadFromFile(inputPath);
        if (memo->lines()->Text() != model)
            return Fail(round, "the text loaded differs from the file's");
        loaded += double(file.size());

        for (std::size_t edit = 1 + next.Below(20); edit > 0; --edit, ++edits) {
            if (model.empty() || next.Below(2) == 0) {
                const std::size_t offset = next.Offset(model, next.Below(model.size() + 1));
                const std::string text = next.Insertion();
                memo->insertText(qsizetype(offset), Decode(text));
                model.insert(offset, text);
            } else {
                const std::size_t from = next.Offset(model, next.Below(model.size()));
                const std::size_t to = next.Offset(
                    model, from + next.Below(std::min<std::size_t>(model.size() - from, 4096) + 1));
                memo->removeText(qsizetype(from), qsizetype(to - from));
                model.erase(from, to - from);
            }
            // Now and then the view catches up in between, as it does while a user types.
            if (next.Below(8) == 0)
                QCoreApplication::processEvents();
        }
        memo->lines()->SaveToFile(outputPath);
        if (ReadFile(output) != model)
            return Fail(round, "the edited text saved differs from the model");
        saved += double(model.size());

        while (memo->isUndoAvailable())
            memo->undo();
        memo->lines()->SaveToFile(outputPath);
        if (ReadFile(output) != loadedText)
            return Fail(round, "the text saved after undoing every edit differs from the file's");
        saved += double(loadedText.size());

        // CR LF throughout and no NUL: the same text, which a load leaves alone.
        const int resetsBefore = resets;
        memo->lines()->LoadFromFile(outputPath);
        if (resets != resetsBefore || memo->lines()->Text() != loadedText)
            return Fail(round, "loading the saved text again set it anew");

        QCoreApplication::processEvents();
        if (round % 10 == 0)
            memo->grab();
        return true;
    };

    bool passed = true;
    for (int round = 0; round < rounds && passed; ++round) {
        passed = run(round);
        if ((round + 1) % 100 == 0)
            std::fprintf(stderr, "%d/%d rounds\n", round + 1, rounds);
    }
    // The text area emptied, as when the user opens an empty file.
    WriteFile(input, {});
    memo->lines()->LoadFromFile(inputPath);
    QCoreApplication::processEvents();
    const double seconds = (NowMs() - begin) / 1e3;
    const Memory end = MeasureMemory();
    ::malloc_trim(0);
    const Memory trimmed = MeasureMemory();
    std::filesystem::remove_all(folder);

    std::printf(
        "Quillbox soak: %d rounds of load, edits, save, undo, save and load again in the main "
        "window's text area; files of 0 to %.0f MiB (seed %llu)\n",
        rounds, double(maxSize) / MiB, static_cast<unsigned long long>(seed));
    std::printf("%.0f MiB loaded, %.0f MiB saved, %zu edits in %.1f s\n\n", loaded / MiB,
                saved / MiB, edits, seconds);
    std::printf("%-22s %8s %10s %9s %13s\n", "memory (MiB)", "RSS", "lazy-free", "held",
                "heap in use");
    const auto row = [](const char *name, const Memory &memory) {
        std::printf("%-22s %8.1f %10.1f %9.1f %13.1f\n", name, memory.resident, memory.lazyFree,
                    memory.Held(), memory.heapInUse);
    };
    row("start", start);
    std::printf("%-22s %8.1f\n", "peak", end.peak);
    row("end", end);
    row("end, heap top trimmed", trimmed);
    std::printf("%-22s %8.1f %10s %9.1f %13.1f (allowed %.0f and %.1f)\n", "growth, trimmed",
                trimmed.resident - start.resident, "", trimmed.Held() - start.Held(),
                trimmed.heapInUse - start.heapInUse, AllowedGrowthMiB, AllowedHeapGrowthMiB);
    if (!passed)
        return 1;
    if (trimmed.Held() - start.Held() > AllowedGrowthMiB
        || trimmed.heapInUse - start.heapInUse > AllowedHeapGrowthMiB) {
        std::fprintf(stderr, "the memory held at the end is above the start\n");
        return 1;
    }
    return 0;
}
