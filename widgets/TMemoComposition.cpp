#include "TMemoComposition.h"

#include "TMemo.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include <algorithm>

namespace {

// How far around the caret an input method sees the text.
constexpr qsizetype SurroundingReach = 512;

} // namespace

void TMemoComposition::inputMethodEvent(const QInputMethodEvent *event)
{
    const std::string commit = TMemo::toDocumentBytes(event->commitString());
    if (!commit.empty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !m_memo->hasSelection()) {
            const qsizetype from
                = m_memo->validPosition(m_memo->cursorPosition() + event->replacementStart());
            const qsizetype to = m_memo->validPosition(from + event->replacementLength());
            m_memo->setCaretAndAnchor(from, to);
        }
        m_memo->editStep(m_memo->selectionStart(), m_memo->selectionEnd(), commit);
    }
    m_text = event->preeditString();
    m_cursor = static_cast<int>(m_text.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_cursor = std::clamp(attribute.start, 0, int(m_text.size()));
    }
}

std::optional<QVariant> TMemoComposition::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TMemo &memo = *m_memo;
    const qsizetype position = memo.cursorPosition();
    const qsizetype anchor = memo.anchorPosition();
    // The text an input method sees: the caret's line, no more than a reach to either side.
    const qsizetype line = memo.lineOfOffset(position);
    const qsizetype from = std::max(memo.lineStart(line), position - SurroundingReach);
    const qsizetype to = std::min(memo.lineEnd(line), position + SurroundingReach);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return memo.font();
    case Qt::ImCursorRectangle:
        return memo.cursorRect().translated(memo.viewport()->pos());
    case Qt::ImAnchorRectangle:
        return memo.cursorRectAt(anchor).translated(memo.viewport()->pos());
    case Qt::ImCursorPosition:
        return int(position - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return position;
    case Qt::ImSurroundingText:
        return memo.text(from, to - from);
    case Qt::ImCurrentSelection:
        return memo.text(std::max(memo.selectionStart(), from),
                         std::min(memo.selectionEnd(), to) - std::max(memo.selectionStart(), from));
    case Qt::ImTextBeforeCursor:
        return memo.text(from, position - from);
    case Qt::ImTextAfterCursor:
        return memo.text(position, to - position);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return std::nullopt;
    }
}

void TMemoComposition::clear()
{
    m_text.clear();
}

void TMemoComposition::commit()
{
    if (!isComposing())
        return;
    // The input method sends the text back as a commit, or forgets it.
    QGuiApplication::inputMethod()->commit();
    if (isComposing()) {
        clear();
        m_memo->viewport()->update();
    }
}

// The composed text is drawn as text in a box of whole pixels at the caret, so it is measured
// so too.
Fixed TMemoComposition::advance(qsizetype characters) const
{
    return QFontMetrics(m_memo->font()).horizontalAdvance(m_text.left(characters)) * 64;
}
