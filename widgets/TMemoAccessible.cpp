#include "TMemoAccessible.h"

#include "TMemo.h"
#include "TextDocument.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A replaced text larger than this goes out without its characters: a load must not copy a
// huge text into an event nobody reads whole.
constexpr qsizetype ResetReportLimit = 64 * 1024;

int toInt(qsizetype offset)
{
    return static_cast<int>(std::clamp<qsizetype>(offset, 0, INT_MAX));
}

bool isLineBreak(char byte)
{
    return byte == '\r' || byte == '\n';
}

QAccessibleInterface *createInterface(const QString &className, QObject *object)
{
    if (className == u"TMemo" && object && object->isWidgetType())
        return new TMemoAccessible(static_cast<TMemo *>(object));
    return nullptr;
}

// Qt keeps the first interface it makes for an object, even one made while the memo's base class
// is still being built, so the factory must be there before the first memo.
void installFactory()
{
    QAccessible::installFactory(&createInterface);
}
Q_COREAPP_STARTUP_FUNCTION(installFactory)

void sendCursor(TMemo *memo)
{
    QAccessibleTextCursorEvent event(memo, toInt(memo->cursorPosition()));
    QAccessible::updateAccessibility(&event);
}

} // namespace

TMemoAccessible::TMemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText)
{ }

void TMemoAccessible::attach(TMemo *memo)
{
    // Texts go into events only while someone listens; a removal is read while it still stands.
    auto removed = std::make_shared<QString>();
    QObject::connect(memo, &TMemo::textAboutToBeRemoved, memo,
                     [memo, removed](qsizetype offset, qsizetype length) {
                         if (QAccessible::isActive())
                             *removed = memo->text(offset, length);
                     });
    QObject::connect(memo, &TMemo::textRemoved, memo, [memo, removed](qsizetype offset) {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextRemoveEvent event(memo, toInt(offset), *removed);
        removed->clear();
        QAccessible::updateAccessibility(&event);
    });
    QObject::connect(memo, &TMemo::textInserted, memo, [memo](qsizetype offset, qsizetype length) {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextInsertEvent event(memo, toInt(offset), memo->text(offset, length));
        QAccessible::updateAccessibility(&event);
    });
    // The old text is gone by now, taken over without a copy; a small new one is told whole,
    // a large one only by the caret's move, and readers fetch what they show.
    QObject::connect(memo, &TMemo::textReset, memo, [memo] {
        if (!QAccessible::isActive())
            return;
        if (memo->length() <= ResetReportLimit) {
            QAccessibleTextUpdateEvent event(memo, 0, QString(), memo->text(0, memo->length()));
            QAccessible::updateAccessibility(&event);
        }
        sendCursor(memo);
    });
    QObject::connect(memo, &TMemo::cursorPositionChanged, memo, [memo] {
        if (QAccessible::isActive())
            sendCursor(memo);
    });
    QObject::connect(memo, &TMemo::selectionChanged, memo, [memo] {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextSelectionEvent event(memo, toInt(memo->selectionStart()),
                                            toInt(memo->selectionEnd()));
        event.setCursorPosition(toInt(memo->cursorPosition()));
        QAccessible::updateAccessibility(&event);
    });
}

TMemo *TMemoAccessible::memo() const
{
    return static_cast<TMemo *>(widget());
}

QAccessible::State TMemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

void *TMemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

qsizetype TMemoAccessible::clamped(int offset) const
{
    return std::clamp<qsizetype>(offset, 0, memo()->length());
}

// Selection

void TMemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !memo()->hasSelection())
        return;
    *startOffset = toInt(memo()->selectionStart());
    *endOffset = toInt(memo()->selectionEnd());
}

int TMemoAccessible::selectionCount() const
{
    return memo()->hasSelection() ? 1 : 0;
}

// The memo has one selection: another one replaces it.
void TMemoAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TMemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0 && memo()->hasSelection())
        memo()->setCursorPosition(memo()->cursorPosition());
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        memo()->setSelection(clamped(startOffset), clamped(endOffset));
}

int TMemoAccessible::cursorPosition() const
{
    return toInt(memo()->cursorPosition());
}

void TMemoAccessible::setCursorPosition(int position)
{
    memo()->setCursorPosition(clamped(position));
}

// Text

int TMemoAccessible::characterCount() const
{
    return toInt(memo()->length());
}

QString TMemoAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype from = clamped(startOffset);
    return memo()->text(from, std::max<qsizetype>(clamped(endOffset) - from, 0));
}

// One character; a line break is one, as the caret steps over it.
TMemoAccessible::Range TMemoAccessible::characterAt(qsizetype offset) const
{
    const TextDocument &document = memo()->document();
    const qsizetype length = memo()->length();
    if (offset >= length)
        return {length, length};
    const auto at = [&document](qsizetype i) {
        return document.At(static_cast<std::size_t>(i));
    };
    if (offset > 0 && at(offset) == '\n' && at(offset - 1) == '\r')
        --offset;
    const bool pair = at(offset) == '\r' && offset + 1 < length && at(offset + 1) == '\n';
    return {offset, offset + (pair ? 2 : 1)};
}

// A run of one kind of characters, as a double-click takes it: a word, its blanks or its
// punctuation; a line break stands alone.
TMemoAccessible::Range TMemoAccessible::wordAt(qsizetype offset) const
{
    if (offset >= memo()->length()
        || isLineBreak(memo()->document().At(static_cast<std::size_t>(offset))))
        return characterAt(offset);
    return memo()->wordAt(offset);
}

// Sentences never cross a line break, so only the line is searched.
TMemoAccessible::Range TMemoAccessible::sentenceAt(qsizetype offset) const
{
    const qsizetype line = memo()->lineOfOffset(offset);
    const qsizetype first = memo()->lineStart(line);
    const qsizetype last = memo()->lineEnd(line);
    if (offset >= last)
        return characterAt(offset);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, memo()->text(first, last - first));
    finder.setPosition(offset - first);
    const qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    finder.setPosition(offset - first);
    const qsizetype end = finder.toNextBoundary();
    return {first + std::max<qsizetype>(start, 0), end < 0 ? last : first + end};
}

// A row of the display, its line break with it on the line's last row.
TMemoAccessible::Range TMemoAccessible::rowAt(qsizetype offset) const
{
    const qsizetype start = memo()->rowStart(offset);
    const qsizetype end = memo()->rowEnd(offset);
    if (end < memo()->lineEnd(memo()->lineOfOffset(offset)))
        return {start, end};
    return {start, lineAt(offset).second};
}

// A line of the text with its line break.
TMemoAccessible::Range TMemoAccessible::lineAt(qsizetype offset) const
{
    const qsizetype line = memo()->lineOfOffset(offset);
    const qsizetype end
        = line + 1 < memo()->lineCount() ? memo()->lineStart(line + 1) : memo()->length();
    return {memo()->lineStart(line), end};
}

TMemoAccessible::Range TMemoAccessible::itemAt(qsizetype offset,
                                               QAccessible::TextBoundaryType boundaryType) const
{
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        return characterAt(offset);
    case QAccessible::WordBoundary:
        return wordAt(offset);
    case QAccessible::SentenceBoundary:
        return sentenceAt(offset);
    case QAccessible::LineBoundary:
        return rowAt(offset);
    case QAccessible::ParagraphBoundary:
        return lineAt(offset);
    case QAccessible::NoBoundary:
        break;
    }
    return {0, memo()->length()};
}

// -1 stands for the end of the text; an offset out of the text gives no item at all.
std::optional<qsizetype> TMemoAccessible::validOffset(int offset, int *startOffset,
                                                      int *endOffset) const
{
    if (offset == -1)
        offset = characterCount();
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return std::nullopt;
    }
    return offset;
}

QString TMemoAccessible::textOf(Range range, int *startOffset, int *endOffset) const
{
    *startOffset = toInt(range.first);
    *endOffset = toInt(range.second);
    return memo()->text(range.first, range.second - range.first);
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int *startOffset, int *endOffset) const
{
    const std::optional<qsizetype> at = validOffset(offset, startOffset, endOffset);
    return at ? textOf(itemAt(*at, boundaryType), startOffset, endOffset) : QString();
}

QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int *startOffset, int *endOffset) const
{
    const std::optional<qsizetype> at = validOffset(offset, startOffset, endOffset);
    if (!at)
        return QString();
    const qsizetype start = itemAt(*at, boundaryType).first;
    if (start == 0)
        return textOf({0, 0}, startOffset, endOffset);
    return textOf(itemAt(start - 1, boundaryType), startOffset, endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    const std::optional<qsizetype> valid = validOffset(offset, startOffset, endOffset);
    if (!valid)
        return QString();
    const Range at = itemAt(*valid, boundaryType);
    const Range next = itemAt(at.second, boundaryType);
    // Nothing follows the last item; the empty line after a final line break is an item.
    if (next.first == at.first)
        return textOf({memo()->length(), memo()->length()}, startOffset, endOffset);
    return textOf(next, startOffset, endOffset);
}

// Geometry

QRect TMemoAccessible::characterRect(int offset) const
{
    const QRect rect = memo()->characterRect(clamped(offset));
    return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local))
        return -1;
    return toInt(memo()->offsetAt(local));
}

// Scrolls without moving the caret: the start of the range goes to the top unless all of it is
// in view already. The scroll bar counts rows, and a row's rectangle says how many rows it lies
// from the top.
void TMemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype from = clamped(startIndex);
    const qsizetype to = std::max(from, clamped(endIndex));
    const QRect view = memo()->viewport()->rect();
    const QRect first = memo()->characterRect(from);
    if (view.contains(first) && view.contains(memo()->characterRect(to)))
        return;
    const int rowHeight = std::max(first.height(), 1);
    const int rows = first.top() >= 0 ? first.top() / rowHeight
                                      : -((-first.top() + rowHeight - 1) / rowHeight);
    QScrollBar *bar = memo()->verticalScrollBar();
    bar->setValue(static_cast<int>(std::clamp<qint64>(qint64(bar->value()) + rows, 0, INT_MAX)));
}

// One font and one colour for all of the text, told as Qt's own text edits tell them.
QString TMemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    if (!validOffset(offset, startOffset, endOffset))
        return QString();
    *startOffset = 0;
    *endOffset = characterCount();
    const QFont font = memo()->font();
    QString family = font.families().value(0);
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'})
        family.replace(special, u'\\' + QString(special));
    const auto rgb = [](const QColor &color) {
        return u"rgb(%1,%2,%3)"_s.arg(color.red()).arg(color.green()).arg(color.blue());
    };
    QString attributes;
    if (!family.isEmpty())
        attributes += u"font-family:\"%1\";"_s.arg(family);
    // The form gives its fonts in pixels, which readers are told in points.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF()
                                               : font.pixelSize() * 72.0 / memo()->logicalDpiY();
    if (points > 0)
        attributes += u"font-size:%1pt;"_s.arg(points);
    attributes += u"font-weight:%1;"_s.arg(font.weight() > QFont::Normal ? u"bold" : u"normal");
    attributes += u"font-style:%1;"_s.arg(font.style() == QFont::StyleItalic        ? u"italic"
                                              : font.style() == QFont::StyleOblique ? u"oblique"
                                                                                    : u"normal");
    attributes += u"color:%1;"_s.arg(rgb(memo()->fontColor()));
    attributes += u"background-color:%1;"_s.arg(rgb(memo()->color()));
    return attributes;
}

// Editing, one undo step each as the memo's own edits

void TMemoAccessible::deleteText(int startOffset, int endOffset)
{
    const qsizetype from = clamped(startOffset);
    memo()->removeText(from, std::max<qsizetype>(clamped(endOffset) - from, 0));
}

void TMemoAccessible::insertText(int offset, const QString &text)
{
    memo()->insertText(clamped(offset), text);
}

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const qsizetype from = clamped(startOffset);
    memo()->replaceText(from, std::max<qsizetype>(clamped(endOffset) - from, 0), text);
}
