#pragma once

#include "ProgramIdentity.h"
#include "TApplication.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>

// Runs the test program again in a private X server and D-Bus session, with the accessibility
// bus started, on the xcb platform and with `settings` (NAME=value) added to its environment;
// returns its exit code.
inline int RunInXSession(int argc, char *argv[], const QStringList &settings)
{
    QCoreApplication application(argc, argv);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLBOX_X_SESSION"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QString &setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Asking for the bus's address starts it; Qt only waits for it to appear.
    const QString startBus
        = QStringLiteral("dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus "
                         "org.a11y.Bus.GetAddress >/dev/null && exec \"$0\" \"$@\"");
    child.start(QStringLiteral("xvfb-run"),
                QStringList {QStringLiteral("-a"), QStringLiteral("dbus-run-session"),
                             QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                             startBus, QCoreApplication::applicationFilePath()}
                    + application.arguments().mid(1));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "could not run the test in an X11 and D-Bus session\n");
        return 1;
    }
    return child.exitCode();
}

// Like QUILLBOX_TEST_MAIN, for a test that needs what only a real X session has; the environment
// settings are a braced list of "NAME=value".
#define QUILLBOX_X_SESSION_TEST_MAIN(TestObject, ...)                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (!qEnvironmentVariableIsSet("QUILLBOX_X_SESSION"))                                      \
            return RunInXSession(argc, argv, __VA_ARGS__);                                         \
        TApplication application(argc, argv);                                                      \
        SetProgramIdentity(application);                                                           \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
