/*
 * Tests loading a file into a text holder and saving it back: line breaks become CR LF, the text
 * ends at the first NUL, reads go on to the true end of the file, locks are held while the file is
 * in use, and failures throw fixed exception kinds and messages. Holder, a TStrings subclass, logs
 * each callback so a test can compare their exact order. LockedFile's static call slots (s_read,
 * s_writev, s_fsync, s_close) are replaced to inject short reads, errors and false sizes, and
 * cleanup() puts the real calls back after each test. init() gives each test a fresh temporary
 * folder and clears the shared read log. Some tests fork a child, either to hold a lock until
 * cleanup or to run a save under a file-size limit.
 */
#include "AdviseHugePages.h"
#include "EFCreateError.h"
#include "EFOpenError.h"
#include "EInvalidOperation.h"
#include "EReadError.h"
#include "EWriteError.h"
#include "LockedFile.h"
#include "ReferenceText.h"
#include "TStrings.h"
#include "TestFiles.h"
#include "TextBuffer.h"
#include "TextDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Registers the file-layer call types so they can be QTest data columns, filled with newRow and
// read back with QFETCH.
Q_DECLARE_METATYPE(LockedFile::ReadCall)
Q_DECLARE_METATYPE(LockedFile::WriteCall)
Q_DECLARE_METATYPE(LockedFile::FileCall)

// A text holder that logs what is done to it, with a capacity to refuse texts beyond.
class Holder : public TStrings
{
public:
    // Read through GetTextSpans, and replaced only when SetTextBuf accepts a new text; a refused
    // set leaves it as it was.
    QByteArray text;
    // Rebuilt on each accepted set; loadAndSave compares it with ReferenceLineStarts of the
    // expected text.
    std::vector<std::size_t> lineStarts; // as the load handed them over with the text
    // SetTextBuf refuses any length above this. The maximum default refuses nothing; the "refused"
    // row of loadFailsAfterOpen sets 3, which the 9 bytes of "new\r\ntext" exceed.
    qsizetype capacity = std::numeric_limits<qsizetype>::max();
    // Callback names in call order; tests compare the whole list, so an extra or missing call
    // fails them.
    QStringList log;
    // The memory the last text set came in.
    TextBuffer buffer;
    // Mutable because GetTextSpans is const. Failed opens and creates expect 0, which shows the
    // text is never taken before the file is open.
    mutable int reads = 0;
    // Runs whenever the text is taken or replaced, which a load or save does with the file open.
    std::function<void()> whileOpen;

protected:
    // Returns the text as two halves, so a save must join two spans. For "one\r\ntwo" (8 bytes)
    // the halves are "one\r" and "\ntwo", which splits a CR LF pair; 5 bytes split 2 and 3.
    std::pair<std::string_view, std::string_view> GetTextSpans() const override
    {
        ++reads;
        if (whileOpen)
            whileOpen();
        // Split in two, as a holder with a gap in its text gives it.
        const std::string_view all(text.constData(), static_cast<std::size_t>(text.size()));
        return {all.substr(0, all.size() / 2), all.substr(all.size() / 2)};
    }
    // Logs "set" before the capacity check, so a refused set still appears in the log, followed by
    // no "changed".
    bool SetTextBuf(TextBuffer newText, std::size_t length, LineStarts lines) override
    {
        log << "set";
        if (whileOpen)
            whileOpen();
        if (static_cast<qsizetype>(length) > capacity)
            return false;
        // Copies only the first `length` bytes; whatever the buffer holds past them, such as the
        // bytes after a NUL, stays out of `text`.
        text = QByteArray(newText.data(), static_cast<qsizetype>(length));
        // Kept after copying so loadGivesBackWhatFollowsNul can find where the loaded buffer lives
        // in memory.
        buffer = std::move(newText);
        lineStarts.clear();
        for (std::size_t line = 0; line < lines.Count(); ++line)
            lineStarts.push_back(lines.Start(line));
        return true;
    }
    void Changed() override { log << "changed"; }
    void SetUpdateState(bool updating) noexcept override
    {
        log << (updating ? "suspend" : "resume");
    }
    void Repaint() noexcept override { log << "repaint"; }
};

// Each test slot whose name ends in _data supplies rows for the slot of the same name without the
// suffix; init and cleanup run around every row.
class tst_TStrings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadAndSave_data();
    void loadAndSave();
    void loadWithPartialReads_data();
    void loadWithPartialReads();
    void loadReadsToTheEnd_data();
    void loadReadsToTheEnd();
    void loadGivesBackWhatFollowsNul();
    void loadEndsWhereTheReadsEnd_data();
    void loadEndsWhereTheReadsEnd();
    void fileLockedWhileInUse();
    void loadFailsToOpen_data();
    void loadFailsToOpen();
    void loadFailsAfterOpen_data();
    void loadFailsAfterOpen();
    void saveFailsToCreate_data();
    void saveFailsToCreate();
    void saveFailsToWrite();
    void saveFailsAfterTheCut_data();
    void saveFailsAfterTheCut();

private:
    QString prepare(const QString &target);
    bool lockInChild(const QString &path, short type);

    // Recreated by init() and reset by cleanup(), which removes the folder and every file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Pid of the child that holds a lock, or -1 when no child runs; cleanup() waits for it.
    pid_t m_child = -1;
    // Write end of the release pipe; closing it lets the child's blocking read return and the
    // child exit.
    int m_release = -1;
};

// What each read of a load asked for and got, for the read calls below.
struct Read
{
    std::size_t asked;
    // Return value of the read, -1 on error.
    ssize_t got;
};
// Shared by loggedRead and the read-call lambdas; init() clears it so each test sees only its own
// reads.
static std::vector<Read> s_reads;
// Appended to the file at s_growPath once the first read has got its bytes, as another program
// would while the file is read.
static std::string s_growPath;
static QByteArray s_growth;

// Performs the real read, then logs it. When s_growPath is set, the file grows once, right after
// the first read, so the load has to read past the size it saw at open. A failed append aborts the
// whole run with qFatal.
static ssize_t loggedRead(int fd, void *buffer, std::size_t count)
{
    const ssize_t got = ::read(fd, buffer, count);
    s_reads.push_back({count, got});
    // A size of 1 means only the first read triggers the append.
    if (s_reads.size() == 1 && !s_growPath.empty()) {
        QFile file(QFile::decodeName(s_growPath.c_str()));
        if (!file.open(QIODevice::Append) || file.write(s_growth) != s_growth.size())
            qFatal("cannot append to %s", s_growPath.c_str());
    }
    return got;
}

// Converts a path to the local 8-bit encoding as a std::string, the form LoadFromFile and
// SaveToFile take.
static std::string name(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Each line of `text` up to its first colon: what stays of a file whose figures change between
// two reads.
static QList<QByteArray> labels(const QByteArray &text)
{
    QList<QByteArray> result;
    // For "VmRSS:  1234 kB" this keeps "VmRSS". A line without a colon gives indexOf -1, and
    // left(-1) keeps the whole line.
    for (const QByteArray &line : text.split('\n'))
        result << line.left(line.indexOf(':'));
    return result;
}

// A file under /sys that announces a page and holds less; empty when there is none.
static QString shortSysFile()
{
    // Candidates where stat reports one page, yet a read returns fewer bytes; the first that
    // behaves so is returned.
    for (const char *path : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                             "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        const QString file = QString::fromLatin1(path);
        const qsizetype length = ReadFile(file).size();
        if (QFileInfo(file).size() == 4096 && length > 0 && length < 4096)
            return file;
    }
    return {};
}

static qsizetype openDescriptors()
{
    // Counts this process's open descriptors. Tests compare the count before and after a load or
    // save, so any descriptor left open shows up as a difference.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// Tries a non-blocking open-file-description lock over the whole file and drops it on close. Such
// locks conflict with those of any other open file description, even within this process, so the
// test can detect locks taken by LockedFile. A write lock needs a descriptor opened for writing,
// hence the mode.
static bool canLock(const QString &path, short type)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (type == F_WRLCK ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Zeroed, so l_start and l_len are 0, which covers the whole file, however long.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    ::close(fd);
    return locked;
}

// The kind and message of what `operation` throws; empty when it throws nothing.
template<typename Operation>
static std::pair<QByteArray, QByteArray> failureOf(Operation operation)
{
    // Exceptions of other types are not caught; they propagate out and fail the test.
    try {
        operation();
    } catch (const EFOpenError &e) {
        return {"EFOpenError", QByteArray::fromStdString(e.Message())};
    } catch (const EFCreateError &e) {
        return {"EFCreateError", QByteArray::fromStdString(e.Message())};
    } catch (const EReadError &e) {
        return {"EReadError", QByteArray::fromStdString(e.Message())};
    } catch (const EWriteError &e) {
        return {"EWriteError", QByteArray::fromStdString(e.Message())};
    } catch (const EInvalidOperation &e) {
        return {"EInvalidOperation", QByteArray::fromStdString(e.Message())};
    } catch (const Exception &e) {
        return {"Exception", QByteArray::fromStdString(e.Message())};
    }
    return {};
}

// Puts the real system calls back behind the file layer.
static void restoreFileCalls()
{
    // Runs in cleanup() and right after a faulting save, so no later test or retry sees an
    // injected call.
    LockedFile::s_read = ::read;
    LockedFile::s_writev = ::writev;
    LockedFile::s_fsync = ::fsync;
    LockedFile::s_close = ::close;
}

void tst_TStrings::init()
{
    s_reads.clear();
    s_growPath.clear();
    s_growth.clear();
    // A new folder per test, so files from one row cannot affect the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_TStrings::cleanup()
{
    // Runs first, because a failed QVERIFY leaves a test early with its injected calls still in
    // place.
    restoreFileCalls();
    if (m_child > 0) {
        // The child ends when its end of the pipe reads end of file.
        ::close(m_release);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        m_release = -1;
    }
    m_dir.reset();
}

// Makes the file or other thing named `target` in the temporary folder; empty on failure.
QString tst_TStrings::prepare(const QString &target)
{
    // The device and the two path-only targets lie outside the name "target" that every other kind
    // uses.
    if (target == "device")
        return QStringLiteral("/dev/null");
    if (target == "missing folder")
        return m_dir->filePath("missing/file.txt");
    // The error messages must carry these characters unchanged, which the tests compare against
    // the encoded path.
    if (target == "percent signs")
        return m_dir->filePath("100%s/%n %x.txt");
    const QString path = m_dir->filePath("target");
    if (target == "missing")
        return path;
    // Returns an empty string if mkdir fails, so the test stops at QVERIFY instead of testing the
    // wrong thing.
    if (target == "directory")
        return QDir().mkdir(path) ? path : QString();
    if (target == "FIFO")
        return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0 ? path : QString();
    // Every remaining kind starts as a regular file holding "kept", which a failed save must leave
    // as it was.
    if (!WriteFile(path, "kept"))
        return {};
    if (target == "existing")
        return path;
    if (target == "read-only")
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)
            ? path
            : QString();
    if (target == "locked shared")
        return lockInChild(path, F_RDLCK) ? path : QString();
    if (target == "locked exclusive")
        return lockInChild(path, F_WRLCK) ? path : QString();
    return {};
}

// Locks the file from a second process, which holds the lock until cleanup().
bool tst_TStrings::lockInChild(const QString &path, short type)
{
    const QByteArray file = QFile::encodeName(path);
    // The child writes one byte to `ready` once it knows whether it got the lock, then blocks on
    // `release` until the parent closes its end.
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
        return false;
    m_child = ::fork();
    if (m_child < 0) {
        for (const int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        return false;
    }
    // The child process; nothing here returns into the test framework, so every path ends in
    // _exit.
    if (m_child == 0) {
        // Only async-signal-safe calls from here to _exit.
        ::close(ready[0]);
        ::close(release[1]);
        // A write lock needs a descriptor open for writing, so exclusive locks open the file
        // read-write.
        const int fd = ::open(file.constData(), type == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        const char locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 1 : 0;
        char byte = 0;
        if (::write(ready[1], &locked, 1) == 1) {
            // Returns only at end of file, once every write end is closed, with EINTR retried. The
            // child holds the lock while it waits and drops it when it exits.
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) { }
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    // Kept open until cleanup(); closing it is what releases the child.
    m_release = release[1];
    char locked = 0;
    // Blocks until the child reports. If the child exits without writing, the read returns 0,
    // since the parent's write end is closed, and the lock counts as failed.
    const bool reported = ::read(ready[0], &locked, 1) == 1;
    ::close(ready[0]);
    return reported && locked == 1;
}

void tst_TStrings::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("loaded");
    // Whether the load is expected to call SetTextBuf at all, and so to log "set" and "changed".
    QTest::addColumn<bool>("set");

    QByteArray allBytes;
    // Every byte except NUL, which ends the text, and CR and LF, which may be rewritten: 253 bytes
    // that must come back unchanged.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n')
            allBytes += static_cast<char>(byte);
    }

    QTest::newRow("all bytes but NUL, CR, LF") << allBytes << QByteArray() << allBytes << true;
    QTest::newRow("empty file, empty text")
        << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << QByteArray("old") << QByteArray() << true;
    // A lone CR becomes CR LF.
    QTest::newRow("lone CR") << QByteArray("\r") << QByteArray() << QByteArray("\r\n") << true;
    // The first CR has no LF after it and becomes CR LF; the CR LF that follows is kept, giving
    // two breaks.
    QTest::newRow("a CR CR LF b") << QByteArray("a\r\r\nb") << QByteArray()
                                  << QByteArray("a\r\n\r\nb") << true;
    // LF CR is two breaks, not one: the LF gains a CR, and the lone CR gains an LF.
    QTest::newRow("a LF CR b") << QByteArray("a\n\rb") << QByteArray() << QByteArray("a\r\n\r\nb")
                               << true;
    QTest::newRow("LF only") << QByteArray("one\ntwo\n") << QByteArray()
                             << QByteArray("one\r\ntwo\r\n") << true;
    // A file whose text equals the held text is not set; the next row differs in one byte of equal
    // length and is set.
    QTest::newRow("unchanged") << QByteArray("one\r\ntwo") << QByteArray("one\r\ntwo")
                               << QByteArray("one\r\ntwo") << false;
    QTest::newRow("same length, other bytes")
        << QByteArray("one\r\ntwo") << QByteArray("one\r\ntwx") << QByteArray("one\r\ntwo") << true;
    QTest::newRow("ab NUL cd") << QByteArray("ab\0cd", 5) << QByteArray() << QByteArray("ab")
                               << true;
    // With a NUL in the file the text is set even though "ab" matches the held text.
    QTest::newRow("ab NUL cd, ab shown")
        << QByteArray("ab\0cd", 5) << QByteArray("ab") << QByteArray("ab") << true;
    QTest::newRow("NUL first") << QByteArray("\0ab", 3) << QByteArray("old") << QByteArray()
                               << true;
    // The CR before the NUL becomes CR LF; the LF after the NUL is dropped with the rest of the
    // file.
    QTest::newRow("CR NUL LF") << QByteArray("a\r\0\nb", 5) << QByteArray() << QByteArray("a\r\n")
                               << true;
    // Past the 64 bytes the line breaks are looked for at a time.
    const QByteArray x63(63, 'x');
    // The first CR LF sits at offsets 63 and 64, across the first block boundary. LF CR sits at
    // 128 and 129, so the file ends in a lone CR, and each break becomes CR LF.
    QTest::newRow("long, CR LF across 64-byte blocks")
        << x63 + "\r\n" + x63 + "\n\r" << QByteArray() << x63 + "\r\n" + x63 + "\r\n\r\n"
        << true;
    // The CR at offset 63 is the last byte of a block, and the next block starts with 'x', so it
    // becomes CR LF.
    QTest::newRow("long, lone CR ending a 64-byte block")
        << x63 + "\r" + x63 << QByteArray() << x63 + "\r\n" + x63 << true;
    // Read while a second thread faults in the buffer's pages.
    const QByteArray line = QByteArray(1023, 'x');
    // 81,920 lines of 1,024 bytes make an 80 MiB file, and each LF gains a CR.
    QTest::newRow("large") << (line + '\n').repeated(80 * 1024) << QByteArray()
                           << (line + "\r\n").repeated(80 * 1024) << true;
    // The CR at offset 128 is followed by a NUL at 129: the CR becomes CR LF, and the final LF is
    // past the NUL and dropped.
    QTest::newRow("long, NUL past a CR LF") << x63 + "\r\n" + x63 + "\r\0" + "\n"
                                            << QByteArray() << x63 + "\r\n" + x63 + "\r\n"
                                            << true;
}

void tst_TStrings::loadAndSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, loaded);
    QFETCH(bool, set);
    const QString path = m_dir->filePath("file.txt");
    const QString copy = m_dir->filePath("copy.txt");
    QVERIFY(WriteFile(path, file));
    Holder holder;
    holder.text = held;

    holder.LoadFromFile(name(path));
    QCOMPARE(holder.text, loaded);
    // Line starts are checked only when a set took place; otherwise no lines were handed over.
    if (set)
        QVERIFY(holder.lineStarts
                == ReferenceLineStarts(std::string_view(loaded.constData(), loaded.size())));
    // suspend, resume and repaint come with every load; set and changed appear only when the text
    // is replaced.
    const QStringList log = set ? QStringList {"suspend", "set", "changed", "resume", "repaint"}
                                : QStringList {"suspend", "resume", "repaint"};
    QCOMPARE(holder.log, log);

    // Over the file just read, which is cut first, and as a new file.
    holder.SaveToFile(name(path));
    holder.SaveToFile(name(copy));
    QCOMPARE(ReadFile(path), loaded);
    QCOMPARE(ReadFile(copy), loaded);
}

void tst_TStrings::loadWithPartialReads_data()
{
    QTest::addColumn<LockedFile::ReadCall>("readCall");

    // At most 3 bytes per call, so the 500-byte file takes many reads, and the load has to loop
    // until end of file.
    QTest::newRow("short reads") << LockedFile::ReadCall(
        [](int fd, void *buffer, std::size_t count) {
            return ::read(fd, buffer, std::min<std::size_t>(count, 3));
        });
    QTest::newRow("interrupted reads")
        << LockedFile::ReadCall([](int fd, void *buffer, std::size_t count) -> ssize_t {
               // The flag starts false, so the first call fails with EINTR, and later calls
               // alternate between EINTR and reads of at most 5 bytes; the load has to retry.
               static bool interrupt = false;
               interrupt = !interrupt;
               if (interrupt) {
                   errno = EINTR;
                   return -1;
               }
               return ::read(fd, buffer, std::min<std::size_t>(count, 5));
           });
}

void tst_TStrings::loadWithPartialReads()
{
    QFETCH(LockedFile::ReadCall, readCall);
    const QString path = m_dir->filePath("file.txt");
    // 100 lines of "line\n", 500 bytes.
    QVERIFY(WriteFile(path, QByteArray("line\n").repeated(100)));
    LockedFile::s_read = readCall;
    Holder holder;

    holder.LoadFromFile(name(path));
    QCOMPARE(holder.text, QByteArray("line\r\n").repeated(100));
}

void tst_TStrings::loadReadsToTheEnd_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QByteArray>("begin");
    // The figures in the file change from one read to the next.
    QTest::addColumn<bool>("changing");
    // The first read takes the whole file, the next finds its end.
    QTest::addColumn<bool>("oneRead");

    // stat reports 0 bytes for it. Its memory figures change between the load and the later
    // reread, so only the labels before each colon are compared.
    QTest::newRow("/proc/self/status")
        << "/proc/self/status" << qint64(0) << QByteArray("Name:") << true << false;
    // Holds a NUL after each argument, so the text is the first argument alone, cut at its NUL
    // when `expected` is built.
    QTest::newRow("/proc/self/cmdline, NUL after each argument")
        << "/proc/self/cmdline" << qint64(0) << QByteArray() << false << false;
    QTest::newRow("under /sys, shorter than announced")
        << shortSysFile() << qint64(4096) << QByteArray() << false << true;
    // 1000 lines of "line\n", 5000 bytes: the first read asks for at least that, gets all of it,
    // and a second read returns 0.
    QTest::newRow("ordinary file")
        << "ordinary" << qint64(5000) << QByteArray("line\r\n") << false << true;
    // loggedRead appends 100,000 bytes after the first read; the load must keep reading past the
    // 5000 bytes stat reported.
    QTest::newRow("growing while read")
        << "growing" << qint64(5000) << QByteArray("line\r\n") << false << false;
}

void tst_TStrings::loadReadsToTheEnd()
{
    QFETCH(QString, source);
    QFETCH(qint64, announced);
    QFETCH(QByteArray, begin);
    QFETCH(bool, changing);
    QFETCH(bool, oneRead);
    if (source.isEmpty())
        QSKIP("No file under /sys announces 4096 bytes and holds fewer on this machine");
    QString path = source;
    if (source == "ordinary" || source == "growing") {
        path = m_dir->filePath("file.txt");
        QVERIFY(WriteFile(path, QByteArray("line\n").repeated(1000)));
    }
    if (source == "growing") {
        // Past the first guess several times over, and past what a small text keeps on the heap.
        s_growPath = name(path);
        s_growth = QByteArray("more\n").repeated(20000);
    }
    // Checks the size stat gives before loading, such as 0 for the /proc files.
    QCOMPARE(QFileInfo(path).size(), announced);
    LockedFile::s_read = loggedRead;
    Holder holder;
    // Non-empty, so each row expects the loaded text to replace it and "set" to appear in the log.
    holder.text = "old";
    const qsizetype descriptors = openDescriptors();

    holder.LoadFromFile(name(path));
    const QByteArray content = ReadFile(path);
    QVERIFY(!content.isEmpty());
    // Built from a fresh read after the load, with the same rule: cut at the first NUL, then each
    // LF turned into CR LF.
    const QByteArray expected
        = content.first(content.contains('\0') ? content.indexOf('\0') : content.size())
              .replace("\n", "\r\n");
    QVERIFY(holder.text.startsWith(begin));
    if (changing)
        QCOMPARE(labels(holder.text), labels(expected));
    else
        QCOMPARE(holder.text, expected);
    QCOMPARE(holder.log, QStringList({"suspend", "set", "changed", "resume", "repaint"}));
    // Two reads: one that gets the whole file, and one that returns 0 to mark its end.
    if (oneRead) {
        QCOMPARE(s_reads.size(), 2u);
        QVERIFY(s_reads[0].asked >= std::size_t(announced));
        QCOMPARE(s_reads[0].got, content.size());
        QCOMPARE(s_reads[1].got, 0);
    }
    // The load closed every descriptor it opened.
    QCOMPARE(openDescriptors(), descriptors);
}

// The bytes read past a NUL are no part of the text: their memory goes back as the load ends,
// rather than when the next load or the end of the program frees the buffer.
void tst_TStrings::loadGivesBackWhatFollowsNul()
{
    constexpr qsizetype Size = 32 << 20;
    const QString path = m_dir->filePath("file.txt");
    // A NUL at offset 2 and then 32 MiB of bytes that are not part of the text.
    QVERIFY(WriteFile(path, QByteArray("ab\0", 3) + QByteArray(Size, 'x')));
    Holder holder;
    holder.LoadFromFile(name(path));
    QCOMPARE(holder.text, "ab");

    // Memory goes back in whole huge pages, so as not to split one.
    const auto start = reinterpret_cast<std::uintptr_t>(holder.buffer.data());
    // Rounds up from the byte just after the NUL (start + 3) to the next huge-page boundary, and
    // rounds the end down to one. Only whole huge pages in between are checked, since those at
    // either edge may still hold kept bytes.
    const std::uintptr_t from = (start + 3 + HugePageSize - 1) / HugePageSize * HugePageSize;
    const std::uintptr_t to = (start + Size) / HugePageSize * HugePageSize;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((to - from) / page);
    // mincore fills one byte per page, with the low bit set when the page is resident; none may be
    // resident.
    QCOMPARE(::mincore(reinterpret_cast<void *>(from), to - from, resident.data()), 0);
    QCOMPARE(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
             0);
}

void tst_TStrings::loadEndsWhereTheReadsEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file's size; past its bytes it is sparse, so that it costs no disk.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<LockedFile::ReadCall>("readCall");
    QTest::addColumn<QByteArray>("text");

    // Five bytes ready now; the rest would come later, as on a pipe-like file of the kernel.
    QTest::newRow("no more data ready")
        << QByteArray("one\ntwo\n") << qint64(8)
        << LockedFile::ReadCall([](int fd, void *buffer, std::size_t count) -> ssize_t {
               const ssize_t got
                   = s_reads.empty() ? ::read(fd, buffer, std::min<std::size_t>(count, 5)) : -1;
               s_reads.push_back({count, got});
               if (got < 0)
                   errno = EAGAIN;
               return got;
           })
        << QByteArray("one\r\nt");
    // A file as long as the longest text is read, not turned down for its size. The first read
    // takes the file's bytes and passes over its zeros, which a fresh buffer holds already, so
    // that the test touches no 2 GiB of memory.
    QTest::newRow("the longest text's size")
        << QByteArray("ab\0", 3) << qint64(TextDocument::MaxLength)
        << LockedFile::ReadCall([](int fd, void *buffer, std::size_t count) -> ssize_t {
               ssize_t got = 0;
               if (s_reads.empty() && ::read(fd, buffer, 3) == 3)
                   got = static_cast<ssize_t>(
                       std::min<std::size_t>(count, TextDocument::MaxLength));
               s_reads.push_back({count, got});
               return got;
           })
        << QByteArray("ab");
}

void tst_TStrings::loadEndsWhereTheReadsEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(LockedFile::ReadCall, readCall);
    QFETCH(QByteArray, text);
    const QString path = m_dir->filePath("file.txt");
    QVERIFY(WriteFile(path, bytes));
    // Grows the file to `size` with zeros past `bytes`, so stat reports the full size.
    QVERIFY(QFile::resize(path, size));
    LockedFile::s_read = readCall;
    Holder holder;

    holder.LoadFromFile(name(path));
    QCOMPARE(holder.text, text);
    QCOMPARE(holder.log, QStringList({"suspend", "set", "changed", "resume", "repaint"}));
    QCOMPARE(s_reads.size(), 2u);
    // The whole file asked for at once, and a byte past it to see where it ends.
    QCOMPARE(s_reads[0].asked, std::size_t(size) + 1);
}

void tst_TStrings::fileLockedWhileInUse()
{
    const QString path = m_dir->filePath("file.txt");
    QVERIFY(WriteFile(path, "text"));
    Holder holder;
    QStringList seen;
    // Reports whether another open file could take a shared or an exclusive lock, and the file's
    // size.
    const auto state = [&] {
        return QStringLiteral("others may read-lock: %1, write-lock: %2, size %3")
            .arg(canLock(path, F_RDLCK))
            .arg(canLock(path, F_WRLCK))
            .arg(QFileInfo(path).size());
    };
    // Runs inside GetTextSpans and SetTextBuf, so it samples the lock state while the load or save
    // holds the file open.
    holder.whileOpen = [&] {
        seen << state();
    };

    holder.LoadFromFile(name(path));
    // The callback can run more than once per operation; only distinct states are compared.
    seen.removeDuplicates();
    // During the load, others may share-lock but not write-lock the file, so the load holds a
    // shared lock.
    QCOMPARE(seen, QStringList {"others may read-lock: 1, write-lock: 0, size 4"});
    // After the load both locks are free again.
    QCOMPARE(state(), "others may read-lock: 1, write-lock: 1, size 4");

    seen.clear();
    holder.SaveToFile(name(path));
    seen.removeDuplicates();
    // During the save no one else can lock the file, and its size is already 0: the file is cut
    // and exclusively locked before the text is taken.
    QCOMPARE(seen, QStringList {"others may read-lock: 0, write-lock: 0, size 0"});
    // Afterwards the locks are free, and the four bytes of "text" are back.
    QCOMPARE(state(), "others may read-lock: 1, write-lock: 1, size 4");
}

void tst_TStrings::loadFailsToOpen_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("missing") << "missing";
    QTest::newRow("percent signs in path") << "percent signs";
    QTest::newRow("directory") << "directory";
    // A FIFO must be turned down at open instead of being read.
    QTest::newRow("FIFO") << "FIFO";
    QTest::newRow("device") << "device";
    // The load fails at once when another process holds an exclusive lock, instead of waiting for
    // it.
    QTest::newRow("locked by another process") << "locked exclusive";
}

void tst_TStrings::loadFailsToOpen()
{
    QFETCH(QString, target);
    const QString path = prepare(target);
    QVERIFY(!path.isEmpty());
    Holder holder;
    holder.text = "old";
    const qsizetype descriptors = openDescriptors();

    const auto [kind, message] = failureOf([&] { holder.LoadFromFile(name(path)); });
    QCOMPARE(kind, "EFOpenError");
    // The message carries the encoded path as is, percent signs included.
    QCOMPARE(message, "Cannot open file " + QFile::encodeName(path));
    QCOMPARE(holder.text, "old");
    // Nothing was called back and the text was never taken, so the held text and the log stay as
    // they were.
    QCOMPARE(holder.log, QStringList());
    QCOMPARE(holder.reads, 0);
    QCOMPARE(openDescriptors(), descriptors);
}

void tst_TStrings::loadFailsAfterOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("log");

    // A load that fails after open still resumes and repaints, with no set or changed.
    const QStringList resumed {"suspend", "resume", "repaint"};
    // The sparse 2 GiB file comes with reads that fail with EIO, so EInvalidOperation rather than
    // EReadError shows the size is refused before any read.
    QTest::newRow("2^31 bytes") << "too large" << QByteArray("EInvalidOperation")
                                << QByteArray("Text exceeds memo capacity") << resumed;
    QTest::newRow("endless") << "endless" << QByteArray("EInvalidOperation")
                             << QByteArray("Text exceeds memo capacity") << resumed;
    QTest::newRow("read error") << "read error" << QByteArray("EReadError")
                                << QByteArray("Stream read error") << resumed;
    // Here SetTextBuf runs and refuses, so "set" is logged but "changed" is not.
    QTest::newRow("refused by the holder")
        << "refused" << QByteArray("EInvalidOperation") << QByteArray("Text exceeds memo capacity")
        << QStringList {"suspend", "set", "resume", "repaint"};
}

void tst_TStrings::loadFailsAfterOpen()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, log);
    const QString path = m_dir->filePath("file.txt");
    QVERIFY(WriteFile(path, "new\ntext"));
    Holder holder;
    holder.text = "old";
    // Sparse, so it costs no disk; it must fail before any byte is read.
    if (fault == "too large")
        QVERIFY(QFile::resize(path, qint64(1) << 31));
    if (fault == "too large" || fault == "read error") {
        LockedFile::s_read = [](int, void *, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
    }
    if (fault == "endless") {
        // Claims every byte asked for without writing it: as endless, and no memory touched.
        LockedFile::s_read = [](int, void *, std::size_t count) -> ssize_t {
            s_reads.push_back({count, static_cast<ssize_t>(count)});
            return static_cast<ssize_t>(count);
        };
    }
    if (fault == "refused")
        holder.capacity = 3;
    const qsizetype descriptors = openDescriptors();

    const auto failure = failureOf([&] { holder.LoadFromFile(name(path)); });
    QCOMPARE(failure.first, kind);
    QCOMPARE(failure.second, message);
    QCOMPARE(holder.text, "old");
    QCOMPARE(holder.log, log);
    QCOMPARE(openDescriptors(), descriptors);
    // A failed load releases its lock.
    QVERIFY(canLock(path, F_WRLCK));
    if (fault == "endless") {
        // Stopped one byte past the longest text.
        std::size_t claimed = 0;
        for (const Read &read : s_reads)
            claimed += static_cast<std::size_t>(read.got);
        // The claims add up to 2^31, one byte past the longest text, at which point the load stops
        // with EInvalidOperation.
        QCOMPARE(claimed, std::size_t(1) << 31);
    }
}

void tst_TStrings::saveFailsToCreate_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("percent signs in path") << "percent signs";
    QTest::newRow("directory") << "directory";
    QTest::newRow("FIFO") << "FIFO";
    QTest::newRow("device") << "device";
    QTest::newRow("read-only file") << "read-only";
    // Another process's shared lock keeps the save from taking its exclusive lock.
    QTest::newRow("locked by another process") << "locked shared";
}

void tst_TStrings::saveFailsToCreate()
{
    QFETCH(QString, target);
    const QString path = prepare(target);
    QVERIFY(!path.isEmpty());
    // Records the target's state, so the test can show the failed save left it untouched.
    const bool existed = QFileInfo::exists(path);
    const bool regular = std::filesystem::is_regular_file(name(path));
    const QByteArray before = regular ? ReadFile(path) : QByteArray();
    Holder holder;
    holder.text = "new text";
    const qsizetype descriptors = openDescriptors();

    const auto [kind, message] = failureOf([&] { holder.SaveToFile(name(path)); });
    QCOMPARE(kind, "EFCreateError");
    QCOMPARE(message, "Cannot create file " + QFile::encodeName(path));
    // The text is never taken when the file cannot be created.
    QCOMPARE(holder.reads, 0);
    QCOMPARE(openDescriptors(), descriptors);
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(std::filesystem::is_regular_file(name(path)), regular);
    // A regular file, read-only or locked, still holds "kept".
    if (regular)
        QCOMPARE(ReadFile(path), before);
}

void tst_TStrings::saveFailsToWrite()
{
    // A limit of one 4096-byte page on the size of any file the child writes.
    constexpr rlim_t limit = 4096;
    const QString path = m_dir->filePath("file.txt");
    const QString copy = m_dir->filePath("copy.txt");
    Holder holder;
    // 12,288 bytes, the letters a to z repeating: three times the limit.
    for (rlim_t i = 0; i < 3 * limit; ++i)
        holder.text += static_cast<char>('a' + i % 26);
    const QByteArray text = holder.text;

    // The size limit and the ignored signal apply only to the child, so the test process and later
    // tests are not affected.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Exit code 0: the write error as due, the text kept and saved elsewhere in full; 1: no
        // failure; 2: another failure; 3: no limit; 4: the text changed; 5: no save elsewhere.
        rlimit fileSize = {};
        if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            ::_exit(3);
        const rlimit unlimited = fileSize;
        fileSize.rlim_cur = limit;
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            ::_exit(3);
        const auto [kind, message] = failureOf([&] { holder.SaveToFile(name(path)); });
        if (kind.isEmpty())
            ::_exit(1);
        if (kind != "EWriteError" || message != "Stream write error")
            ::_exit(2);
        // A failed save leaves the text as it was and calls nothing back.
        if (holder.text != text || !holder.log.isEmpty())
            ::_exit(4);
        // With the limit lifted, a save elsewhere must succeed and write the whole text.
        if (::setrlimit(RLIMIT_FSIZE, &unlimited) != 0
            || !failureOf([&] { holder.SaveToFile(name(copy)); }).first.isEmpty())
            ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The file was cut, then filled up to the limit before the write failed.
    QCOMPARE(ReadFile(path), text.left(limit));
    QCOMPARE(ReadFile(copy), text);
}

void tst_TStrings::saveFailsAfterTheCut_data()
{
    QTest::addColumn<LockedFile::WriteCall>("writeCall");
    QTest::addColumn<LockedFile::FileCall>("fsyncCall");
    QTest::addColumn<LockedFile::FileCall>("closeCall");
    QTest::addColumn<qsizetype>("kept");

    constexpr qsizetype room = 1000;
    QTest::newRow("no space left after part of the text")
        << LockedFile::WriteCall([](int fd, const iovec *parts, int) -> ssize_t {
               const off_t offset = ::lseek(fd, 0, SEEK_CUR);
               if (offset >= room) {
                   errno = ENOSPC;
                   return -1;
               }
               return ::write(fd, parts[0].iov_base,
                              std::min<std::size_t>(parts[0].iov_len, std::size_t(room - offset)));
           })
        << LockedFile::FileCall(::fsync) << LockedFile::FileCall(::close) << room;
    QTest::newRow("write error") << LockedFile::WriteCall([](int, const iovec *, int) -> ssize_t {
        errno = EIO;
        return -1;
    }) << LockedFile::FileCall(::fsync)
                                 << LockedFile::FileCall(::close) << qsizetype(0);
    // A write that reports 0 bytes must end the save with an error, and the file stays empty.
    QTest::newRow("nothing written")
        << LockedFile::WriteCall([](int, const iovec *, int) -> ssize_t { return 0; })
        << LockedFile::FileCall(::fsync) << LockedFile::FileCall(::close) << qsizetype(0);
    // The bytes reached the page cache but may never reach the disk.
    QTest::newRow("fsync fails") << LockedFile::WriteCall(::writev)
                                 << LockedFile::FileCall([](int) {
                                        errno = EIO;
                                        return -1;
                                    })
                                 << LockedFile::FileCall(::close) << qsizetype(-1);
    // Linux closes the descriptor even when close reports an error.
    QTest::newRow("close fails") << LockedFile::WriteCall(::writev) << LockedFile::FileCall(::fsync)
                                 << LockedFile::FileCall([](int fd) {
                                        ::close(fd);
                                        errno = EIO;
                                        return -1;
                                    })
                                 << qsizetype(-1);
}

// The file is cut already when the save fails: the holder keeps its text, so that a save
// elsewhere, or to the same file once the fault is gone, writes every byte.
void tst_TStrings::saveFailsAfterTheCut()
{
    QFETCH(LockedFile::WriteCall, writeCall);
    QFETCH(LockedFile::FileCall, fsyncCall);
    QFETCH(LockedFile::FileCall, closeCall);
    QFETCH(qsizetype, kept);
    // An existing file holding "kept", which the save cuts before it writes.
    const QString path = prepare("existing");
    QVERIFY(!path.isEmpty());
    const QString copy = m_dir->filePath("copy.txt");
    Holder holder;
    // 250 copies of a 14-byte line: 3500 bytes.
    holder.text = QByteArray("line of text\r\n").repeated(250);
    const QByteArray text = holder.text;
    const qsizetype descriptors = openDescriptors();
    LockedFile::s_writev = writeCall;
    LockedFile::s_fsync = fsyncCall;
    LockedFile::s_close = closeCall;

    const auto [kind, message] = failureOf([&] { holder.SaveToFile(name(path)); });
    // Restored right away, so the checks and the later saves below use the real calls.
    restoreFileCalls();
    QCOMPARE(kind, "EWriteError");
    QCOMPARE(message, "Stream write error");
    QCOMPARE(holder.text, text);
    // A failed save calls nothing back, not even suspend or resume.
    QCOMPARE(holder.log, QStringList());
    QCOMPARE(openDescriptors(), descriptors);
    QVERIFY(canLock(path, F_WRLCK));
    // A negative `kept` means the whole text reached the file.
    QCOMPARE(ReadFile(path), kept < 0 ? text : text.left(kept));

    // Saving again succeeds, both to a new file and over the one that failed, and each holds the
    // whole text.
    holder.SaveToFile(name(copy));
    QCOMPARE(ReadFile(copy), text);
    holder.SaveToFile(name(path));
    QCOMPARE(ReadFile(path), text);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_TStrings)

#include "tst_tstrings.moc"
