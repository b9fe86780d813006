#include "SessionEndSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array Signals {SIGTERM, SIGHUP};

// The pipe from the handler to the event loop. It stays open to the end of the process: a
// handler running on another thread may still write to it after the handler is taken back.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void writeSignal(int)
{
    const int saved = errno;
    const char byte = 0;
    // A full pipe already holds a byte that ends the session.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

bool openPipe()
{
    if (readEnd >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

// Sets `handler` for those of the signals whose handler is `replaced`.
void setHandler(void (*replaced)(int), void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Slow system calls of Qt and the libraries under it go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : Signals) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == replaced)
            ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

SessionEndSignals::SessionEndSignals(QObject *parent) : QObject(parent)
{
    // Without a pipe the signals keep their default.
    if (!openPipe())
        return;
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndSignals::readSignals);
    // A signal the program was started to ignore, as nohup ignores SIGHUP, stays ignored.
    setHandler(SIG_DFL, writeSignal);
}

SessionEndSignals::~SessionEndSignals()
{
    if (m_notifier)
        setHandler(writeSignal, SIG_DFL);
}

void SessionEndSignals::readSignals()
{
    char bytes[16];
    while (::read(readEnd, bytes, sizeof bytes) > 0) { }
    emit ending();
}
