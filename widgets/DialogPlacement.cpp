#include "DialogPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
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
    m_size = m_dialog->size();
    m_monitor = monitor();
    placeWithin(guessedFrame());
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
    m_frame = frame;
    const QPoint corner = m_rule(m_monitor, m_size.grownBy(frame));
    // Before Qt knows the frame, a window made already is placed by its inner corner.
    const bool innerCorner = m_dialog->testAttribute(Qt::WA_WState_Created)
        && m_dialog->pos() == m_dialog->geometry().topLeft();
    m_dialog->move(innerCorner ? corner + QPoint(frame.left(), frame.top()) : corner);
}

// The frame Qt reports as the window manager maps the dialog may still be a passing one, worked
// out from the size the window was made with; by the dialog's activation, which follows the
// mapping before the user can move it, the frame is the window manager's.
bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog && m_placing && event->type() == QEvent::WindowActivate) {
        m_placing = false;
        const QMargins frame = frameOf(m_dialog);
        if (!frame.isNull() && frame != m_frame)
            placeWithin(frame);
    }
    return QObject::eventFilter(watched, event);
}
