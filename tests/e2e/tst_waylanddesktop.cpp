#include "ComposedKeys.h"
#include "FileCommands.h"
#include "ScreenPixels.h"
#include "Weston.h"
#include "XServer.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString mainTitle = u"Effects.fxp   By Dunmere Ivrel (IVREL,SKARBOLT)"_s;
const QString boxTitle = u"Ivrel dunmere's Quillbox"_s;

// The widest run of columns in `area` that hold light ink on the dark title bar, with gaps of
// less than a word's spacing inside it: the caption, beside the close button's cross.
int captionWidth(const QImage &image, const QRect &area)
{
    int widest = 0;
    int start = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) > 200;
        if (!ink)
            continue;
        if (start < 0 || x - last > 8)
            start = x;
        last = x;
        widest = std::max(widest, last - start + 1);
    }
    return widest;
}

} // namespace

// The built program on a real Wayland compositor, Weston, natively: headless where it is only
// looked at, and in a window of an Xvfb where xdotool's pointer and keys reach it through Weston.
class tst_WaylandDesktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsNativelyAndQuietly();
    void openSaveInfoClose();
    void clipboardBothWays();
    void composedCharacters_data();
    void composedCharacters();
    void clickBringsUpOnScreenKeyboard();

private:
    // With input, `keyboard` holds setxkbmap's arguments for a layout other than the default.
    bool startWeston(bool withInput, const QStringList &keyboard = {});
    bool startProgram();
    QPoint client(int x, int y) const { return m_client.topLeft() + QPoint(x, y); }
    bool click(int x, int y) const;
    bool keys(const QString &keys) const;
    bool typeIntoDialog(const QString &title, const QString &name) const;

    std::unique_ptr<XServer> m_x;
    std::unique_ptr<Weston> m_weston;
    std::unique_ptr<QProcess> m_program;
    QTemporaryDir m_dir;
    const FileCommands m_files {m_dir.path(), [this](int x, int y) { return click(x, y); },
                                [this](const QString &title, const QString &name) {
                                    return typeIntoDialog(title, name);
                                }};
    QRect m_client;
};

void tst_WaylandDesktop::init()
{
    QVERIFY(m_dir.isValid());
}

void tst_WaylandDesktop::cleanup()
{
    if (m_program) {
        m_program->kill();
        m_program->waitForFinished();
        m_program.reset();
    }
    m_weston.reset();
    m_x.reset();
}

bool tst_WaylandDesktop::startWeston(bool withInput, const QStringList &keyboard)
{
    if (withInput) {
        m_x = std::make_unique<XServer>();
        if (!m_x->start())
            return false;
        // Weston takes the X server's keyboard by the names of its layout, as it starts.
        if (!keyboard.isEmpty() && !m_x->run(QStringList {u"setxkbmap"_s} + keyboard).ok)
            return false;
    }
    m_weston = std::make_unique<Weston>();
    return m_weston->start(m_x.get()) && m_weston->startProtocolLog();
}

bool tst_WaylandDesktop::startProgram()
{
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(m_weston->environment());
    m_program->setWorkingDirectory(m_dir.path());
    m_program->start(qEnvironmentVariable("QUILLBOX_BINARY"), QStringList());
    if (!m_program->waitForStarted())
        return false;
    const QList<Weston::Window> shown = m_weston->waitForWindows(mainTitle);
    if (shown.size() != 1 || shown.first().pid != m_program->processId())
        return false;
    m_client = shown.first().client;
    // Drawn once the author's label shows.
    return QTest::qWaitFor([&] {
        return RedPixels(m_weston->screenshot(), QRect(client(504, 16), QSize(198, 16))) > 50;
    });
}

// Weston in an X window follows the pointer by its moves from where it entered, and can miss
// the first; so the pointer enters its window afresh, at the place, from the X screen's free
// strip. It is clicked once the compositor has it there.
bool tst_WaylandDesktop::click(int x, int y) const
{
    const QPoint at = client(x, y);
    const QPoint outside(Weston::Size.width() + 10, Weston::Size.height() + 10);
    const auto moveTo = [&](const QPoint &point) {
        return m_x->xdotool(
            {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
    };
    const bool there = moveTo(outside) && moveTo(at)
        && QTest::qWaitFor([&] { return m_weston->pointer().adjusted(-1, -1, 1, 1).contains(at); });
    if (!there) {
        const QRect pointer = m_weston->pointer();
        qWarning("The compositor has the pointer at %d,%d %dx%d, not at %d,%d", pointer.x(),
                 pointer.y(), pointer.width(), pointer.height(), at.x(), at.y());
    }
    return there && m_x->xdotool({u"click"_s, u"1"_s});
}

bool tst_WaylandDesktop::keys(const QString &keys) const
{
    return m_x->xdotool({u"key"_s, u"--clearmodifiers"_s, keys});
}

// Replaces the name in the file dialog titled `title` by `name` and accepts it. Weston gives a
// new window the keyboard as it maps it, so a dialog it lists has it.
bool tst_WaylandDesktop::typeIntoDialog(const QString &title, const QString &name) const
{
    if (m_weston->waitForWindows(title).isEmpty()) {
        qWarning("No dialog \"%s\" shows", qPrintable(title));
        return false;
    }
    if (!keys(u"ctrl+a"_s) || !m_x->xdotool({u"type"_s, name}) || !keys(u"Return"_s))
        return false;
    if (m_weston->waitUntilGone(title))
        return true;
    qWarning("The dialog \"%s\" stays after Return", qPrintable(title));
    return false;
}

// Wayland alone, no X server anywhere: the program takes Qt's Wayland platform by itself and
// says nothing on stderr.
void tst_WaylandDesktop::startsNativelyAndQuietly()
{
    QVERIFY(startWeston(false));
    QVERIFY(startProgram());
    const QList<Weston::Window> shown = m_weston->windows();
    QCOMPARE(shown.size(), 1);
    const Weston::Window &window = shown.first();
    QCOMPARE(window.title, mainTitle);
    QCOMPARE(window.appId, u"org.quillbox.Quillbox"_s);
    // Frame and title bar included; the compositor chose the place.
    QCOMPARE(window.frame.size(), QSize(723, 509));
    QVERIFY(window.frame.contains(window.client));
    const QImage shot = m_weston->screenshot();
    // The memo's own scroll bar shows at the design density.
    QCOMPARE_NE(shot.pixel(client(480, 200)), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(client(200, 200)), qRgb(0, 0, 0));
    QTest::qWait(500);
    QCOMPARE(m_program->readAllStandardError(), QByteArray());
}

void tst_WaylandDesktop::openSaveInfoClose()
{
    QVERIFY(startWeston(true));
    QVERIFY(startProgram());
    QVERIFY(m_files.open(FileCommands::mixedText()));
    QCOMPARE(m_files.savedCopy(), FileCommands::mixedTextSaved());

    // Info: two boxes, the second only once the first is closed, each in a fixed frame of its
    // own with its whole caption, and each transient for the main window.
    QVERIFY(click(600, 176));
    const QList<Weston::Window> first = m_weston->waitForWindows(boxTitle);
    QCOMPARE(first.size(), 1);
    QTest::qWait(300);
    QCOMPARE(m_weston->parentTitles(boxTitle).size(), 1);
    const QImage firstShot = m_weston->screenshot();
    QVERIFY(keys(u"Return"_s));
    QVERIFY(QTest::qWaitFor([&] { return m_weston->parentTitles(boxTitle).size() == 2; }));
    const QList<Weston::Window> second = m_weston->waitForWindows(boxTitle);
    QCOMPARE(second.size(), 1);
    const QImage secondShot = m_weston->screenshot();
    QVERIFY(keys(u"Escape"_s));
    QVERIFY(m_weston->waitUntilGone(boxTitle));

    QCOMPARE(m_weston->parentTitles(boxTitle), QStringList(2, mainTitle));
    for (const Weston::Window &box : {first.first(), second.first()})
        QCOMPARE(box.client, box.frame);
    // The second box's text is short; its caption must not be cut short for it.
    const auto titleBar = [](const Weston::Window &box) {
        return QRect(box.frame.topLeft(), QSize(box.frame.width(), 20));
    };
    const int captionShown = captionWidth(secondShot, titleBar(second.first()));
    QVERIFY(captionShown > 100);
    QVERIFY(std::abs(captionShown - captionWidth(firstShot, titleBar(first.first()))) <= 1);

    QVERIFY(click(604, 436));
    QVERIFY(m_program->waitForFinished(10000));
    // Pressing the command buttons takes no pointer grab that the compositor would refuse.
    QCOMPARE(m_program->readAllStandardError(), QByteArray());
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

// Text copied in the memo is what other Wayland clients paste, and what they copy the memo
// pastes, both in the memo's Windows-1252 bytes.
void tst_WaylandDesktop::clipboardBothWays()
{
    QVERIFY(startWeston(true));
    QVERIFY(startProgram());
    QVERIFY(m_files.open("Caf\xe9 au lait"));
    QVERIFY(click(100, 100));
    QVERIFY(keys(u"ctrl+a"_s));
    QVERIFY(keys(u"ctrl+c"_s));
    QByteArray pasted;
    QVERIFY(QTest::qWaitFor([&] {
        pasted = m_weston->run({u"wl-paste"_s, u"--no-newline"_s}).output;
        return !pasted.isEmpty();
    }));
    QCOMPARE(pasted, "Caf\xc3\xa9 au lait");

    QVERIFY(m_weston->run({u"wl-copy"_s, u"Gr\u00fc\u00dfe"_s}).ok);
    QVERIFY(click(100, 100));
    QVERIFY(keys(u"ctrl+End"_s));
    QVERIFY(keys(u"ctrl+v"_s));
    QCOMPARE(m_files.savedCopy(),
             QByteArray("Caf\xe9 au laitGr\xfc\xdf"
                        "e"));
    QCOMPARE(m_program->readAllStandardError(), QByteArray());
}

// Qt's compose input method, the one a session without another gets.
void tst_WaylandDesktop::composedCharacters_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("typed");
    for (const ComposedKeys &sequence : composedKeys)
        QTest::newRow(sequence.name) << QString::fromLatin1(sequence.keys) << sequence.typed;
}

void tst_WaylandDesktop::composedCharacters()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, typed);
    // Dead keys, and a compose key on Menu: keys that xdotool would map on the fly are not in
    // the layout Weston took.
    QVERIFY(startWeston(
        true, {u"-layout"_s, u"us"_s, u"-variant"_s, u"intl"_s, u"-option"_s, u"compose:menu"_s}));
    QVERIFY(startProgram());
    QVERIFY(click(100, 100));
    QVERIFY(m_x->xdotool(QStringList {u"key"_s} + keys.split(u' ') + QStringList {u"a"_s}));
    QCOMPARE(m_files.savedCopy(), typed + 'a');
}

// Where the desktop has an on-screen keyboard, Weston's here, a click in the memo brings it up,
// the one that gives the memo the focus and those after it, as in Qt's own text fields.
void tst_WaylandDesktop::clickBringsUpOnScreenKeyboard()
{
    QVERIFY(startWeston(true));
    QVERIFY(startProgram());
    const auto requests = [this] {
        return m_weston->requestCount(u"zwp_text_input_v1"_s, u"show_input_panel"_s);
    };
    // The memo has the focus from the start; the first click is to give it back.
    QVERIFY(keys(u"Tab"_s));
    const qsizetype before = requests();
    QVERIFY(click(200, 200));
    QTRY_COMPARE(requests(), before + 1);
    QVERIFY(click(100, 100));
    QTRY_COMPARE(requests(), before + 2);
}

QTEST_GUILESS_MAIN(tst_WaylandDesktop)
#include "tst_waylanddesktop.moc"
