#include "XServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString ProgramName = u"Ivrel dunmere's Quillbox"_s;
const QString Caption = u"Effects.fxp   By Dunmere Ivrel (IVREL,SKARBOLT)"_s;
const QString AuthorLabel = u"By DunmereIvrel the Skarbolt"_s;

// Runs Orca with its debug file written a line at a time: Orca leaves it block-buffered, and a
// test must read what was spoken as soon as it is spoken.
const QString OrcaWithLiveLog = uR"(import builtins, runpy, sys
log = sys.argv[1]
opened = builtins.open
def open_line_buffered(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        return opened(file, mode, 1)
    return opened(file, mode, *args, **kwargs)
builtins.open = open_line_buffered
sys.argv = ['/usr/bin/orca', '--debug-file', log]
runpy.run_path('/usr/bin/orca', run_name='__main__')
)"_s;

// An object on the accessibility bus, as AT-SPI names it.
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ObjectReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ObjectReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

struct Accessible
{
    ObjectReference reference;
    QString role;
    QString name;
};

// The steps of a row of what Orca is to say: the keys pressed and what Orca says for them.
using Steps = QList<std::pair<QStringList, QString>>;

std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    return process;
}

// Orca and the buses do not end promptly on SIGTERM; nothing of theirs is kept.
void stop(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    process->kill();
    process->waitForFinished();
    process.reset();
}

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

// The built program with the screen reader Linux users run, Orca, on a private X server and a
// private D-Bus session with its accessibility bus. Orca speaks into its debug file; what it says
// for the keys of the table is what it says in GTK's text view for the same text and keys.
class tst_Orca : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void speech_data();
    void speech();
    void controls();
    void commandsPressedThroughTheBus();

private:
    QProcessEnvironment sessionEnvironment() const;
    bool waitForQuietLog() const;
    QStringList spokenSince(qint64 mark) const;
    bool press(const QStringList &keys) const;
    QList<Accessible> programObjects() const;
    QDBusMessage call(const ObjectReference &object, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}) const;

    std::unique_ptr<XServer> m_x;
    QTemporaryDir m_home;
    QString m_log;
    std::unique_ptr<QProcess> m_sessionBus;
    std::unique_ptr<QProcess> m_busLauncher;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QProcess> m_orca;
    QString m_sessionAddress;
    std::unique_ptr<QDBusConnection> m_bus;
    // Keys that put the text back after a row, even one that failed.
    QList<QStringList> m_restore;
};

// A home and runtime folder of the run's own, so that Orca starts from its defaults, and a
// speech server address nobody serves: Orca logs what it would say and goes on.
QProcessEnvironment tst_Orca::sessionEnvironment() const
{
    QProcessEnvironment environment = m_x->environment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionAddress);
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"runtime"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
    environment.insert(u"SPEECHD_ADDRESS"_s,
                       u"unix_socket:"_s + m_home.filePath(u"no-speech-server"_s));
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    return environment;
}

void tst_Orca::initTestCase()
{
    qDBusRegisterMetaType<ObjectReference>();
    qDBusRegisterMetaType<QList<ObjectReference>>();
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkdir(u"runtime"_s));
    QVERIFY(QFile::setPermissions(m_home.filePath(u"runtime"_s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_log = m_home.filePath(u"orca.log"_s);
    m_x = std::make_unique<XServer>();
    QVERIFY2(m_x->start(), "Xvfb does not start");
    QVERIFY(m_x->startWindowManager());

    m_sessionBus = std::make_unique<QProcess>();
    m_sessionBus->setProcessEnvironment(m_x->environment());
    m_sessionBus->start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    QVERIFY(m_sessionBus->waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return m_sessionBus->canReadLine(); }, 10000));
    m_sessionAddress = QString::fromUtf8(m_sessionBus->readLine()).trimmed();
    const QProcessEnvironment environment = sessionEnvironment();
    m_busLauncher
        = start(u"/usr/libexec/at-spi-bus-launcher"_s, {u"--launch-immediately"_s}, environment);

    // The accessibility bus is the one the program and Orca talk on.
    QDBusConnection session = QDBusConnection::connectToBus(m_sessionAddress, u"session"_s);
    QString a11yAddress;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QDBusReply<QString> reply = session.call(QDBusMessage::createMethodCall(
                u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
            a11yAddress = reply.isValid() ? reply.value() : QString();
            return !a11yAddress.isEmpty();
        },
        10000));
    m_bus
        = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(a11yAddress, u"a11y"_s));
    QVERIFY(m_bus->isConnected());

    m_program = start(qEnvironmentVariable("QUILLBOX_BINARY"), {}, environment);
    QVERIFY(QTest::qWaitFor([&] { return !m_x->windows(u"Effects.fxp"_s).isEmpty(); }, 20000));
    m_orca = start(u"/usr/bin/python3"_s, {u"-c"_s, OrcaWithLiveLog, m_log}, environment);
    QVERIFY(
        QTest::qWaitFor([&] { return spokenSince(0).contains(u"Screen reader on."_s); }, 60000));
    QVERIFY(waitForQuietLog());

    // The text of the reference: "alpha beta", an empty line, "gamma".
    QVERIFY(press({u"type"_s, u"alpha beta"_s}));
    QVERIFY(press({u"key"_s, u"Return"_s, u"Return"_s}));
    QVERIFY(press({u"type"_s, u"gamma"_s}));
    QVERIFY(waitForQuietLog());
}

void tst_Orca::cleanupTestCase()
{
    stop(m_orca);
    stop(m_program);
    m_bus.reset();
    QDBusConnection::disconnectFromBus(u"a11y"_s);
    QDBusConnection::disconnectFromBus(u"session"_s);
    // The launcher ends the accessibility bus it started only on SIGTERM.
    if (m_busLauncher) {
        m_busLauncher->terminate();
        m_busLauncher->waitForFinished();
        m_busLauncher.reset();
    }
    stop(m_sessionBus);
    m_x.reset();
}

void tst_Orca::cleanup()
{
    for (const QStringList &keys : std::as_const(m_restore))
        QVERIFY(press(keys));
    m_restore.clear();
    QVERIFY(waitForQuietLog());
}

bool tst_Orca::press(const QStringList &keys) const
{
    return m_x->xdotool(keys);
}

// Orca has had its say once its log has not grown for a second.
bool tst_Orca::waitForQuietLog() const
{
    QElapsedTimer quiet;
    qint64 size = -1;
    return QTest::qWaitFor(
        [&] {
            const qint64 now = QFileInfo(m_log).size();
            if (now != size || !quiet.isValid()) {
                size = now;
                quiet.start();
            }
            return quiet.elapsed() >= 1000;
        },
        30000);
}

// What Orca said after `mark` bytes of its log, one entry an utterance, as the speech server
// would say it. An entry ends in its voice: a message in '...'{...} or '...'[...], a character
// or an echoed key in '...' {...}, a key's echo with a space after its name ('tab ' {...}); say
// all's entries end in nothing. A line break said alone is "newline"; the echo of a named key,
// such as "left control" while Ctrl goes down, is left out, as the reference table leaves it;
// white space is silent, and a CR is "carriage return".
QStringList tst_Orca::spokenSince(qint64 mark) const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(mark))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    static const QRegularExpression start(u"^[0-9:.]+ - SPEECH OUTPUT: '(.*)$"_s);
    static const QRegularExpression end(u"^(.*)'( \\{.*|\\{.*|\\[\\{.*|)$"_s,
                                        QRegularExpression::DotMatchesEverythingOption);
    // Orca indents the continuation lines of an entry by the width of its timestamps.
    constexpr qsizetype Indent = 18;
    QStringList spoken;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch first = start.match(lines.at(i));
        if (!first.hasMatch())
            continue;
        QString entry = first.captured(1);
        QRegularExpressionMatch last = end.match(entry);
        while (!last.hasMatch() && i + 1 < lines.size()) {
            entry += u'\n' + lines.at(++i).mid(Indent);
            last = end.match(entry);
        }
        QString text = last.captured(1);
        const QString voice = last.captured(2);
        if (voice.startsWith(u' ') && text.size() > 2 && text.endsWith(u' '))
            continue;
        if (!voice.isEmpty() && text == u"\n"_s)
            text = u"newline"_s;
        text = text.replace(u'\r', u" carriage return "_s).simplified();
        if (!text.isEmpty())
            spoken.append(text);
    }
    return spoken;
}

void tst_Orca::speech_data()
{
    QTest::addColumn<QList<QStringList>>("scene");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<QStringList>>("restore");

    const auto key = [](const QString &name) {
        return QStringList {u"key"_s, name};
    };
    // Modifiers held down around the key, as a hand does: Orca must see the modifier before
    // the caret moves.
    const auto with = [](const QString &modifier, const QString &name) {
        return QStringList {u"keydown"_s, modifier, u"key"_s,   name,
                            u"sleep"_s,   u"0.3"_s, u"keyup"_s, modifier};
    };
    const QStringList top = with(u"ctrl"_s, u"Home"_s);
    const QStringList bottom = with(u"ctrl"_s, u"End"_s);
    const QStringList undo = with(u"ctrl"_s, u"z"_s);
    const auto button = [](const QString &name) {
        return name + u" push button."_s;
    };

    QTest::newRow("Down onto the empty line and onto gamma")
        << QList<QStringList> {top}
        << Steps {{key(u"Down"_s), u"blank"_s}, {key(u"Down"_s), u"gamma"_s}}
        << QList<QStringList> {};
    QTest::newRow("End of line 1, Right over its end, Left back")
        << QList<QStringList> {top}
        << Steps {{key(u"End"_s), u"blank"_s},
                  {key(u"Right"_s), u"blank"_s},
                  {key(u"Left"_s), u"blank"_s}}
        << QList<QStringList> {};
    QTest::newRow("Ctrl+Right from the start") << QList<QStringList> {top}
                                               << Steps {{with(u"ctrl"_s, u"Right"_s), u"alpha"_s},
                                                         {with(u"ctrl"_s, u"Right"_s), u"beta"_s},
                                                         {with(u"ctrl"_s, u"Right"_s), u"gamma"_s}}
                                               << QList<QStringList> {};
    QTest::newRow("Ctrl+Left from the end") << QList<QStringList> {bottom}
                                            << Steps {{with(u"ctrl"_s, u"Left"_s), u"gamma"_s},
                                                      {with(u"ctrl"_s, u"Left"_s), u"beta"_s},
                                                      {with(u"ctrl"_s, u"Left"_s), u"alpha"_s}}
                                            << QList<QStringList> {};
    QTest::newRow("Shift+Right over a line break, Shift+Up back")
        << QList<QStringList> {top, key(u"Down"_s)}
        << Steps {{with(u"shift"_s, u"Right"_s), u"newline selected"_s},
                  {with(u"shift"_s, u"Up"_s), u"newline unselected"_s}}
        << QList<QStringList> {};
    QTest::newRow("Delete at the end of line 1")
        << QList<QStringList> {top, key(u"End"_s)} << Steps {{key(u"Delete"_s), u"newline"_s}}
        << QList<QStringList> {undo};
    QTest::newRow("BackSpace at the start of gamma")
        << QList<QStringList> {bottom, key(u"Home"_s)}
        << Steps {{key(u"BackSpace"_s), u"newline"_s}} << QList<QStringList> {undo};
    QTest::newRow("Typing x, BackSpace")
        << QList<QStringList> {bottom}
        << Steps {{{u"type"_s, u"x"_s}, u"x"_s}, {key(u"BackSpace"_s), u"x"_s}}
        << QList<QStringList> {};
    // Flat review reads the window's lines on the screen, and the author label stands level
    // with the text's second line: it has a line of its own between the text's first two.
    QTest::newRow("Flat review") << QList<QStringList> {top}
                                 << Steps {{key(u"KP_Up"_s), u"alpha beta"_s},
                                           {key(u"KP_Page_Up"_s), AuthorLabel},
                                           {key(u"KP_Page_Up"_s), u"blank"_s},
                                           {key(u"KP_Page_Up"_s), u"gamma"_s}}
                                 << QList<QStringList> {};
    QTest::newRow("Where am I on the empty line")
        << QList<QStringList> {top, key(u"Down"_s)}
        << Steps {{key(u"KP_Enter"_s), u"text. newline"_s}} << QList<QStringList> {};
    QTest::newRow("Say all from the top")
        << QList<QStringList> {top} << Steps {{key(u"KP_Add"_s), u"alpha beta gamma"_s}}
        << QList<QStringList> {};
    // The hover buttons are no tab stops: the arrow keys take the focus on from "info".
    QTest::newRow("Tab onto info, Left onto each command button")
        << QList<QStringList> {top}
        << Steps {{key(u"Tab"_s), button(u"info"_s)},
                  {key(u"Left"_s), button(u"Save as ..."_s)},
                  {key(u"Left"_s), button(u"Close Programm"_s)},
                  {key(u"Left"_s), button(u"open effects.fxp"_s)}}
        << QList<QStringList> {key(u"Left"_s)};
}

void tst_Orca::speech()
{
    QFETCH(QList<QStringList>, scene);
    QFETCH(Steps, steps);
    QFETCH(QList<QStringList>, restore);

    m_restore = restore;
    for (const QStringList &keys : std::as_const(scene))
        QVERIFY(press(keys));
    QVERIFY(waitForQuietLog());
    for (const auto &[keys, expected] : std::as_const(steps)) {
        const qint64 mark = QFileInfo(m_log).size();
        QVERIFY(press(keys));
        // Said as soon as it is all there, and nothing more once Orca has done.
        const bool said
            = QTest::qWaitFor([&] { return spokenSince(mark).join(u' ') == expected; }, 20000);
        QVERIFY(waitForQuietLog());
        QCOMPARE(spokenSince(mark).join(u' '), expected);
        QVERIFY(said);
    }
}

QDBusMessage tst_Orca::call(const ObjectReference &object, const QString &interface,
                            const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
    message.setArguments(arguments);
    return m_bus->call(message);
}

// Every object of the program on the accessibility bus, its windows and their controls.
QList<Accessible> tst_Orca::programObjects() const
{
    const QString accessible = u"org.a11y.atspi.Accessible"_s;
    const auto children = [&](const ObjectReference &object) {
        const QDBusReply<QList<ObjectReference>> reply = call(object, accessible, u"GetChildren"_s);
        return reply.isValid() ? reply.value() : QList<ObjectReference>();
    };
    const auto describe = [&](const ObjectReference &object) {
        const QDBusReply<QString> role = call(object, accessible, u"GetRoleName"_s);
        const QDBusReply<QDBusVariant> name
            = call(object, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {accessible, u"Name"_s});
        return Accessible {object, role.value(), name.value().variant().toString()};
    };
    QList<Accessible> found;
    const ObjectReference registry {u"org.a11y.atspi.Registry"_s,
                                    QDBusObjectPath(u"/org/a11y/atspi/accessible/root"_s)};
    for (const ObjectReference &application : children(registry)) {
        if (describe(application).name != ProgramName)
            continue;
        QList<ObjectReference> pending = children(application);
        while (!pending.isEmpty()) {
            const ObjectReference object = pending.takeFirst();
            found.append(describe(object));
            pending += children(object);
        }
    }
    return found;
}

// A user finds each control by its role and name.
void tst_Orca::controls()
{
    QMultiMap<QString, QString> named;
    for (const Accessible &object : programObjects())
        named.insert(object.role, object.name);
    QVERIFY2(named.contains(u"frame"_s, Caption), qPrintable(named.values(u"frame"_s).join(u',')));
    QCOMPARE(named.count(u"text"_s), 1);
    QVERIFY(named.contains(u"label"_s, AuthorLabel));
    const QStringList buttons = named.values(u"push button"_s);
    for (const QString &name :
         {u"info"_s, u"open effects.fxp"_s, u"Save as ..."_s, u"Close Programm"_s})
        QVERIFY2(buttons.contains(name), qPrintable(buttons.join(u',')));
    QVERIFY(!named.contains(u"filler"_s, Caption));
}

// Pressing a command button through the bus runs its command as a click does. The dialogs and
// boxes are closed through the bus too: Qt's bridge leaks its copy of a key whose window closes
// before the reader has answered for it, which the sanitizer build reports as the program ends.
void tst_Orca::commandsPressedThroughTheBus()
{
    QList<Accessible> objects;
    const auto shows = [&](const QString &role, const QString &name) {
        const bool shown = QTest::qWaitFor(
            [&] {
                objects = programObjects();
                return std::any_of(objects.cbegin(), objects.cend(), [&](const Accessible &o) {
                    return o.role == role && o.name == name;
                });
            },
            20000);
        for (const Accessible &object : std::as_const(objects)) {
            if (!shown)
                qWarning("%s \"%s\"", qPrintable(object.role), qPrintable(object.name));
        }
        return shown;
    };
    const auto pressButton = [&](const QString &name) {
        if (!shows(u"push button"_s, name))
            return false;
        const auto button
            = std::find_if(objects.cbegin(), objects.cend(), [&](const Accessible &o) {
                  return o.role == u"push button" && o.name == name;
              });
        const QString action = u"org.a11y.atspi.Action"_s;
        const QDBusReply<QString> actionName = call(button->reference, action, u"GetName"_s, {0});
        const QDBusReply<bool> done = call(button->reference, action, u"DoAction"_s, {0});
        if (actionName.value().compare(u"press"_s, Qt::CaseInsensitive) != 0)
            qWarning("The action of \"%s\" is \"%s\"", qPrintable(name),
                     qPrintable(actionName.value()));
        return actionName.value().compare(u"press"_s, Qt::CaseInsensitive) == 0 && done.isValid()
            && done.value();
    };

    for (const auto &[button, dialog] : {std::pair {u"open effects.fxp"_s, u"Open effects.fxp"_s},
                                         std::pair {u"Save as ..."_s, u"Save the effects.fxp"_s}}) {
        QVERIFY2(pressButton(button), qPrintable(button));
        QVERIFY2(QTest::qWaitFor([&] { return !m_x->windows(dialog).isEmpty(); }, 20000),
                 qPrintable(dialog));
        QVERIFY(pressButton(u"Cancel"_s));
        QVERIFY(QTest::qWaitFor([&] { return m_x->windows(dialog).isEmpty(); }, 10000));
    }

    // The message boxes keep their role, the program's title and their text; Qt names the
    // role of an alert "alert message".
    QVERIFY(pressButton(u"info"_s));
    QVERIFY(shows(u"alert message"_s, ProgramName));
    QVERIFY(shows(u"label"_s, u"Programmed by dunmere ivrel , skarbolt"_s));
    QVERIFY(pressButton(u"OK"_s));
    QVERIFY(shows(u"label"_s, u"Arbeitszeit : 5-6 Tage"_s));
    QVERIFY(pressButton(u"OK"_s));
    QVERIFY(QTest::qWaitFor([&] { return m_x->windows(ProgramName).isEmpty(); }, 10000));

    QVERIFY(pressButton(u"Close Programm"_s));
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    tst_Orca test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_orca.moc"
