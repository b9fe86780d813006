#pragma once

#include "WrapLine.h"

#include <QString>
#include <QVariant>

#include <optional>

class QInputMethodEvent;
class TMemo;

// The text an input method is composing at a text area's caret, before it is committed, and the
// answers the input method gets about the text around the caret.
class TMemoComposition
{
public:
    explicit TMemoComposition(TMemo *memo) : m_memo(memo) { }

    // Commits the event's text to the memo, over what the event replaces, and keeps the text it
    // still composes.
    void inputMethodEvent(const QInputMethodEvent *event);
    // The answer to `query`, or none where the widget's own answer stands.
    std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const;
    void clear();
    // Ends the composition, as a click does: the input method commits its text, or else the
    // text is dropped.
    void commit();

    bool isComposing() const { return !m_text.isEmpty(); }
    const QString &text() const { return m_text; }
    // How far the text being composed reaches, and how far in its own cursor stands.
    Fixed width() const { return advance(m_text.size()); }
    Fixed cursorAdvance() const { return advance(m_cursor); }

private:
    Fixed advance(qsizetype characters) const;

    TMemo *m_memo;
    QString m_text;
    int m_cursor = 0;
};
