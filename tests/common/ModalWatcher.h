#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Hands each application-modal window that comes up, while a test blocks in its event loop,
// to a handler that reads it and closes it.
class ModalWatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalWatcher(Handler handler) : m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start(10);
    }

    int seen() const { return m_seen; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || !modal->isVisible())
            return;
        m_last = modal;
        ++m_seen;
        m_handler(modal);
    }

    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
};
