/*
 * Edits plain text held as Windows-1252 bytes with CR LF line breaks in a TextDocument, wrapped
 * into rows by a RowLayout that measures in 1/64 pixel. Edits go to the document, whose Observer
 * calls back to update the layout, shift the caret and anchor, and emit change signals;
 * UndoGrouping decides when typing or removing closes an undo step. Wrapping runs in short slices
 * on an idle timer, and painting, scrolling and caret moves first make the rows in view exact.
 * QString text becomes document bytes on the way in, and CR LF becomes '\n' on the way out.
 */
#include "TMemo.h"

#include "AdjustLineBreaks.h"
#include "CodePage.h"
#include "PaletteColor.h"
#include "ScopeExit.h"
#include "TMemoAccessible.h"
#include "TMemoContextMenu.h"
#include "TextDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

using namespace Qt::StringLiterals;

namespace {

// The blank around the text, as Qt's own text areas leave it.
constexpr int Margin = 4;
// The caret's width in pixels; wrapWidth leaves it free at the right, so a caret after a full row
// stays in view.
constexpr int CaretWidth = 1;
// How long one slice of wrapping in the background may take, in nanoseconds: a keystroke or a
// paint that comes meanwhile waits for the slice to end.
constexpr qint64 WrapSlice = 2'000'000;
// Milliseconds between the scroll steps of a drag-selection held above or below the view.
constexpr int AutoScrollInterval = 50;

QString decode(std::string_view bytes)
{
    // Each byte decodes to one UTF-16 unit, so the string is sized to the byte count and filled in
    // place; CR LF pairs stay as they are, unlike in fromDocumentBytes.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    CodePage::Windows1252().ToUnicode(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

} // namespace

// Turns the document's notifications into the memo's updates. It holds a raw pointer to the memo,
// and the memo's destructor detaches it from the document.
class TMemo::Observer : public TextDocument::Observer
{
public:
    explicit Observer(TMemo *memo) : m_memo(memo) { }

    void TextAboutToChange(std::size_t lineBreaks) override
    {
        // Called before the layout learns of the change, while the offsets the primary selection
        // was offered with still describe its text.
        m_memo->keepPrimarySelection();
        m_memo->m_layout->TextAboutToChange(lineBreaks);
    }
    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        m_memo->textWasInserted(static_cast<qsizetype>(offset), static_cast<qsizetype>(length),
                                static_cast<qsizetype>(lineBreaks));
    }
    void TextAboutToBeRemoved(std::size_t offset, std::size_t length) override
    {
        // Only a signal here; the caret and anchor shift after the removal, in textWasRemoved.
        emit m_memo->textAboutToBeRemoved(static_cast<qsizetype>(offset),
                                          static_cast<qsizetype>(length));
    }
    void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        m_memo->textWasRemoved(static_cast<qsizetype>(offset), static_cast<qsizetype>(length),
                               static_cast<qsizetype>(lineBreaks));
    }

private:
    TMemo *m_memo;
};

// RowLayout takes *m_document, so the document has to exist before the layout is constructed.
TMemo::TMemo(QWidget *parent)
    : QAbstractScrollArea(parent), m_lines(this), m_document(std::make_unique<TextDocument>()),
      m_observer(std::make_unique<Observer>(this)),
      m_layout(std::make_unique<RowLayout>(*m_document))
{
    // From here on, every document change reaches the memo through the observer.
    m_document->SetObserver(m_observer.get());
    setFrameShape(NoFrame);
    // Rows always wrap at the view's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // paintEvent fills the whole area itself, so Qt need not clear the viewport first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // One scroll step is one row: the scroll bar's value is the top row's index.
    verticalScrollBar()->setSingleStep(1);
    // Widths go to the layout in 1/64 pixel: first the wrap width without margins and caret, then
    // the full viewport width.
    m_layout->SetWidth(wrapWidth(), viewport()->width() * 64);
    updateScrollBar();
    TMemoAccessible::attach(this);
}

TMemo::~TMemo()
{
    // Detached so that no notification reaches the observer or the memo while their members are
    // destroyed.
    m_document->SetObserver(nullptr);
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
    // Both roles are set in one call, each setter passing the other role's current colour.
    setPaletteColors(this, {{QPalette::Base, background}, {QPalette::Text, text}});
}

std::string TMemo::toDocumentBytes(const QString &text)
{
    // Composed to NFC, so a letter written as a base plus a combining mark can become one
    // Windows-1252 byte.
    QString lines = text.normalized(QString::NormalizationForm_C);
    // Unicode line and paragraph separators count as line breaks, like '\n'.
    lines.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    const std::string bytes = CodePage::Windows1252().FromUnicode(
        std::u16string_view(reinterpret_cast<const char16_t *>(lines.utf16()), lines.size()));
    // Room for every byte to double, as a lone '\n' becoming CR LF would; the result is cut to the
    // length AdjustLineBreaks returns.
    std::string result(2 * bytes.size(), '\0');
    result.resize(AdjustLineBreaks(bytes, result.data()));
    // The document never holds a zero byte: each one becomes '?'.
    std::replace(result.begin(), result.end(), '\0', '?');
    return result;
}

std::optional<std::string> TMemo::toDocumentBytesOrBeep(const QString &text)
{
    // An allocation failure beeps and returns nothing, so the callers drop the edit rather than
    // let bad_alloc escape.
    try {
        return toDocumentBytes(text);
    } catch (const std::bad_alloc &) {
        QApplication::beep();
        return std::nullopt;
    }
}

QString TMemo::toPlainText() const
{
    return plainText(0, length());
}

void TMemo::setPlainText(const QString &text)
{
    // Converted before any state changes, so a bad_alloc here leaves the text and the caret
    // untouched.
    const std::string bytes = toDocumentBytes(text);
    keepPrimarySelection();
    emit textAboutToBeReset();
    m_document->Reset(bytes);
    // textChanged goes out before the throw, so listeners see the empty text that replaced one the
    // view could not hold.
    const bool shown = textReplaced();
    emit textChanged();
    if (!shown)
        throw std::bad_alloc();
}

void TMemo::clear()
{
    setPlainText(QString());
}

// Takes over a prepared buffer and its line starts; false means the rows had no room and the text
// was emptied instead.
bool TMemo::resetText(TextBuffer buffer, std::size_t length, LineStarts lines)
{
    keepPrimarySelection();
    emit textAboutToBeReset();
    m_document->Reset(std::move(buffer), length, std::move(lines));
    return textReplaced();
}

bool TMemo::textReplaced()
{
    // The rows first: they alone may fail, and the caret and the selection are then still the
    // ones to tell gone.
    m_layout->SetTop({});
    bool shown = true;
    try {
        // Building the rows can throw bad_alloc for a text with very many lines.
        resetRows();
    } catch (const std::bad_alloc &) {
        // No room for the rows of so many lines: an empty text rather than one the view cannot
        // follow.
        m_document->Reset(std::string_view());
        resetRows();
        shown = false;
    }
    // Read before the caret and anchor are cleared, so the signals below report only real changes.
    const bool hadSelection = hasSelection();
    const bool moved = m_position != 0;
    m_position = m_anchor = 0;
    // -1: no remembered column for Up and Down.
    m_column = -1;
    m_caretAtRowEnd = false;
    // A reset text starts a new undo run and drops any composition in progress.
    m_undoGrouping.Break();
    m_composition.clear();
    updateScrollBar();
    viewport()->update();
    updateMicroFocus();
    emit textReset();
    if (moved)
        emit cursorPositionChanged();
    if (hadSelection)
        emit selectionChanged();
    return shown;
}

void TMemo::resetRows()
{
    // The background wrap restarts for the rebuilt rows, or stops if the layout is already done.
    m_layout->ResetRows();
    restartWrap();
}

qsizetype TMemo::length() const
{
    return static_cast<qsizetype>(m_document->Length());
}

QString TMemo::text(qsizetype offset, qsizetype length) const
{
    return decode(bytes(offset, length));
}

QString TMemo::plainText(qsizetype offset, qsizetype length) const
{
    return fromDocumentBytes(bytes(offset, length));
}

QString TMemo::fromDocumentBytes(std::string_view bytes)
{
    std::string_view rest = bytes;
    // Sized for a text without CR LF; each pair saves one unit, and the string is truncated to
    // what was written.
    QString plain(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    auto *const begin = reinterpret_cast<char16_t *>(plain.data());
    char16_t *out = begin;
    // In one pass: replacing each CR LF in the decoded text would move its rest every time.
    for (;;) {
        // Only the pair becomes '\n'; a lone CR or LF decodes as it is. Example: the bytes a, CR,
        // LF, b give "a\nb", 3 units.
        const std::size_t lineBreak = rest.find("\r\n");
        const std::string_view line = rest.substr(0, lineBreak);
        CodePage::Windows1252().ToUnicode(line, out);
        out += line.size();
        if (lineBreak == std::string_view::npos)
            break;
        *out++ = u'\n';
        // Skips both bytes of the pair.
        rest.remove_prefix(lineBreak + 2);
    }
    plain.truncate(out - begin);
    return plain;
}

std::string_view TMemo::bytes(qsizetype offset, qsizetype length) const
{
    // Out-of-range requests are clipped: offset 5 and length 10 on an 8-byte text give bytes 5 to
    // 8; a negative length gives none.
    offset = std::clamp<qsizetype>(offset, 0, this->length());
    length = std::clamp<qsizetype>(length, 0, this->length() - offset);
    return m_document->Range(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

qsizetype TMemo::lineCount() const
{
    return static_cast<qsizetype>(m_document->LineCount());
}

qsizetype TMemo::lineOfOffset(qsizetype offset) const
{
    // Offsets past the text are taken as its end.
    return static_cast<qsizetype>(m_document->LineOfOffset(
        static_cast<std::size_t>(std::clamp<qsizetype>(offset, 0, length()))));
}

qsizetype TMemo::lineStart(qsizetype line) const
{
    return static_cast<qsizetype>(m_document->LineStart(static_cast<std::size_t>(line)));
}

qsizetype TMemo::lineEnd(qsizetype line) const
{
    return static_cast<qsizetype>(m_document->LineEnd(static_cast<std::size_t>(line)));
}

qsizetype TMemo::rowStart(qsizetype offset) const
{
    // rowOf clamps the offset, so any value names a row.
    return static_cast<qsizetype>(m_layout->RowStart(rowOf(offset)));
}

qsizetype TMemo::rowEnd(qsizetype offset) const
{
    return static_cast<qsizetype>(m_layout->RowEnd(rowOf(offset)));
}

qint64 TMemo::rowCount() const
{
    return static_cast<qint64>(m_layout->RowCount());
}

bool TMemo::isWrapDone() const
{
    return m_layout->IsWrapDone();
}

// Layout

void TMemo::updateFont()
{
    QFont plain = font();
    // Widths must add up byte by byte, as the wrap counts them.
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::StyleStrategy(plain.styleStrategy() | QFont::PreferNoShaping));
    // The raw font lets paintRow draw glyph indexes at positions it computes itself, without Qt's
    // text layout.
    m_rawFont = QRawFont::fromFont(plain);
    const QFontMetricsF metrics(plain);
    m_ascent = metrics.ascent();
    // Ascent plus descent rounded up, at least 1 pixel, since row positions are divided by it.
    m_rowHeight = std::max(1, qCeil(metrics.ascent() + metrics.descent()));

    const CodePage &codePage = CodePage::Windows1252();
    // One character per byte value, decoded through the code page, so the glyph list lines up with
    // the bytes.
    QString characters(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        characters[byte] = QChar(codePage.ToUnicode(static_cast<unsigned char>(byte)));
    QList<quint32> glyphs = m_rawFont.glyphIndexesForString(characters);
    // Kept at 256 entries, so glyphs[byte] is in range for every byte.
    glyphs.resize(256);
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs);
    // Bytes the font has no glyph for show its box for missing glyphs, or else a '?'.
    quint32 fallback = 0;
    // Glyph 0 is the font's missing-glyph box; no positive advance for it means the font draws
    // none.
    qreal fallbackAdvance = m_rawFont.advancesForGlyphIndexes(QList<quint32> {0}).value(0).x();
    if (fallbackAdvance <= 0) {
        fallback = glyphs['?'];
        fallbackAdvance = advances.value('?').x();
    }
    Advances table;
    for (int byte = 0; byte < 256; ++byte) {
        qreal advance = advances.value(byte).x();
        quint32 glyph = glyphs[byte];
        // No width of their own: a tab's comes from tabStop through AdvanceAt, and CR and LF take
        // no room.
        if (byte == '\t' || byte == '\r' || byte == '\n') {
            advance = 0;
        } else if (glyph == 0 || advance <= 0) {
            glyph = fallback;
            advance = fallbackAdvance;
        }
        m_glyphs[byte] = glyph;
        // In 1/64 pixel: an advance of 7.25 pixels becomes 464.
        table.width[byte] = static_cast<Fixed>(std::lround(advance * 64));
        // widest is the largest width of any byte in the table.
        table.widest = std::max(table.widest, table.width[byte]);
    }
    const qreal average = std::max<qreal>(metrics.averageCharWidth(), 1);
    // A tab stop every 8 average characters: with an average of 6 pixels, that is 48 pixels, or
    // 3072 units.
    table.tabStop = static_cast<Fixed>(std::lround(8 * average * 64));
    m_layout->SetFont(table, static_cast<Fixed>(std::lround(average * 64)));
}

Fixed TMemo::wrapWidth() const
{
    // Example: a 200-pixel viewport leaves 200 - 8 - 1 = 191 pixels, 12224 units; a tiny view
    // still gets at least 1 pixel.
    return std::max(1, viewport()->width() - 2 * Margin - CaretWidth) * 64;
}

int TMemo::visibleRows() const
{
    // Full rows below the top margin, at least 1: a 300-pixel view with 15-pixel rows holds (300 -
    // 4) / 15 = 19.
    return std::max(1, (viewport()->height() - Margin) / m_rowHeight);
}

TextRow TMemo::rowOf(qsizetype offset) const
{
    return m_layout->RowOf(static_cast<std::size_t>(std::clamp<qsizetype>(offset, 0, length())));
}

TextRow TMemo::caretRow() const
{
    // Text being composed needs room after the caret, which a row's end does not have.
    return m_layout->CaretRow(static_cast<std::size_t>(m_position),
                              m_caretAtRowEnd && !m_composition.isComposing());
}

TextRow TMemo::rowAtY(int y) const
{
    // The margin above the first row belongs to it; above the view, rows count back from the top.
    const int index = y >= 0 ? std::max(0, y - Margin) / m_rowHeight
                             : static_cast<int>(std::floor(qreal(y - Margin) / m_rowHeight));
    // Example with 15-pixel rows: y = 3 is row 0, and y = -1 gives floor(-5 / 15) = -1, the row
    // above the top.
    return m_layout->StepRows(m_layout->Top(), index);
}

void TMemo::restartWrap()
{
    // A zero-interval timer fires once the event loop has nothing else to do, so wrapping goes on
    // between user events.
    if (m_layout->IsWrapDone())
        m_wrapTimer.stop();
    else
        m_wrapTimer.start(0, this);
}

void TMemo::wrapSome()
{
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    // Batches of 256 are passed to WrapSome until it reports nothing more or the slice is spent;
    // at least one batch runs.
    while (more && clock.nsecsElapsed() < WrapSlice)
        more = m_layout->WrapSome(256);
    // The scroll bar follows the row count as wrapping changes it.
    updateScrollBar();
    if (!more)
        m_wrapTimer.stop();
}

void TMemo::makeVisibleExact()
{
    // One row beyond a page, so a partly shown last row is exact too; the scroll bar is touched
    // only when row counts changed.
    m_layout->MakeExactFromTop(visibleRows() + 1);
    if (m_layout->RowsChanged())
        updateScrollBar();
}

void TMemo::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 page = visibleRows();
    // The last top row that still fills a page, capped at INT_MAX because QScrollBar takes ints.
    // Example: 100 rows and 19 per page give a range of 0 to 81.
    const qint64 last = std::clamp<qint64>(rowCount() - page, 0, INT_MAX);
    qint64 top = static_cast<qint64>(m_layout->RowIndex(m_layout->Top()));
    // A top past that range, as after a removal, is pulled back so the view ends with the last
    // row.
    if (top > last) {
        m_layout->SetTop(m_layout->RowAt(static_cast<std::uint64_t>(last)));
        top = static_cast<qint64>(m_layout->RowIndex(m_layout->Top()));
    }
    // scrollContentsBy ignores the value change made here, so the top row just set is not
    // recomputed from the bar.
    m_settingScrollBar = true;
    bar->setRange(0, static_cast<int>(last));
    bar->setPageStep(static_cast<int>(page));
    bar->setValue(static_cast<int>(top));
    m_settingScrollBar = false;
}

void TMemo::scrollContentsBy(int, int)
{
    if (m_settingScrollBar)
        return;
    // A move of the bar by the user sets the top row to the row at its value.
    m_layout->SetTop(m_layout->RowAt(static_cast<std::uint64_t>(verticalScrollBar()->value())));
    makeVisibleExact();
    viewport()->update();
    updateMicroFocus();
}

void TMemo::scrollRows(qint64 count)
{
    // StepRows from the current top; makeVisibleExact runs before the scroll bar is updated, so
    // its range counts the rows just made exact.
    m_layout->SetTop(m_layout->StepRows(m_layout->Top(), count));
    makeVisibleExact();
    updateScrollBar();
    viewport()->update();
}

void TMemo::ensureCursorVisible()
{
    const TextRow row = caretRow();
    const qint64 fromTop = m_layout->RowsFromTop(row);
    // Above the view, the caret's row becomes the top; below it, it becomes the bottom row, with
    // the top set visibleRows() - 1 rows earlier.
    if (fromTop < 0) {
        m_layout->SetTop(row);
    } else if (fromTop >= visibleRows()) {
        m_layout->SetTop(m_layout->StepRows(row, -(visibleRows() - 1)));
    } else {
        return;
    }
    makeVisibleExact();
    updateScrollBar();
    viewport()->update();
    // The scroll bar's update does not reach scrollContentsBy(), which would tell this.
    updateMicroFocus();
}

QRect TMemo::characterRect(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, length());
    return characterRectIn(rowOf(offset), offset);
}

QRect TMemo::characterRectIn(TextRow row, qsizetype offset) const
{
    const std::int64_t x = m_layout->XOf(row, std::size_t(offset));
    int width = CaretWidth;
    // At a row's end, after its last character, the rectangle is only caret-wide; otherwise it is
    // one character's advance, rounded to pixels, at least 1.
    if (std::size_t(offset) < m_layout->RowEnd(row))
        width = std::max(1, qRound(m_layout->AdvanceOf(std::size_t(offset), x) / 64.0));
    // The blanks at a row's break hang past the edge; what stands among them is shown at the edge.
    const std::int64_t shownX = std::min<std::int64_t>(x, wrapWidth());
    // Rows above the top give a negative y; it is clamped to half the int range so QRect
    // arithmetic on it cannot overflow.
    const qint64 y = Margin + m_layout->RowsFromTop(row) * m_rowHeight;
    return QRect(Margin + qFloor(shownX / 64.0),
                 static_cast<int>(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2)), width,
                 m_rowHeight);
}

QRect TMemo::cursorRect() const
{
    return cursorRectIn(caretRow(), m_position);
}

std::int64_t TMemo::xInRow(const QPoint &point) const
{
    // x in 1/64 pixel from the text's left edge; points beyond the right edge count as at the
    // viewport's width.
    return std::int64_t(std::min(point.x() - Margin, viewport()->width())) * 64;
}

qsizetype TMemo::offsetAt(const QPoint &point) const
{
    return offsetIn(rowAtY(point.y()), point);
}

qsizetype TMemo::offsetIn(TextRow row, const QPoint &point) const
{
    return static_cast<qsizetype>(m_layout->OffsetAt(row, xInRow(point)));
}

qsizetype TMemo::characterAt(const QPoint &point) const
{
    return static_cast<qsizetype>(m_layout->CharacterAt(rowAtY(point.y()), xInRow(point)));
}

// Painting

void TMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Filled before the layout work, so a failing layout still leaves the background painted.
    painter.fillRect(event->rect(), color());
    try {
        // The rows in view are made exact before they are read.
        makeVisibleExact();
        paintText(painter, event->rect());
    } catch (const std::bad_alloc &) {
        // No memory to lay out the rows in view: they stay blank until a later paint finds it.
    }
}

void TMemo::paintText(QPainter &painter, const QRect &area)
{
    // The selection is shown only while the memo has the focus.
    const bool showSelection = m_focused && hasSelection();
    // Text an input method is composing stands at the caret and pushes the rest of its row on.
    const bool composing = m_composition.isComposing();
    const TextRow preeditRow = composing ? caretRow() : TextRow {};
    const std::size_t lines = m_layout->LineCount();
    // Painting stops at the area's bottom or the viewport's, whichever comes first.
    const int bottom = std::min(viewport()->height(), area.bottom() + 1);
    TextRow row = m_layout->Top();
    for (int y = Margin; y < bottom; y += m_rowHeight) {
        // Rows ending above the area are stepped over without painting.
        if (y + m_rowHeight > area.top())
            paintRow(painter, row, y, showSelection, composing && row == preeditRow);
        // Next row: the next one of the same line, else the first row of the next line, else the
        // end of the text.
        if (row.row + 1 < m_layout->Rows(row.line)) {
            ++row.row;
        } else if (row.line + 1 < lines) {
            ++row.line;
            row.row = 0;
        } else {
            break;
        }
    }

    // During a drag over the memo, the drop point shows as a caret-wide bar.
    if (m_dragAndDrop.dropPosition() >= 0)
        painter.fillRect(cursorRectAt(m_dragAndDrop.dropPosition()), fontColor());
    // Drawn last, over the text; composing text shows even in the caret's off phase.
    if (m_focused && (m_caretShown || m_composition.isComposing()))
        paintCaret(painter);
}

QRect TMemo::cursorRectAt(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, length());
    return cursorRectIn(rowOf(offset), offset);
}

QRect TMemo::cursorRectIn(TextRow row, qsizetype offset) const
{
    QRect rect = characterRectIn(row, offset);
    rect.setWidth(CaretWidth);
    return rect;
}

void TMemo::paintRow(QPainter &painter, TextRow row, int y, bool showSelection, bool holdsPreedit)
{
    const auto start = static_cast<qsizetype>(m_layout->RowStart(row));
    const auto end = static_cast<qsizetype>(m_layout->RowEnd(row));
    const std::string_view text = bytes(start, end - start);
    const qreal baseline = y + m_ascent;
    // Glyphs are placed only until x passes a pixel beyond the viewport; the rest of the row stays
    // unmeasured.
    const std::int64_t limit = std::int64_t(viewport()->width() + 1) * 64;
    const Advances &advances = m_layout->FontAdvances();

    // Where in the row composed text is inserted, and the room it takes; SIZE_MAX matches no byte.
    const std::size_t preeditAt = holdsPreedit ? std::size_t(m_position - start) : SIZE_MAX;
    const std::int64_t preeditShift = holdsPreedit ? m_composition.width() : 0;

    // The selection's edges on this row are found as the glyphs are placed.
    const qsizetype from = std::max(selectionStart(), start);
    const qsizetype to = std::min(selectionEnd(), end);
    // The selection goes past this row's end, which is also its line's end, so the line break is
    // selected too.
    const bool lineBreakSelected
        = selectionEnd() > end && end == lineEnd(static_cast<qsizetype>(row.line));
    // A row whose only selected part is its line break still shows a selection.
    const bool selected = showSelection && (from < to || (from == to && lineBreakSelected));
    const std::size_t leftAt = selected ? std::size_t(from - start) : SIZE_MAX;
    const std::size_t rightAt = selected ? std::size_t(to - start) : SIZE_MAX;
    std::int64_t left = 0;
    std::int64_t right = 0;

    m_glyphIndexes.clear();
    m_glyphPositions.clear();
    std::int64_t x = 0;
    std::size_t shown = 0;
    // left and right are taken at the x where their byte starts, as the bytes are placed.
    for (; shown < text.size() && x <= limit; ++shown) {
        if (shown == leftAt)
            left = x;
        if (shown == rightAt)
            right = x;
        // The composed text pushes the bytes from the caret on by its width.
        if (shown == preeditAt)
            x += preeditShift;
        const char byte = text[shown];
        // Spaces and tabs take room but get no glyph.
        if (byte != '\t' && byte != ' ') {
            m_glyphIndexes.append(m_glyphs[static_cast<unsigned char>(byte)]);
            m_glyphPositions.append(QPointF(Margin + x / 64.0, baseline));
        }
        x += AdvanceAt(advances, static_cast<unsigned char>(byte), x);
    }
    // An edge at or past the last placed byte lies at the final x.
    if (leftAt >= shown)
        left = x;
    if (rightAt >= shown)
        right = x;

    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(m_glyphIndexes);
    run.setPositions(m_glyphPositions);
    painter.setPen(fontColor());
    painter.drawGlyphRun(QPointF(), run);

    if (!selected)
        return;
    // The selected line break shows as a space-wide box after the text.
    if (lineBreakSelected)
        right += advances.width[' '];
    const QRectF area(Margin + left / 64.0, y, (right - left) / 64.0, m_rowHeight);
    // The run is drawn a second time in the highlighted colour, clipped to the selection, so a
    // glyph the edge cuts is coloured correctly on each side.
    painter.fillRect(area, palette().color(QPalette::Active, QPalette::Highlight));
    painter.save();
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.drawGlyphRun(QPointF(), run);
    painter.restore();
}

QRect TMemo::caretRect() const
{
    QRect caret = cursorRect();
    // While composing, the caret stands inside the composed text, at the input method's cursor, in
    // whole pixels.
    if (m_composition.isComposing())
        caret.moveLeft(caret.left() + m_composition.cursorAdvance() / 64);
    return caret;
}

void TMemo::paintCaret(QPainter &painter)
{
    if (m_composition.isComposing()) {
        const QRect at = cursorRect();
        // Composed text is drawn over its own area with an underline; the off phase of the blink
        // hides only the caret bar.
        const QRect area(at.left(), at.top(), m_composition.width() / 64, at.height());
        painter.fillRect(area, color());
        painter.setFont(font());
        painter.setPen(fontColor());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_composition.text());
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        if (!m_caretShown)
            return;
    }
    painter.fillRect(caretRect(), fontColor());
}

// Caret and selection

qsizetype TMemo::validPosition(qsizetype position) const
{
    // Negative offsets are taken as 0; CaretOffset then picks the position the caret may take
    // there.
    return static_cast<qsizetype>(
        CaretOffset(*m_document, static_cast<std::size_t>(std::max<qsizetype>(position, 0))));
}

qsizetype TMemo::nextCharacter(qsizetype position) const
{
    return static_cast<qsizetype>(NextCharacter(*m_document, static_cast<std::size_t>(position)));
}

qsizetype TMemo::previousCharacter(qsizetype position) const
{
    return static_cast<qsizetype>(
        PreviousCharacter(*m_document, static_cast<std::size_t>(position)));
}

qsizetype TMemo::nextWord(qsizetype position) const
{
    return static_cast<qsizetype>(
        NextWord(*m_document, characterClasses(), static_cast<std::size_t>(position)));
}

qsizetype TMemo::previousWord(qsizetype position) const
{
    return static_cast<qsizetype>(
        PreviousWord(*m_document, characterClasses(), static_cast<std::size_t>(position)));
}

std::pair<qsizetype, qsizetype> TMemo::wordAt(qsizetype position) const
{
    const auto [from, to] = WordAt(*m_document, characterClasses(),
                                   static_cast<std::size_t>(std::max<qsizetype>(position, 0)));
    return {static_cast<qsizetype>(from), static_cast<qsizetype>(to)};
}

const CharacterClasses &TMemo::characterClasses()
{
    // Built once: a byte is a word character when its Windows-1252 character is a letter, a digit
    // or '_'.
    static const CharacterClasses classes = MakeCharacterClasses([](unsigned char byte) {
        const char16_t character = CodePage::Windows1252().ToUnicode(byte);
        return QChar(character).isLetterOrNumber() || character == u'_';
    });
    return classes;
}

std::int64_t TMemo::caretColumn() const
{
    // The column Up and Down remembered, else the caret's x in its row.
    return m_column >= 0 ? m_column : m_layout->XOf(caretRow(), std::size_t(m_position));
}

std::pair<TextRow, qsizetype> TMemo::rowMove(qint64 rows, std::int64_t column) const
{
    const TextRow from = caretRow();
    const TextRow to = m_layout->StepRows(from, rows);
    // No row further: the caret goes to the start of the text's first row or the end of its last.
    const std::size_t offset = to != from || rows == 0 ? m_layout->OffsetAt(to, column)
        : rows < 0                                     ? m_layout->RowStart(to)
                                                       : m_layout->RowCaretEnd(to);
    return {to, static_cast<qsizetype>(offset)};
}

void TMemo::setCursorPosition(qsizetype position, bool keepAnchor)
{
    moveCursor(position, keepAnchor);
}

void TMemo::setSelection(qsizetype anchor, qsizetype position)
{
    // Both ends are made valid positions, then the caret is scrolled into view.
    setCaretAndAnchor(validPosition(anchor), validPosition(position));
    ensureCursorVisible();
}

void TMemo::moveCursor(qsizetype position, bool keepAnchor, std::int64_t column)
{
    moveCursorInRow(rowOf(position), position, keepAnchor, column);
}

void TMemo::moveCursorInRow(TextRow row, qsizetype position, bool keepAnchor, std::int64_t column)
{
    // Whether the caret shows at the end of the given row rather than at the next row's start is
    // SplitsWordAt's answer for that row.
    position = validPosition(position);
    setCaretAndAnchor(keepAnchor ? m_anchor : position, position,
                      m_layout->SplitsWordAt(row, std::size_t(position)));
    // Set after setCaretAndAnchor, which clears it.
    m_column = column;
    ensureCursorVisible();
    // A selection grown by keys or mouse is offered as the primary selection.
    if (keepAnchor)
        updatePrimarySelection();
}

void TMemo::moveCursorToPoint(const QPoint &point, bool keepAnchor)
{
    const TextRow row = rowAtY(point.y());
    moveCursorInRow(row, offsetIn(row, point), keepAnchor);
}

void TMemo::setCaretAndAnchor(qsizetype anchor, qsizetype position, bool atRowEnd)
{
    // Up and Down keep to a column only from one of their own moves to the next.
    m_column = -1;
    const bool moved = position != m_position;
    // The caret moved on screen even at the same offset if it changed between a row's end and the
    // next row's start.
    const bool shownMoved = moved || atRowEnd != m_caretAtRowEnd;
    // The selection changed only when an end moved while text was or is selected; moving a bare
    // caret is not a selection change.
    const bool selectionMoved
        = (anchor != m_anchor || moved) && (hasSelection() || anchor != position);
    m_anchor = anchor;
    m_position = position;
    m_caretAtRowEnd = atRowEnd;
    // Every caret move passes here, and ends a run of typing or removing.
    m_undoGrouping.Break();
    // Every move shows the caret at once and restarts its blink.
    restartBlink();
    viewport()->update();
    if (shownMoved || selectionMoved)
        updateMicroFocus();
    if (moved)
        emit cursorPositionChanged();
    if (selectionMoved)
        emit selectionChanged();
}

QString TMemo::selectedText() const
{
    return text(selectionStart(), selectionEnd() - selectionStart());
}

void TMemo::selectAll()
{
    setCaretAndAnchor(0, length());
    updatePrimarySelection();
}

// Editing

void TMemo::textWasInserted(qsizetype offset, qsizetype length, qsizetype lineBreaks)
{
    m_layout->TextInserted(std::size_t(offset), std::size_t(length), std::size_t(lineBreaks));
    // An insertion at the caret's own offset puts the caret after it: typing "ab" at offset 5
    // leaves it at 7.
    if (m_position >= offset)
        m_position += length;
    if (m_anchor >= offset)
        m_anchor += length;
    textEdited();
    emit textInserted(offset, length);
    emit textChanged();
}

void TMemo::textWasRemoved(qsizetype offset, qsizetype length, qsizetype lineBreaks)
{
    m_layout->TextRemoved(std::size_t(offset), std::size_t(length), std::size_t(lineBreaks));
    // Offsets after the removed range move back by its length, and those inside it go to its
    // start. Removing 3 bytes at 10: 15 becomes 12, 11 becomes 10.
    const auto shift = [&](qsizetype &position) {
        if (position >= offset + length)
            position -= length;
        else if (position > offset)
            position = offset;
    };
    shift(m_position);
    shift(m_anchor);
    textEdited();
    emit textRemoved(offset, length);
    emit textChanged();
}

void TMemo::textEdited()
{
    // Only the background wrap and a repaint here; the caret is scrolled into view by afterEdit,
    // once the whole edit is done.
    restartWrap();
    viewport()->update();
}

void TMemo::afterEdit()
{
    // Rows in view first, so ensureCursorVisible reads exact rows.
    makeVisibleExact();
    ensureCursorVisible();
    restartBlink();
    updateMicroFocus();
}

bool TMemo::replaceRange(qsizetype from, qsizetype to, const std::string &bytes, bool merge)
{
    // Nothing removed and nothing inserted is no edit.
    if (from == to && bytes.empty())
        return false;
    // Refused when the new length, length - (to - from) + bytes.size(), would exceed capacity();
    // the caller sees false.
    if (std::size_t(length() - (to - from)) + bytes.size() > std::size_t(capacity()))
        return false;
    const CaretPlace before = caretPlace();
    try {
        // A replacement is one undo step. A single change goes without a group, which would
        // keep the next change from joining it.
        const bool replacing = to > from && !bytes.empty();
        if (replacing)
            m_document->BeginUndoGroup();
        // Ends the group on every exit, also when Remove or Insert throws.
        const ScopeExit group([this, replacing] {
            if (replacing)
                m_document->EndUndoGroup();
        });
        if (to > from) {
            m_document->Remove(std::size_t(from), std::size_t(to - from), merge);
        }
        if (!bytes.empty())
            m_document->Insert(std::size_t(from), bytes, merge);
    } catch (const std::bad_alloc &) {
        QApplication::beep();
        return false;
    }
    // The caret lands after the inserted bytes, with the selection collapsed there.
    setCaretAfterEdit(before, from + qsizetype(bytes.size()));
    afterEdit();
    return true;
}

TMemo::CaretPlace TMemo::caretPlace() const
{
    return {m_anchor, m_position, lineOfOffset(m_position)};
}

void TMemo::setCaretAfterEdit(const CaretPlace &before, qsizetype caret)
{
    // The edit moved the caret and anchor with the text; a move is told from where they stood.
    // A caret the edit left where it was stays on the row it was shown on.
    const bool atRowEnd
        = caret == before.position && m_position == caret && caretRow() != rowOf(caret);
    // The pre-edit anchor and caret are put back, so setCaretAndAnchor compares with them and
    // signals the moves as the user sees them.
    m_anchor = before.anchor;
    m_position = before.position;
    setCaretAndAnchor(caret, caret, atRowEnd);
    // At the same offset past a line break more or less, a reader, who counts a line break as
    // one character, sees the caret move.
    if (caret == before.position && lineOfOffset(caret) != before.line)
        emit cursorPositionChanged();
}

void TMemo::typeBytes(const std::string &bytes)
{
    const auto now = std::chrono::steady_clock::now();
    const auto caret = static_cast<std::size_t>(m_position);
    // When BeginsWord holds, or Joins refuses this typing at this caret and time, the open undo
    // step is closed first, so the bytes start a new one.
    if (UndoGrouping::BeginsWord(*m_document, characterClasses(), caret, bytes)
        || !m_undoGrouping.Joins(UndoGrouping::Edit::Typing, caret, now))
        m_document->CloseUndoStep();
    // Recorded at the caret after the edit, where the next keystroke's Joins check looks.
    if (replaceRange(selectionStart(), selectionEnd(), bytes, true))
        m_undoGrouping.Edited(UndoGrouping::Edit::Typing, std::size_t(m_position), now);
}

// Backspace, Delete and their word steps take the selection if there is one, else `from` to
// `to`; keys held down make one undo step.
void TMemo::removeByKey(qsizetype from, qsizetype to)
{
    // A selection is removed as an undo step of its own, whatever the key.
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_undoGrouping.Joins(UndoGrouping::Edit::Removing, std::size_t(m_position), now))
        m_document->CloseUndoStep();
    if (replaceRange(from, to, std::string(), true))
        m_undoGrouping.Edited(UndoGrouping::Edit::Removing, std::size_t(m_position), now);
}

void TMemo::editStep(qsizetype from, qsizetype to, const std::string &bytes)
{
    // Closed on both sides, so a paste, a cut or an edit through these methods is one undo step,
    // never merged with typing.
    m_document->CloseUndoStep();
    replaceRange(from, to, bytes, false);
    m_document->CloseUndoStep();
}

void TMemo::insertText(qsizetype offset, const QString &text)
{
    replaceText(offset, 0, text);
}

void TMemo::removeText(qsizetype offset, qsizetype length)
{
    replaceText(offset, length, QString());
}

void TMemo::replaceText(qsizetype offset, qsizetype length, const QString &text)
{
    const qsizetype from = validPosition(offset);
    // The end is clamped between the start and the text's length before it is made a valid
    // position, so a negative length removes nothing.
    const qsizetype to
        = validPosition(std::clamp<qsizetype>(offset + length, from, this->length()));
    if (const std::optional<std::string> bytes = toDocumentBytesOrBeep(text))
        editStep(from, to, *bytes);
}

void TMemo::insertPlainText(const QString &text)
{
    if (const std::optional<std::string> bytes = toDocumentBytesOrBeep(text))
        editStep(selectionStart(), selectionEnd(), *bytes);
}

bool TMemo::isUndoAvailable() const
{
    return m_document->CanUndo();
}

bool TMemo::isRedoAvailable() const
{
    return m_document->CanRedo();
}

void TMemo::undo()
{
    undoOrRedo(false);
}

void TMemo::redo()
{
    undoOrRedo(true);
}

void TMemo::undoOrRedo(bool redo)
{
    // Even with nothing to do, an undo or a redo ends a run of typing.
    m_undoGrouping.Break();
    if (!(redo ? m_document->CanRedo() : m_document->CanUndo()))
        return;
    const CaretPlace before = caretPlace();
    TextDocument::Change change;
    try {
        // An allocation failure leaves the caret where it was.
        change = redo ? m_document->Redo() : m_document->Undo();
    } catch (const std::bad_alloc &) {
        QApplication::beep();
        return;
    }
    // The caret goes to the end of the changed range.
    setCaretAfterEdit(before, static_cast<qsizetype>(change.offset + change.length));
    afterEdit();
}

void TMemo::cut()
{
    if (!hasSelection())
        return;
    // Copied before the removal, while the selection still holds the text.
    copy();
    deleteSelection();
}

void TMemo::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TMemo::paste()
{
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void TMemo::deleteSelection()
{
    if (hasSelection())
        editStep(selectionStart(), selectionEnd(), std::string());
}

// The selection as plain text, its line breaks as Qt's '\n'.
QMimeData *TMemo::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(plainText(selectionStart(), selectionEnd() - selectionStart()));
    return data;
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertPlainText(source->text());
}

void TMemo::updatePrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    // The offer gets the selection's offsets; m_primarySelection lets keepPrimarySelection tell it
    // to keep its bytes before the text changes.
    auto *offer = new TMemoPrimarySelection(this, selectionStart(), selectionEnd());
    clipboard->setMimeData(offer, QClipboard::Selection);
    m_primarySelection = offer;
}

void TMemo::keepPrimarySelection() noexcept
{
    if (!m_primarySelection)
        return;
    try {
        m_primarySelection->keepBytes();
    } catch (const std::bad_alloc &) {
        // What was selected cannot be kept: better nothing to paste than other text.
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    }
    // Forgotten afterwards, so later changes do nothing more for it.
    m_primarySelection = nullptr;
}

QMenu *TMemo::createStandardContextMenu()
{
    return new TMemoContextMenu(this, this);
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint position = event->globalPos();
    // From the keyboard, the menu opens at the caret, scrolled into view as a typed key would.
    if (event->reason() != QContextMenuEvent::Mouse) {
        ensureCursorVisible();
        position = viewport()->mapToGlobal(cursorRect().bottomLeft());
    }
    menu->popup(position);
}

// Keyboard

bool TMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes the key arrive here as a key press, not as a window
        // shortcut bound to the same keys.
        if (isEditingKey(key))
            key->accept();
    }
    const bool handled = QAbstractScrollArea::event(event);
    // The font is measured once the memo is polished, before it is first shown: a form sets the
    // memo's font right after making it, and measuring the inherited font's glyphs first would
    // cost the start some milliseconds.
    if (event->type() == QEvent::Polish)
        applyFont();
    return handled;
}

bool TMemo::isEditingKey(QKeyEvent *event) const
{
    // Every standard key that handleStandardKey acts on, so none of them is taken by a window
    // shortcut.
    static constexpr QKeySequence::StandardKey keys[] = {
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Cut,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::Delete,
        QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
    };
    for (const QKeySequence::StandardKey key : keys) {
        if (event->matches(key))
            return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab types a tab and Ctrl+Y redoes, as keyPressEvent handles them.
    if (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        return true;
    if (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier)
        return true;
    // Keys that type a printable character without Ctrl, Alt or Meta are claimed as well.
    return !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && !event->text().isEmpty() && event->text().front().isPrint();
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Enter too breaks the line: the text has no other kind of line break.
        if (!(modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier))) {
            // The document's only line break is CR LF; Alt or Meta leave the key to others.
            typeBytes("\r\n");
            return;
        }
        break;
    case Qt::Key_Tab:
        if (modifiers == Qt::ControlModifier) {
            // Ctrl+Tab types a tab; plain Tab is left to focus movement.
            typeBytes("\t");
            return;
        }
        break;
    case Qt::Key_Y:
        if (modifiers == Qt::ControlModifier) {
            // Ctrl+Y redoes besides the platform's Redo key.
            redo();
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (!(modifiers & ~Qt::ShiftModifier)) {
            // Shift+Backspace too removes the character before the caret.
            removeByKey(previousCharacter(m_position), m_position);
            return;
        }
        break;
    case Qt::Key_F10:
        // The menu's key where a keyboard has no Menu key.
        if (modifiers == Qt::ShiftModifier) {
            const QPoint caret = cursorRect().bottomLeft();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, viewport()->mapTo(this, caret),
                                   viewport()->mapToGlobal(caret), modifiers);
            // Sent as a keyboard menu event, so contextMenuEvent opens the menu at the caret.
            QCoreApplication::sendEvent(this, &menu);
            return;
        }
        break;
    default:
        break;
    }
    // Moves, selection, clipboard, undo and deletions, matched by the platform's key bindings.
    if (handleStandardKey(event))
        return;

    // The caret stops at the ends of the text; an arrow key must not reach the form then.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->accept();
        return;
    default:
        break;
    }

    // Alt with a letter is a shortcut, never typing; so is Ctrl with one.
    const QString text = event->text();
    // Ctrl+Alt together is AltGr on some keyboards, which types.
    const bool altGr = (modifiers & Qt::AltModifier) && (modifiers & Qt::ControlModifier);
    // Ctrl, Alt or Meta make a shortcut unless Ctrl and Alt come together as AltGr.
    const bool shortcut
        = (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) && !altGr;
    if (shortcut || text.isEmpty()) {
        event->ignore();
        return;
    }
    const std::string bytes = toDocumentBytes(text);
    // Control bytes and DEL are not typed, so the key goes on to the parent; bytes from 0x80 up
    // are Windows-1252 characters and are typed.
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 0x20 && value != 0x7f;
    });
    if (!printable) {
        event->ignore();
        return;
    }
    typeBytes(bytes);
}

bool TMemo::handleStandardKey(QKeyEvent *event)
{
    struct Move
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    const auto matches = [event](const Move &keys, bool &select) {
        if (event->matches(keys.move)) {
            select = false;
            return true;
        }
        if (event->matches(keys.select)) {
            select = true;
            return true;
        }
        return false;
    };
    bool select = false;
    const qsizetype position = m_position;
    if (matches({QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}, select)) {
        // With a selection, Right and Left collapse it to its end or start instead of stepping.
        moveCursor(!select && hasSelection() ? selectionEnd() : nextCharacter(position), select);
    } else if (matches({QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
                       select)) {
        moveCursor(!select && hasSelection() ? selectionStart() : previousCharacter(position),
                   select);
    } else if (matches({QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord}, select)) {
        // The word moves step by word starts, unlike the word deletions, which use nextWord and
        // previousWord.
        moveCursor(qsizetype(NextWordStart(*m_document, characterClasses(), std::size_t(position))),
                   select);
    } else if (matches({QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
                       select)) {
        moveCursor(
            qsizetype(PreviousWordStart(*m_document, characterClasses(), std::size_t(position))),
            select);
    } else if (matches({QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine}, select)) {
        // The column is passed on, so a run of Up or Down returns to it after crossing shorter
        // rows.
        const std::int64_t column = caretColumn();
        const auto [row, target] = rowMove(1, column);
        moveCursorInRow(row, target, select, column);
    } else if (matches({QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
                       select)) {
        const std::int64_t column = caretColumn();
        const auto [row, target] = rowMove(-1, column);
        moveCursorInRow(row, target, select, column);
    } else if (matches({QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage}, select)) {
        const std::int64_t column = caretColumn();
        const auto [row, target] = rowMove(visibleRows(), column);
        // The page keys also scroll the view by a page, so the caret keeps its place on screen.
        scrollRows(visibleRows());
        moveCursorInRow(row, target, select, column);
    } else if (matches({QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
                       select)) {
        const std::int64_t column = caretColumn();
        const auto [row, target] = rowMove(-visibleRows(), column);
        scrollRows(-visibleRows());
        moveCursorInRow(row, target, select, column);
    } else if (matches({QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
                       select)) {
        // Home and End go to the ends of the caret's row, not of its line.
        moveCursor(static_cast<qsizetype>(m_layout->RowStart(caretRow())), select);
    } else if (matches({QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine}, select)) {
        const TextRow row = caretRow();
        moveCursorInRow(row, static_cast<qsizetype>(m_layout->RowCaretEnd(row)), select);
    } else if (matches({QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
                       select)) {
        moveCursor(0, select);
    } else if (matches({QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
                       select)) {
        moveCursor(length(), select);
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Delete)) {
        removeByKey(position, nextCharacter(position));
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeByKey(previousWord(position), position);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeByKey(position, nextWord(position));
    } else {
        return false;
    }
    // Accepted so the key does not reach the form.
    event->accept();
    return true;
}

// Input methods

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // The caret's row before and after the update tells whether the composition moved it.
    const TextRow shownOn = caretRow();
    m_composition.inputMethodEvent(event);
    // A composition at the end of a row that splits a word moves on to the next row's start.
    if (caretRow() != shownOn) {
        ensureCursorVisible();
        updateMicroFocus();
    }
    viewport()->update();
    event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (const std::optional<QVariant> answer = m_composition.inputMethodQuery(query))
        return *answer;
    // Queries the composition does not answer go to the base class.
    return QAbstractScrollArea::inputMethodQuery(query);
}

// Focus and the caret's blink

void TMemo::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    // Nothing is selected when the focus comes from elsewhere in the window; the selection
    // stays across a menu or a switch of windows.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::MouseFocusReason && hasSelection())
        setCaretAndAnchor(m_position, m_position, m_caretAtRowEnd);
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    // Focus lost to a popup, such as the context menu, keeps the caret and the selection shown.
    if (event->reason() != Qt::PopupFocusReason) {
        m_focused = false;
        m_blinkTimer.stop();
        m_caretShown = false;
    }
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TMemo::restartBlink()
{
    // The caret appears at once and toggles every half flash time; below 2 ms the timer is not
    // started and the caret stays lit.
    m_caretShown = m_focused;
    const int flashTime = QApplication::cursorFlashTime();
    if (m_focused && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
    // Only the caret's rectangle, a pixel wider on each side, is repainted.
    viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
}

void TMemo::timerEvent(QTimerEvent *event)
{
    // Three timers share this handler, told apart by their ids; any other goes to the base class.
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == m_wrapTimer.timerId()) {
        wrapSome();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();

    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Before the first polish, the font is left for the Polish event, which applies it once.
    if (event->type() == QEvent::FontChange && testAttribute(Qt::WA_WState_Polished))
        applyFont();
}

void TMemo::applyFont()
{
    // New widths mean new rows: the font is measured first, then the rows are rebuilt, made exact
    // in view and counted into the scroll bar.
    updateFont();
    resetRows();
    makeVisibleExact();
    updateScrollBar();
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Wrapping starts over only when SetWidth reports a change.
    if (m_layout->SetWidth(wrapWidth(), viewport()->width() * 64))
        restartWrap();
    makeVisibleExact();
    updateScrollBar();
}

// Mouse

void TMemo::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Any press first commits an unfinished composition.
    m_composition.commit();
    // A middle click puts the caret at the point and pastes the primary selection, where the
    // platform has one.
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QMimeData *data = clipboard->mimeData(QClipboard::Selection);
            if (data && data->hasText()) {
                moveCursorToPoint(point, false);
                insertPlainText(data->text());
            }
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A plain press selects by characters again.
    m_selectionUnit = SelectionUnit::Character;
    // Timed by the events' own clocks, which a busy program reads late.
    const bool tripleClick = m_doubleClickTime
        && event->timestamp() - *m_doubleClickTime
            < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval())
        && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // Cleared so a fourth click does not select a line again.
    m_doubleClickTime.reset();
    if (tripleClick) {
        selectUnit(SelectionUnit::Line, characterToSelectAt(point));
        return;
    }
    // A press that the drag helper takes starts no selection.
    if (m_dragAndDrop.mousePressed(point, characterAt(point),
                                   event->modifiers() & Qt::ShiftModifier))
        return;
    m_selecting = true;
    // Shift-click extends the selection from the anchor.
    moveCursorToPoint(point, event->modifiers() & Qt::ShiftModifier);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second middle-click soon after the first pastes again.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_doubleClickPoint = event->position().toPoint();
    m_doubleClickTime = event->timestamp();
    selectUnit(SelectionUnit::Word, characterToSelectAt(m_doubleClickPoint));
}

// Clamped to the last character of the row, so a click past a row's text selects its last word or
// line, not the next row's.
qsizetype TMemo::characterToSelectAt(const QPoint &point) const
{
    const TextRow row = rowAtY(point.y());
    const std::size_t start = m_layout->RowStart(row);
    const std::size_t end = m_layout->RowCaretEnd(row);
    return static_cast<qsizetype>(
        std::min(m_layout->CharacterAt(row, xInRow(point)), end > start ? end - 1 : start));
}

bool TMemo::endsSplitRow(qsizetype from, qsizetype to) const
{
    // True when the range is not empty and its end is where the row holding its last byte splits a
    // word, so the caret shows at that row's end.
    return to > from && m_layout->SplitsWordAt(rowOf(to - 1), std::size_t(to));
}

// Selects the word or the line at `offset`, and drags on by such units.
void TMemo::selectUnit(SelectionUnit unit, qsizetype offset)
{
    m_selectionUnit = unit;
    const auto [from, to] = selectionUnitAt(offset);
    m_unitAnchorStart = from;
    m_unitAnchorEnd = to;
    m_selecting = true;
    // A unit selection replaces any pending drag.
    m_dragAndDrop.cancel();
    setCaretAndAnchor(from, to, endsSplitRow(from, to));
    updatePrimarySelection();
}

std::pair<qsizetype, qsizetype> TMemo::selectionUnitAt(qsizetype offset) const
{
    // Word or line; for characters, an empty range at the nearest valid position.
    if (m_selectionUnit == SelectionUnit::Word)
        return wordAt(offset);
    if (m_selectionUnit == SelectionUnit::Line) {
        const auto [from, to] = LineAt(*m_document, static_cast<std::size_t>(offset));
        return {static_cast<qsizetype>(from), static_cast<qsizetype>(to)};
    }
    return {validPosition(offset), validPosition(offset)};
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // A move that belongs to a drag goes no further.
    if (m_dragAndDrop.mouseMoved(point))
        return;
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = point;
    // Inside the view the pointer extends the selection directly; outside it, the timer also
    // scrolls toward the pointer every 50 ms while the button is held.
    if (viewport()->rect().contains(point))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(AutoScrollInterval, this);
    extendSelection(point);
}

void TMemo::extendSelection(const QPoint &point)
{
    const TextRow row = rowAtY(point.y());
    const bool byCharacters = m_selectionUnit == SelectionUnit::Character;
    // By units, the character under the pointer decides the unit.
    const qsizetype offset = byCharacters ? offsetIn(row, point) : characterToSelectAt(point);
    const auto [from, to] = selectionUnitAt(offset);
    if (byCharacters) {
        // By characters, the anchor stays and the caret follows the pointer.
        setCaretAndAnchor(m_anchor, from, m_layout->SplitsWordAt(row, std::size_t(from)));
    } else if (offset < m_unitAnchorStart) {
        setCaretAndAnchor(m_unitAnchorEnd, from);
    } else {
        // Dragging on: the selection runs from the first unit's start to the further of the two
        // units' ends.
        const qsizetype end = std::max(to, m_unitAnchorEnd);
        setCaretAndAnchor(m_unitAnchorStart, end, endsSplitRow(m_unitAnchorStart, end));
    }
    ensureCursorVisible();
}

void TMemo::autoScroll()
{
    const QPoint point = m_mousePoint;
    // The further outside, the faster: with 15-pixel rows, 40 pixels above the view scrolls back 1
    // + 40 / 15 = 3 rows.
    if (point.y() < 0)
        scrollRows(-1 - (-point.y()) / m_rowHeight);
    else if (point.y() >= viewport()->height())
        scrollRows(1 + (point.y() - viewport()->height()) / m_rowHeight);
    // Extended even without scrolling, as when the pointer is beside the view.
    extendSelection(point);
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    // Auto-scroll stops on the release of any button.
    m_autoScrollTimer.stop();
    if (event->button() != Qt::LeftButton)
        return;
    m_dragAndDrop.mouseReleased(event->position().toPoint());
    if (m_selecting) {
        m_selecting = false;
        // The primary selection is offered once, when the drag ends, not at each move.
        updatePrimarySelection();
    }
    // A click brings up the on-screen keyboard, where there is one, as in Qt's own text fields
    // under every style Qt comes with.
    if (qApp->autoSipEnabled() && viewport()->rect().contains(event->position().toPoint()))
        QGuiApplication::inputMethod()->show();
}

// Drag and drop

void TMemo::dragEnterEvent(QDragEnterEvent *event)
{
    // Drag events go to the drag-and-drop helper, whose drop position paintText draws.
    m_dragAndDrop.dragEnterEvent(event);
}

void TMemo::dragMoveEvent(QDragMoveEvent *event)
{
    m_dragAndDrop.dragMoveEvent(event);
}

void TMemo::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragAndDrop.dragLeaveEvent();
}

void TMemo::dropEvent(QDropEvent *event)
{
    m_dragAndDrop.dropEvent(event);
}
