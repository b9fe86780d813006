// One benchmark case in a process of its own: loads the input into the main window's memo until
// its first paint is done, saves it again, takes the steps a user takes next in a text of that
// size, then measures the reference steps on the same bytes. Prints one JSON object of
// milliseconds, ratios ("..._ratio") and sizes ("..._mib", "..._bytes").
#include "AdjustLineBreaks.h"
#include "BenchLines.h"
#include "Clock.h"
#include "CodePage.h"
#include "Figures.h"
#include "PaintWatch.h"
#include "ProcessStatus.h"
#include "ProgramIdentity.h"
#include "TApplication.h"
#include "Unit1.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The longest round of the event loop, on the clock and in the thread's own processor time: on a
// busy machine a round may wait for the processor far longer than it works.
struct Pause
{
    double wall = 0;
    double processor = 0;
};

double ThreadProcessorMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop one round at a time, so that `done` is seen as soon as the round that met it
// ends: a call with a time limit would go on with later events, such as the wrap's idle slices,
// until the limit. Returns the longest round: what a user waits for at worst meanwhile.
Pause ProcessEventsUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(60000);
    Pause longest;
    while (!done() && !deadline.hasExpired()) {
        const double begin = NowMs();
        const double processor = ThreadProcessorMs();
        QCoreApplication::processEvents();
        longest.wall = std::max(longest.wall, NowMs() - begin);
        longest.processor = std::max(longest.processor, ThreadProcessorMs() - processor);
    }
    return longest;
}

// Milliseconds from `action` until the widget's next paint is on the screen. The event loop then
// finishes its round, so that the next step starts from a quiet loop.
double UntilPainted(const PaintWatch &paints, const std::function<void()> &action)
{
    const int before = paints.count();
    const double begin = NowMs();
    action();
    ProcessEventsUntil([&] { return paints.count() > before; });
    return paints.lastUpdateDone() - begin;
}

void SendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

std::size_t ReadAll(int fd, char *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::pread(fd, buffer + done, size - done, off_t(done));
        if (count <= 0)
            break;
        done += std::size_t(count);
    }
    return done;
}

void WriteAll(int fd, const char *data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::write(fd, data + done, size - done);
        if (count <= 0)
            break;
        done += std::size_t(count);
    }
}

// Memory the process has never touched, in 4 KiB pages as a plain program gets it; the heap
// could hand back pages a step before touched already.
std::shared_ptr<char> FreshMemory(std::size_t size)
{
    void *pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return {static_cast<char *>(pages), [size](char *p) {
                ::munmap(p, size);
            }};
}

// The load and save through Form1->Memo1, split by the marks of the line list; then what a user
// does next in a text of that size, each step until its paint is done.
void MeasureMemo(const std::string &input, const std::string &output, Figures &figures)
{
    TMemo *memo = Form1->Memo1;
    PaintWatch paints(memo->viewport());
    BenchLines lines(memo);
    const double fileMiB = double(QFile(QString::fromStdString(input)).size()) / (1 << 20);

    // What the process holds before any text, in library pages mostly: the rest is the text's.
    const double startRss = ProcessStatusMiB("/proc/self/status", "VmRSS");
    double begin = NowMs();
    lines.LoadFromFile(input);
    // The load repaints at once; a paint still to come would belong to it too.
    ProcessEventsUntil([&] { return paints.count() > 0; });
    double end = paints.lastUpdateDone();
    const BenchLines::Marks load = lines.marks();
    figures["read"] = load.readEnd - load.suspended;
    figures["normalise"] = load.lengthTaken - load.readEnd;
    figures["handover"] = load.setEnd - load.setBegin;
    figures["paint"] = load.repaintEnd - load.repaintBegin;
    figures["load"] = end - begin;
    const double loaded = begin;
    begin = NowMs();
    QCoreApplication::processEvents();
    figures["idle"] = NowMs() - begin;
    // The rest of the wrap runs in the background; the user feels only its longest round.
    const Pause wrapping = ProcessEventsUntil([memo] { return memo->isWrapDone(); });
    figures["wrap_stall"] = std::max(figures["idle"], wrapping.wall);
    figures["wrap_stall_processor"] = wrapping.processor;
    figures["wrap_done"] = NowMs() - loaded;

    lines.resetMarks();
    // Each timed write then commits only its own file, not what earlier steps left unwritten.
    ::sync();
    begin = NowMs();
    lines.SaveToFile(output);
    end = NowMs();
    const BenchLines::Marks save = lines.marks();
    figures["fetch"] = save.fetchEnd - save.fetchBegin;
    figures["write"] = end - save.fetchEnd;
    figures["save"] = end - begin;
    // The high-water mark from the kernel, not getrusage()'s ru_maxrss: Linux hands the forking
    // runner's peak on to it across the exec.
    const double peak = ProcessStatusMiB("/proc/self/status", "VmHWM");
    figures["peak_rss_mib"] = peak;
    figures["peak_rss_ratio"] = peak / fileMiB;
    const double rss = ProcessStatusMiB("/proc/self/status", "VmRSS");
    figures["rss_ratio"] = rss / fileMiB;
    figures["start_rss_mib"] = startRss;
    figures["peak_added_ratio"] = (peak - startRss) / fileMiB;
    figures["added_ratio"] = (rss - startRss) / fileMiB;

    figures["ctrl_end"]
        = UntilPainted(paints, [memo] { SendKey(memo, Qt::Key_End, Qt::ControlModifier); });
    figures["resize"]
        = UntilPainted(paints, [memo] { memo->resize(memo->width() - 1, memo->height()); });
    figures["scroll"] = UntilPainted(paints, [memo] {
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum() / 2);
    });
    figures["page_down"]
        = UntilPainted(paints, [memo] { SendKey(memo, Qt::Key_PageDown, Qt::NoModifier); });

    // One typed character in the middle of the text, the caret already there.
    UntilPainted(paints, [memo] { memo->setCursorPosition(memo->length() / 2); });
    figures["type"] = UntilPainted(
        paints, [memo] { SendKey(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });

    // Two more edits far apart, and the save writes the text around the document's gap. Into a
    // file of its own, so that the references still take the bytes of the first save.
    memo->insertText(memo->length() / 4, QStringLiteral("x"));
    memo->insertText(memo->length() * 3 / 4, QStringLiteral("x"));
    const std::string editedOutput = output + ".edited";
    lines.resetMarks();
    ::sync();
    begin = NowMs();
    lines.SaveToFile(editedOutput);
    figures["save_edited"] = NowMs() - begin;
    ::unlink(editedOutput.c_str());
    const BenchLines::Marks edited = lines.marks();
    figures["fetch_edited"] = edited.fetchEnd - edited.fetchBegin;

    // Last, as the copy reads the whole text, moving the document's gap to one end.
    figures["select_all"]
        = UntilPainted(paints, [memo] { SendKey(memo, Qt::Key_A, Qt::ControlModifier); });
    begin = NowMs();
    SendKey(memo, Qt::Key_C, Qt::ControlModifier);
    figures["copy_all"] = NowMs() - begin;
    QGuiApplication::clipboard()->clear();
}

// The machine's and, unless left out, the bare widget's share for the same bytes.
void MeasureReferences(const std::string &input, const std::string &output, bool bareWidget,
                       Figures &figures)
{
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const std::size_t size = std::size_t(::lseek(in, 0, SEEK_END));
    const std::shared_ptr<char> bytes = FreshMemory(size);
    double begin = NowMs();
    ReadAll(in, bytes.get(), size);
    figures["ref_read"] = NowMs() - begin;
    begin = NowMs();
    ReadAll(in, bytes.get(), size);
    figures["ref_read_touched"] = NowMs() - begin;
    ::close(in);

    const std::shared_ptr<char> copy = FreshMemory(size);
    begin = NowMs();
    std::memcpy(copy.get(), bytes.get(), size);
    figures["ref_memcpy"] = NowMs() - begin;
    begin = NowMs();
    std::memcpy(copy.get(), bytes.get(), size);
    figures["ref_memcpy_touched"] = NowMs() - begin;

    // The normaliser alone, its output pages touched before: what it does apart from the
    // machine's cost of fresh memory.
    const std::shared_ptr<char> normalised = FreshMemory(2 * size + 1);
    AdjustLineBreaks({bytes.get(), size}, normalised.get());
    begin = NowMs();
    AdjustLineBreaks({bytes.get(), size}, normalised.get());
    figures["ref_normalise_touched"] = NowMs() - begin;

    // What the save wrote is the memo's text as bytes.
    QFile saved(QString::fromStdString(output));
    saved.open(QIODevice::ReadOnly);
    const QByteArray text = saved.readAll();
    saved.close();
    // The machine's limit is its best round: on a virtual machine, whichever write first needs
    // page cache from memory the host took back may take twice as long or more. The first round
    // is kept too, for the saves, which are such writes.
    const std::string copyPath = output + ".ref";
    double best = std::numeric_limits<double>::infinity();
    double first = 0;
    for (int round = 0; round < 3; ++round) {
        ::sync();
        const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        begin = NowMs();
        WriteAll(out, text.constData(), std::size_t(text.size()));
        ::fsync(out);
        ::close(out);
        const double took = NowMs() - begin;
        best = std::min(best, took);
        if (round == 0)
            first = took;
        ::unlink(copyPath.c_str());
    }
    figures["ref_write_fsync"] = best;
    figures["ref_write_fsync_first"] = first;
    if (!bareWidget)
        return;

    QString decoded(text.size(), Qt::Uninitialized);
    CodePage::Windows1252().ToUnicode({text.constData(), std::size_t(text.size())},
                                      reinterpret_cast<char16_t *>(decoded.data()));
    QPlainTextEdit bare;
    bare.setFont(Form1->Memo1->font());
    bare.resize(Form1->Memo1->size());
    bare.show();
    PaintWatch paints(bare.viewport());
    ProcessEventsUntil([&] { return paints.count() > 0; });
    begin = NowMs();
    bare.setPlainText(decoded);
    figures["ref_setplaintext"] = NowMs() - begin;
    begin = NowMs();
    bare.viewport()->repaint();
    figures["ref_paint"] = NowMs() - begin;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    const bool bareWidget = argc == 3;
    if (argc != 3 && (argc != 4 || std::strcmp(argv[3], "--without-bare-widget") != 0)) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [--without-bare-widget]\n", argv[0]);
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    Form1->show();
    PaintWatch shown(Form1->Memo1->viewport());
    ProcessEventsUntil([&] { return shown.count() > 0; });

    Figures figures;
    MeasureMemo(input, output, figures);
    figures["saved_bytes"] = double(QFile(QString::fromStdString(output)).size());
    MeasureReferences(input, output, bareWidget, figures);
    ::unlink(output.c_str());

    PrintFigures(figures);
    return 0;
}
