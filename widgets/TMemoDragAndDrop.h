#pragma once

#include <QPoint>
#include <QtGlobal>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TMemo;

// Dragging a text area's selection away, and dropping text into it: where a press on the
// selection may start a drag, and where a drop would put its text.
class TMemoDragAndDrop
{
public:
    explicit TMemoDragAndDrop(TMemo *memo) : m_memo(memo) { }

    // A left press at `point`, on the character at `offset`: inside the selection it may start a
    // drag, which takes the press; `selecting` presses (with Shift) never do.
    bool mousePressed(const QPoint &point, qsizetype offset, bool selecting);
    // Takes the move while a press may start a drag, and starts it once the pointer went far
    // enough.
    bool mouseMoved(const QPoint &point);
    // A release before a drag started puts the caret there.
    void mouseReleased(const QPoint &point);
    // The press no longer may start a drag.
    void cancel() { m_pending = false; }

    void dragEnterEvent(QDragEnterEvent *event);
    void dragMoveEvent(QDragMoveEvent *event);
    void dragLeaveEvent();
    void dropEvent(QDropEvent *event);

    // Where a drop now would put its text, -1 for nowhere.
    qsizetype dropPosition() const { return m_dropPosition; }

private:
    // What a drop of `event`'s data may do, Qt::IgnoreAction where it is refused.
    static Qt::DropAction dropAction(const QDropEvent *event);
    // Accepts `event` with `action`, or refuses it where that is Qt::IgnoreAction.
    static void acceptDrop(QDropEvent *event, Qt::DropAction action);
    void startDrag();

    TMemo *m_memo;
    bool m_pending = false;
    QPoint m_pressPoint;
    qsizetype m_dropPosition = -1;
};
