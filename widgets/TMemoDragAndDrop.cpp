/*
 * Carries a press on the selection through to a drag, and takes drops from other programs or from
 * the memo itself. A press inside the selection leaves a pending state: a move past the start
 * distance turns it into a drag, and a release turns it into a caret move. Drag moves keep the
 * position a drop would use for dropPosition() and repaint the viewport, and a drop inserts its
 * text as one undo group.
 */
#include "TMemoDragAndDrop.h"

#include "TMemo.h"
#include "TextDocument.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

#include <optional>

bool TMemoDragAndDrop::mousePressed(const QPoint &point, qsizetype offset, bool selecting)
{
    // The selection is half-open: a press on its end offset falls outside it, so the press is not
    // taken.
    if (selecting || !m_memo->hasSelection() || offset < m_memo->selectionStart()
        || offset >= m_memo->selectionEnd())
        return false;
    m_pending = true;
    m_pressPoint = point;
    return true;
}

bool TMemoDragAndDrop::mouseMoved(const QPoint &point)
{
    if (!m_pending)
        return false;
    if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_pending = false;
        startDrag();
    }
    return true;
}

void TMemoDragAndDrop::mouseReleased(const QPoint &point)
{
    if (!m_pending)
        return;
    m_pending = false;
    m_memo->moveCursorToPoint(point, false);
}

void TMemoDragAndDrop::startDrag()
{
    auto *drag = new QDrag(m_memo);
    drag->setMimeData(m_memo->createMimeDataFromSelection());
    // Read before exec, whose event loop may run a drop into this same memo that changes the
    // selection.
    const qsizetype from = m_memo->selectionStart();
    const qsizetype to = m_memo->selectionEnd();
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move onto another widget removes the dragged range here; a move within the memo was
    // already done by dropEvent, which removed the range itself.
    if (action == Qt::MoveAction && drag->target() != m_memo->viewport()
        && drag->target() != m_memo)
        m_memo->editStep(from, to, std::string());
}

Qt::DropAction TMemoDragAndDrop::dropAction(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasText())
        return Qt::IgnoreAction;
    // Of a dragged file or link only its address is inserted, whatever text comes with it: a
    // copy. Answering a move would tell the source to remove the file.
    if (event->proposedAction() != Qt::MoveAction || !data->hasUrls())
        return event->proposedAction();
    // Copy is preferred to link; a source that offers neither has the drop refused.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action)
            return action;
    }
    return Qt::IgnoreAction;
}

void TMemoDragAndDrop::acceptDrop(QDropEvent *event, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TMemoDragAndDrop::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrop(event, dropAction(event));
}

void TMemoDragAndDrop::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action = dropAction(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    const qsizetype offset = m_memo->validPosition(m_memo->offsetAt(event->position().toPoint()));
    // A drop strictly inside its own selection is refused and shows no marker; at either edge it
    // is allowed, since the text lands where it was.
    const bool ownSelection = event->source() == m_memo && offset > m_memo->selectionStart()
        && offset < m_memo->selectionEnd();
    m_dropPosition = ownSelection ? -1 : offset;
    m_memo->viewport()->update();
    acceptDrop(event, ownSelection ? Qt::IgnoreAction : action);
}

void TMemoDragAndDrop::dragLeaveEvent()
{
    m_dropPosition = -1;
    m_memo->viewport()->update();
}

void TMemoDragAndDrop::dropEvent(QDropEvent *event)
{
    m_dropPosition = -1;
    const Qt::DropAction action = dropAction(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    TextDocument &document = *m_memo->m_document;
    const std::optional<std::string> bytes
        = TMemo::toDocumentBytesOrBeep(event->mimeData()->text());
    if (!bytes) {
        event->ignore();
        return;
    }
    qsizetype offset = m_memo->validPosition(m_memo->offsetAt(event->position().toPoint()));
    // Closing the open step first keeps earlier typing out of the group, so that one undo reverses
    // the drop's removal and insertion together.
    document.CloseUndoStep();
    document.BeginUndoGroup();
    bool moved = false;
    if (event->source() == m_memo && event->dropAction() == Qt::MoveAction) {
        const qsizetype from = m_memo->selectionStart();
        const qsizetype to = m_memo->selectionEnd();
        if (offset > from && offset < to) {
            document.EndUndoGroup();
            event->ignore();
            return;
        }
        moved = m_memo->replaceRange(from, to, std::string(), false);
        // Moving 2 to 5 onto offset 8 removes three bytes first, so the text goes in at 5.
        if (offset >= to)
            offset -= to - from;
    }
    if (!m_memo->replaceRange(offset, offset, *bytes, false)) {
        // No room for the text: the drop is refused, so that its source keeps it, and a move
        // puts back what it took.
        document.EndUndoGroup();
        if (moved)
            m_memo->undo();
        event->ignore();
        return;
    }
    document.EndUndoGroup();
    document.CloseUndoStep();
    const qsizetype end = offset + qsizetype(bytes->size());
    m_memo->setCaretAndAnchor(offset, end, m_memo->endsSplitRow(offset, end));
    m_memo->setFocus(Qt::MouseFocusReason);
    acceptDrop(event, action);
}
