#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <initializer_list>
#include <memory>

// What a command that ran to its end gave: whether it succeeded, and its standard output.
struct CommandResult
{
    bool ok = false;
    QByteArray output;
};

// Runs `command` in `environment`, killing it after `timeout` milliseconds.
inline CommandResult RunCommand(const QProcessEnvironment &environment, const QStringList &command,
                                int timeout = 10000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput()};
}

// Ends the processes that are running, in the order given, and forgets them.
inline void EndProcesses(std::initializer_list<std::unique_ptr<QProcess> *> processes)
{
    for (std::unique_ptr<QProcess> *process : processes) {
        if (*process) {
            (*process)->terminate();
            (*process)->waitForFinished();
            process->reset();
        }
    }
}
