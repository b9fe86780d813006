#include "TMemoAccessible.h"

#include "CaretSteps.h"
#include "TMemo.h"
#include "TextDocument.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <memory>
#include <ranges>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An insert or remove event carries at most this many characters, and a replaced text larger
// than this goes out without them: nobody reads a huge text from one event.
constexpr qsizetype ReportLimit = 64 * 1024;
// How far a search for the edges of a word or a sentence goes, in bytes. A run without a word
// start longer than this is cut where its offset is a multiple of the reach, and so is a long
// line into sentences, so that no query reads more than a few reaches of a huge text.
constexpr qsizetype Reach = 64 * 1024;

int toInt(qsizetype offset)
{
    return static_cast<int>(std::clamp<qsizetype>(offset, 0, INT_MAX));
}

// `offset` moved on past the middle of a CR LF.
qsizetype offLineBreak(const TMemo &memo, qsizetype offset)
{
    return IsInsideLineBreak(memo.document(), std::size_t(offset)) ? offset + 1 : offset;
}

qsizetype countCharacters(const TMemo &memo)
{
    return memo.length() - (memo.lineCount() - 1);
}

// Every line before the one holding `offset` ended in a CR LF, one character of two bytes.
qsizetype characterOf(const TMemo &memo, qsizetype offset)
{
    return offset - memo.lineOfOffset(offset);
}

// The byte offset of `character`, clamped to the text: line L starts at character
// lineStart(L) - L, found by a binary search of the line index.
qsizetype byteOfCharacter(const TMemo &memo, qsizetype character)
{
    character = std::clamp<qsizetype>(character, 0, countCharacters(memo));
    const auto lines = std::views::iota(qsizetype(1), memo.lineCount());
    const qsizetype line
        = std::ranges::partition_point(
              lines, [&](qsizetype l) { return memo.lineStart(l) - l <= character; })
        - lines.begin();
    return character + line;
}

// The text from `from` to `to` in pieces of at most ReportLimit characters, given to `report`
// with the character offset each starts at; no piece ends inside a CR LF.
template<class Report>
void forEachPiece(const TMemo &memo, qsizetype from, qsizetype to, Report report)
{
    qsizetype position = characterOf(memo, from);
    while (from < to) {
        const qsizetype end = offLineBreak(memo, std::min(to, from + ReportLimit));
        const QString piece = memo.plainText(from, end - from);
        report(position, piece);
        position += piece.size();
        from = end;
    }
}

void sendCursor(TMemo *memo)
{
    QAccessibleTextCursorEvent event(memo, toInt(characterOf(*memo, memo->cursorPosition())));
    QAccessible::updateAccessibility(&event);
}

} // namespace

TMemoAccessible::TMemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText)
{ }

void TMemoAccessible::attach(TMemo *memo)
{
    // Texts go into events only while someone listens; a removal is read while it still stands.
    // A large change goes out in pieces, each removed where the one before was. The edit goes on
    // whatever happens here: short of memory for its text, readers learn of it by the caret.
    auto removed = std::make_shared<QStringList>();
    const auto keepRemoved = [memo, removed](qsizetype offset, qsizetype length) {
        if (!QAccessible::isActive())
            return;
        try {
            forEachPiece(*memo, offset, offset + length,
                         [&removed](qsizetype, const QString &piece) { removed->append(piece); });
        } catch (const std::bad_alloc &) {
            removed->clear();
        }
    };
    QObject::connect(memo, &TMemo::textAboutToBeRemoved, memo, keepRemoved);
    QObject::connect(memo, &TMemo::textRemoved, memo, [memo, removed](qsizetype offset) {
        const QStringList pieces = std::exchange(*removed, {});
        const int position = toInt(characterOf(*memo, offset));
        for (const QString &piece : pieces) {
            QAccessibleTextRemoveEvent event(memo, position, piece);
            QAccessible::updateAccessibility(&event);
        }
    });
    QObject::connect(memo, &TMemo::textInserted, memo, [memo](qsizetype offset, qsizetype length) {
        if (!QAccessible::isActive())
            return;
        try {
            forEachPiece(*memo, offset, offset + length,
                         [memo](qsizetype position, const QString &piece) {
                             QAccessibleTextInsertEvent event(memo, toInt(position), piece);
                             QAccessible::updateAccessibility(&event);
                         });
        } catch (const std::bad_alloc &) {
            // Told by the caret alone.
        }
    });
    // A small text, old or new, is told whole; a large one only by the caret's move, and
    // readers fetch what they show. The old text is kept only until the new one is there.
    struct Replaced
    {
        QString text;
        qsizetype caret = 0;
    };
    const auto replaced = std::make_shared<Replaced>();
    QObject::connect(memo, &TMemo::textAboutToBeReset, memo, [memo, replaced] {
        replaced->caret = memo->cursorPosition();
        replaced->text = QAccessible::isActive() && countCharacters(*memo) <= ReportLimit
            ? memo->plainText(0, memo->length())
            : QString();
    });
    QObject::connect(memo, &TMemo::textReset, memo, [memo, replaced] {
        const QString removed = std::exchange(replaced->text, {});
        if (!QAccessible::isActive())
            return;
        const QString inserted = countCharacters(*memo) <= ReportLimit
            ? memo->plainText(0, memo->length())
            : QString();
        if (!removed.isEmpty() || !inserted.isEmpty()) {
            QAccessibleTextUpdateEvent event(memo, 0, removed, inserted);
            QAccessible::updateAccessibility(&event);
        }
        // A caret that moved is told by its own signal, which comes next.
        if (memo->cursorPosition() == replaced->caret)
            sendCursor(memo);
    });
    QObject::connect(memo, &TMemo::cursorPositionChanged, memo, [memo] {
        if (QAccessible::isActive())
            sendCursor(memo);
    });
    QObject::connect(memo, &TMemo::selectionChanged, memo, [memo] {
        if (!QAccessible::isActive())
            return;
        QAccessibleTextSelectionEvent event(memo, toInt(characterOf(*memo, memo->selectionStart())),
                                            toInt(characterOf(*memo, memo->selectionEnd())));
        event.setCursorPosition(toInt(characterOf(*memo, memo->cursorPosition())));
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

// Selection

void TMemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !memo()->hasSelection())
        return;
    *startOffset = toInt(characterOf(*memo(), memo()->selectionStart()));
    *endOffset = toInt(characterOf(*memo(), memo()->selectionEnd()));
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
        memo()->setSelection(byteOfCharacter(*memo(), startOffset),
                             byteOfCharacter(*memo(), endOffset));
}

int TMemoAccessible::cursorPosition() const
{
    return toInt(characterOf(*memo(), memo()->cursorPosition()));
}

void TMemoAccessible::setCursorPosition(int position)
{
    memo()->setCursorPosition(byteOfCharacter(*memo(), position));
}

// Text

int TMemoAccessible::characterCount() const
{
    return toInt(countCharacters(*memo()));
}

QString TMemoAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype from = byteOfCharacter(*memo(), startOffset);
    return memo()->plainText(from, std::max(from, byteOfCharacter(*memo(), endOffset)) - from);
}

// One character; a line break is one, as the caret steps over it.
TMemoAccessible::Range TMemoAccessible::characterAt(qsizetype offset) const
{
    const qsizetype length = memo()->length();
    if (offset >= length)
        return {length, length};
    return {offset, qsizetype(NextCharacter(memo()->document(), std::size_t(offset)))};
}

bool TMemoAccessible::isWordStart(qsizetype offset) const
{
    return offset <= 0
        || IsWordStart(memo()->document(), TMemo::characterClasses(), std::size_t(offset));
}

// From a word's start to the next word's start, as GTK's text view has it: the word with the
// blanks, punctuation and line breaks after it. A cut, a multiple of the reach, is a boundary
// too when no word starts in the reach before it.
TMemoAccessible::Range TMemoAccessible::wordAt(qsizetype offset) const
{
    const qsizetype length = memo()->length();
    if (offset >= length)
        return {length, length};
    // A cut never falls inside a CR LF.
    const auto boundaryAt = [this](qsizetype cut) {
        return offLineBreak(*memo(), cut);
    };
    const qsizetype cut = offset - offset % Reach;
    qsizetype start = offset;
    while (start > cut - Reach + 1 && !isWordStart(start))
        --start;
    const bool wordSinceCut = start > cut && isWordStart(start);
    if (!isWordStart(start))
        start = boundaryAt(cut);
    const qsizetype nextCut = cut + Reach;
    qsizetype end = offset + 1;
    while (end < nextCut && !isWordStart(end))
        ++end;
    if (isWordStart(end))
        return {start, end};
    if (!wordSinceCut)
        return {start, boundaryAt(nextCut)};
    while (end < nextCut + Reach && !isWordStart(end))
        ++end;
    return {start, isWordStart(end) ? end : boundaryAt(end)};
}

// Sentences never cross a line break, so only the line is searched, a reach of it at a time.
TMemoAccessible::Range TMemoAccessible::sentenceAt(qsizetype offset) const
{
    const qsizetype line = memo()->lineOfOffset(offset);
    qsizetype first = memo()->lineStart(line);
    qsizetype last = memo()->lineEnd(line);
    if (offset >= last)
        return characterAt(offset);
    first += (offset - first) / Reach * Reach;
    last = std::min(last, first + Reach);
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
    return byteOfCharacter(*memo(), offset);
}

QString TMemoAccessible::textOf(Range range, int *startOffset, int *endOffset) const
{
    *startOffset = toInt(characterOf(*memo(), range.first));
    *endOffset = toInt(characterOf(*memo(), range.second));
    return memo()->plainText(range.first, range.second - range.first);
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
    const auto before = qsizetype(PreviousCharacter(memo()->document(), std::size_t(start)));
    return textOf(itemAt(before, boundaryType), startOffset, endOffset);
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
    const QRect rect = memo()->characterRect(byteOfCharacter(*memo(), offset));
    return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local))
        return -1;
    return toInt(characterOf(*memo(), memo()->characterAt(local)));
}

// Scrolls without moving the caret: the start of the range goes to the top unless all of it is
// in view already. The scroll bar counts rows, and a row's rectangle says how many rows it lies
// from the top.
void TMemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype from = byteOfCharacter(*memo(), startIndex);
    const qsizetype to = std::max(from, byteOfCharacter(*memo(), endIndex));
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
    const qsizetype from = byteOfCharacter(*memo(), startOffset);
    memo()->removeText(from, std::max<qsizetype>(byteOfCharacter(*memo(), endOffset) - from, 0));
}

// The memo makes the text's line breaks CR LF and its NULs and characters outside the code page
// '?', as when it is typed.
void TMemoAccessible::insertText(int offset, const QString &text)
{
    memo()->insertText(byteOfCharacter(*memo(), offset), text);
}

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const qsizetype from = byteOfCharacter(*memo(), startOffset);
    memo()->replaceText(from, std::max<qsizetype>(byteOfCharacter(*memo(), endOffset) - from, 0),
                        text);
}
