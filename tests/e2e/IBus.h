#pragma once

#include "Command.h"
#include "XServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The IBus input method on an X server, in a D-Bus session and a home folder of its own, with
// the engine of a US keyboard: it composes dead keys and compose sequences in place, as
// preedit text, before it commits them.
class IBus
{
public:
    ~IBus() { stop(); }

    bool start(const XServer &x)
    {
        if (!m_home.isValid())
            return false;
        m_environment = x.environment();
        // The daemon tells its clients its address in a file under the configuration folder.
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath("cache"));
        m_bus = std::make_unique<QProcess>();
        m_bus->setProcessEnvironment(m_environment);
        m_bus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!m_bus->waitForStarted()
            || !QTest::qWaitFor([&] { return m_bus->canReadLine(); }, 10000))
            return false;
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                             QString::fromUtf8(m_bus->readLine()).trimmed());
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessEnvironment(m_environment);
        m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon->start(QStringLiteral("ibus-daemon"),
                        {QStringLiteral("--single"), QStringLiteral("--emoji-extension=disable")});
        const auto engineSet = [&] {
            return RunCommand(m_environment,
                              {QStringLiteral("ibus"), QStringLiteral("engine"),
                               QStringLiteral("xkb:us::eng")})
                .ok;
        };
        return m_daemon->waitForStarted() && QTest::qWaitFor(engineSet, 20000);
    }

    void stop() { EndProcesses({&m_daemon, &m_bus}); }

    // For clients: Qt's IBus input context, on this daemon.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        return environment;
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_daemon;
};
