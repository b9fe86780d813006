/*
 * Watches one folder for opens through a non-blocking inotify descriptor and hands out the queued
 * names in take. If the descriptor or the watch cannot be set up, it stays -1, isWatching reports
 * false, and take returns an empty list because read fails.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

// The names of the files opened in a folder, as inotify tells them.
class OpenedFiles
{
public:
    explicit OpenedFiles(const QString &folder) : m_events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_events >= 0
            && inotify_add_watch(m_events, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
            ::close(m_events);
            m_events = -1;
        }
    }
    ~OpenedFiles()
    {
        if (m_events >= 0)
            ::close(m_events);
    }
    OpenedFiles(const OpenedFiles &) = delete;
    OpenedFiles &operator=(const OpenedFiles &) = delete;

    bool isWatching() const { return m_events >= 0; }

    // The files opened since the last call.
    QStringList take()
    {
        QStringList opened;
        alignas(inotify_event) char events[4096];
        // With IN_NONBLOCK an empty queue makes read return -1 instead of blocking, which ends the
        // loop.
        for (ssize_t size; (size = ::read(m_events, events, sizeof events)) > 0;) {
            for (const char *at = events; at < events + size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0)
                    opened.append(QFile::decodeName(event->name));
                // Each record is the fixed header followed by len bytes of padded name, so the
                // step skips both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opened;
    }

private:
    int m_events;
};
