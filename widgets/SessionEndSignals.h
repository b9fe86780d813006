#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the session the program runs in ends. On Linux the system's shut-down and the end of
// a login session reach a program as SIGTERM, and the loss of its terminal as SIGHUP; left to
// their default, they kill it on the spot, in the middle of a save if one is running. Their
// handler only writes a byte, which the event loop reads once the work at hand is done. A signal
// ignored from the start stays ignored. One object at a time; destroying it gives the signals
// back their default.
class SessionEndSignals : public QObject
{
    Q_OBJECT

public:
    explicit SessionEndSignals(QObject *parent = nullptr);
    ~SessionEndSignals() override;

signals:
    void ending();

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
