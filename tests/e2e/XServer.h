/*
 * Starts a private Xvfb display on the first free display number from 90 up, can run openbox on
 * it, and wraps the X command-line tools that find, measure, drive and photograph its windows.
 * Every query goes through run(), whose environment() points DISPLAY at the display chosen by
 * start(), so start() comes first. stop() kills the window manager before it ends the server, and
 * the destructor calls it.
 */
#pragma once

#include "Command.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTest>

#include <memory>

// A private Xvfb display, optionally with a window manager, and the X tools that drive it.
class XServer
{
public:
    ~XServer() { stop(); }

    bool start(const QString &resolution = QStringLiteral("1024x768x24"))
    {
        // A socket or lock file for a number means another server may own it, so that number is
        // skipped; if all of 90 to 199 are taken, start() fails.
        for (int display = 90; display < 200; ++display) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_display = QStringLiteral(":%1").arg(display);
            m_server = std::make_unique<QProcess>();
            m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_server->start(QStringLiteral("Xvfb"),
                            {m_display, QStringLiteral("-screen"), QStringLiteral("0"), resolution,
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             QStringLiteral("-noreset")});
            // A server that cannot be launched at all fails start() outright instead of trying the
            // next number.
            if (!m_server->waitForStarted())
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            // The server counts as up once its socket exists and xdpyinfo can connect; if it is
            // not up within ten seconds, it is stopped and the next number is tried.
            if (QTest::qWaitFor([&] { return QFileInfo::exists(socket) && run({"xdpyinfo"}).ok; },
                                10000))
                return true;
            stop();
        }
        return false;
    }

    void stop()
    {
        if (m_windowManager) {
            m_windowManager->kill();
            m_windowManager->waitForFinished();
            m_windowManager.reset();
        }
        if (m_server) {
            m_server->terminate();
            m_server->waitForFinished();
            m_server.reset();
        }
    }

    bool startWindowManager()
    {
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessEnvironment(environment());
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        return m_windowManager->waitForStarted()
            && QTest::qWaitFor(
                   [&] {
                       // xprop prints "window id" once the window manager has set this root
                       // property, which tells when openbox is running.
                       return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                           .output.contains("window id");
                   },
                   10000);
    }

    QProcessEnvironment environment() const
    {
        // Forcing xcb and dropping the scaling variable keeps Qt clients on this X display at the
        // density the X resources give.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
        return env;
    }

    CommandResult run(const QStringList &command, int timeout = 10000) const
    {
        return RunCommand(environment(), command, timeout);
    }

    // The window ids whose name matches `name`, oldest first.
    QStringList windows(const QString &name) const
    {
        // xdotool prints one window id per line.
        const QByteArray out = run({"xdotool", "search", "--onlyvisible", "--name", name}).output;
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }

    // The window's client area on the screen.
    QRect geometry(const QString &window) const
    {
        const QByteArray out = run({"xwininfo", "-id", window}).output;
        QRect r;
        for (const QByteArray &line : out.split('\n')) {
            // Only "key: value" lines count; a line with a second colon splits into more parts and
            // is skipped. "Width: 723" gives setWidth(723), which keeps the left edge set by
            // moveLeft.
            const QList<QByteArray> pair = line.split(':');
            if (pair.size() != 2)
                continue;
            const QByteArray key = pair.at(0).trimmed();
            const int value = pair.at(1).trimmed().toInt();
            if (key == "Absolute upper-left X")
                r.moveLeft(value);
            else if (key == "Absolute upper-left Y")
                r.moveTop(value);
            else if (key == "Width")
                r.setWidth(value);
            else if (key == "Height")
                r.setHeight(value);
        }
        return r;
    }

    // Left, right, top and bottom of the frame a window manager put around the window.
    QList<int> frameExtents(const QString &window) const
    {
        const QByteArray out = run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}).output;
        // Output such as "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 25, 4" gives {1, 1, 25, 4}; output
        // without '=' or without four values gives zeros.
        const qsizetype equals = out.indexOf('=');
        QList<int> extents;
        if (equals < 0)
            return {0, 0, 0, 0};
        for (const QByteArray &part : out.mid(equals + 1).split(','))
            extents.append(part.trimmed().toInt());
        return extents.size() == 4 ? extents : QList<int> {0, 0, 0, 0};
    }

    // The window with the window manager's frame.
    QRect outerGeometry(const QString &window) const
    {
        const QList<int> frame = frameExtents(window);
        // With client (151, 154, 721 x 480) and extents {1, 1, 25, 4}, the result is (150, 129,
        // 723 x 509).
        return geometry(window).adjusted(-frame.at(0), -frame.at(2), frame.at(1), frame.at(3));
    }

    QImage screenshot() const
    {
        // Conversion to RGB32 lets pixels be compared with qRgb(); empty output gives a null
        // image.
        return QImage::fromData(run({"import", "-window", "root", "png:-"}).output)
            .convertToFormat(QImage::Format_RGB32);
    }

    bool xdotool(const QStringList &arguments) const
    {
        return run(QStringList {QStringLiteral("xdotool")} + arguments).ok;
    }

private:
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
};
