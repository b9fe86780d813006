#pragma once

#include "Command.h"
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// A private Weston compositor, headless or in a window of an X server, whose pointer and keys
// then reach Weston's clients; and the Wayland tools that look at it. Its debug interface lists
// the windows it shows and the requests its clients make.
class Weston
{
public:
    // A top-level window as the compositor shows it, in the compositor's coordinates.
    struct Window
    {
        QString title;
        QString appId;
        qint64 pid = 0;
        QRect frame;
        // The part the client marked opaque: the whole window, or what its frame surrounds.
        QRect client;
    };

    // The screen it shows. In an X server it covers the top left of the X screen and leaves a
    // strip of it free, where the pointer can go to enter Weston's window afresh.
    static constexpr QSize Size {960, 720};

    ~Weston() { stop(); }

    // Headless, without input, unless `x` is given.
    bool start(const XServer *x = nullptr)
    {
        if (!m_runtime.isValid())
            return false;
        QProcessEnvironment environment
            = x ? x->environment() : QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_weston = std::make_unique<QProcess>();
        m_weston->setProcessEnvironment(environment);
        m_weston->setProcessChannelMode(QProcess::MergedChannels);
        m_weston->start(QStringLiteral("weston"),
                        {x ? QStringLiteral("--backend=x11-backend.so")
                           : QStringLiteral("--backend=headless-backend.so"),
                         QStringLiteral("--use-pixman"), QStringLiteral("--socket=") + Socket,
                         QStringLiteral("--width=%1").arg(Size.width()),
                         QStringLiteral("--height=%1").arg(Size.height()),
                         QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
        // Ready once its shell has put up the desktop's background.
        const bool ready
            = m_weston->waitForStarted()
            && QTest::qWaitFor(
                  [&] {
                      return run({QStringLiteral("weston-debug"), QStringLiteral("scene-graph")})
                          .output.contains("background for output");
                  },
                  20000);
        if (!ready)
            qWarning("Weston does not start:\n%s", m_weston->readAll().constData());
        return ready;
    }

    void stop() { EndProcesses({&m_protocolLog, &m_weston}); }

    // For clients: Wayland alone, the platform left to Qt's choice.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), Socket);
        for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_ENABLE_HIGHDPI_SCALING"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    CommandResult run(const QStringList &command, int timeout = 10000) const
    {
        return RunCommand(environment(), command, timeout);
    }

    // The top-level windows shown, topmost first.
    QList<Window> windows() const
    {
        static const QRegularExpression view(QStringLiteral(
            R"(role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*)' of (.*), 0x)"));
        static const QRegularExpression area(
            QStringLiteral(R"((position|opaque): \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))"));
        QList<Window> found;
        const QByteArray graph
            = run({QStringLiteral("weston-debug"), QStringLiteral("scene-graph")}).output;
        // Each view's lines follow the line that names it.
        bool inWindow = false;
        for (const QString &line : QString::fromUtf8(graph).split(u'\n')) {
            if (const QRegularExpressionMatch match = view.match(line); match.hasMatch()) {
                found.append({match.captured(2), match.captured(3), match.captured(1).toLongLong(),
                              QRect(), QRect()});
                inWindow = true;
            } else if (line.contains(u"View ")) {
                inWindow = false;
            } else if (const QRegularExpressionMatch match = area.match(line);
                       inWindow && match.hasMatch()) {
                const QRect rect(
                    QPoint(match.captured(2).toInt(), match.captured(3).toInt()),
                    QPoint(match.captured(4).toInt() - 1, match.captured(5).toInt() - 1));
                if (match.captured(1) == u"position")
                    found.last().frame = found.last().client = rect;
                else
                    found.last().client = rect;
            }
        }
        return found;
    }

    // Where the pointer's image is, in the compositor's coordinates.
    QRect pointer() const
    {
        static const QRegularExpression position(
            QStringLiteral(R"(position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))"));
        const QString graph = QString::fromUtf8(
            run({QStringLiteral("weston-debug"), QStringLiteral("scene-graph")}).output);
        const qsizetype cursor = graph.indexOf(QStringLiteral("role wl_pointer-cursor"));
        const QRegularExpressionMatch match = position.match(graph, std::max<qsizetype>(cursor, 0));
        if (cursor < 0 || !match.hasMatch())
            return QRect();
        return QRect(QPoint(match.captured(1).toInt(), match.captured(2).toInt()),
                     QPoint(match.captured(3).toInt() - 1, match.captured(4).toInt() - 1));
    }

    // The windows titled `title` once one shows; none if none shows within ten seconds.
    QList<Window> waitForWindows(const QString &title) const
    {
        QList<Window> shown;
        const auto titled = [&] {
            shown = windows();
            shown.removeIf([&](const Window &window) { return window.title != title; });
            return !shown.isEmpty();
        };
        return QTest::qWaitFor(titled, 10000) ? shown : QList<Window>();
    }

    bool waitUntilGone(const QString &title) const
    {
        return QTest::qWaitFor(
            [&] {
                const QList<Window> shown = windows();
                return std::none_of(shown.cbegin(), shown.cend(),
                                    [&](const Window &window) { return window.title == title; });
            },
            10000);
    }

    QImage screenshot() const
    {
        QTemporaryDir folder;
        QProcess shooter;
        shooter.setProcessEnvironment(environment());
        shooter.setWorkingDirectory(folder.path());
        shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
        if (!folder.isValid() || !shooter.waitForFinished(10000))
            return QImage();
        const QDir dir(folder.path());
        const QStringList shots = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
        return shots.isEmpty()
            ? QImage()
            : QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    }

    // Records the requests of every client from now on, for parentTitles() and requestCount().
    // Weston writes the record itself, into a file: a pipe that nobody empties would stop it.
    bool startProtocolLog()
    {
        m_protocolLog = std::make_unique<QProcess>();
        m_protocolLog->setProcessEnvironment(environment());
        m_protocolLog->setStandardOutputFile(protocolLogPath());
        m_protocolLog->start(QStringLiteral("weston-debug"), {QStringLiteral("proto")});
        return m_protocolLog->waitForStarted();
    }

    // The titles of the windows that each window titled `title` was made transient for, as far
    // as the protocol log has it.
    QStringList parentTitles(const QString &title) const
    {
        static const QRegularExpression request(QStringLiteral(
            R"(rq xdg_(?:toplevel@(\d+)\.set_(title|parent)|surface@\d+\.get_(toplevel))\((.*)\)$)"));
        QFile log(protocolLogPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QHash<QString, QString> titles;
        QHash<QString, QString> parents;
        QStringList found;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            const QRegularExpressionMatch match = request.match(line);
            if (!match.hasMatch())
                continue;
            const QString argument = match.captured(4);
            // A new window may take the number of one destroyed.
            if (match.captured(3) == u"toplevel") {
                parents.remove(argument.section(u'@', 1));
                continue;
            }
            const QString toplevel = match.captured(1);
            if (match.captured(2) == u"parent") {
                parents.insert(toplevel, argument.section(u'@', 1));
                continue;
            }
            const QString named = argument.mid(1, argument.size() - 2);
            titles.insert(toplevel, named);
            if (named == title)
                found.append(titles.value(parents.value(toplevel)));
        }
        return found;
    }

    // How many times clients made the request `name` of `interface`, as far as the protocol log
    // has it.
    qsizetype requestCount(const QString &interface, const QString &name) const
    {
        const QRegularExpression request(
            QStringLiteral(R"(rq %1@\d+\.%2\()")
                .arg(QRegularExpression::escape(interface), QRegularExpression::escape(name)));
        QFile log(protocolLogPath());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        qsizetype count = 0;
        for (QRegularExpressionMatchIterator found
             = request.globalMatch(QString::fromUtf8(log.readAll()));
             found.hasNext(); found.next())
            ++count;
        return count;
    }

private:
    static inline const QString Socket = QStringLiteral("quillbox-test");

    QString protocolLogPath() const { return m_runtime.filePath(QStringLiteral("protocol.log")); }

    QTemporaryDir m_runtime;
    std::unique_ptr<QProcess> m_weston;
    std::unique_ptr<QProcess> m_protocolLog;
};
