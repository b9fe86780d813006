#include "DialogPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

// The monitor that holds most of `window`. Qt's own screen() goes by the window's centre, which
// may lie off every monitor of unequal sizes, and then takes the last one the window touches.
const QScreen *monitorOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QScreen *most = window->screen();
    qint64 mostArea = 0;
    for (const QScreen *screen : window->screen()->virtualSiblings()) {
        const QRect shared = screen->geometry().intersected(frame);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > mostArea) {
            mostArea = area;
            most = screen;
        }
    }
    return most;
}

} // namespace

DialogPlacement::DialogPlacement(QWidget *dialog, Rule rule)
    : QObject(dialog), m_dialog(dialog), m_rule(rule)
{
    dialog->installEventFilter(this);
}

QSize DialogPlacement::room() const
{
    return monitor().size().shrunkBy(guessedFrame());
}

void DialogPlacement::place()
{
    m_placedFrame = guessedFrame();
    placeWithin(m_placedFrame);
}

QRect DialogPlacement::monitor() const
{
    const QWidget *owner = m_dialog->parentWidget();
    return (owner ? monitorOf(owner->window()) : QGuiApplication::primaryScreen())->geometry();
}

QMargins DialogPlacement::guessedFrame() const
{
    const QWidget *owner = m_dialog->parentWidget();
    return owner ? frameOf(owner->window()) : QMargins();
}

void DialogPlacement::placeWithin(const QMargins &frame)
{
    const QPoint corner = m_rule(monitor(), m_dialog->size().grownBy(frame));
    // Before Qt knows the frame, a window made already is placed by its inner corner.
    const bool innerCorner = m_dialog->testAttribute(Qt::WA_WState_Created)
        && m_dialog->pos() == m_dialog->geometry().topLeft();
    m_dialog->move(innerCorner ? corner + QPoint(frame.left(), frame.top()) : corner);
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_dialog && !m_framed && m_dialog->isVisible()
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)) {
        const QMargins frame = frameOf(m_dialog);
        if (!frame.isNull()) {
            m_framed = true;
            if (frame != m_placedFrame)
                placeWithin(frame);
        }
    }
    return QObject::eventFilter(watched, event);
}
