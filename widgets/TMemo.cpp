#include "TMemo.h"

#include "CodePage.h"
#include "PaletteColor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent), m_lines(this)
{
    setFrameShape(NoFrame);
    setLineWrapMode(WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A vertical bar that comes late makes the layout run over every line again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

QColor TMemo::color() const
{
    return palette().color(QPalette::Base);
}

void TMemo::setColor(const QColor &color)
{
    updateColors(color, fontColor());
}

QColor TMemo::fontColor() const
{
    return palette().color(QPalette::Text);
}

void TMemo::setFontColor(const QColor &textColor)
{
    updateColors(color(), textColor);
}

void TMemo::updateColors(const QColor &background, const QColor &text)
{
    // The selection is drawn with the inactive colours while the memo lacks the focus: there
    // it is not shown at all.
    setPaletteColors(this,
                     {{QPalette::Base, background},
                      {QPalette::Text, text},
                      {QPalette::Highlight, background, QPalette::Inactive},
                      {QPalette::HighlightedText, text, QPalette::Inactive}});
}

QString TMemo::toCodePage(const QString &text)
{
    const CodePage &codePage = CodePage::Windows1252();
    const std::string bytes = codePage.FromUnicode(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()));
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    codePage.ToUnicode(bytes, reinterpret_cast<char16_t *>(result.data()));
    return result;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Enter too breaks the line: the text has no other kind of line break.
        if (!(modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier))) {
            textCursor().insertBlock();
            ensureCursorVisible();
            return;
        }
        break;
    case Qt::Key_Tab:
        if (modifiers == Qt::ControlModifier) {
            insertPlainText(QStringLiteral("\t"));
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The caret stops at the ends of the text; the key must not reach the form then.
        QPlainTextEdit::keyPressEvent(event);
        event->accept();
        return;
    default:
        break;
    }

    // Alt with a letter is a shortcut, never typing.
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)
        && !event->text().isEmpty()) {
        event->ignore();
        return;
    }

    const QString text = event->text();
    const QString typed = toCodePage(text);
    if (typed != text) {
        QKeyEvent filtered(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                           event->nativeVirtualKey(), event->nativeModifiers(), typed,
                           event->isAutoRepeat(), event->count(), event->device());
        QPlainTextEdit::keyPressEvent(&filtered);
        event->setAccepted(filtered.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = toCodePage(event->commitString());
    if (commit == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    event->setAccepted(filtered.isAccepted());
}

// Qt's own copy would turn no-break spaces into spaces.
QMimeData *TMemo::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    return data;
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(toCodePage(source->text()));
}
