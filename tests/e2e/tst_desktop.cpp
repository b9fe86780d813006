#include "ComposedKeys.h"
#include "FileCommands.h"
#include "IBus.h"
#include "ScreenPixels.h"
#include "XServer.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace Qt::StringLiterals;

// The built program on a real X server, driven by real pointer and key events.
class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void placementCountsFromPrimaryMonitor();
    void dialogPlacement_data() { placement_data(); }
    void dialogPlacement();
    void dialogsOnMonitorWithMostOfWindow();
    void fileDialogFitsSmallMonitor();
    void hoverButtonsLightUnderThePointer();
    void openSaveInfoClose();
    void heldSpaceClicksOnRelease_data();
    void heldSpaceClicksOnRelease();
    void composedCharacters_data();
    void composedCharacters();
    void inputMethodComposesInPlace();
    void middleClickPastesTheSelection();
    void primarySelectionKeepsWhatWasSelected();
    void draggedOutSelectionIsPrimary();
    void dragMovesTheSelection_data();
    void dragMovesTheSelection();
    void fileDraggedInIsCopied_data();
    void fileDraggedInIsCopied();
    void windowManagerCloseEndsProgram();
    void sessionEndEndsProgram_data();
    void sessionEndEndsProgram();
    void sessionEndLetsSaveFinish();
    void hangUpStaysIgnoredUnderNohup();
    void makeRunSaysNothingWithoutRuntimeFolder();
    void density();

private:
    bool startProgram() { return startProgram(m_x->environment()); }
    bool startProgram(const QProcessEnvironment &environment);
    bool startMonitors(const QString &resolution, const QStringList &monitors);
    bool waitForMainWindow();
    QPoint client(int x, int y) const { return m_client.topLeft() + QPoint(x, y); }
    bool pointTo(int x, int y) const;
    bool click(int x, int y) const;
    bool dragInSteps(const QPoint &from, const QPoint &to, int steps) const;
    bool openTwoLinesAndSelectFirstWord();
    bool waitForWindow(const QString &name, QString *window = nullptr) const;
    bool waitUntilGone(const QString &name) const;
    int steadyInk(const QRect &area) const;
    bool typeIntoDialog(const QString &title, const QString &name) const;

    std::unique_ptr<XServer> m_x;
    std::unique_ptr<QProcess> m_program;
    QTemporaryDir m_dir;
    const FileCommands m_files {m_dir.path(), [this](int x, int y) { return click(x, y); },
                                [this](const QString &title, const QString &name) {
                                    return typeIntoDialog(title, name);
                                }};
    QString m_window;
    QRect m_client;
};

void tst_Desktop::init()
{
    QVERIFY(m_dir.isValid());
    m_x = std::make_unique<XServer>();
    QVERIFY2(m_x->start(), "Xvfb does not start");
}

void tst_Desktop::cleanup()
{
    if (m_program) {
        m_program->kill();
        m_program->waitForFinished();
        m_program.reset();
    }
    m_x.reset();
}

bool tst_Desktop::startProgram(const QProcessEnvironment &environment)
{
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    m_program->setWorkingDirectory(m_dir.path());
    m_program->setProcessChannelMode(QProcess::ForwardedChannels);
    m_program->start(qEnvironmentVariable("QUILLBOX_BINARY"), QStringList());
    return m_program->waitForStarted() && waitForMainWindow();
}

// A fresh X server of `resolution` split into `monitors`, each as `xrandr --setmonitor` takes
// it. The first to name the screen's one output takes the place of the monitor that covered the
// whole screen.
bool tst_Desktop::startMonitors(const QString &resolution, const QStringList &monitors)
{
    m_x = std::make_unique<XServer>();
    if (!m_x->start(resolution))
        return false;
    for (const QString &monitor : monitors) {
        if (!m_x->run(QStringList {u"xrandr"_s, u"--setmonitor"_s} + monitor.split(u' ')).ok)
            return false;
    }
    return true;
}

bool tst_Desktop::waitForMainWindow()
{
    if (!waitForWindow(u"Effects.fxp"_s, &m_window))
        return false;
    // Drawn once some scroll bar shows in the black window.
    return QTest::qWaitFor([&] {
        m_client = m_x->geometry(m_window);
        if (m_client.width() < 723 - 10)
            return false;
        const QImage shot = m_x->screenshot();
        for (int x = 0; x < m_client.width(); ++x) {
            if (shot.pixel(client(x, 200)) != qRgb(0, 0, 0))
                return true;
        }
        return false;
    });
}

bool tst_Desktop::pointTo(int x, int y) const
{
    const QPoint at = client(x, y);
    return m_x->xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

// Presses the left button at `from` and lets it go at `to`, on the way there in `steps` even
// steps, as a hand moves; in screen coordinates.
bool tst_Desktop::dragInSteps(const QPoint &from, const QPoint &to, int steps) const
{
    const auto moveTo = [this](const QPoint &at) {
        return m_x->xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
    };
    if (!moveTo(from) || !m_x->xdotool({u"mousedown"_s, u"1"_s}))
        return false;
    for (int step = 1; step <= steps; ++step) {
        if (!moveTo(from + (to - from) * step / steps))
            return false;
        QTest::qWait(30);
    }
    return m_x->xdotool({u"mouseup"_s, u"1"_s});
}

bool tst_Desktop::click(int x, int y) const
{
    return pointTo(x, y) && m_x->xdotool({u"click"_s, u"1"_s});
}

// Opens a file of two lines, "Effects" and "second line", and double-clicks its first word.
bool tst_Desktop::openTwoLinesAndSelectFirstWord()
{
    return startProgram() && m_files.open("Effects\r\nsecond line") && pointTo(15, 10)
        && m_x->xdotool({u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s});
}

// Replaces the name in the file dialog titled `title` by `name` and accepts it.
bool tst_Desktop::typeIntoDialog(const QString &title, const QString &name) const
{
    QString dialog;
    if (!waitForWindow(title, &dialog)) {
        qWarning("No dialog \"%s\" shows", qPrintable(title));
        return false;
    }
    // Keys sent before the dialog has the focus would land in the main window.
    const bool focused = QTest::qWaitFor(
        [&] {
            const QByteArray focus = m_x->run({u"xdotool"_s, u"getwindowfocus"_s}).output;
            return QString::fromUtf8(focus).trimmed() == dialog;
        },
        10000);
    if (!focused) {
        qWarning("The dialog \"%s\" never got the keyboard focus", qPrintable(title));
        return false;
    }
    if (!m_x->xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s})
        || !m_x->xdotool({u"type"_s, name}) || !m_x->xdotool({u"key"_s, u"Return"_s}))
        return false;
    if (waitUntilGone(title))
        return true;
    const QString shot = QDir::current().absoluteFilePath(u"dialog-stays.png"_s);
    m_x->screenshot().save(shot);
    qWarning("The dialog \"%s\" stays after Return; the screen is in %s", qPrintable(title),
             qPrintable(shot));
    return false;
}

bool tst_Desktop::waitForWindow(const QString &name, QString *window) const
{
    return QTest::qWaitFor(
        [&] {
            const QStringList found = m_x->windows(name);
            if (found.isEmpty())
                return false;
            if (window)
                *window = found.last();
            return true;
        },
        10000);
}

bool tst_Desktop::waitUntilGone(const QString &name) const
{
    return QTest::qWaitFor([&] { return m_x->windows(name).isEmpty(); }, 10000);
}

void tst_Desktop::placement_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("bare X server") << false;
    QTest::newRow("window manager") << true;
}

// 723 x 509 outside, frame included, centred on a 1024 x 768 screen at 150, 129.
void tst_Desktop::placement()
{
    QFETCH(bool, windowManager);
    if (windowManager)
        QVERIFY(m_x->startWindowManager());
    QVERIFY(startProgram());
    // At the design density the whole layout fits: the memo's own scroll bar and the label show.
    const QImage shot = m_x->screenshot();
    QCOMPARE_NE(shot.pixel(client(480, 200)), qRgb(0, 0, 0));
    QVERIFY(RedPixels(shot, QRect(client(504, 16), QSize(198, 16))) > 50);
    QTRY_VERIFY_WITH_TIMEOUT(m_x->outerGeometry(m_window) == QRect(150, 129, 723, 509)
                                 && (m_x->frameExtents(m_window).at(2) > 0) == windowManager,
                             5000);
}

// Centred on the whole desktop, but counted from the primary monitor's corner: with the primary
// monitor on the right, the window shows on that monitor, its left edge 1024 + (2048 - 723) / 2.
void tst_Desktop::placementCountsFromPrimaryMonitor()
{
    QVERIFY(startMonitors(
        u"2048x768x24"_s,
        {u"*right 1024/270x768/203+1024+0 screen"_s, u"left 1024/270x768/203+0+0 none"_s}));
    QVERIFY(startProgram());
    QTRY_COMPARE_WITH_TIMEOUT(m_x->outerGeometry(m_window), QRect(1686, 129, 723, 509), 5000);
}

// The dialogs' placement counts the window manager's frame: a file dialog is centred across
// the screen with its top at a third of the room left, a message box is centred.
void tst_Desktop::dialogPlacement()
{
    QFETCH(bool, windowManager);
    if (windowManager)
        QVERIFY(m_x->startWindowManager());
    QVERIFY(startProgram());
    const QSize screen(1024, 768);
    const auto placedBy = [&](const QString &title, int share) {
        QString window;
        if (!waitForWindow(title, &window))
            return false;
        return QTest::qWaitFor([&] {
            const QRect outer = m_x->outerGeometry(window);
            const QSize room = screen - outer.size();
            return outer.topLeft() == QPoint(room.width() / 2, room.height() / share)
                && (m_x->frameExtents(window).at(2) > 0) == windowManager;
        });
    };

    QVERIFY(click(604, 280));
    QVERIFY(placedBy(u"Open effects.fxp"_s, 3));
    QVERIFY(m_x->xdotool({u"key"_s, u"Escape"_s}));
    QVERIFY(waitUntilGone(u"Open effects.fxp"_s));

    const QString title = u"Ivrel dunmere's Quillbox"_s;
    QVERIFY(click(600, 176));
    QVERIFY(placedBy(title, 2));
    QVERIFY(m_x->xdotool({u"key"_s, u"Escape"_s}));
}

// A window that hangs below the shorter of two monitors has its centre on neither; its dialogs
// go to the monitor that holds most of it.
void tst_Desktop::dialogsOnMonitorWithMostOfWindow()
{
    QVERIFY(startMonitors(
        u"2304x1024x24"_s,
        {u"*left 1024/270x768/203+0+0 screen"_s, u"right 1280/338x1024/270+1024+0 none"_s}));
    QVERIFY(startProgram());
    QVERIFY(m_x->xdotool({u"windowmove"_s, m_window, u"350"_s, u"560"_s}));
    QVERIFY(QTest::qWaitFor([&] { return m_x->geometry(m_window).topLeft() == QPoint(350, 560); }));
    m_client = m_x->geometry(m_window);

    const auto onLeftMonitor = [&](const QString &title) {
        QString window;
        if (!waitForWindow(title, &window))
            return false;
        return QTest::qWaitFor([&] {
            const QRect outer = m_x->outerGeometry(window);
            return QRect(0, 0, 1024, 768).contains(outer.center());
        });
    };
    QVERIFY(click(604, 280));
    QVERIFY(onLeftMonitor(u"Open effects.fxp"_s));
    QVERIFY(m_x->xdotool({u"key"_s, u"Escape"_s}));
    QVERIFY(waitUntilGone(u"Open effects.fxp"_s));
    QVERIFY(click(600, 176));
    QVERIFY(onLeftMonitor(u"Ivrel dunmere's Quillbox"_s));
    QVERIFY(m_x->xdotool({u"key"_s, u"Escape"_s}));
}

// The file dialog, which can be resized, keeps its buttons in reach on a monitor smaller than
// the size it would take.
void tst_Desktop::fileDialogFitsSmallMonitor()
{
    m_x = std::make_unique<XServer>();
    QVERIFY(m_x->start(u"640x400x24"_s));
    QVERIFY(m_x->startWindowManager());
    QVERIFY(startProgram());
    QVERIFY(click(604, 280));
    QString dialog;
    QVERIFY(waitForWindow(u"Open effects.fxp"_s, &dialog));
    QTRY_VERIFY(QRect(0, 0, 640, 400).contains(m_x->outerGeometry(dialog)));
}

void tst_Desktop::hoverButtonsLightUnderThePointer()
{
    QVERIFY(startProgram());
    const QRect open(client(520, 256), QSize(169, 49));
    QVERIFY(pointTo(604, 280));
    QTRY_VERIFY(RedPixels(m_x->screenshot(), open) > 50);
    QVERIFY(pointTo(300, 200));
    QTRY_COMPARE(RedPixels(m_x->screenshot(), open), 0);

    // Dragging a selection out of the text area across the button leaves its caption black.
    QVERIFY(pointTo(20, 20));
    QVERIFY(m_x->xdotool({u"mousedown"_s, u"1"_s}));
    QVERIFY(pointTo(604, 280));
    QTest::qWait(200);
    QCOMPARE(RedPixels(m_x->screenshot(), open), 0);
    QVERIFY(m_x->xdotool({u"mouseup"_s, u"1"_s}));
}

void tst_Desktop::openSaveInfoClose()
{
    QVERIFY(startProgram());
    QVERIFY(m_files.open(FileCommands::mixedText()));
    QCOMPARE(m_files.savedCopy(), FileCommands::mixedTextSaved());

    // Info: two boxes, the second only once the first is closed.
    const QString title = u"Ivrel dunmere's Quillbox"_s;
    QVERIFY(click(600, 176));
    QString first;
    QVERIFY(waitForWindow(title, &first));
    QTest::qWait(200);
    QCOMPARE(m_x->windows(title).size(), 1);
    QVERIFY(m_x->xdotool({u"key"_s, u"Return"_s}));
    QString second;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList shown = m_x->windows(title);
            return shown.size() == 1 && shown.first() != first && (second = shown.first(), true);
        },
        10000));
    QVERIFY(m_x->xdotool({u"key"_s, u"Escape"_s}));
    QVERIFY(waitUntilGone(title));
    QTest::qWait(200);
    QVERIFY(m_x->windows(title).isEmpty());

    QVERIFY(click(604, 436));
    QVERIFY(m_program->waitForFinished(10000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

// Space held past the server's repeat delay clicks a button once, as it is let go: the
// repeats must not run the command early and then type into what it opens.
void tst_Desktop::heldSpaceClicksOnRelease_data()
{
    QTest::addColumn<QStringList>("focusKeys");
    QTest::addColumn<QString>("opens");
    QTest::newRow("hover button") << QStringList {u"Tab"_s, u"Left"_s} << u"Save the effects.fxp"_s;
    QTest::newRow("push button") << QStringList {u"Tab"_s} << u"Ivrel dunmere's Quillbox"_s;
}

void tst_Desktop::heldSpaceClicksOnRelease()
{
    QFETCH(QStringList, focusKeys);
    QFETCH(QString, opens);
    QVERIFY(startProgram());
    QVERIFY(click(100, 100));
    QVERIFY(m_x->xdotool(QStringList {u"key"_s} + focusKeys));
    QVERIFY(m_x->xdotool({u"keydown"_s, u"space"_s}));
    // Twice the usual repeat delay.
    QTest::qWait(1500);
    QVERIFY(m_x->windows(opens).isEmpty());
    QVERIFY(m_x->xdotool({u"keyup"_s, u"space"_s}));
    QVERIFY(waitForWindow(opens));
}

// Qt's compose input method, the one a session without another gets, and IBus.
void tst_Desktop::composedCharacters_data()
{
    QTest::addColumn<bool>("ibus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("typed");
    for (const bool ibus : {false, true}) {
        for (const ComposedKeys &sequence : composedKeys) {
            QTest::addRow("%s: %s", ibus ? "ibus" : "compose", sequence.name)
                << ibus << QString::fromLatin1(sequence.keys) << sequence.typed;
        }
    }
}

void tst_Desktop::composedCharacters()
{
    QFETCH(bool, ibus);
    QFETCH(QString, keys);
    QFETCH(QByteArray, typed);
    // Dead keys, and a compose key on Menu, in the layout itself: a key that xdotool maps only for
    // its press can reach the program after the keymap has lost it again.
    QVERIFY(m_x->run({u"setxkbmap"_s, u"-layout"_s, u"us"_s, u"-variant"_s, u"intl"_s, u"-option"_s,
                      u"compose:menu"_s})
                .ok);
    IBus inputMethod;
    if (ibus)
        QVERIFY(inputMethod.start(*m_x));
    QVERIFY(startProgram(ibus ? inputMethod.environment() : m_x->environment()));
    QVERIFY(click(100, 100));
    QVERIFY(m_x->xdotool(QStringList {u"key"_s} + keys.split(u' ') + QStringList {u"a"_s}));
    QCOMPARE(m_files.savedCopy(), typed + 'a');
}

// The fewest pixels of `area` that are not black over two blinks of the caret: in the text
// area, the text's, not the caret's.
int tst_Desktop::steadyInk(const QRect &area) const
{
    int fewest = area.width() * area.height();
    const QDeadlineTimer blinks(2 * QGuiApplication::styleHints()->cursorFlashTime());
    while (!blinks.hasExpired()) {
        const QImage shot = m_x->screenshot();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ink += shot.pixel(x, y) != qRgb(0, 0, 0);
        }
        fewest = std::min(fewest, ink);
    }
    return fewest;
}

// IBus shows a dead key in place, as preedit text, until the next key composes with it.
void tst_Desktop::inputMethodComposesInPlace()
{
    IBus inputMethod;
    QVERIFY(inputMethod.start(*m_x));
    QVERIFY(startProgram(inputMethod.environment()));
    QVERIFY(click(100, 100));
    const QRect firstRow(client(0, 0), QSize(100, 24));
    QVERIFY(m_x->xdotool({u"key"_s, u"x"_s}));
    int typed = 0;
    // Each look takes two blinks of the caret.
    QVERIFY(QTest::qWaitFor([&] { return (typed = steadyInk(firstRow)) > 0; }, 20000));
    QVERIFY(m_x->xdotool({u"key"_s, u"dead_acute"_s}));
    QVERIFY(QTest::qWaitFor([&] { return steadyInk(firstRow) > typed + 3; }, 20000));
    QVERIFY(m_x->xdotool({u"key"_s, u"e"_s}));
    QCOMPARE(m_files.savedCopy(), QByteArray("x\xe9"));
}

// X11's primary selection: what a double-click selects, a middle-click pastes where it points.
void tst_Desktop::middleClickPastesTheSelection()
{
    QVERIFY(openTwoLinesAndSelectFirstWord());
    // Past the end of the second line.
    QVERIFY(pointTo(300, 24));
    QVERIFY(m_x->xdotool({u"click"_s, u"2"_s}));
    QCOMPARE(m_files.savedCopy(), QByteArray("Effects\r\nsecond lineEffects"));
}

// Other programs get what was selected last, its line breaks as '\n', after the text changed
// under it too; and a middle-click pastes it as often as it is clicked.
void tst_Desktop::primarySelectionKeepsWhatWasSelected()
{
    QVERIFY(startProgram());
    QVERIFY(m_files.open("Effects\r\nsecond line"));
    QVERIFY(click(100, 100));
    const auto primary = [&] {
        return m_x->run({u"xsel"_s, u"--output"_s, u"--primary"_s}).output;
    };
    QVERIFY(m_x->xdotool({u"key"_s, u"ctrl+a"_s}));
    QTRY_COMPARE(primary(), QByteArray("Effects\nsecond line"));
    QVERIFY(m_x->xdotool({u"type"_s, u"x"_s}));
    QVERIFY(pointTo(300, 200));
    QVERIFY(m_x->xdotool({u"click"_s, u"2"_s}));
    QVERIFY(m_x->xdotool({u"click"_s, u"2"_s}));
    QCOMPARE(primary(), QByteArray("Effects\nsecond line"));
    QCOMPARE(m_files.savedCopy(), QByteArray("xEffects\r\nsecond lineEffects\r\nsecond line"));
}

// A selection the mouse drags out is offered to other programs as the button comes up.
void tst_Desktop::draggedOutSelectionIsPrimary()
{
    QVERIFY(startProgram());
    // The file dialog's name field, "effects", was the primary selection last.
    QVERIFY(m_files.open("Effects\r\nsecond line"));
    QVERIFY(dragInSteps(client(5, 10), client(305, 10), 5));
    QTRY_COMPARE(m_x->run({u"xsel"_s, u"--output"_s, u"--primary"_s}).output,
                 QByteArray("Effects"));
}

void tst_Desktop::dragMovesTheSelection_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("past the end of the next line")
        << QPoint(28, 2) << QByteArray("\r\nsecond lineEffects");
    // A drop at the selection's own end leaves the text as it was.
    QTest::newRow("past the end of its own line")
        << QPoint(20, 0) << QByteArray("Effects\r\nsecond line");
}

void tst_Desktop::dragMovesTheSelection()
{
    QFETCH(QPoint, step);
    QFETCH(QByteArray, saved);
    QVERIFY(openTwoLinesAndSelectFirstWord());
    // A press after the double-click's time is a new one, on the selection: it starts a drag.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(dragInSteps(client(15, 10), client(15, 10) + 10 * step, 10));
    QCOMPARE(m_files.savedCopy(), saved);
}

void tst_Desktop::fileDraggedInIsCopied_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("inserted");
    QTest::newRow("copy or move") << u"copy-or-move"_s << int(Qt::CopyAction) << true;
    QTest::newRow("move only") << u"move"_s << int(Qt::IgnoreAction) << false;
}

// Another program drags a file in and proposes a move, as a file manager does. The text area
// takes the file's address as text, a copy: answering a move would tell the file manager to
// remove the file.
void tst_Desktop::fileDraggedInIsCopied()
{
    QFETCH(QString, offer);
    QFETCH(int, answer);
    QFETCH(bool, inserted);
    QVERIFY(startProgram());
    QVERIFY(click(100, 10));
    QVERIFY(m_x->xdotool({u"type"_s, u"x"_s}));

    const QString url = QUrl::fromLocalFile(m_dir.filePath(u"dragged.fxp"_s)).toString();
    QProcess source;
    source.setProcessEnvironment(m_x->environment());
    source.start(QStringLiteral(QUILLBOX_DRAGSOURCE), {u"900"_s, u"20"_s, url, offer});
    QVERIFY(waitForWindow(u"quillbox drag source"_s));
    QVERIFY(dragInSteps(QPoint(950, 70), client(100, 50), 10));
    QVERIFY(source.waitForReadyRead(10000));
    QCOMPARE(source.readAllStandardOutput().trimmed().toInt(), answer);
    QCOMPARE(m_files.savedCopy(), "x"_ba + (inserted ? url.toUtf8() : QByteArray()));
    source.kill();
    source.waitForFinished();
}

void tst_Desktop::windowManagerCloseEndsProgram()
{
    QVERIFY(m_x->startWindowManager());
    QVERIFY(startProgram());
    QVERIFY(click(100, 100));
    QVERIFY(m_x->xdotool({u"type"_s, u"unsaved"_s}));
    QVERIFY(m_x->xdotool({u"key"_s, u"alt+F4"_s}));
    QVERIFY(m_program->waitForFinished(10000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

void tst_Desktop::sessionEndEndsProgram_data()
{
    QTest::addColumn<int>("signal");
    // A button to click first and the title of the window it puts up; none if null.
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QString>("window");

    QTest::newRow("SIGTERM") << SIGTERM << QPoint() << QString();
    QTest::newRow("SIGHUP") << SIGHUP << QPoint() << QString();
    QTest::newRow("SIGTERM, info box up")
        << SIGTERM << QPoint(600, 176) << u"Ivrel dunmere's Quillbox"_s;
    QTest::newRow("SIGTERM, save dialog up")
        << SIGTERM << QPoint(604, 360) << u"Save the effects.fxp"_s;
}

// A shut-down or the end of the login session, as a program hears of them, ends it as closing
// its window does: whatever is up, with status 0 and nothing written.
void tst_Desktop::sessionEndEndsProgram()
{
    QFETCH(int, signal);
    QFETCH(QPoint, button);
    QFETCH(QString, window);
    const auto files = [this] {
        QStringList listed;
        for (const QFileInfo &file : QDir(m_dir.path()).entryInfoList(QDir::Files)) {
            listed.append(file.fileName() + u' ' + file.lastModified().toString(Qt::ISODateWithMs));
        }
        return listed;
    };
    const QStringList before = files();
    QVERIFY(startProgram());
    QVERIFY(click(100, 100));
    QVERIFY(m_x->xdotool({u"type"_s, u"unsaved"_s}));
    if (!button.isNull()) {
        QVERIFY(click(button.x(), button.y()));
        QVERIFY(waitForWindow(window));
    }
    QCOMPARE(::kill(static_cast<pid_t>(m_program->processId()), signal), 0);
    QVERIFY(m_program->waitForFinished(10000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QCOMPARE(files(), before);
}

// A shut-down while a save is under way ends the program once the file is whole. The text is
// large enough for its save to go on well after the dialog has gone.
void tst_Desktop::sessionEndLetsSaveFinish()
{
    // 200 MB in lines of 80 bytes.
    const QByteArray text = QByteArray(78, 'x').append("\r\n").repeated(2500000);
    QVERIFY(startProgram());
    QVERIFY(m_files.open(text));
    const QString copy = m_dir.filePath(u"copy.fxp"_s);
    QFile::remove(copy);
    QVERIFY(click(604, 360));
    QVERIFY(typeIntoDialog(u"Save the effects.fxp"_s, u"copy.fxp"_s));
    if (QFileInfo(copy).size() == text.size())
        QSKIP("The save had ended before the signal could come");
    QCOMPARE(::kill(static_cast<pid_t>(m_program->processId()), SIGTERM), 0);
    QVERIFY(m_program->waitForFinished(60000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QCOMPARE(QFileInfo(copy).size(), text.size());
    QVERIFY(ReadFile(copy) == text);
    QVERIFY(QFile::remove(copy) && QFile::remove(m_dir.filePath(u"effects.fxp"_s)));
}

// Started to outlive its terminal, the program keeps ignoring SIGHUP, and ends on SIGTERM.
void tst_Desktop::hangUpStaysIgnoredUnderNohup()
{
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(m_x->environment());
    m_program->setWorkingDirectory(m_dir.path());
    m_program->start(u"nohup"_s, {qEnvironmentVariable("QUILLBOX_BINARY")});
    QVERIFY(m_program->waitForStarted());
    QVERIFY(waitForMainWindow());
    const auto pid = static_cast<pid_t>(m_program->processId());
    QCOMPARE(::kill(pid, SIGHUP), 0);
    QVERIFY(!m_program->waitForFinished(1000));
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(m_program->waitForFinished(10000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

// `make run` where no login session made a runtime folder, as for root on a console: Qt has
// nothing to warn about, and make adds nothing.
void tst_Desktop::makeRunSaysNothingWithoutRuntimeFolder()
{
    QProcessEnvironment environment = m_x->environment();
    // As from a shell, not from the make that may run these tests.
    for (const QString &name : {u"XDG_RUNTIME_DIR"_s, u"MAKEFLAGS"_s, u"MFLAGS"_s, u"MAKELEVEL"_s})
        environment.remove(name);
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    m_program->setWorkingDirectory(QStringLiteral(QUILLBOX_SOURCE_DIR));
    m_program->start(u"make"_s, {u"run"_s, u"BUILD_DIR="_s + QUILLBOX_BUILD_DIR});
    QVERIFY(waitForMainWindow());
    QVERIFY(click(604, 436));
    QVERIFY(m_program->waitForFinished(60000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QCOMPARE(m_program->readAllStandardError(), QByteArray());
}

// At 144 pixels per inch the controls grow with the window font; the window does not. Here
// the text area then reaches past the window's right edge and the form scrolls.
void tst_Desktop::density()
{
    QProcess xrdb;
    xrdb.setProcessEnvironment(m_x->environment());
    xrdb.start(u"xrdb"_s, {u"-merge"_s});
    QVERIFY(xrdb.waitForStarted());
    xrdb.write("Xft.dpi: 144\n");
    xrdb.closeWriteChannel();
    QVERIFY(xrdb.waitForFinished());

    QVERIFY(startProgram());
    QCOMPARE(m_client.size(), QSize(723, 509));
    const QImage shot = m_x->screenshot();
    for (int x = 0; x < 690; ++x)
        QCOMPARE(shot.pixel(client(x, 200)), qRgb(0, 0, 0));
    QCOMPARE(RedPixels(shot, m_client), 0);
    QCOMPARE_NE(shot.pixel(client(715, 200)), qRgb(0, 0, 0));
    QCOMPARE_NE(shot.pixel(client(300, 503)), qRgb(0, 0, 0));
}

int main(int argc, char *argv[])
{
    // Measures fonts like the program does, without a display of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    tst_Desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
