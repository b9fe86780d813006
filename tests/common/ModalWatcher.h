#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

// Hands each application-modal window that comes up, while a test blocks in its event loop,
// to the first handler that takes its type; the handler reads it and closes it. A modal that no
// handler takes, or that a failing handler leaves open, fails the test and is closed, so that
// the test ends instead of waiting for it.
class ModalWatcher : public QObject
{
public:
    // Each handler takes a pointer to a QWidget subclass: [](QMessageBox *box) { ... }.
    template<class... Handlers>
    explicit ModalWatcher(Handlers... handlers)
    {
        (m_handlers.append(typed(std::function(std::move(handlers)))), ...);
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start(10);
    }

    int seen() const { return m_seen; }

private:
    using Handler = std::function<bool(QWidget *)>;

    template<class Modal>
    static Handler typed(std::function<void(Modal *)> handler)
    {
        return [handler = std::move(handler)](QWidget *modal) {
            auto *typedModal = qobject_cast<Modal *>(modal);
            if (typedModal)
                handler(typedModal);
            return typedModal != nullptr;
        };
    }

    static void close(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_handled.contains(modal))
            return;
        m_handled.append(modal);
        ++m_seen;
        const QPointer<QWidget> guard(modal);
        const bool taken = std::any_of(m_handlers.cbegin(), m_handlers.cend(),
                                       [modal](const Handler &handler) { return handler(modal); });
        if (!taken) {
            const QByteArray message = "Unexpected modal "
                + QByteArray(modal->metaObject()->className()) + " \""
                + modal->windowTitle().toUtf8() + '"';
            QTest::qFail(message.constData(), __FILE__, __LINE__);
        }
        if (guard && guard->isVisible() && QTest::currentTestFailed())
            close(guard);
    }

    QList<Handler> m_handlers;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_handled;
    int m_seen = 0;
};
