/*
 * Tests RowLayout, which wraps the lines of a TextDocument into rows of a given width and maps
 * between offsets, rows and x positions. Each test function gets a fresh document and layout from
 * init, with every byte 10 wide and rows 100 wide, so a row holds ten bytes; setText loads a text
 * and resets the top and the rows. Row counts can be estimates until WrapSome has wrapped
 * everything, so tests walk rows with StepRows, drive WrapSome to completion, or compare against a
 * fully wrapped fresh layout. Edits reach the layout through TextInserted and TextRemoved, called
 * by hand or by a LayoutObserver on the document, and FailingAllocation makes allocations fail to
 * check that failed edits and queries leave the rows consistent.
 */
#include "FailingAllocation.h"
#include "LayoutObserver.h"
#include "RowLayout.h"
#include "TextDocument.h"

#include <QTest>

#include <limits>
#include <memory>
#include <new>
#include <string>

class tst_RowLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowStarts_data();
    void rowStarts();
    void xAndOffsetRoundTrip();
    void hitsByHalfAdvances_data();
    void hitsByHalfAdvances();
    void caretAtRowEnd_data();
    void caretAtRowEnd();
    void stepsAcrossEstimatedRows_data();
    void stepsAcrossEstimatedRows();
    void topAfterEdits_data();
    void topAfterEdits();
    void idleWrapReportsItsChanges();
    void badInputStaysInsideTheText_data();
    void badInputStaysInsideTheText();
    void editsOutliveFailedAllocations_data();
    void editsOutliveFailedAllocations();
    void queriesOutliveFailedAllocations();

private:
    void setText(const std::string &text);
    // Every row from the top of the text, walked with StepRows(), as its first offset.
    QList<qsizetype> allRowStarts() const { return allRowStarts(*layout); }
    static QList<qsizetype> allRowStarts(const RowLayout &layout);

    std::unique_ptr<TextDocument> document;
    std::unique_ptr<RowLayout> layout;
};

// Every byte 10 wide, tab stops every 40; rows 100 wide, ten bytes.
static Advances tenEach()
{
    Advances advances;
    advances.width.fill(10);
    advances.tabStop = 40;
    advances.widest = 10;
    return advances;
}

void tst_RowLayout::init()
{
    document = std::make_unique<TextDocument>();
    layout = std::make_unique<RowLayout>(*document);
    layout->SetFont(tenEach(), 10);
    layout->SetWidth(100, 200);
}

void tst_RowLayout::cleanup()
{
    layout.reset();
    document.reset();
}

void tst_RowLayout::setText(const std::string &text)
{
    document->Reset(text);
    // Reset changes the lines under the layout without telling it, so the top and the rows are
    // reset by hand afterwards.
    layout->SetTop({});
    layout->ResetRows();
}

QList<qsizetype> tst_RowLayout::allRowStarts(const RowLayout &layout)
{
    QList<qsizetype> starts;
    TextRow row;
    for (;;) {
        starts << qsizetype(layout.RowStart(row));
        const TextRow next = layout.StepRows(row, 1);
        if (next == row)
            return starts;
        row = next;
    }
}

void tst_RowLayout::rowStarts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<qsizetype>>("starts");

    QTest::newRow("empty text") << QByteArray() << 100 << QList<qsizetype> {0};
    QTest::newRow("only line breaks")
        << QByteArray("\r\n\r\n") << 100 << QList<qsizetype> {0, 2, 4};
    QTest::newRow("fits exactly") << QByteArray("aaaaaaaaaa") << 100 << QList<qsizetype> {0};
    QTest::newRow("a word wider than the row")
        << QByteArray("aaaaaaaaaaaaaaaaaaaaaaaaa") << 100 << QList<qsizetype> {0, 10, 20};
    QTest::newRow("breaks after a blank")
        << QByteArray("aaaa bbbbbbb\r\ncc") << 100 << QList<qsizetype> {0, 5, 14};
    // "aaa" ends at 30, the tab runs to its stop at 40, and "bbbbbbb" would end at 110, so the row
    // breaks after the tab, at 4.
    QTest::newRow("a tab goes to its stop")
        << QByteArray("aaa\tbbbbbbb") << 100 << QList<qsizetype> {0, 4};
    QTest::newRow("narrower than one character")
        << QByteArray("abc\r\nd") << 5 << QList<qsizetype> {0, 1, 2, 5};
    QTest::newRow("no width") << QByteArray("ab") << 0 << QList<qsizetype> {0, 1};
    QTest::newRow("a negative width") << QByteArray("ab") << -70 << QList<qsizetype> {0, 1};
}

void tst_RowLayout::rowStarts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(QList<qsizetype>, starts);
    layout->SetWidth(width, 200);
    setText(text.toStdString());
    // Walked before any WrapSome call, so rows are found while counts may still be estimates;
    // after the loop, RowAt by index must give the same starts and the count must be exact.
    QCOMPARE(allRowStarts(), starts);
    while (layout->WrapSome(1)) { }
    QCOMPARE(layout->RowCount(), std::uint64_t(starts.size()));
    for (qsizetype row = 0; row < starts.size(); ++row)
        QCOMPARE(qsizetype(layout->RowStart(layout->RowAt(std::uint64_t(row)))), starts[row]);
}

// x of every offset of a row hits that offset again; offsets past a row's end hit its end.
void tst_RowLayout::xAndOffsetRoundTrip()
{
    setText("ab\tcd efghijklmn op\r\n\tq");
    for (std::size_t offset = 0; offset <= document->Length(); ++offset) {
        // The offset between a CR and its LF is skipped; min keeps At inside the text at the end
        // offset.
        if (document->At(std::min(offset, document->Length() - 1)) == '\n')
            continue;
        const TextRow row = layout->RowOf(offset);
        const std::int64_t x = layout->XOf(row, offset);
        const std::size_t hit = layout->OffsetAt(row, x);
        // An offset at a row's end may be hit back as that row's caret end instead.
        QVERIFY2(hit == offset
                     || (offset == layout->RowEnd(row) && hit == layout->RowCaretEnd(row)),
                 qPrintable(QString::number(offset)));
    }
    // Offset 3 is just after the tab: a covers 0 to 10, b covers 10 to 20, and the tab runs from
    // 20 to its stop at 40.
    QCOMPARE(layout->XOf(layout->RowOf(3), 3), std::int64_t(40));
}

void tst_RowLayout::hitsByHalfAdvances_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("character");
    // "ab\tc": a at 0, b at 10, the tab from 20 to 40, c at 40. The caret goes to the nearest
    // place between characters; the character hit is the one under x.
    QTest::newRow("left of the text") << -30 << 0 << 0;
    QTest::newRow("left half of a") << 4 << 0 << 0;
    QTest::newRow("middle of a") << 5 << 1 << 0;
    QTest::newRow("right edge of a") << 9 << 1 << 0;
    QTest::newRow("left edge of b") << 10 << 1 << 1;
    QTest::newRow("right half of b") << 16 << 2 << 1;
    QTest::newRow("left half of the tab") << 29 << 2 << 2;
    QTest::newRow("middle of the tab") << 30 << 3 << 2;
    QTest::newRow("left half of c") << 44 << 3 << 3;
    QTest::newRow("middle of c") << 45 << 4 << 3;
    QTest::newRow("far right") << 100000 << 4 << 4;
}

void tst_RowLayout::hitsByHalfAdvances()
{
    QFETCH(int, x);
    QFETCH(int, offset);
    QFETCH(int, character);
    setText("ab\tc");
    QCOMPARE(layout->OffsetAt({0, 0}, x), std::size_t(offset));
    QCOMPARE(layout->CharacterAt({0, 0}, x), std::size_t(character));
}

void tst_RowLayout::caretAtRowEnd_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("rowBefore"); // the row of the line the caret is put at the end of
    QTest::addColumn<bool>("splitsWord");

    const QByteArray longWord(25, 'a');
    // Twenty-five bytes wrap at 0, 10 and 20, so offsets 10 and 20 both end a row inside the word.
    QTest::newRow("a word split") << longWord << 10 << 0 << true;
    QTest::newRow("the same word split again") << longWord << 20 << 1 << true;
    QTest::newRow("inside a row") << longWord << 9 << 0 << false;
    QTest::newRow("after a blank") << QByteArray("aaaa bbbbbbb") << 5 << 0 << false;
    // Fifteen bytes take rows at 0 and 10; offset 15 is the line's end, on row 1, where no word is
    // split.
    QTest::newRow("a line's last row") << QByteArray(15, 'a') + "\r\nb" << 15 << 1 << false;
    QTest::newRow("a row that fits exactly") << QByteArray(10, 'a') << 10 << 0 << false;
}

// A caret put at the end of a row that splits a word is shown there; in every other place, on the
// row that shows its offset.
void tst_RowLayout::caretAtRowEnd()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    QFETCH(int, rowBefore);
    QFETCH(bool, splitsWord);
    setText(text.toStdString());
    const TextRow row {0, std::uint32_t(rowBefore)};
    QCOMPARE(layout->SplitsWordAt(row, std::size_t(offset)), splitsWord);
    const TextRow own = layout->RowOf(std::size_t(offset));
    QCOMPARE(layout->CaretRow(std::size_t(offset), false), own);
    // Asking for the end of the row before moves the caret there only when that row splits a word;
    // a split row's end lies at x 100, the full row width.
    QCOMPARE(layout->CaretRow(std::size_t(offset), true), splitsWord ? row : own);
    if (splitsWord)
        QCOMPARE(layout->XOf(row, std::size_t(offset)), std::int64_t(100));
}

// Lines of 25 bytes take three rows; counted on an average of 40 they are estimated at ten, on
// one of 4 at one. Steps and the top land on rows that exist either way.
void tst_RowLayout::stepsAcrossEstimatedRows_data()
{
    QTest::addColumn<int>("average");
    QTest::newRow("estimated too high") << 40;
    QTest::newRow("estimated too low") << 4;
    QTest::newRow("estimated right") << 10;
}

void tst_RowLayout::stepsAcrossEstimatedRows()
{
    QFETCH(int, average);
    std::string text;
    // Fifty lines of 27 bytes, plus the empty line after the last CR LF, make 51 lines, which wrap
    // into 50 * 3 + 1 = 151 rows.
    for (int line = 0; line < 50; ++line)
        text += std::string(25, 'a') + "\r\n";
    Advances advances = tenEach();
    layout->SetFont(advances, average);
    setText(text);
    QVERIFY(!layout->IsWrapDone());

    QCOMPARE(layout->StepRows({0, 0}, 7), (TextRow {2, 1}));
    QCOMPARE(layout->StepRows({2, 1}, -7), (TextRow {0, 0}));
    QCOMPARE(layout->StepRows({49, 2}, 3), (TextRow {50, 0}));
    QCOMPARE(layout->StepRows({0, 1}, -5), (TextRow {0, 0}));
    QCOMPARE(layout->StepRows({50, 0}, 1), (TextRow {50, 0}));
    // Indexes run up to three past the count, where RowAt must still give a real row;
    // MakeExactFromTop must not move a top set on a real row.
    for (std::uint64_t index = 0; index < layout->RowCount() + 3; index += 7) {
        const TextRow row = layout->RowAt(index);
        QVERIFY(row.row < layout->Rows(row.line));
        layout->SetTop(row);
        layout->MakeExactFromTop(12);
        QCOMPARE(layout->Top(), row);
    }
    layout->SetTop({10, 9});
    // Row 9 does not exist in a three-row line, so the top is clamped to that line's last row, 2.
    QCOMPARE(layout->Top(), (TextRow {10, 2}));
    while (layout->WrapSome(3)) { }
    QCOMPARE(layout->RowCount(), std::uint64_t(50 * 3 + 1));
}

void tst_RowLayout::topAfterEdits_data()
{
    QTest::addColumn<int>("topLine");
    QTest::addColumn<int>("topRow");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<int>("expectedLine");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("line breaks added above")
        << 5 << 2 << 1 << 0 << 0 << QByteArray("x\r\n\r\n") << 7 << 2;
    QTest::newRow("line breaks added below")
        << 5 << 2 << 6 << 3 << 0 << QByteArray("\r\n") << 5 << 2;
    QTest::newRow("a line break added in the top line")
        << 5 << 2 << 5 << 3 << 0 << QByteArray("\r\n") << 5 << 0;
    QTest::newRow("lines removed above") << 5 << 2 << 1 << 0 << 54 << QByteArray() << 3 << 2;
    QTest::newRow("the top line joined to the one before")
        << 5 << 2 << 4 << 25 << 2 << QByteArray() << 4 << 0;
    QTest::newRow("the top line shortened") << 5 << 2 << 5 << 0 << 20 << QByteArray() << 5 << 0;
    // Ten more bytes make 35, which is four rows, so row 2 still exists and the top stays where it
    // was.
    QTest::newRow("the top line lengthened")
        << 5 << 2 << 5 << 0 << 0 << QByteArray("bbbbbbbbbb") << 5 << 2;
    QTest::newRow("everything from above the top removed")
        << 5 << 2 << 3 << 0 << 999 << QByteArray() << 3 << 0;
}

// Lines of 25 bytes, three rows each; the top stays on its line and row while both exist, else
// goes to the first row of the line it is in.
void tst_RowLayout::topAfterEdits()
{
    QFETCH(int, topLine);
    QFETCH(int, topRow);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(int, expectedLine);
    QFETCH(int, expectedRow);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string(25, char('a' + i)) + "\r\n";
    setText(text);
    layout->SetTop({std::size_t(topLine), std::uint32_t(topRow)});
    QCOMPARE(layout->Top(), (TextRow {std::size_t(topLine), std::uint32_t(topRow)}));

    // The document tells its observer; the layout is told here as a view's observer tells it.
    const std::size_t offset = document->LineStart(std::size_t(line)) + std::size_t(column);
    const std::size_t length
        = std::min<std::size_t>(std::size_t(removed), document->Length() - offset);
    if (length > 0) {
        // Line breaks are counted before the removal, while the bytes are still in the document.
        std::size_t lineBreaks = 0;
        for (std::size_t i = offset; i < offset + length; ++i)
            lineBreaks += document->At(i) == '\n';
        document->Remove(offset, length);
        layout->TextRemoved(offset, length, lineBreaks);
    }
    if (!inserted.isEmpty()) {
        document->Insert(offset, inserted.toStdString());
        layout->TextInserted(offset, std::size_t(inserted.size()),
                             std::size_t(inserted.count('\n')));
    }
    const TextRow top = layout->Top();
    QCOMPARE(top, (TextRow {std::size_t(expectedLine), std::uint32_t(expectedRow)}));
    QVERIFY(top.row < layout->Rows(top.line));
    QVERIFY(layout->RowsChanged());
}

void tst_RowLayout::idleWrapReportsItsChanges()
{
    setText(std::string(1000, 'a') + "\r\n" + std::string(3, 'b'));
    QVERIFY(layout->RowsChanged());
    // RowsChanged clears itself when read, so a second read right after returns false.
    QVERIFY(!layout->RowsChanged());
    QCOMPARE(layout->RowOf(999), (TextRow {0, 99}));
    // A query wraps for itself only: the sums change when asked to.
    QVERIFY(!layout->RowsChanged());
    // WrapSome returns false on the call that finishes the wrap, yet that call still leaves the
    // change to be reported.
    QVERIFY(!layout->WrapSome(2));
    QVERIFY(layout->RowsChanged());
    QVERIFY(layout->IsWrapDone());
    QCOMPARE(layout->RowCount(), std::uint64_t(101));
    QVERIFY(!layout->WrapSome(2));
    QVERIFY(!layout->RowsChanged());
}

void tst_RowLayout::badInputStaysInsideTheText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("tabStop");
    QTest::addColumn<int>("width");

    const QByteArray words = "ab\tc  d\r\n\r\n\t\tefghijklmnopqrstuvw x\r\ny";
    QTest::newRow("zero advances") << words << 0 << 0 << 100;
    QTest::newRow("zero advances and stops") << words << 0 << 40 << 100;
    QTest::newRow("no tab stops") << words << 10 << 0 << 100;
    QTest::newRow("a huge tab stop") << words << 10 << std::numeric_limits<int>::max() << 100;
    QTest::newRow("a huge tab stop, a huge width")
        << words << 10 << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("narrower than a character") << words << 10 << 40 << 3;
    QTest::newRow("no width") << words << 10 << 40 << 0;
    QTest::newRow("empty text") << QByteArray() << 10 << 40 << 100;
    QTest::newRow("only line breaks") << QByteArray("\r\n\r\n\r\n") << 10 << 40 << 100;
}

void tst_RowLayout::badInputStaysInsideTheText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, advance);
    QFETCH(int, tabStop);
    QFETCH(int, width);
    Advances advances;
    advances.width.fill(advance);
    advances.tabStop = tabStop;
    advances.widest = advance;
    layout->SetFont(advances, advance);
    layout->SetWidth(width, width);
    setText(text.toStdString());
    while (layout->WrapSome(1)) { }

    std::uint64_t rows = 0;
    for (std::size_t line = 0; line < document->LineCount(); ++line)
        rows += layout->Rows(line);
    QCOMPARE(layout->RowCount(), rows);
    for (std::size_t offset = 0; offset <= document->Length(); ++offset) {
        const TextRow row = layout->RowOf(offset);
        QVERIFY(row.row < layout->Rows(row.line));
        // The margin of two covers offsets in the CR LF after a line's last row.
        QVERIFY(layout->RowStart(row) <= offset && offset <= layout->RowEnd(row) + 2);
        for (const std::int64_t x : {std::int64_t(-1000), std::int64_t(0), std::int64_t(5),
                                     std::numeric_limits<std::int64_t>::max() / 4}) {
            for (const std::size_t hit : {layout->OffsetAt(row, x), layout->CharacterAt(row, x)})
                QVERIFY(layout->RowStart(row) <= hit && hit <= layout->RowCaretEnd(row));
        }
        QVERIFY(layout->XOf(row, offset) >= 0);
    }
    // The largest index is clamped to the last row, on the last line, and steps beyond either end
    // leave the row as it is.
    const TextRow last = layout->RowAt(std::numeric_limits<std::uint64_t>::max());
    QCOMPARE(last.line, document->LineCount() - 1);
    QCOMPARE(layout->StepRows(last, 5), last);
    QCOMPARE(layout->StepRows({}, -5), TextRow {});
}

void tst_RowLayout::editsOutliveFailedAllocations_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<QByteArray>("replay");

    QTest::newRow("typing in a wrapped word") << 200 << 33 << 0 << QByteArray("x") << QByteArray();
    QTest::newRow("a word removed") << 200 << 30 << 5 << QByteArray() << QByteArray();
    QTest::newRow("a line break typed") << 3 << 12 << 0 << QByteArray("\r\n") << QByteArray();
    QTest::newRow("lines pasted") << 150 << 4 << 0 << QByteArray("a\r\nbb cc\r\n\r\nd")
                                  << QByteArray();
    QTest::newRow("lines removed") << 2 << 5 << 600 << QByteArray() << QByteArray();
    QTest::newRow("the top line joined to the next")
        << 3 << 25 << 2 << QByteArray() << QByteArray();
    QTest::newRow("the long line split")
        << 256 << 400000 << 0 << QByteArray("\r\n") << QByteArray();
    QTest::newRow("the long line joined") << 255 << 25 << 2 << QByteArray() << QByteArray();
    // A negative count removes the whole text.
    QTest::newRow("everything removed") << 0 << 0 << -1 << QByteArray() << QByteArray();
    QTest::newRow("undo") << 3 << 12 << 0 << QByteArray("\r\nef\r\n") << QByteArray("undo");
    QTest::newRow("redo") << 2 << 5 << 600 << QByteArray() << QByteArray("redo");
    QTest::newRow("undo of everything removed")
        << 0 << 0 << -1 << QByteArray() << QByteArray("undo");
}

// An edit that runs out of memory either fails and leaves the text as it was, or is made in
// full; either way the layout follows the text, and its wrap ends where a new one would.
void tst_RowLayout::editsOutliveFailedAllocations()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(QByteArray, replay);
    // Lines of three rows and lines of words, two full blocks of the row table, and after them
    // a line so long that its rows need the side table of large counts.
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += i % 2 ? std::string(25, char('a' + i % 26)) + "\r\n"
                      : "ab cdefg hijk lmnopq rs tuv wxyz 0123 456789\r\n";
    text += std::string(800000, 'z');

    // Each pass rebuilds everything with init and hands FailingAllocation a count one higher; the
    // loop ends with the first pass on which hasFailed() is false.
    for (long succeeding = 0;; ++succeeding) {
        init();
        LayoutObserver observer(*layout);
        document->SetObserver(&observer);
        setText(text);
        // A layout that is partly exact, partly wrapped and has a top set, so the edit meets the
        // state a view leaves.
        layout->MakeExactFromTop(40);
        layout->WrapSome(100);
        layout->SetTop({3, 1});
        const std::size_t offset = document->LineStart(std::size_t(line)) + std::size_t(column);
        const std::size_t length = removed < 0
            ? document->Length()
            : std::min<std::size_t>(std::size_t(removed), document->Length() - offset);
        // Wrapped where the caret is, as a view has it.
        layout->RowOf(offset);
        const auto edit = [&] {
            if (length > 0)
                document->Remove(offset, length);
            if (!inserted.isEmpty())
                document->Insert(offset, inserted.toStdString());
        };
        // For undo, the edit is made first so there is something to undo; for redo, it is made and
        // then undone so there is something to redo.
        if (!replay.isEmpty()) {
            edit();
            if (replay == "redo")
                document->Undo();
        }
        const std::string before = document->Text();
        // The text the edit would give; an undo is expected to return to the untouched text
        // instead.
        std::string edited = text;
        edited.erase(offset, length);
        edited.insert(offset, inserted.toStdString());

        bool thrown = false;
        bool failed = false;
        {
            const FailingAllocation failing(succeeding);
            try {
                if (replay == "undo")
                    document->Undo();
                else if (replay == "redo")
                    document->Redo();
                else
                    edit();
            } catch (const std::bad_alloc &) {
                thrown = true;
            }
            failed = failing.hasFailed();
        }
        // A thrown bad_alloc must leave the text exactly as before; otherwise the edit must be
        // complete.
        QCOMPARE(document->Text(), thrown ? before : replay == "undo" ? text : edited);
        QCOMPARE(layout->LineCount(), document->LineCount());
        const TextRow top = layout->Top();
        QVERIFY(top.line < document->LineCount() && top.row < layout->Rows(top.line));
        while (layout->WrapSome(1000)) { }

        // A layout built from scratch on the resulting text is the reference: after full wraps,
        // both must agree row for row.
        TextDocument same;
        same.Reset(document->Text());
        RowLayout fresh(same);
        fresh.SetFont(tenEach(), 10);
        fresh.SetWidth(100, 200);
        fresh.ResetRows();
        while (fresh.WrapSome(1000)) { }
        QCOMPARE(layout->RowCount(), fresh.RowCount());
        QCOMPARE(allRowStarts(), allRowStarts(fresh));
        // Torn down here because the next pass calls init again.
        cleanup();
        if (!failed)
            break;
    }
}

// A query that runs out of memory while it wraps a line leaves no other line's rows changed.
void tst_RowLayout::queriesOutliveFailedAllocations()
{
    // Lines 0 and 64 share a place in the cache of wrapped lines; the second has more rows.
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += "aaaa bbbb cccc dddd\r\n";
    for (int i = 0; i < 100; ++i)
        text += "abc ";
    setText(text);
    // The row starts of a layout with no failed allocations, which every pass must reproduce.
    const QList<qsizetype> starts = allRowStarts();
    for (long succeeding = 0;; ++succeeding) {
        // A new cache, whose places have room for no more rows than their lines had.
        init();
        setText(text);
        layout->RowOf(5);
        bool failed = false;
        {
            const FailingAllocation failing(succeeding);
            try {
                layout->RowOf(document->Length());
            } catch (const std::bad_alloc &) { }
            failed = failing.hasFailed();
        }
        QCOMPARE(allRowStarts(), starts);
        if (!failed)
            break;
    }
}

QTEST_APPLESS_MAIN(tst_RowLayout)
#include "tst_rowlayout.moc"
