#include "TMemo.h"

#include "AdjustLineBreaks.h"
#include "CodePage.h"
#include "LineRows.h"
#include "PaletteColor.h"
#include "ScopeExit.h"
#include "TMemoAccessible.h"
#include "TextDocument.h"
#include "WrapLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QIcon>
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
constexpr int CaretWidth = 1;
// Typing after a pause this long starts an undo step of its own.
constexpr qint64 TypingPause = 1000;
// How long one slice of wrapping in the background may take, in nanoseconds: a keystroke or a
// paint that comes meanwhile waits for the slice to end.
constexpr qint64 WrapSlice = 2'000'000;
// How far around the caret an input method sees the text.
constexpr qsizetype SurroundingReach = 512;
constexpr int AutoScrollInterval = 50;

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

bool isLineBreak(char byte)
{
    return byte == '\r' || byte == '\n';
}

// Kinds of characters a word step or a double-click keeps together.
int characterClass(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    if (isBlank(byte))
        return 0;
    if (isLineBreak(byte))
        return 1;
    const char16_t character = CodePage::Windows1252().ToUnicode(value);
    return QChar(character).isLetterOrNumber() || character == u'_' ? 2 : 3;
}

QString decode(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    CodePage::Windows1252().ToUnicode(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QString withShortcut(const QString &text, QKeySequence::StandardKey key)
{
    const QKeySequence sequence(key);
    if (sequence.isEmpty() || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return text;
    return text + u'\t' + sequence.toString(QKeySequence::NativeText);
}

} // namespace

class TMemo::Observer : public TextDocument::Observer
{
public:
    explicit Observer(TMemo *memo) : m_memo(memo) { }

    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        m_memo->textWasInserted(static_cast<qsizetype>(offset), static_cast<qsizetype>(length),
                                static_cast<qsizetype>(lineBreaks));
    }
    void TextAboutToBeRemoved(std::size_t offset, std::size_t length) override
    {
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

TMemo::TMemo(QWidget *parent)
    : QAbstractScrollArea(parent), m_lines(this), m_document(std::make_unique<TextDocument>()),
      m_observer(std::make_unique<Observer>(this)), m_rows(std::make_unique<LineRows>()),
      m_advances(std::make_unique<Advances>())
{
    m_document->SetObserver(m_observer.get());
    setFrameShape(NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    updateFont();
    m_width = wrapWidth();
    m_rows->Reset(1, [](std::size_t, std::size_t) { return 1u; });
    updateScrollBar();
    TMemoAccessible::attach(this);
}

TMemo::~TMemo()
{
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
    setPaletteColors(this, {{QPalette::Base, background}, {QPalette::Text, text}});
}

std::string TMemo::toDocumentBytes(const QString &text)
{
    QString lines = text;
    lines.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    const std::string bytes = CodePage::Windows1252().FromUnicode(
        std::u16string_view(reinterpret_cast<const char16_t *>(lines.utf16()), lines.size()));
    std::string result(2 * bytes.size(), '\0');
    result.resize(AdjustLineBreaks(bytes, result.data()));
    std::replace(result.begin(), result.end(), '\0', '?');
    return result;
}

QString TMemo::toPlainText() const
{
    QString text = decode(m_document->Text());
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

void TMemo::setPlainText(const QString &text)
{
    const std::string bytes = toDocumentBytes(text);
    m_document->Reset(bytes);
    textReplaced();
    emit textChanged();
}

void TMemo::clear()
{
    setPlainText(QString());
}

void TMemo::resetText(TextBuffer buffer, std::size_t length, LineStarts lines)
{
    m_document->Reset(std::move(buffer), length, std::move(lines));
    try {
        textReplaced();
    } catch (const std::bad_alloc &) {
        // No room for the rows of so many lines: an empty text rather than one the view cannot
        // follow.
        m_document->Reset(std::string_view());
        textReplaced();
        throw;
    }
}

void TMemo::textReplaced()
{
    const bool hadSelection = hasSelection();
    const bool moved = m_position != 0;
    m_position = m_anchor = 0;
    m_column = -1;
    m_lastEdit = LastEdit::None;
    m_preedit.clear();
    m_top = {};
    forgetWrappedLines(0);
    resetRows();
    updateScrollBar();
    viewport()->update();
    updateMicroFocus();
    emit textReset();
    if (moved)
        emit cursorPositionChanged();
    if (hadSelection)
        emit selectionChanged();
}

void TMemo::resetRows()
{
    // Each run of lines as if its lines were alike: the view makes the lines it shows exact, and
    // the wrap the rest.
    m_rows->Reset(m_document->LineCount(), [this](std::size_t first, std::size_t end) {
        const std::size_t lines = end - first;
        const std::size_t characters
            = m_document->LineStart(end) - m_document->LineStart(first) - 2 * lines;
        return std::uint64_t(lines) * estimateRows(characters / lines);
    });
    m_wrapFrom = 0;
    restartWrap();
}

std::uint32_t TMemo::estimateRows(std::size_t length) const
{
    const std::uint64_t width = std::max(m_width, 1);
    const std::uint64_t rows
        = (std::uint64_t(length) * std::uint64_t(m_average) + width - 1) / width;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, UINT32_MAX));
}

qsizetype TMemo::length() const
{
    return static_cast<qsizetype>(m_document->Length());
}

QString TMemo::text(qsizetype offset, qsizetype length) const
{
    offset = std::clamp<qsizetype>(offset, 0, this->length());
    length = std::clamp<qsizetype>(length, 0, this->length() - offset);
    return decode(bytes(offset, length));
}

std::string_view TMemo::bytes(qsizetype offset, qsizetype length) const
{
    return m_document->Range(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

char TMemo::byteAt(qsizetype offset) const
{
    return m_document->At(static_cast<std::size_t>(offset));
}

qsizetype TMemo::lineCount() const
{
    return static_cast<qsizetype>(m_document->LineCount());
}

qsizetype TMemo::lineOfOffset(qsizetype offset) const
{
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
    const Row row = rowOf(std::clamp<qsizetype>(offset, 0, length()));
    return rowFirstOffset(row.line, row.row);
}

qsizetype TMemo::rowEnd(qsizetype offset) const
{
    const Row row = rowOf(std::clamp<qsizetype>(offset, 0, length()));
    return rowEndOffset(row.line, row.row);
}

qint64 TMemo::rowCount() const
{
    return static_cast<qint64>(m_rows->RowCount());
}

bool TMemo::isWrapDone() const
{
    return m_rows->NextInexact(0) == m_rows->LineCount();
}

// Layout

void TMemo::updateFont()
{
    QFont plain = font();
    // Widths must add up byte by byte, as the wrap counts them.
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::StyleStrategy(plain.styleStrategy() | QFont::PreferNoShaping));
    m_rawFont = QRawFont::fromFont(plain);
    const QFontMetricsF metrics(plain);
    m_ascent = metrics.ascent();
    m_rowHeight = std::max(1, qCeil(metrics.ascent() + metrics.descent()));

    const CodePage &codePage = CodePage::Windows1252();
    QString characters(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        characters[byte] = QChar(codePage.ToUnicode(static_cast<unsigned char>(byte)));
    QList<quint32> glyphs = m_rawFont.glyphIndexesForString(characters);
    glyphs.resize(256);
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs);
    // Bytes the font has no glyph for show its box for missing glyphs, or else a '?'.
    quint32 fallback = 0;
    qreal fallbackAdvance = m_rawFont.advancesForGlyphIndexes(QList<quint32> {0}).value(0).x();
    if (fallbackAdvance <= 0) {
        fallback = glyphs['?'];
        fallbackAdvance = advances.value('?').x();
    }
    Advances table;
    for (int byte = 0; byte < 256; ++byte) {
        qreal advance = advances.value(byte).x();
        quint32 glyph = glyphs[byte];
        if (byte == '\t' || byte == '\r' || byte == '\n') {
            advance = 0;
        } else if (glyph == 0 || advance <= 0) {
            glyph = fallback;
            advance = fallbackAdvance;
        }
        m_glyphs[byte] = glyph;
        table.width[byte] = static_cast<std::int32_t>(std::lround(advance * 64));
        table.widest = std::max(table.widest, table.width[byte]);
    }
    const qreal average = std::max<qreal>(metrics.averageCharWidth(), 1);
    table.tabStop = static_cast<std::int32_t>(std::lround(8 * average * 64));
    m_average = static_cast<std::int32_t>(std::lround(average * 64));
    *m_advances = table;
}

int TMemo::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin - CaretWidth) * 64;
}

int TMemo::visibleRows() const
{
    return std::max(1, (viewport()->height() - Margin) / m_rowHeight);
}

const std::vector<std::uint32_t> &TMemo::rowStartsOf(qsizetype line) const
{
    WrappedLine &wrapped = m_wrapped[static_cast<std::size_t>(line) % m_wrapped.size()];
    if (wrapped.line != line) {
        const qsizetype start = lineStart(line);
        wrapped.rowStarts.clear();
        WrapLine(bytes(start, lineEnd(line) - start), *m_advances, m_width, wrapped.rowStarts);
        wrapped.line = line;
        const auto rows = static_cast<std::uint32_t>(wrapped.rowStarts.size() + 1);
        if (!m_rows->IsExact(static_cast<std::size_t>(line))
            || m_rows->Rows(static_cast<std::size_t>(line)) != rows) {
            m_rows->SetRows(static_cast<std::size_t>(line), rows);
            m_rowsChanged = true;
        }
    }
    return wrapped.rowStarts;
}

// The rows of `line`, wrapped now if its count was an estimate.
std::uint32_t TMemo::exactRows(qsizetype line) const
{
    if (!m_rows->IsExact(std::size_t(line)))
        rowStartsOf(line);
    return m_rows->Rows(std::size_t(line));
}

// Every row the view keeps or steps to comes from here, so that none is left past the end of a
// line whose estimate turned out too high.
TMemo::Row TMemo::exactRow(qsizetype line, qint64 row) const
{
    return {line, static_cast<std::uint32_t>(std::clamp<qint64>(row, 0, exactRows(line) - 1))};
}

TMemo::Row TMemo::rowOf(qsizetype offset) const
{
    const qsizetype line = lineOfOffset(offset);
    const std::vector<std::uint32_t> &starts = rowStartsOf(line);
    const auto inLine = static_cast<std::uint32_t>(offset - lineStart(line));
    const auto row = std::upper_bound(starts.begin(), starts.end(), inLine) - starts.begin();
    return {line, static_cast<std::uint32_t>(row)};
}

qsizetype TMemo::rowFirstOffset(qsizetype line, std::uint32_t row) const
{
    const std::vector<std::uint32_t> &starts = rowStartsOf(line);
    Q_ASSERT(row <= starts.size());
    return lineStart(line) + (row == 0 ? 0 : qsizetype(starts[row - 1]));
}

qsizetype TMemo::rowEndOffset(qsizetype line, std::uint32_t row) const
{
    const std::vector<std::uint32_t> &starts = rowStartsOf(line);
    Q_ASSERT(row <= starts.size());
    return row < starts.size() ? lineStart(line) + qsizetype(starts[row]) : lineEnd(line);
}

qsizetype TMemo::rowCaretEnd(qsizetype line, std::uint32_t row) const
{
    const qsizetype end = rowEndOffset(line, row);
    // Where a row wraps, its end is the next row's start: the caret stays on this row before
    // the blank the row hangs past the margin.
    if (row < rowStartsOf(line).size() && end > rowFirstOffset(line, row)
        && isBlank(byteAt(end - 1)))
        return end - 1;
    return end;
}

std::int32_t TMemo::advanceAt(char byte, std::int32_t x) const
{
    if (byte == '\t')
        return (x / m_advances->tabStop + 1) * m_advances->tabStop - x;
    return m_advances->width[static_cast<unsigned char>(byte)];
}

qsizetype TMemo::offsetInRow(qsizetype line, std::uint32_t row, qreal x) const
{
    const qsizetype start = rowFirstOffset(line, row);
    const qsizetype end = rowCaretEnd(line, row);
    const std::string_view text = bytes(start, end - start);
    const qreal target = std::min<qreal>(x, viewport()->width()) * 64;
    std::int32_t position = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int32_t advance = advanceAt(text[i], position);
        if (target < position + advance / 2.0)
            return start + qsizetype(i);
        position += advance;
    }
    return end;
}

qreal TMemo::xInRow(qsizetype line, std::uint32_t row, qsizetype offset) const
{
    const qsizetype start = rowFirstOffset(line, row);
    const std::string_view text = bytes(start, std::max<qsizetype>(0, offset - start));
    std::int32_t position = 0;
    // A row is a viewport wide, but blanks hang past it: nothing beyond needs counting.
    const std::int32_t limit = (viewport()->width() + 1) * 64;
    for (const char byte : text) {
        position += advanceAt(byte, position);
        if (position > limit)
            break;
    }
    return position / 64.0;
}

qint64 TMemo::rowIndex(const Row &row) const
{
    return static_cast<qint64>(m_rows->FirstRow(static_cast<std::size_t>(row.line))) + row.row;
}

TMemo::Row TMemo::rowAt(qint64 index) const
{
    index = std::clamp<qint64>(index, 0, std::max<qint64>(0, rowCount() - 1));
    const auto line = static_cast<qsizetype>(m_rows->LineOfRow(static_cast<std::uint64_t>(index)));
    return exactRow(line,
                    index - static_cast<qint64>(m_rows->FirstRow(static_cast<std::size_t>(line))));
}

TMemo::Row TMemo::stepRows(Row from, qint64 count) const
{
    // Near rows step line by line, wrapping the lines they cross.
    if (std::abs(count) > 4096)
        return rowAt(rowIndex(from) + count);
    from = exactRow(from.line, from.row);
    const qsizetype lines = lineCount();
    while (count > 0) {
        const qint64 left = qint64(exactRows(from.line)) - 1 - from.row;
        if (count <= left) {
            from.row += static_cast<std::uint32_t>(count);
            return from;
        }
        if (from.line + 1 >= lines) {
            from.row += static_cast<std::uint32_t>(left);
            return from;
        }
        count -= left + 1;
        ++from.line;
        from.row = 0;
    }
    while (count < 0) {
        if (-count <= qint64(from.row)) {
            from.row -= static_cast<std::uint32_t>(-count);
            return from;
        }
        if (from.line == 0) {
            from.row = 0;
            return from;
        }
        count += qint64(from.row) + 1;
        --from.line;
        from.row = exactRows(from.line) - 1;
    }
    return from;
}

qint64 TMemo::rowsFromTop(const Row &row) const
{
    return rowIndex(row) - rowIndex(m_top);
}

TMemo::Row TMemo::rowAtY(int y) const
{
    const int index = static_cast<int>(std::floor(qreal(y - Margin) / m_rowHeight));
    return stepRows(m_top, index);
}

void TMemo::restartWrap()
{
    if (m_rows->NextInexact(0) < m_rows->LineCount())
        m_wrapTimer.start(0, this);
    else
        m_wrapTimer.stop();
}

void TMemo::wrapSome()
{
    QElapsedTimer clock;
    clock.start();
    const std::size_t lines = m_rows->LineCount();
    std::size_t line = m_rows->NextInexact(m_wrapFrom);
    while (line < lines && clock.nsecsElapsed() < WrapSlice) {
        for (int i = 0; i < 256 && line < lines && !m_rows->IsExact(line); ++i, ++line) {
            const qsizetype start = lineStart(qsizetype(line));
            const std::string_view text = bytes(start, lineEnd(qsizetype(line)) - start);
            m_rows->SetRows(line,
                            static_cast<std::uint32_t>(CountRows(text, *m_advances, m_width)));
        }
        line = m_rows->NextInexact(line < lines ? line : 0);
    }
    m_wrapFrom = line < lines ? line : 0;
    updateScrollBar();
    if (line == lines)
        m_wrapTimer.stop();
}

void TMemo::makeVisibleExact()
{
    const qsizetype lines = lineCount();
    m_top = exactRow(std::min(m_top.line, lines - 1), m_top.row);
    qint64 needed = visibleRows() + 1 + m_top.row;
    for (qsizetype line = m_top.line; line < lines && needed > 0; ++line)
        needed -= exactRows(line);
    if (m_rowsChanged)
        updateScrollBar();
}

void TMemo::updateScrollBar()
{
    m_rowsChanged = false;
    QScrollBar *bar = verticalScrollBar();
    const qint64 page = visibleRows();
    const qint64 last = std::clamp<qint64>(rowCount() - page, 0, INT_MAX);
    qint64 top = rowIndex(m_top);
    if (top > last) {
        m_top = rowAt(last);
        top = rowIndex(m_top);
    }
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
    m_top = rowAt(verticalScrollBar()->value());
    makeVisibleExact();
    viewport()->update();
    updateMicroFocus();
}

void TMemo::scrollRows(qint64 count)
{
    m_top = stepRows(m_top, count);
    makeVisibleExact();
    updateScrollBar();
    viewport()->update();
}

void TMemo::ensureCursorVisible()
{
    const Row row = rowOf(m_position);
    const qint64 fromTop = rowsFromTop(row);
    if (fromTop < 0) {
        m_top = row;
    } else if (fromTop >= visibleRows()) {
        m_top = stepRows(row, -(visibleRows() - 1));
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
    const Row row = rowOf(offset);
    const qreal x = xInRow(row.line, row.row, offset);
    int width = CaretWidth;
    if (offset < rowEndOffset(row.line, row.row))
        width = std::max(1, qRound(advanceAt(byteAt(offset), qRound(x * 64)) / 64.0));
    const qint64 y = Margin + rowsFromTop(row) * m_rowHeight;
    return QRect(Margin + qFloor(x),
                 static_cast<int>(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2)), width,
                 m_rowHeight);
}

QRect TMemo::cursorRect() const
{
    return cursorRectAt(m_position);
}

qsizetype TMemo::offsetAt(const QPoint &point) const
{
    const Row row = rowAtY(point.y());
    return offsetInRow(row.line, row.row, point.x() - Margin);
}

// Painting

void TMemo::paintEvent(QPaintEvent *event)
{
    makeVisibleExact();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), color());

    const bool showSelection = m_focused && hasSelection();
    // Text an input method is composing stands at the caret and pushes the rest of its row on.
    const Row preeditRow = m_preedit.isEmpty() ? Row {-1, 0} : rowOf(m_position);
    const qsizetype lines = lineCount();
    const int bottom = std::min(viewport()->height(), event->rect().bottom() + 1);
    Row row = m_top;
    for (int y = Margin; y < bottom; y += m_rowHeight) {
        if (y + m_rowHeight > event->rect().top())
            paintRow(painter, row, y, showSelection,
                     row.line == preeditRow.line && row.row == preeditRow.row);
        if (row.row + 1 < exactRows(row.line)) {
            ++row.row;
        } else if (row.line + 1 < lines) {
            ++row.line;
            row.row = 0;
        } else {
            break;
        }
    }

    if (m_dropPosition >= 0)
        painter.fillRect(cursorRectAt(m_dropPosition), fontColor());
    if (m_focused && (m_caretShown || !m_preedit.isEmpty()))
        paintCaret(painter);
}

QRect TMemo::cursorRectAt(qsizetype offset) const
{
    QRect rect = characterRect(offset);
    rect.setWidth(CaretWidth);
    return rect;
}

void TMemo::paintRow(QPainter &painter, const Row &row, int y, bool showSelection,
                     bool holdsPreedit)
{
    const qsizetype start = rowFirstOffset(row.line, row.row);
    const qsizetype end = rowEndOffset(row.line, row.row);
    const std::string_view text = bytes(start, end - start);
    const qreal baseline = y + m_ascent;
    const std::int32_t limit = (viewport()->width() + 1) * 64;

    const std::size_t preeditAt = holdsPreedit ? std::size_t(m_position - start) : SIZE_MAX;
    const std::int32_t preeditShift = holdsPreedit ? preeditWidth() * 64 : 0;

    // The selection's edges on this row are found as the glyphs are placed.
    const qsizetype from = std::max(selectionStart(), start);
    const qsizetype to = std::min(selectionEnd(), end);
    const bool lineBreakSelected = selectionEnd() > end && end == lineEnd(row.line);
    const bool selected = showSelection && (from < to || (from == to && lineBreakSelected));
    const std::size_t leftAt = selected ? std::size_t(from - start) : SIZE_MAX;
    const std::size_t rightAt = selected ? std::size_t(to - start) : SIZE_MAX;
    std::int32_t left = 0;
    std::int32_t right = 0;

    m_glyphIndexes.clear();
    m_glyphPositions.clear();
    std::int32_t x = 0;
    std::size_t shown = 0;
    for (; shown < text.size() && x <= limit; ++shown) {
        if (shown == leftAt)
            left = x;
        if (shown == rightAt)
            right = x;
        if (shown == preeditAt)
            x += preeditShift;
        const char byte = text[shown];
        if (byte != '\t' && byte != ' ') {
            m_glyphIndexes.append(m_glyphs[static_cast<unsigned char>(byte)]);
            m_glyphPositions.append(QPointF(Margin + x / 64.0, baseline));
        }
        x += advanceAt(byte, x);
    }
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
    if (lineBreakSelected)
        right += m_advances->width[' '];
    const QRectF area(Margin + left / 64.0, y, (right - left) / 64.0, m_rowHeight);
    painter.fillRect(area, palette().color(QPalette::Active, QPalette::Highlight));
    painter.save();
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.drawGlyphRun(QPointF(), run);
    painter.restore();
}

int TMemo::preeditWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(m_preedit);
}

QRect TMemo::caretRect() const
{
    QRect caret = cursorRect();
    if (!m_preedit.isEmpty())
        caret.moveLeft(caret.left()
                       + QFontMetrics(font()).horizontalAdvance(m_preedit.left(m_preeditCursor)));
    return caret;
}

void TMemo::paintCaret(QPainter &painter)
{
    if (!m_preedit.isEmpty()) {
        const QRect at = cursorRect();
        const QRect area(at.left(), at.top(), preeditWidth(), at.height());
        painter.fillRect(area, color());
        painter.setFont(font());
        painter.setPen(fontColor());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_preedit);
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        if (!m_caretShown)
            return;
    }
    painter.fillRect(caretRect(), fontColor());
}

// Caret and selection

qsizetype TMemo::validPosition(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, length());
    if (position > 0 && position < length() && byteAt(position) == '\n'
        && byteAt(position - 1) == '\r')
        --position;
    return position;
}

qsizetype TMemo::nextCharacter(qsizetype position) const
{
    if (position >= length())
        return length();
    return position + (byteAt(position) == '\r' ? 2 : 1);
}

qsizetype TMemo::previousCharacter(qsizetype position) const
{
    if (position <= 0)
        return 0;
    return position - (position >= 2 && byteAt(position - 1) == '\n' ? 2 : 1);
}

qsizetype TMemo::nextWord(qsizetype position) const
{
    const qsizetype end = length();
    if (position >= end)
        return end;
    if (isLineBreak(byteAt(position)))
        return nextCharacter(position);
    const qsizetype lineStop = lineEnd(lineOfOffset(position));
    const int kind = characterClass(byteAt(position));
    while (position < lineStop && characterClass(byteAt(position)) == kind)
        ++position;
    while (position < lineStop && isBlank(byteAt(position)))
        ++position;
    return position;
}

qsizetype TMemo::previousWord(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const qsizetype lineFirst = lineStart(lineOfOffset(position));
    if (position == lineFirst)
        return previousCharacter(position);
    while (position > lineFirst && isBlank(byteAt(position - 1)))
        --position;
    if (position == lineFirst)
        return position;
    const int kind = characterClass(byteAt(position - 1));
    while (position > lineFirst && characterClass(byteAt(position - 1)) == kind)
        --position;
    return position;
}

std::pair<qsizetype, qsizetype> TMemo::wordAt(qsizetype position) const
{
    const qsizetype line = lineOfOffset(position);
    const qsizetype first = lineStart(line);
    const qsizetype last = lineEnd(line);
    if (first == last)
        return {position, position};
    if (position == last)
        --position;
    const int kind = characterClass(byteAt(position));
    qsizetype from = position;
    qsizetype to = position;
    while (from > first && characterClass(byteAt(from - 1)) == kind)
        --from;
    while (to < last && characterClass(byteAt(to)) == kind)
        ++to;
    return {from, to};
}

qsizetype TMemo::rowMove(qsizetype position, qint64 rows)
{
    const Row from = rowOf(position);
    if (m_column < 0)
        m_column = xInRow(from.line, from.row, position);
    const Row to = stepRows(from, rows);
    if (rowIndex(to) == rowIndex(from) && rows != 0)
        return rows < 0 ? rowFirstOffset(to.line, to.row) : rowCaretEnd(to.line, to.row);
    return offsetInRow(to.line, to.row, m_column);
}

void TMemo::setCursorPosition(qsizetype position, bool keepAnchor)
{
    moveCursor(position, keepAnchor);
}

void TMemo::setSelection(qsizetype anchor, qsizetype position)
{
    m_lastEdit = LastEdit::None;
    m_column = -1;
    setCaretAndAnchor(validPosition(anchor), validPosition(position));
    ensureCursorVisible();
}

void TMemo::moveCursor(qsizetype position, bool keepAnchor, bool keepColumn)
{
    if (!keepColumn)
        m_column = -1;
    m_lastEdit = LastEdit::None;
    position = validPosition(position);
    setCaretAndAnchor(keepAnchor ? m_anchor : position, position);
    ensureCursorVisible();
    if (keepAnchor)
        updatePrimarySelection();
}

void TMemo::setCaretAndAnchor(qsizetype anchor, qsizetype position)
{
    const bool moved = position != m_position;
    const bool selectionMoved
        = (anchor != m_anchor || moved) && (hasSelection() || anchor != position);
    m_anchor = anchor;
    m_position = position;
    restartBlink();
    viewport()->update();
    if (moved || selectionMoved)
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
    m_lastEdit = LastEdit::None;
    setCaretAndAnchor(0, length());
    updatePrimarySelection();
}

// Editing

void TMemo::textWasInserted(qsizetype offset, qsizetype length, qsizetype lineBreaks)
{
    const qsizetype line = lineOfOffset(offset);
    if (lineBreaks > 0) {
        m_rows->InsertLines(std::size_t(line) + 1, std::size_t(lineBreaks));
        if (m_top.line > line)
            m_top.line += lineBreaks;
        forgetWrappedLines(line);
        for (qsizetype changed = line; changed <= line + lineBreaks; ++changed)
            estimateLine(changed);
    } else if (!rewrapEdited(line, offset - lineStart(line), 0, length)) {
        forgetWrappedLines(line, line);
        estimateLine(line);
    }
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
    const qsizetype line = lineOfOffset(offset);
    if (lineBreaks > 0) {
        m_rows->RemoveLines(std::size_t(line) + 1, std::size_t(lineBreaks));
        if (m_top.line > line + lineBreaks)
            m_top.line -= lineBreaks;
        else if (m_top.line > line)
            m_top = {line, 0};
        forgetWrappedLines(line);
        estimateLine(line);
    } else if (!rewrapEdited(line, offset - lineStart(line), length, 0)) {
        forgetWrappedLines(line, line);
        estimateLine(line);
    }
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

void TMemo::estimateLine(qsizetype line)
{
    m_rows->SetEstimate(std::size_t(line),
                        estimateRows(std::size_t(lineEnd(line) - lineStart(line))));
}

// A wrap starts afresh at every row start, so after an edit within a line only the rows from
// the one before the edit need wrapping again, up to the first row start that falls where an old
// one, moved by the edit, was: a keystroke in a line of megabytes wraps a few rows, not all.
bool TMemo::rewrapEdited(qsizetype line, qsizetype at, qsizetype removed, qsizetype inserted)
{
    WrappedLine &wrapped = m_wrapped[static_cast<std::size_t>(line) % m_wrapped.size()];
    if (wrapped.line != line)
        return false;
    std::vector<std::uint32_t> &starts = wrapped.rowStarts;
    const auto edited
        = std::upper_bound(starts.begin(), starts.end(), std::uint32_t(at)) - starts.begin();
    const std::ptrdiff_t kept = std::max<std::ptrdiff_t>(edited - 1, 0);
    const qsizetype from = kept == 0 ? 0 : qsizetype(starts[std::size_t(kept) - 1]);
    const qsizetype first = lineStart(line);
    const qsizetype length = lineEnd(line) - first;
    const qsizetype shift = inserted - removed;
    // Old row starts from here on stand before unchanged bytes.
    const auto unchanged
        = std::lower_bound(starts.begin(), starts.end(), std::uint32_t(at + removed));

    std::vector<std::uint32_t> fresh;
    for (qsizetype reach = 4096;; reach *= 4) {
        const qsizetype end = std::min(length, from + reach);
        fresh.clear();
        // A wrap of the first bytes gives the first row starts of the whole.
        WrapLine(bytes(first + from, end - from), *m_advances, m_width, fresh);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const qsizetype start = from + qsizetype(fresh[i]);
            if (start < at + inserted)
                continue;
            const auto old
                = std::lower_bound(unchanged, starts.end(), std::uint32_t(start - shift));
            if (old == starts.end() || qsizetype(*old) != start - shift)
                continue;
            std::vector<std::uint32_t> result(starts.begin(), starts.begin() + kept);
            for (std::size_t j = 0; j <= i; ++j)
                result.push_back(std::uint32_t(from + qsizetype(fresh[j])));
            for (auto rest = old + 1; rest != starts.end(); ++rest)
                result.push_back(std::uint32_t(qsizetype(*rest) + shift));
            starts = std::move(result);
            m_rows->SetRows(std::size_t(line), std::uint32_t(starts.size() + 1));
            return true;
        }
        if (end == length) {
            starts.resize(std::size_t(kept));
            for (const std::uint32_t start : fresh)
                starts.push_back(std::uint32_t(from + qsizetype(start)));
            m_rows->SetRows(std::size_t(line), std::uint32_t(starts.size() + 1));
            return true;
        }
    }
}

void TMemo::forgetWrappedLines(qsizetype from, qsizetype to)
{
    for (WrappedLine &wrapped : m_wrapped) {
        if (wrapped.line >= from && wrapped.line <= to)
            wrapped.line = -1;
    }
}

void TMemo::textEdited()
{
    m_top = exactRow(m_top.line, m_top.row);
    m_rowsChanged = true;
    restartWrap();
    viewport()->update();
}

void TMemo::afterEdit()
{
    makeVisibleExact();
    ensureCursorVisible();
    restartBlink();
    updateMicroFocus();
}

bool TMemo::replaceRange(qsizetype from, qsizetype to, const std::string &bytes, bool merge)
{
    if (from == to && bytes.empty())
        return false;
    if (std::size_t(length() - (to - from)) + bytes.size() > std::size_t(capacity()))
        return false;
    const qsizetype oldPosition = m_position;
    const qsizetype oldAnchor = m_anchor;
    try {
        // A replacement is one undo step. A single change goes without a group, which would
        // keep the next change from joining it.
        const bool replacing = to > from && !bytes.empty();
        if (replacing)
            m_document->BeginUndoGroup();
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
    const qsizetype caret = from + qsizetype(bytes.size());
    m_anchor = oldAnchor;
    m_position = oldPosition;
    setCaretAndAnchor(caret, caret);
    afterEdit();
    return true;
}

void TMemo::typeBytes(const std::string &bytes)
{
    const bool wordStart = !bytes.empty() && !isBlank(bytes.front()) && !isLineBreak(bytes.front())
        && m_position > 0 && (isBlank(byteAt(m_position - 1)) || byteAt(m_position - 1) == '\n');
    const bool merge = m_lastEdit == LastEdit::Typing && !hasSelection() && m_position == m_typedEnd
        && m_lastTyping.isValid() && m_lastTyping.elapsed() < TypingPause && !wordStart;
    if (!merge)
        m_document->CloseUndoStep();
    if (!replaceRange(selectionStart(), selectionEnd(), bytes, true))
        return;
    m_lastEdit = LastEdit::Typing;
    m_typedEnd = m_position;
    m_lastTyping.start();
}

// Backspace, Delete and their word steps take the selection if there is one, else `from` to
// `to`; keys held down make one undo step.
void TMemo::removeByKey(qsizetype from, qsizetype to)
{
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    if (m_lastEdit != LastEdit::Removing || m_position != m_removedAt)
        m_document->CloseUndoStep();
    if (replaceRange(from, to, std::string(), true)) {
        m_lastEdit = LastEdit::Removing;
        m_removedAt = m_position;
    }
}

void TMemo::editStep(qsizetype from, qsizetype to, const std::string &bytes)
{
    m_lastEdit = LastEdit::None;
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
    const qsizetype to
        = validPosition(std::clamp<qsizetype>(offset + length, from, this->length()));
    editStep(from, to, toDocumentBytes(text));
}

void TMemo::insertPlainText(const QString &text)
{
    editStep(selectionStart(), selectionEnd(), toDocumentBytes(text));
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
    m_lastEdit = LastEdit::None;
    if (!(redo ? m_document->CanRedo() : m_document->CanUndo()))
        return;
    TextDocument::Change change;
    try {
        change = redo ? m_document->Redo() : m_document->Undo();
    } catch (const std::bad_alloc &) {
        QApplication::beep();
        return;
    }
    const auto caret = static_cast<qsizetype>(change.offset + change.length);
    m_column = -1;
    setCaretAndAnchor(caret, caret);
    afterEdit();
}

void TMemo::cut()
{
    if (!hasSelection())
        return;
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
    QString text = selectedText();
    text.replace(u"\r\n"_s, u"\n"_s);
    data->setText(text);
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
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

QMenu *TMemo::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const QString &text, QKeySequence::StandardKey key, const char *name,
                         bool enabled, void (TMemo::*slot)()) {
        QAction *action
            = menu->addAction(QIcon::fromTheme(QLatin1StringView(name)), withShortcut(text, key));
        action->setObjectName(QLatin1StringView(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selection = hasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    add(tr("&Undo"), QKeySequence::Undo, "edit-undo", isUndoAvailable(), &TMemo::undo);
    add(tr("&Redo"), QKeySequence::Redo, "edit-redo", isRedoAvailable(), &TMemo::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, "edit-cut", selection, &TMemo::cut);
    add(tr("&Copy"), QKeySequence::Copy, "edit-copy", selection, &TMemo::copy);
    add(tr("&Paste"), QKeySequence::Paste, "edit-paste", clipboard && clipboard->hasText(),
        &TMemo::paste);
    add(tr("Delete"), QKeySequence::UnknownKey, "edit-delete", selection, &TMemo::deleteSelection);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, "select-all",
        length() > 0 && (selectionStart() > 0 || selectionEnd() < length()), &TMemo::selectAll);
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard, the menu opens at the caret.
    const QPoint position = event->reason() == QContextMenuEvent::Mouse
        ? event->globalPos()
        : viewport()->mapToGlobal(cursorRect().bottomLeft());
    menu->popup(position);
}

// Keyboard

bool TMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEditingKey(key))
            key->accept();
    }
    return QAbstractScrollArea::event(event);
}

bool TMemo::isEditingKey(QKeyEvent *event) const
{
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
    if (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        return true;
    if (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier)
        return true;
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
            typeBytes("\r\n");
            return;
        }
        break;
    case Qt::Key_Tab:
        if (modifiers == Qt::ControlModifier) {
            typeBytes("\t");
            return;
        }
        break;
    case Qt::Key_Y:
        if (modifiers == Qt::ControlModifier) {
            redo();
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (!(modifiers & ~Qt::ShiftModifier)) {
            removeByKey(previousCharacter(m_position), m_position);
            return;
        }
        break;
    default:
        break;
    }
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
    const bool shortcut
        = (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) && !altGr;
    if (shortcut || text.isEmpty()) {
        event->ignore();
        return;
    }
    const std::string bytes = toDocumentBytes(text);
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
        moveCursor(!select && hasSelection() ? selectionEnd() : nextCharacter(position), select);
    } else if (matches({QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
                       select)) {
        moveCursor(!select && hasSelection() ? selectionStart() : previousCharacter(position),
                   select);
    } else if (matches({QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord}, select)) {
        moveCursor(nextWord(position), select);
    } else if (matches({QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
                       select)) {
        moveCursor(previousWord(position), select);
    } else if (matches({QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine}, select)) {
        moveCursor(rowMove(position, 1), select, true);
    } else if (matches({QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
                       select)) {
        moveCursor(rowMove(position, -1), select, true);
    } else if (matches({QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage}, select)) {
        const qsizetype target = rowMove(position, visibleRows());
        scrollRows(visibleRows());
        moveCursor(target, select, true);
    } else if (matches({QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
                       select)) {
        const qsizetype target = rowMove(position, -visibleRows());
        scrollRows(-visibleRows());
        moveCursor(target, select, true);
    } else if (matches({QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
                       select)) {
        moveCursor(rowStart(position), select);
    } else if (matches({QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine}, select)) {
        const Row row = rowOf(position);
        moveCursor(rowCaretEnd(row.line, row.row), select);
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
    event->accept();
    return true;
}

// Input methods

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const std::string commit = toDocumentBytes(event->commitString());
    if (!commit.empty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !hasSelection()) {
            const qsizetype from = validPosition(m_position + event->replacementStart());
            const qsizetype to = validPosition(from + event->replacementLength());
            setCaretAndAnchor(from, to);
        }
        m_lastEdit = LastEdit::None;
        editStep(selectionStart(), selectionEnd(), commit);
    }
    m_preedit = event->preeditString();
    m_preeditCursor = static_cast<int>(m_preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp(attribute.start, 0, int(m_preedit.size()));
    }
    viewport()->update();
    event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text an input method sees: the caret's line, no more than a reach to either side.
    const qsizetype line = lineOfOffset(m_position);
    const qsizetype from = std::max(lineStart(line), m_position - SurroundingReach);
    const qsizetype to = std::min(lineEnd(line), m_position + SurroundingReach);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return cursorRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle:
        return cursorRectAt(m_anchor).translated(viewport()->pos());
    case Qt::ImCursorPosition:
        return int(m_position - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return m_position;
    case Qt::ImSurroundingText:
        return text(from, to - from);
    case Qt::ImCurrentSelection:
        return text(std::max(selectionStart(), from),
                    std::min(selectionEnd(), to) - std::max(selectionStart(), from));
    case Qt::ImTextBeforeCursor:
        return text(from, m_position - from);
    case Qt::ImTextAfterCursor:
        return text(m_position, to - m_position);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Focus and the caret's blink

void TMemo::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    // Nothing is selected when the focus comes from elsewhere in the window; the selection
    // stays across a menu or a switch of windows.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::MouseFocusReason && hasSelection())
        setCaretAndAnchor(m_position, m_position);
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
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
    m_caretShown = m_focused;
    const int flashTime = QApplication::cursorFlashTime();
    if (m_focused && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
    viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
}

void TMemo::timerEvent(QTimerEvent *event)
{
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
    if (event->type() == QEvent::FontChange) {
        updateFont();
        forgetWrappedLines(0);
        resetRows();
        makeVisibleExact();
        updateScrollBar();
        viewport()->update();
    }
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = wrapWidth();
    if (width != m_width) {
        m_width = width;
        forgetWrappedLines(0);
        // The counts at the old width are the best guess for the new one.
        m_rows->MarkAllInexact();
        restartWrap();
    }
    makeVisibleExact();
    updateScrollBar();
}

// Mouse

void TMemo::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QMimeData *data = clipboard->mimeData(QClipboard::Selection);
            if (data && data->hasText()) {
                moveCursor(offsetAt(point), false);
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
    const qsizetype offset = offsetAt(point);
    m_wordAnchorStart = m_wordAnchorEnd = -1;
    if (!(event->modifiers() & Qt::ShiftModifier) && hasSelection() && offset >= selectionStart()
        && offset < selectionEnd()) {
        m_dragPending = true;
        m_pressPoint = point;
        return;
    }
    m_selecting = true;
    moveCursor(offset, event->modifiers() & Qt::ShiftModifier);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const auto [from, to] = wordAt(offsetAt(event->position().toPoint()));
    m_wordAnchorStart = from;
    m_wordAnchorEnd = to;
    m_selecting = true;
    m_dragPending = false;
    m_lastEdit = LastEdit::None;
    setCaretAndAnchor(from, to);
    updatePrimarySelection();
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragPending) {
        if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragPending = false;
            startDrag();
        }
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = point;
    if (viewport()->rect().contains(point))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(AutoScrollInterval, this);
    extendSelection(point);
}

void TMemo::extendSelection(const QPoint &point)
{
    const qsizetype offset = offsetAt(point);
    if (m_wordAnchorStart >= 0) {
        const auto [from, to] = wordAt(offset);
        if (offset < m_wordAnchorStart)
            setCaretAndAnchor(m_wordAnchorEnd, from);
        else
            setCaretAndAnchor(m_wordAnchorStart, std::max(to, m_wordAnchorEnd));
    } else {
        setCaretAndAnchor(m_anchor, validPosition(offset));
    }
    m_column = -1;
    ensureCursorVisible();
}

void TMemo::autoScroll()
{
    const QPoint point = m_mousePoint;
    if (point.y() < 0)
        scrollRows(-1 - (-point.y()) / m_rowHeight);
    else if (point.y() >= viewport()->height())
        scrollRows(1 + (point.y() - viewport()->height()) / m_rowHeight);
    extendSelection(point);
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    m_autoScrollTimer.stop();
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragPending) {
        m_dragPending = false;
        moveCursor(offsetAt(event->position().toPoint()), false);
    }
    if (m_selecting) {
        m_selecting = false;
        updatePrimarySelection();
    }
}

// Drag and drop

void TMemo::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
        editStep(from, to, std::string());
}

void TMemo::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMemo::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const qsizetype offset = validPosition(offsetAt(event->position().toPoint()));
    const bool ownSelection
        = event->source() == this && offset > selectionStart() && offset < selectionEnd();
    m_dropPosition = ownSelection ? -1 : offset;
    viewport()->update();
    if (ownSelection)
        event->ignore();
    else
        event->acceptProposedAction();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    viewport()->update();
}

void TMemo::dropEvent(QDropEvent *event)
{
    m_dropPosition = -1;
    const std::string bytes = toDocumentBytes(event->mimeData()->text());
    qsizetype offset = validPosition(offsetAt(event->position().toPoint()));
    m_lastEdit = LastEdit::None;
    m_document->CloseUndoStep();
    m_document->BeginUndoGroup();
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        const qsizetype from = selectionStart();
        const qsizetype to = selectionEnd();
        if (offset > from && offset < to) {
            m_document->EndUndoGroup();
            event->ignore();
            return;
        }
        replaceRange(from, to, std::string(), false);
        if (offset >= to)
            offset -= to - from;
    }
    replaceRange(offset, offset, bytes, false);
    m_document->EndUndoGroup();
    m_document->CloseUndoStep();
    setCaretAndAnchor(offset, offset + qsizetype(bytes.size()));
    setFocus(Qt::MouseFocusReason);
    event->acceptProposedAction();
}
