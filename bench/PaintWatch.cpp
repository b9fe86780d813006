#include "PaintWatch.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PaintWatch::PaintWatch(QObject *watched) : QObject(watched)
{
    watched->installEventFilter(this);
    // A widget paints inside its window's update request, which also flushes to the screen.
    if (auto *widget = qobject_cast<QWidget *>(watched); widget && !widget->isWindow())
        widget->window()->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        ++m_count;
        emit paintBegins();
        return false;
    case QEvent::UpdateRequest: {
        if (m_inUpdate || !watched->isWidgetType())
            return false;
        // Handled here and now, so that its end can be timed: a round of the event loop may go
        // on with other work after it.
        m_inUpdate = true;
        const int before = m_count;
        QCoreApplication::sendEvent(watched, event);
        m_inUpdate = false;
        if (m_count > before)
            m_lastUpdateDone = NowMs();
        return true;
    }
    default:
        return false;
    }
}
