#pragma once

#include "CaretSteps.h"
#include "RowLayout.h"
#include "TMemoComposition.h"
#include "TMemoDragAndDrop.h"
#include "TMemoPrimarySelection.h"
#include "TMemoStrings.h"
#include "TextDocument.h"
#include "UndoGrouping.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPointer>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QKeyEvent;
class QMenu;
class QMimeData;
class QPainter;

// A borderless multi-line plain-text edit whose text is a text document of the program's code
// page: one byte a character, CR LF between lines, no NUL. Characters outside the code page
// become '?' as they come in, and every line break that comes in becomes CR LF; lines() moves
// the text to and from files. Lines wrap at the width of the area, for display only. Tab leaves
// the memo; Ctrl+Tab types a tab.
//
// Offsets count bytes (characters) from the start of the text. The caret never rests between
// the CR and the LF of a line break. A row is one line of the display: a line of the text makes
// one or more rows.
class TMemo : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)

public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    TMemoStrings *lines() { return &m_lines; }
    const TMemoStrings *lines() const { return &m_lines; }
    // The text itself, for reading; edits go through the memo.
    const TextDocument &document() const { return *m_document; }

    // The most characters the memo takes.
    qsizetype capacity() const { return TextDocument::MaxLength; }

    QColor color() const;
    void setColor(const QColor &color);
    QColor fontColor() const;
    void setFontColor(const QColor &textColor);

    // `text` as the bytes of a text document fragment: letters sent decomposed joined first (e
    // and a combining acute are the code page's é), characters outside the code page and NUL
    // made '?', every line break (CR LF, CR, LF, U+2028, U+2029) made CR LF.
    static std::string toDocumentBytes(const QString &text);
    // A text document fragment decoded, its line breaks as Qt's '\n'.
    static QString fromDocumentBytes(std::string_view bytes);

    // The whole text decoded, its line breaks as '\n'; for small texts and tests.
    QString toPlainText() const;
    // Replaces the text, as a load does: caret at the start, no undo history. Throws
    // std::bad_alloc, with the text left empty, when there is no room for its rows.
    void setPlainText(const QString &text);

    qsizetype length() const;
    // `length` characters from `offset` on, decoded; line breaks stay "\r\n".
    QString text(qsizetype offset, qsizetype length) const;
    // The same with its line breaks as Qt's '\n', as other programs and readers take text.
    QString plainText(qsizetype offset, qsizetype length) const;

    qsizetype lineCount() const;
    qsizetype lineOfOffset(qsizetype offset) const;
    // The offset of the first character of `line`, and the offset just past its last, before
    // its CR LF.
    qsizetype lineStart(qsizetype line) const;
    qsizetype lineEnd(qsizetype line) const;
    // The row that shows `offset`: its first offset, and the offset just past its last character
    // (the line's end for its last row). An offset where a line wraps belongs to the row it
    // starts.
    qsizetype rowStart(qsizetype offset) const;
    qsizetype rowEnd(qsizetype offset) const;
    // Rows of the whole text at the current width; exact once wrapping has caught up.
    qint64 rowCount() const;
    bool isWrapDone() const;

    qsizetype cursorPosition() const { return m_position; }
    qsizetype anchorPosition() const { return m_anchor; }
    // Moves the caret to `position` (moved off the middle of a CR LF), the anchor too unless
    // `keepAnchor`, and scrolls it into view.
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    void setSelection(qsizetype anchor, qsizetype position);
    bool hasSelection() const { return m_anchor != m_position; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_position); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_position); }
    QString selectedText() const;

    // The rectangle of the character at `offset` in viewport coordinates (a caret-wide one at a
    // line's end); rows outside the view give rectangles outside the viewport.
    QRect characterRect(qsizetype offset) const;
    QRect cursorRect() const;
    // The offset nearest to `point` in viewport coordinates, where a click puts the caret.
    qsizetype offsetAt(const QPoint &point) const;
    // The offset of the character under `point`; the row's end right of its last character.
    qsizetype characterAt(const QPoint &point) const;
    void ensureCursorVisible();

    // Edits as a user's: one undo step each, caret after the new text, `text` made a text
    // document fragment as by toDocumentBytes().
    void insertText(qsizetype offset, const QString &text);
    void removeText(qsizetype offset, qsizetype length);
    void replaceText(qsizetype offset, qsizetype length, const QString &text);
    // Types `text` over the selection or at the caret.
    void insertPlainText(const QString &text);

    bool isUndoAvailable() const;
    bool isRedoAvailable() const;

    // The right-click menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All, each enabled only
    // when it can act; owned by the caller.
    QMenu *createStandardContextMenu();

    // The run of one kind of characters at `position` (a word, blanks or punctuation) within its
    // line, as a double-click selects it.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    // The classes of the code page's bytes that word steps and double-clicks go by.
    static const CharacterClasses &characterClasses();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void clear();

signals:
    // After every change of the text, a replacement of all of it included.
    void textChanged();
    // `length` characters now stand at `offset`; undo and redo included.
    void textInserted(qsizetype offset, qsizetype length);
    // `length` characters from `offset` on are about to go, and are still there to read.
    void textAboutToBeRemoved(qsizetype offset, qsizetype length);
    // `length` characters were taken from `offset` on.
    void textRemoved(qsizetype offset, qsizetype length);
    // The whole text is about to be replaced, and is still there to read.
    void textAboutToBeReset();
    // The whole text was replaced (a load or setPlainText()); caret and anchor are at 0.
    void textReset();
    void cursorPositionChanged();
    void selectionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TMemoStrings;
    friend class TMemoComposition;
    friend class TMemoDragAndDrop;
    friend class TMemoPrimarySelection;
    class Observer;
    // What a drag of the mouse selects by: after a double-click whole words, after a triple-click
    // whole lines.
    enum class SelectionUnit { Character, Word, Line };

    // Takes `length` bytes of `buffer` over as the whole text, its lines starting at `lines`.
    // Throws std::bad_alloc when the document refuses the buffer, leaving the text unchanged;
    // returns false when the view cannot follow so many lines and the text was left empty.
    bool resetText(TextBuffer buffer, std::size_t length, LineStarts lines);
    // Shows the document's new text from its start, or an empty one, returning false, when there
    // is no room for the rows of so many lines.
    bool textReplaced();
    void resetRows();
    // toDocumentBytes(), or none, with a beep, when there is no memory for the conversion: a
    // text pasted or dropped is refused as one too large to hold is.
    static std::optional<std::string> toDocumentBytesOrBeep(const QString &text);
    // The bytes of `length` characters from `offset`, as far as the text holds them.
    std::string_view bytes(qsizetype offset, qsizetype length) const;

    void updateColors(const QColor &background, const QColor &text);
    // Lays the text out anew in the widget's font.
    void applyFont();
    void updateFont();
    Fixed wrapWidth() const;
    int visibleRows() const;

    TextRow rowOf(qsizetype offset) const;
    // The row the caret is shown on.
    TextRow caretRow() const;
    TextRow rowAtY(int y) const;
    // The x (Fixed) of a viewport point within its row, up to the viewport's right edge.
    std::int64_t xInRow(const QPoint &point) const;
    // The nearest caret place to a viewport point in `row`.
    qsizetype offsetIn(TextRow row, const QPoint &point) const;
    QRect cursorRectAt(qsizetype offset) const;
    QRect characterRectIn(TextRow row, qsizetype offset) const;
    QRect cursorRectIn(TextRow row, qsizetype offset) const;

    void restartWrap();
    void wrapSome();
    void makeVisibleExact();
    void updateScrollBar();
    void scrollRows(qint64 count);
    // Paints the text, the drop place and the caret where they meet `area`.
    void paintText(QPainter &painter, const QRect &area);
    void paintRow(QPainter &painter, TextRow row, int y, bool showSelection, bool holdsPreedit);
    // Where the caret is drawn: in text being composed, at the composition's own cursor.
    QRect caretRect() const;
    void paintCaret(QPainter &painter);

    qsizetype validPosition(qsizetype position) const;
    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    // The x Up and Down keep to from the caret.
    std::int64_t caretColumn() const;
    // The row `rows` rows from the caret's, and the offset at `column` in it.
    std::pair<TextRow, qsizetype> rowMove(qint64 rows, std::int64_t column) const;
    // Moves the caret; `column` is the x later Up and Down keep to, -1 for the caret's own.
    void moveCursor(qsizetype position, bool keepAnchor, std::int64_t column = -1);
    // The same, for a caret put in `row`: at its end, where it splits a word, it stays on it.
    void moveCursorInRow(TextRow row, qsizetype position, bool keepAnchor,
                         std::int64_t column = -1);
    // Puts the caret where a click at `point` of the viewport does.
    void moveCursorToPoint(const QPoint &point, bool keepAnchor);
    void setCaretAndAnchor(qsizetype anchor, qsizetype position, bool atRowEnd = false);

    // Where the anchor and the caret stand, and the caret's line.
    struct CaretPlace
    {
        qsizetype anchor;
        qsizetype position;
        qsizetype line;
    };
    CaretPlace caretPlace() const;
    // Puts the caret at `caret` after an edit that began with it at `before`.
    void setCaretAfterEdit(const CaretPlace &before, qsizetype caret);

    void textWasInserted(qsizetype offset, qsizetype length, qsizetype lineBreaks);
    void textWasRemoved(qsizetype offset, qsizetype length, qsizetype lineBreaks);
    void textEdited();
    void afterEdit();
    bool replaceRange(qsizetype from, qsizetype to, const std::string &bytes, bool merge);
    void typeBytes(const std::string &bytes);
    void removeByKey(qsizetype from, qsizetype to);
    void editStep(qsizetype from, qsizetype to, const std::string &bytes);
    void undoOrRedo(bool redo);
    QMimeData *createMimeDataFromSelection() const;
    void insertFromMimeData(const QMimeData *source);
    void updatePrimarySelection();
    // Has the primary selection that the memo offered keep its text before the text changes.
    void keepPrimarySelection() noexcept;
    bool isEditingKey(QKeyEvent *event) const;
    bool handleStandardKey(QKeyEvent *event);
    void restartBlink();
    void selectUnit(SelectionUnit unit, qsizetype offset);
    // The character whose word or line a double or triple click at `point` selects: the one
    // under it, or right of its row, the row's last one shown.
    qsizetype characterToSelectAt(const QPoint &point) const;
    // Whether a caret ending text from `from` to `to` stands at the end of the text's last row,
    // which splits a word there.
    bool endsSplitRow(qsizetype from, qsizetype to) const;
    std::pair<qsizetype, qsizetype> selectionUnitAt(qsizetype offset) const;
    void extendSelection(const QPoint &point);
    void autoScroll();

    TMemoStrings m_lines;
    std::unique_ptr<TextDocument> m_document;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<RowLayout> m_layout;

    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyphs {};
    qreal m_ascent = 0;
    int m_rowHeight = 1;
    QList<quint32> m_glyphIndexes;
    QList<QPointF> m_glyphPositions;

    bool m_settingScrollBar = false;

    qsizetype m_position = 0;
    qsizetype m_anchor = 0;
    std::int64_t m_column = -1; // the x (Fixed) Up and Down keep to, -1 for none
    // The caret stands at the end of the row before its offset's, which splits a word there.
    bool m_caretAtRowEnd = false;

    TMemoComposition m_composition {this};
    // The primary selection the memo offered, while it is the one offered and keeps no bytes.
    QPointer<TMemoPrimarySelection> m_primarySelection;

    bool m_focused = false;
    bool m_caretShown = false;
    bool m_selecting = false;
    QPoint m_mousePoint; // where a selecting drag is, for scrolling on while it is past an edge
    SelectionUnit m_selectionUnit = SelectionUnit::Character;
    // The word or line a drag by words or lines started in.
    qsizetype m_unitAnchorStart = -1;
    qsizetype m_unitAnchorEnd = -1;
    // Where and when the last double-click was: a press soon after there is a triple-click.
    QPoint m_doubleClickPoint;
    std::optional<quint64> m_doubleClickTime;
    TMemoDragAndDrop m_dragAndDrop {this};
    QBasicTimer m_blinkTimer;
    QBasicTimer m_wrapTimer;
    QBasicTimer m_autoScrollTimer;

    UndoGrouping m_undoGrouping;
};
