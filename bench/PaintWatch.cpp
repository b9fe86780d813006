#include "PaintWatch.h"

#include "Clock.h"

#include <QEvent>

PaintWatch::PaintWatch(QObject *watched) : QObject(watched)
{
    watched->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        ++m_count;
        m_lastBegin = NowMs();
    }
    return false;
}
