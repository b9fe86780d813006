// Makes the inputs in a temporary folder, runs every case several times, each run in a process
// of its own, and prints one table (median, min and max of the runs) and the same figures as
// JSON lines.
#include "BenchText.h"
#include "Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 MiB = 1 << 20;

struct Input
{
    const char *name;
    qint64 size;
    const char *lineBreak; // nullptr for one line
    bool spaces;
};

const Input Inputs[] = {
    {"lf-1M", MiB, "\n", true},           {"lf-10M", 10 * MiB, "\n", true},
    {"lf-100M", 100 * MiB, "\n", true},   {"crlf-1M", MiB, "\r\n", true},
    {"crlf-10M", 10 * MiB, "\r\n", true}, {"crlf-100M", 100 * MiB, "\r\n", true},
    {"line-1M", MiB, nullptr, true},      {"line-10M", 10 * MiB, nullptr, true},
    {"nospace-1M", MiB, nullptr, false},  {"lf-1536M", 1536 * MiB, "\n", true},
};

// A text near the longest the memo takes, measured against the same text's 100 MB case: the cost
// of a step should grow with the bytes, not faster. Each ratio twice: of the medians, and of the
// fastest runs. A read costs ten times more in one run than in the next where the machine hands
// out memory it has not touched before, on virtual machines above all, and the large text needs
// more of it than the kernel has at hand; the fastest runs show the program's own share.
constexpr const char *LargeInput = "lf-1536M";
constexpr const char *LargeInputReference = "lf-100M";
const char *const ScaledSteps[] = {"read", "normalise", "handover", "paint", "load", "wrap_done"};

struct Row
{
    const char *step;
    const char *label;
    const char *bytes; // "in" or "out": the size MB/s is taken of; nullptr for none
    const char *reference; // the step the ratio is taken to
};

// The steps of a case in the order printed. Steps named "..._ratio" are ratios already, the rest
// milliseconds or MiB as their label says.
const Row Rows[] = {
    {"read", "LoadFromFile: read", "in", nullptr},
    {"normalise", "LoadFromFile: normalise", "in", nullptr},
    {"read+normalise", "LoadFromFile: read+normalise", "in", "ref_read"},
    {"handover", "LoadFromFile: hand-over (line index)", "out", "ref_setplaintext"},
    {"paint", "LoadFromFile: first paint", nullptr, "ref_paint"},
    {"load", "LoadFromFile: until painted", "in", "ref_read"},
    {"load_read_normalise_ratio", "  its ratio to read+normalise", nullptr, nullptr},
    {"idle", "events pending after the load", nullptr, nullptr},
    {"wrap_done", "load until wrapping is done", "in", "ref_read"},
    {"wrap_stall", "longest event-loop round meanwhile", nullptr, nullptr},
    {"wrap_stall_processor", "  longest round in processor time", nullptr, nullptr},
    {"fetch", "SaveToFile: fetch", "out", nullptr},
    {"write", "SaveToFile: write+fsync+close", "out", "ref_write_fsync"},
    {"save", "SaveToFile: all", "out", "ref_write_fsync"},
    {"save_first_write_ratio", "  its ratio to a first write+fsync", nullptr, nullptr},
    {"peak_rss_mib", "peak RSS after load+save (MiB)", nullptr, nullptr},
    {"peak_rss_ratio", "peak RSS load+save (x file)", nullptr, nullptr},
    {"rss_ratio", "RSS after load+save (x file)", nullptr, nullptr},
    {"start_rss_mib", "RSS before the load (MiB)", nullptr, nullptr},
    {"peak_added_ratio", "  peak above that (x file)", nullptr, nullptr},
    {"added_ratio", "  after, above that (x file)", nullptr, nullptr},
    {"ctrl_end", "Ctrl+End until painted", nullptr, nullptr},
    {"resize", "resize by 1 px until painted", nullptr, nullptr},
    {"scroll", "scroll bar to the middle, painted", nullptr, nullptr},
    {"page_down", "PageDown until painted", nullptr, nullptr},
    {"type", "a typed char in the middle, painted", nullptr, nullptr},
    {"save_edited", "SaveToFile after 3 edits far apart", "out", "ref_write_fsync"},
    {"fetch_edited", "  its fetch", "out", nullptr},
    {"select_all", "Ctrl+A until painted", nullptr, nullptr},
    {"copy_all", "Ctrl+C of the whole text", "in", "ref_memcpy"},
    {"ref_read", "ref: read() into fresh 4 KiB pages", "in", nullptr},
    {"ref_read_touched", "ref: read() into touched buffer", "in", nullptr},
    {"ref_memcpy", "ref: memcpy into fresh buffer", "in", nullptr},
    {"ref_memcpy_touched", "ref: memcpy into touched buffer", "in", nullptr},
    {"ref_normalise_touched", "ref: normalise into touched buffer", "in", "ref_memcpy_touched"},
    {"ref_write_fsync", "ref: write+fsync, best of 3", "out", nullptr},
    {"ref_write_fsync_first", "ref: write+fsync, its first round", "out", nullptr},
    {"ref_setplaintext", "ref: QPlainTextEdit::setPlainText", "out", nullptr},
    {"ref_paint", "ref: QPlainTextEdit first paint", nullptr, nullptr},
};

// The bare QPlainTextEdit takes up to 40 seconds a run on the inputs of 10 MB and on long
// lines; a few runs of it show the step well enough and keep the bench short. Past 1 GiB it
// would take minutes and more memory than the machine may have, and each run of the memo takes
// a minute: fewer runs, without it.
constexpr int BareWidgetRuns = 2;
constexpr int HugeInputRuns = 3;
// A start takes a tenth of a second and varies by a third from one to the next: more runs of it.
constexpr int StartRuns = 21;

bool IsSlowForBareWidget(const Input &input)
{
    return input.size >= 10 * MiB || !input.lineBreak;
}

bool IsHuge(const Input &input)
{
    return input.size >= 1024 * MiB;
}

// The text document alone, on a text of crlf-100M's lines: the steps an edit takes below the
// text area.
const Row DocumentRows[] = {
    {"reset", "TextDocument: Reset (line index)", "in", "ref_memchr"},
    {"insert_far", "TextDocument: insert in the middle", nullptr, "ref_memmove"},
    {"typing_us", "TextDocument: typing next to it (us)", nullptr, nullptr},
    {"later_steps_us", "TextDocument: step after 99,000 (us)", nullptr, "first_steps_us"},
    {"first_steps_us", "TextDocument: an early step (us)", nullptr, nullptr},
    {"line_of_offset_ns", "TextDocument: LineOfOffset (ns)", nullptr, "ref_upper_bound_ns"},
    {"line_bytes", "TextDocument: line index bytes a line", nullptr, nullptr},
    {"ref_memchr", "ref: memchr for every LF", "in", nullptr},
    {"ref_memmove", "ref: memmove of the whole text", "in", nullptr},
    {"ref_upper_bound_ns", "ref: upper_bound in an array (ns)", nullptr, nullptr},
};

struct Summary
{
    double median = 0;
    double min = 0;
    double max = 0;
};

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Runs `program` with `arguments` and returns the JSON object it prints last. With `startTime`
// the first argument is the moment it is started, on the clock every process shares.
QJsonObject RunChild(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment, bool startTime = false)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (startTime)
        process.start(program, QStringList {QString::number(NowMs(), 'f', 3)} + arguments);
    else
        process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// A private X server for the cold start, which wants a real display: the children's environment
// for it, or the offscreen one when Xvfb cannot start.
class Display
{
public:
    explicit Display(const QProcessEnvironment &offscreen) : m_environment(offscreen)
    {
        // Xvfb picks a free display itself and writes its number to stdout once it serves.
        m_server.start(u"Xvfb"_qs,
                       {u"-displayfd"_qs, u"1"_qs, u"-screen"_qs, u"0"_qs, u"1024x768x24"_qs,
                        u"-nolisten"_qs, u"tcp"_qs});
        if (!m_server.waitForStarted())
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(10000)) { }
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_environment.insert(u"DISPLAY"_qs, u":"_qs + QString::fromLatin1(number));
        m_environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
        m_name = "Xvfb";
    }
    ~Display()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }

    const QProcessEnvironment &environment() const { return m_environment; }
    const char *name() const { return m_name; }

private:
    QProcess m_server;
    QProcessEnvironment m_environment;
    const char *m_name = "offscreen";
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int runs = 5;
    QString only;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--runs")
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == u"--only")
            only = arguments[i + 1];
    }

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // Without one, every child warns that Qt picked one for it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString caseProgram = binDir + u"/quillbox-bench-case"_qs;
    const QString startProgram = binDir + u"/quillbox-bench-start"_qs;
    const QString documentProgram = binDir + u"/quillbox-bench-document"_qs;
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);

    std::printf("Quillbox benchmark (%s build): %d runs a figure, each in its own process; "
                "milliseconds, median [min - max]; MB/s = 10^6 bytes/s of the median;\n"
                "(x file) rows are ratios to the file's size; the bare QPlainTextEdit rows of the "
                "inputs of 10 MB and more and of the single lines: %d runs; the inputs of 1 GiB "
                "and more: %d runs, without it; the cold start: %d runs\n\n",
                QUILLBOX_BUILD_TYPE, runs, std::min(runs, BareWidgetRuns),
                std::min(runs, HugeInputRuns), std::max(runs, StartRuns));
    std::printf("%-11s %-35s %10s %23s %9s %7s\n", "case", "step", "median", "[min - max]", "MB/s",
                "ratio");
    std::vector<std::string> json;

    const auto report = [&](const char *caseName, const char *step, const char *label,
                            const Summary &summary, double bytes, double ratio, int count) {
        const QByteArray speed = bytes > 0 && summary.median > 0
            ? QByteArray::number(bytes / summary.median / 1e3, 'f', 0)
            : QByteArray();
        const QByteArray ratioText = ratio > 0 ? QByteArray::number(ratio, 'f', 2) + 'x' : "";
        const QByteArray range = '[' + QByteArray::number(summary.min, 'f', 1) + " - "
            + QByteArray::number(summary.max, 'f', 1) + ']';
        // Ratios to the file's size want a finer step than milliseconds.
        const int decimals = std::strstr(step, "ratio") ? 2 : 1;
        std::printf("%-11s %-35s %10.*f %23s %9s %7s\n", caseName, label, decimals, summary.median,
                    range.constData(), speed.constData(), ratioText.constData());
        std::fflush(stdout);
        char line[512];
        std::snprintf(line, sizeof line,
                      "{\"case\": \"%s\", \"step\": \"%s\", \"median\": %.3f, \"min\": %.3f, "
                      "\"max\": %.3f, \"runs\": %d}",
                      caseName, step, summary.median, summary.min, summary.max, count);
        json.emplace_back(line);
    };

    // Each row's median, with MB/s of the input ("in") or of the saved bytes ("out").
    const auto reportRows
        = [&](const char *caseName, const auto &rows,
              std::map<std::string, std::vector<double>> &values, double inBytes) {
              const double outBytes
                  = values.count("saved_bytes") ? Summarise(values["saved_bytes"]).median : 0;
              for (const Row &row : rows) {
                  // A step the case left out, as the bare widget's of the largest inputs.
                  if (values[row.step].empty())
                      continue;
                  const Summary summary = Summarise(values[row.step]);
                  const double size = !row.bytes       ? 0
                      : std::string(row.bytes) == "in" ? inBytes
                                                       : outBytes;
                  const double ratio = row.reference && !values[row.reference].empty()
                      ? summary.median / Summarise(values[row.reference]).median
                      : 0;
                  report(caseName, row.step, row.label, summary, size, ratio,
                         int(values[row.step].size()));
              }
          };

    // Each case's medians, for the ratios between cases.
    std::map<std::string, std::map<std::string, Summary>> summaries;
    for (const Input &input : Inputs) {
        if (!only.isEmpty() && !QString::fromLatin1(input.name).contains(only))
            continue;
        const QString path = folder.filePath(QString::fromLatin1(input.name) + u".txt"_qs);
        QFile file(path);
        std::string bytes = BenchText(std::size_t(input.size), input.lineBreak, input.spaces);
        const auto size = qint64(bytes.size());
        // On the disk before the runs, so that its write-back falls into none of them.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size
            || ::fsync(file.handle()) != 0)
            return 1;
        file.close();
        std::string().swap(bytes);

        std::map<std::string, std::vector<double>> values;
        const int caseRuns = IsHuge(input) ? std::min(runs, HugeInputRuns) : runs;
        const int bareRuns = IsHuge(input) ? 0
            : IsSlowForBareWidget(input)   ? std::min(runs, BareWidgetRuns)
                                           : runs;
        for (int run = 0; run < caseRuns; ++run) {
            std::fprintf(stderr, "%s run %d/%d\n", input.name, run + 1, caseRuns);
            QStringList childArguments = {path, folder.filePath(u"saved.txt"_qs)};
            if (run >= bareRuns)
                childArguments << u"--without-bare-widget"_qs;
            const QJsonObject figures = RunChild(caseProgram, childArguments, offscreen);
            for (auto it = figures.begin(); it != figures.end(); ++it)
                values[it.key().toStdString()].push_back(it.value().toDouble());
            const double readNormalise
                = figures[u"read"].toDouble() + figures[u"normalise"].toDouble();
            values["read+normalise"].push_back(readNormalise);
            values["load_read_normalise_ratio"].push_back(figures[u"load"].toDouble()
                                                          / readNormalise);
            // The first write of a process may wait for the machine to hand it fresh memory
            // for the page cache, as the save, the first write of its process, does.
            values["save_first_write_ratio"].push_back(
                figures[u"save"].toDouble() / figures[u"ref_write_fsync_first"].toDouble());
        }
        reportRows(input.name, Rows, values, double(size));
        for (const auto &[step, stepValues] : values) {
            if (!stepValues.empty())
                summaries[input.name][step] = Summarise(stepValues);
        }
        QFile::remove(path);
    }

    if (summaries.count(LargeInput) && summaries.count(LargeInputReference)) {
        const auto &large = summaries[LargeInput];
        const auto &reference = summaries[LargeInputReference];
        for (const char *step : ScaledSteps) {
            const Summary &a = large.at(step);
            const Summary &b = reference.at(step);
            const std::string name = std::string(step) + "_scale_ratio";
            const auto row = std::find_if(std::begin(Rows), std::end(Rows), [step](const Row &r) {
                return std::strcmp(r.step, step) == 0;
            });
            const std::string label = std::string(row->label) + " (x " + LargeInputReference + ")";
            report(LargeInput, name.c_str(), label.c_str(),
                   {a.median / b.median, a.min / b.max, a.max / b.min}, 0, 0, int(large.size()));
            const double best = a.min / b.min;
            report(LargeInput, (name + "_best").c_str(), "  fastest runs", {best, best, best}, 0, 0,
                   int(large.size()));
        }
    }

    if (only.isEmpty() || only == u"document") {
        std::map<std::string, std::vector<double>> values;
        for (int run = 0; run < runs; ++run) {
            std::fprintf(stderr, "document run %d/%d\n", run + 1, runs);
            const QJsonObject figures = RunChild(documentProgram, {u"100"_qs}, offscreen);
            for (auto it = figures.begin(); it != figures.end(); ++it)
                values[it.key().toStdString()].push_back(it.value().toDouble());
        }
        reportRows("doc-100M", DocumentRows, values, Summarise(values["text_bytes"]).median);
    }

    if (only.isEmpty() || only == u"start") {
        // The program and a bare Qt window of its main window's size by turns, so that the
        // machine's moods fall on both alike.
        const Display display(offscreen);
        std::vector<double> starts;
        std::vector<double> bareStarts;
        const int startRuns = std::max(runs, StartRuns);
        for (int run = 0; run < startRuns; ++run) {
            std::fprintf(stderr, "cold start run %d/%d\n", run + 1, startRuns);
            const QJsonObject program = RunChild(startProgram, {}, display.environment(), true);
            starts.push_back(program[u"start"].toDouble());
            const QStringList bare = {u"bare"_qs, QString::number(program[u"width"].toInt()),
                                      QString::number(program[u"height"].toInt())};
            bareStarts.push_back(
                RunChild(startProgram, bare, display.environment(), true)[u"start"].toDouble());
        }
        const Summary start = Summarise(starts);
        const Summary bare = Summarise(bareStarts);
        const std::string label = std::string("process start to first paint, ") + display.name();
        report("start", "start", label.c_str(), start, 0, start.median / bare.median, startRuns);
        report("start", "ref_start_bare", "ref: a bare Qt window of its size", bare, 0, 0,
               startRuns);
    }

    std::printf("\n");
    for (const std::string &line : json)
        std::printf("%s\n", line.c_str());
    return 0;
}
