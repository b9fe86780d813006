/*
 * Tests the accessibility adapter of TMemo through Qt's generic accessible text, editable-text and
 * event interfaces. Each test starts from init, which builds a memo with a monospaced font and a
 * viewport about nine and a half characters wide, loads Text and waits for wrapping, so the row
 * boundaries are fixed. The free function record is installed as Qt's update handler for the whole
 * run and appends what each text event carries to the shared list recorded; tests clear the list
 * before the action they check and compare it afterwards. A recurring rule is that offsets seen
 * through the interfaces count a line break as one character, while the memo's own offsets count
 * its stored CR LF as two.
 */
#include "TMemo.h"
#include "TMemoAccessible.h"
#include "XSessionTestMain.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Four lines as a reader sees them, a line break one character; the memo holds CR LF. At nine
// and a half characters' width the first shows as three rows and the last as two.
const QString Text = u"one two three four\nfive\n\nSix. Seven."_s;

// What the update handler saw, one entry an event.
struct Recorded
{
    QAccessible::Event type;
    // Holds the change position for inserts, removals and updates, the caret for caret moves, and
    // the selection start for selection changes.
    int position;
    // Holds the inserted or removed text, or for a selection change the selection end written as a
    // decimal number, so that one string field serves every event kind.
    QString text;
    QString removed = {}; // of an update
};

// Global because Qt's update handler is a plain function pointer with no context; init, cleanup
// and the tests clear it so that events from one step don't leak into the next.
QList<Recorded> recorded;

// Events of other kinds fall through to default and are not recorded, so types() lists only text
// events.
void record(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        recorded.append({event->type(), insert->changePosition(), insert->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        recorded.append({event->type(), remove->changePosition(), remove->textRemoved()});
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        // Both the inserted and the removed text are kept, because a reset is reported as one
        // update that names both.
        recorded.append({event->type(), update->changePosition(), update->textInserted(),
                         update->textRemoved()});
        break;
    }
    case QAccessible::TextCaretMoved:
        recorded.append({event->type(),
                         static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition(),
                         {}});
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        // selectionEnd is turned into a string so it fits the text field; caretAndSelectionEvents
        // compares against values such as "1" and "23".
        recorded.append({event->type(), selection->selectionStart(),
                         QString::number(selection->selectionEnd())});
        break;
    }
    default:
        break;
    }
}

// Keeps the recorded order, so a comparison against an expected list also checks the order in
// which events were sent.
QList<QAccessible::Event> types()
{
    QList<QAccessible::Event> list;
    for (const Recorded &event : std::as_const(recorded))
        list.append(event.type);
    return list;
}

} // namespace

class tst_TMemoAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void interface();
    void offsets_data();
    void offsets();
    void text();
    void boundaries_data();
    void boundaries();
    void longRuns_data();
    void longRuns();
    void outOfRange();
    void caretAndSelection();
    void editableText();
    void editableTextAsTyped_data();
    void editableTextAsTyped();
    void geometry();
    void scrollToSubstring();
    void attributes();
    void insertEvent();
    void removeEvent();
    void caretAndSelectionEvents();
    void caretEventsOnLineBreaksBefore();
    void resetEvents();
    void resetTellsOfOldAndNewText_data();
    void resetTellsOfOldAndNewText();
    void largeText();
    void largeRemoval_data();
    void largeRemoval();

private:
    // Queried anew on each call rather than cached, because tests replace the text and the memo
    // between calls.
    QAccessibleTextInterface *textInterface() const;

    // Owned here and rebuilt by init for every test function, so no state carries over between
    // tests.
    std::unique_ptr<TMemo> m_memo;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

void tst_TMemoAccessible::initTestCase()
{
    // The bridge turns active once it has reached the accessibility bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    // Keeps the handler that was installed before so cleanupTestCase can put it back.
    m_previousHandler = QAccessible::installUpdateHandler(&record);
}

void tst_TMemoAccessible::cleanupTestCase()
{
    QAccessible::installUpdateHandler(m_previousHandler);
}

void tst_TMemoAccessible::init()
{
    m_memo = std::make_unique<TMemo>();
    // A font whose characters are all alike wide makes the rows known.
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(12);
    m_memo->setFont(font);
    m_memo->resize(300, 200);
    m_memo->show();
    // The memo is shown and exposed before its viewport width is read, so the frame and scroll bar
    // overhead computed below comes from the shown widget.
    QVERIFY(QTest::qWaitForWindowExposed(m_memo.get()));
    const qreal advance = QFontMetricsF(m_memo->font()).horizontalAdvance(u'x');
    // The wrap leaves a margin on both sides and room for the caret.
    const int viewportWidth = 9 + qRound(9.5 * advance);
    // The widget's width less the viewport's width is the frame and scroll bar overhead, so adding
    // the wanted viewport width to it gives that viewport exactly.
    m_memo->resize(m_memo->width() - m_memo->viewport()->width() + viewportWidth, 200);
    m_memo->setPlainText(Text);
    // Wrapping finishes later than setPlainText returns, so the row-based checks wait for it.
    QTRY_VERIFY(m_memo->isWrapDone());
    // Drops the events that setting up the text produced, so each test sees only its own.
    recorded.clear();
}

void tst_TMemoAccessible::cleanup()
{
    // The memo is destroyed before the list is cleared, so any events sent while it is torn down
    // are discarded too.
    m_memo.reset();
    recorded.clear();
}

QAccessibleTextInterface *tst_TMemoAccessible::textInterface() const
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(m_memo.get());
    // Yields null when there is no accessible interface; the tests call through the result without
    // checking, so they rely on interface() passing.
    return interface ? interface->textInterface() : nullptr;
}

void tst_TMemoAccessible::interface()
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(m_memo.get());
    QVERIFY(interface);
    QVERIFY(dynamic_cast<TMemoAccessible *>(interface));
    QCOMPARE(interface->role(), QAccessible::EditableText);
    const QAccessible::State state = interface->state();
    QVERIFY(state.multiLine);
    QVERIFY(state.editable);
    QVERIFY(state.focusable);
    QVERIFY(!state.readOnly);
    QVERIFY(interface->textInterface());
    QVERIFY(interface->editableTextInterface());
    // Text holds 36 characters; the memo stores 39, one CR added for each of its three line
    // breaks, yet the count is the reader's 36.
    QCOMPARE(interface->textInterface()->characterCount(), Text.size());
}

// A character offset is the byte offset less the line breaks before it; the caret shows both.
void tst_TMemoAccessible::offsets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("character");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("clamped");

    // Reader offsets a0 b1 \n2 c3 d4 \n5 \n6 e7 f8, 9 in all; the memo holds "ab\r\ncd\r\n\r\nef",
    // 12 bytes. So character 4 'd' has one CR before it and is byte 5, and character 6 has two and
    // is byte 8.
    const QString lines = u"ab\ncd\n\nef"_s;
    QTest::newRow("start") << lines << 0 << 0 << 0;
    QTest::newRow("middle of a line") << lines << 4 << 5 << 4;
    QTest::newRow("line break") << lines << 2 << 2 << 2;
    QTest::newRow("start of a line") << lines << 3 << 4 << 3;
    QTest::newRow("empty line") << lines << 6 << 8 << 6;
    QTest::newRow("end") << lines << 9 << 12 << 9;
    QTest::newRow("past the end") << lines << 10 << 12 << 9;
    // A negative position puts the caret at the start in both counts.
    QTest::newRow("negative") << lines << -4 << 0 << 0;
    QTest::newRow("line break at the end") << u"ab\n"_s << 2 << 2 << 2;
    // Character 3 comes after the one CR LF, so it is byte 4 in "ab\r\n".
    QTest::newRow("after a line break at the end") << u"ab\n"_s << 3 << 4 << 3;
    QTest::newRow("empty text") << QString() << 0 << 0 << 0;
    QTest::newRow("past the end of an empty text") << QString() << 3 << 0 << 0;
}

void tst_TMemoAccessible::offsets()
{
    QFETCH(QString, text);
    QFETCH(int, character);
    QFETCH(int, byte);
    QFETCH(int, clamped);

    m_memo->setPlainText(text);
    QAccessibleTextInterface *accessible = textInterface();
    QCOMPARE(accessible->characterCount(), text.size());
    // The text read back must hold LF alone where the memo stores CR LF.
    QCOMPARE(accessible->text(0, accessible->characterCount()), text);
    accessible->setCursorPosition(character);
    QCOMPARE(m_memo->cursorPosition(), byte);
    QCOMPARE(accessible->cursorPosition(), clamped);
    // text() clamps the way the caret does: 10 reads the whole 9 characters, and -4 reads nothing,
    // as left(0) does.
    QCOMPARE(accessible->text(0, character), text.left(clamped));
}

void tst_TMemoAccessible::text()
{
    QAccessibleTextInterface *text = textInterface();
    QCOMPARE(text->text(0, text->characterCount()), Text);
    QCOMPARE(text->text(4, 7), u"two"_s);
    // Offset 18 is the first line break, read as a single "\n" and not as CR LF.
    QCOMPARE(text->text(18, 19), u"\n"_s);
    QCOMPARE(text->text(30, 1000), Text.mid(30));
    // A negative start is clamped to 0.
    QCOMPARE(text->text(-5, 3), u"one"_s);
    // A start past the end gives an empty string rather than a reversed range.
    QCOMPARE(text->text(7, 4), QString());
}

void tst_TMemoAccessible::boundaries_data()
{
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("atStart");
    QTest::addColumn<int>("atEnd");
    QTest::addColumn<int>("beforeStart");
    QTest::addColumn<int>("beforeEnd");
    QTest::addColumn<int>("afterStart");
    QTest::addColumn<int>("afterEnd");

    const int end = int(Text.size());
    // ranges lists six ends in order: the at range, the before range and the after range.
    const auto row = [](const char *name, QAccessible::TextBoundaryType boundary, int offset,
                        QList<int> ranges) {
        QTest::newRow(name) << boundary << offset << ranges[0] << ranges[1] << ranges[2]
                            << ranges[3] << ranges[4] << ranges[5];
    };
    row("char at start", QAccessible::CharBoundary, 0, {0, 1, 0, 0, 1, 2});
    row("char at a line end", QAccessible::CharBoundary, 18, {18, 19, 17, 18, 19, 20});
    row("char on an empty line", QAccessible::CharBoundary, 24, {24, 25, 23, 24, 25, 26});
    // At the end the at range and the after range are both empty, and the range before is the last
    // character.
    row("char at end", QAccessible::CharBoundary, end, {end, end, end - 1, end, end, end});
    // A word runs to the next word's start, over blanks, punctuation and line breaks.
    row("word", QAccessible::WordBoundary, 1, {0, 4, 0, 0, 4, 8});
    row("word at its blank", QAccessible::WordBoundary, 3, {0, 4, 0, 0, 4, 8});
    row("word at its start", QAccessible::WordBoundary, 4, {4, 8, 0, 4, 8, 14});
    row("word before line break", QAccessible::WordBoundary, 14, {14, 19, 8, 14, 19, 25});
    // The empty line has no word of its own, so offset 24 falls in "five\n\n", which runs from 19
    // up to "Six" at 25.
    row("word over an empty line", QAccessible::WordBoundary, 24, {19, 25, 14, 19, 25, 30});
    row("word punctuation", QAccessible::WordBoundary, 28, {25, 30, 19, 25, 30, end});
    row("word at end", QAccessible::WordBoundary, end, {end, end, 30, end, end, end});
    row("sentence", QAccessible::SentenceBoundary, 26, {25, 30, 24, 25, 30, end});
    row("sentence last", QAccessible::SentenceBoundary, 32, {30, end, 25, 30, end, end});
    // Rows follow the wrap set up in init: "one two " 0–8, "three " 8–14, "four\n" 14–19, "five\n"
    // 19–24, the empty row 24–25, "Six. " 25–30 and "Seven." 30–36.
    row("row first", QAccessible::LineBoundary, 0, {0, 8, 0, 0, 8, 14});
    row("row wrapped", QAccessible::LineBoundary, 9, {8, 14, 0, 8, 14, 19});
    row("row last of a line", QAccessible::LineBoundary, 15, {14, 19, 8, 14, 19, 24});
    row("row at a line end", QAccessible::LineBoundary, 18, {14, 19, 8, 14, 19, 24});
    row("row empty", QAccessible::LineBoundary, 24, {24, 25, 19, 24, 25, 30});
    row("row at end", QAccessible::LineBoundary, end, {30, end, 25, 30, end, end});
    // A paragraph is one line of Text with its line break, so offset 9 lies in 0–19.
    row("line first", QAccessible::ParagraphBoundary, 9, {0, 19, 0, 0, 19, 24});
    row("line empty", QAccessible::ParagraphBoundary, 24, {24, 25, 19, 24, 25, end});
    row("line at end", QAccessible::ParagraphBoundary, end, {25, end, 24, 25, end, end});
    row("whole text", QAccessible::NoBoundary, 5, {0, end, 0, 0, end, end});
}

void tst_TMemoAccessible::boundaries()
{
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, offset);
    QFETCH(int, atStart);
    QFETCH(int, atEnd);
    QFETCH(int, beforeStart);
    QFETCH(int, beforeEnd);
    QFETCH(int, afterStart);
    QFETCH(int, afterEnd);

    QAccessibleTextInterface *text = textInterface();
    // Starting from -2, a value that none of the calls writes fails the comparison instead of
    // passing by chance.
    int start = -2;
    int end = -2;
    QString found = text->textAtOffset(offset, boundary, &start, &end);
    QCOMPARE(start, atStart);
    QCOMPARE(end, atEnd);
    QCOMPARE(found, Text.mid(atStart, atEnd - atStart));

    found = text->textBeforeOffset(offset, boundary, &start, &end);
    QCOMPARE(start, beforeStart);
    QCOMPARE(end, beforeEnd);
    QCOMPARE(found, Text.mid(beforeStart, beforeEnd - beforeStart));

    found = text->textAfterOffset(offset, boundary, &start, &end);
    QCOMPARE(start, afterStart);
    QCOMPARE(end, afterEnd);
    QCOMPARE(found, Text.mid(afterStart, afterEnd - afterStart));
}

// Words and sentences in a run of a hundred thousands of one kind come in pieces, so that no
// query reads the whole run; the pieces still follow one another without a gap.
void tst_TMemoAccessible::longRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");

    QTest::newRow("blanks") << QString(200000, u' ') + u"word"_s << QAccessible::WordBoundary;
    QTest::newRow("one word") << QString(200000, u'a') << QAccessible::WordBoundary;
    QTest::newRow("empty lines") << QString(100000, u'\n') + u"word"_s << QAccessible::WordBoundary;
    QTest::newRow("one sentence") << QString(200000, u'a') << QAccessible::SentenceBoundary;
}

void tst_TMemoAccessible::longRuns()
{
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, boundary);

    m_memo->setPlainText(text);
    QAccessibleTextInterface *accessible = textInterface();
    int start = -1;
    int end = -1;
    // Offset 0 lies in the first piece of the run, so it must start at 0.
    QString item = accessible->textAtOffset(0, boundary, &start, &end);
    QCOMPARE(start, 0);
    int pieces = 1;
    // Walks piece after piece until one reaches the end of the text; each must match the text
    // between its ends.
    while (end < text.size()) {
        QCOMPARE(item, text.mid(start, end - start));
        // A piece may hold at most 2 × 65536 = 131072 characters.
        QVERIFY2(end - start <= 2 * 65536, qPrintable(QString::number(end - start)));
        const int previousEnd = end;
        // Asking for what follows the current piece's start returns the next piece, whose start
        // must be where the previous one ended.
        item = accessible->textAfterOffset(start, boundary, &start, &end);
        QCOMPARE(start, previousEnd);
        ++pieces;
    }
    QCOMPARE(item, text.mid(start));
    // Every row holds at least 200000 characters, more than one piece can hold, so a single piece
    // would mean the run was read whole.
    QVERIFY(pieces > 1);
}

void tst_TMemoAccessible::outOfRange()
{
    QAccessibleTextInterface *text = textInterface();
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(int(Text.size()) + 1, QAccessible::CharBoundary, &start, &end),
             QString());
    // Out of range offsets report -1 for both ends together with an empty string.
    QCOMPARE(start, -1);
    QCOMPARE(end, -1);
    QCOMPARE(text->textBeforeOffset(-7, QAccessible::WordBoundary, &start, &end), QString());
    QCOMPARE(start, -1);
    // -1 stands for the end of the text.
    QCOMPARE(text->textAtOffset(-1, QAccessible::ParagraphBoundary, &start, &end),
             u"Six. Seven."_s);
    // -1 is read as offset 36, which lies in the last paragraph, starting at 25.
    QCOMPARE(start, 25);
    // Clamped to the text.
    QCOMPARE(text->characterRect(-3), text->characterRect(0));
    QCOMPARE(text->characterRect(1000), text->characterRect(int(Text.size())));
    // Both ends are clamped, so the selection covers the whole memo, CR LF included.
    text->setSelection(0, -8, 1000);
    QCOMPARE(m_memo->selectedText(), m_memo->text(0, m_memo->length()));
}

void tst_TMemoAccessible::caretAndSelection()
{
    QAccessibleTextInterface *text = textInterface();
    // Before the first line break, reader and memo offsets agree.
    text->setCursorPosition(9);
    QCOMPARE(m_memo->cursorPosition(), 9);
    QCOMPARE(text->cursorPosition(), 9);
    // "five" starts after one line break.
    text->setCursorPosition(20);
    QCOMPARE(m_memo->cursorPosition(), 21);
    QCOMPARE(text->cursorPosition(), 20);
    text->setCursorPosition(1000);
    // Positions past the end clamp to 36, the reader's length.
    QCOMPARE(text->cursorPosition(), Text.size());

    QCOMPARE(text->selectionCount(), 0);
    int start = -1;
    int end = -1;
    // With no selection, selection 0 still writes 0 for both ends.
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    text->setSelection(0, 4, 7);
    QCOMPARE(m_memo->selectedText(), u"two"_s);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 4);
    QCOMPARE(end, 7);
    // The caret goes to the end of a selection made forwards.
    QCOMPARE(text->cursorPosition(), 7);

    // A selection made backwards keeps its caret at the start.
    text->addSelection(13, 8);
    QCOMPARE(m_memo->selectedText(), u"three"_s);
    QCOMPARE(text->cursorPosition(), 8);
    text->selection(0, &start, &end);
    QCOMPARE(start, 8);
    QCOMPARE(end, 13);

    // These are memo offsets: byte 20 is 'f' after "one two three four\r\n", so the reader sees
    // 19–23.
    m_memo->setSelection(20, 24);
    text->selection(0, &start, &end);
    QCOMPARE(start, 19);
    QCOMPARE(end, 23);

    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QVERIFY(!m_memo->hasSelection());
    // Removing the selection leaves the caret where it was, at its reader end 23.
    QCOMPARE(text->cursorPosition(), 23);
}

void tst_TMemoAccessible::editableText()
{
    QAccessibleEditableTextInterface *edit
        = QAccessible::queryAccessibleInterface(m_memo.get())->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(4, u"big\n"_s);
    // The memo offsets include the CR, so 12 bytes cover "one big", the CR LF and "two".
    QCOMPARE(m_memo->text(0, 12), u"one big\r\ntwo"_s);
    QCOMPARE(textInterface()->characterCount(), Text.size() + 4);
    // Reader offsets 4–8 are exactly the inserted "big\n", so the memo returns to Text.
    edit->deleteText(4, 8);
    QCOMPARE(m_memo->toPlainText(), Text);
    // Reader offsets 8–13 are "three", replaced by "3".
    edit->replaceText(8, 13, u"3"_s);
    QCOMPARE(m_memo->text(0, 10), u"one two 3 "_s);
    // Each is one step of undo.
    m_memo->undo();
    QCOMPARE(m_memo->text(0, 13), u"one two three"_s);
    // The second undo reverses the deletion and not the insertion, so the inserted "big" with its
    // CR LF is back.
    m_memo->undo();
    QCOMPARE(m_memo->text(0, 9), u"one big\r\n"_s);
}

// Text coming in through the interface becomes what typing it makes: line breaks CR LF, NUL and
// characters outside the code page '?'.
void tst_TMemoAccessible::editableTextAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("line feed") << u"a\nb"_s << u"a\r\nb"_s;
    QTest::newRow("lone CR") << u"a\rb"_s << u"a\r\nb"_s;
    QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\r\nb"_s;
    QTest::newRow("paragraph separator") << u"a\u2029b"_s << u"a\r\nb"_s;
    QTest::newRow("NUL") << QString(u"a\0b"_s) << u"a?b"_s;
    QTest::newRow("outside the code page") << u"a\u4e00\U0001F600b"_s << u"a??b"_s;
    QTest::newRow("in the code page") << u"\u20ac\u00e9"_s << u"\u20ac\u00e9"_s;
}

void tst_TMemoAccessible::editableTextAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);

    QAccessibleEditableTextInterface *edit
        = QAccessible::queryAccessibleInterface(m_memo.get())->editableTextInterface();
    const int end = int(Text.size());
    const QString before = m_memo->text(0, m_memo->length());
    // Inserting at 36, after the final '.', appends the text.
    edit->insertText(end, text);
    QCOMPARE(m_memo->text(0, m_memo->length()), before + stored);
    // Undo returns to Text before the replacement is tried on the same input.
    m_memo->undo();
    // Replacing 35–36 swaps the final '.' for the text, hence before.chopped(1).
    edit->replaceText(end - 1, end, text);
    QCOMPARE(m_memo->text(0, m_memo->length()), before.chopped(1) + stored);
}

void tst_TMemoAccessible::geometry()
{
    QAccessibleTextInterface *text = textInterface();
    // Screen coordinates.
    const QRect local = m_memo->characterRect(9);
    const QRect rect = text->characterRect(9);
    QCOMPARE(rect.topLeft(), m_memo->viewport()->mapToGlobal(local.topLeft()));
    QCOMPARE(rect.size(), local.size());
    QVERIFY(rect.width() > 1);
    // A point just inside the left edge at mid height maps back to the same character.
    QCOMPARE(text->offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), 9);
    // "Six" stands after three line breaks.
    const QRect six = text->characterRect(25);
    // Reader offset 25 is memo offset 28, since each of the three CR LF before it adds a byte.
    QCOMPARE(six.topLeft(), m_memo->viewport()->mapToGlobal(m_memo->characterRect(28).topLeft()));
    QCOMPARE(text->offsetAtPoint(six.topLeft() + QPoint(1, six.height() / 2)), 25);
    // A point left of the viewport hits no character and gives -1.
    QCOMPARE(text->offsetAtPoint(m_memo->viewport()->mapToGlobal(QPoint(-20, 5))), -1);
    // A point names the character it falls on, on its right half too.
    for (const int offset : {0, 9, 25}) {
        const QRect character = text->characterRect(offset);
        // right() is the rect's last pixel column, so the right half must still name the character
        // and not the next one.
        QCOMPARE(text->offsetAtPoint(QPoint(character.right(), character.center().y())), offset);
    }
    // Row two lies below row one.
    QVERIFY(text->characterRect(8).top() > text->characterRect(0).top());
}

void tst_TMemoAccessible::scrollToSubstring()
{
    QString lines;
    for (int line = 0; line < 1000; ++line)
        lines += u"line %1\n"_s.arg(line, 4, 10, QLatin1Char('0'));
    m_memo->setPlainText(lines);
    QTRY_VERIFY(m_memo->isWrapDone());
    // A memo offset, 600 × 11 = 6600; the reader's offset for it is 6600 − 600 = 6000.
    const int offset = int(m_memo->lineStart(600));
    QAccessibleTextInterface *text = textInterface();
    QVERIFY(!m_memo->viewport()->rect().contains(m_memo->characterRect(offset)));

    // Six hundred line breaks before, each one character to a reader.
    text->scrollToSubstring(offset - 600, offset - 600 + 9);
    QVERIFY(m_memo->viewport()->rect().contains(m_memo->characterRect(offset)));
    QVERIFY(m_memo->viewport()->rect().contains(m_memo->characterRect(offset + 9)));
    // Scrolling moves only the view; the caret stays at the start.
    QCOMPARE(m_memo->cursorPosition(), 0);

    // A range past both ends of the text is clamped to it: back up to its start.
    text->scrollToSubstring(-5, int(lines.size()) + 1000);
    QCOMPARE(m_memo->verticalScrollBar()->value(), 0);

    // A range in view already leaves the view alone.
    const int value = m_memo->verticalScrollBar()->value();
    text->scrollToSubstring(20, 22);
    QCOMPARE(m_memo->verticalScrollBar()->value(), value);
}

void tst_TMemoAccessible::attributes()
{
    QFont font = m_memo->font();
    font.setBold(true);
    font.setPointSize(10);
    m_memo->setFont(font);
    m_memo->setColor(Qt::black);
    m_memo->setFontColor(Qt::red);
    int start = -1;
    int end = -1;
    // The memo has one font and colour for all its text, so the run around offset 5 covers all 36
    // characters.
    const QString attributes = textInterface()->attributes(5, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, Text.size());
    const QStringList parts = attributes.split(u';', Qt::SkipEmptyParts);
    // The list is compared item by item, since the test does not fix the order of the attributes.
    QVERIFY2(parts.contains(u"font-family:\"DejaVu Sans Mono\""_s), qPrintable(attributes));
    QVERIFY2(parts.contains(u"font-size:10pt"_s), qPrintable(attributes));
    QVERIFY2(parts.contains(u"font-weight:bold"_s), qPrintable(attributes));
    QVERIFY2(parts.contains(u"font-style:normal"_s), qPrintable(attributes));
    // color comes from setFontColor and background-color from setColor.
    QVERIFY2(parts.contains(u"color:rgb(255,0,0)"_s), qPrintable(attributes));
    QVERIFY2(parts.contains(u"background-color:rgb(0,0,0)"_s), qPrintable(attributes));

    // The main window's fonts are set in pixels.
    font.setPixelSize(m_memo->logicalDpiY() / 8);
    m_memo->setFont(font);
    // A pixel size of a dpi eighth is 72/8 = 9 points at any dpi; at 96 dpi it is 12 px, and 12 ×
    // 72 / 96 = 9.
    QVERIFY(textInterface()->attributes(5, &start, &end).split(u';').contains(u"font-size:9pt"_s));
}

void tst_TMemoAccessible::insertEvent()
{
    m_memo->setCursorPosition(8);
    recorded.clear();
    // Each key is reported as it is typed, so the first event holds only "b" at 8.
    QTest::keyClicks(m_memo.get(), u"big "_s);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextInserted);
    QCOMPARE(recorded.first().position, 8);
    QCOMPARE(recorded.first().text, u"b"_s);

    recorded.clear();
    // The memo is given LF; the event reports the three reader characters "a\nb", not the four
    // stored bytes.
    m_memo->insertText(0, u"a\nb"_s);
    const QList<QAccessible::Event> expected
        = {QAccessible::TextInserted, QAccessible::TextCaretMoved};
    QCOMPARE(types(), expected);
    QCOMPARE(recorded[0].position, 0);
    QCOMPARE(recorded[0].text, u"a\nb"_s);
    // The caret is reported after the inserted text, at reader offset 3.
    QCOMPARE(recorded[1].position, 3);
}

void tst_TMemoAccessible::removeEvent()
{
    // Memo offsets 4–7 lie on the first line, so the reader sees the same 4 and "two ".
    m_memo->removeText(4, 4);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextRemoved);
    QCOMPARE(recorded.first().position, 4);
    QCOMPARE(recorded.first().text, u"two "_s);

    // Backspace over a line break removes it, and undo brings it back.
    m_memo->setCursorPosition(16);
    recorded.clear();
    QTest::keyClick(m_memo.get(), Qt::Key_Backspace);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextRemoved);
    // The CR LF at bytes 14–15 is one reader character at 14, reported as "\n".
    QCOMPARE(recorded.first().position, 14);
    QCOMPARE(recorded.first().text, u"\n"_s);
    recorded.clear();
    m_memo->undo();
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextInserted);
    QCOMPARE(recorded.first().position, 14);
    QCOMPARE(recorded.first().text, u"\n"_s);

    // Past the first line, a position counts the CR LF before it as one character.
    recorded.clear();
    // Bytes 16–19 are "five" again after the undo, with one CR LF before them, so the reader
    // offset is 15.
    m_memo->removeText(16, 4);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextRemoved);
    QCOMPARE(recorded.first().position, 15);
    QCOMPARE(recorded.first().text, u"five"_s);
}

void tst_TMemoAccessible::caretAndSelectionEvents()
{
    // The memo has focus in its own window, so the key moves its caret from 0 to 1.
    QTest::keyClick(m_memo.get(), Qt::Key_Right);
    QList<QAccessible::Event> expected = {QAccessible::TextCaretMoved};
    QCOMPARE(types(), expected);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().position, 1);

    recorded.clear();
    QTest::keyClick(m_memo.get(), Qt::Key_Left, Qt::ShiftModifier);
    expected = {QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged};
    QCOMPARE(types(), expected);
    QCOMPARE(recorded[0].position, 0);
    QCOMPARE(recorded[1].position, 0);
    // The selection runs from 0 to 1, with the end kept as text by record.
    QCOMPARE(recorded[1].text, u"1"_s);

    // To the end of "five": the offsets count the line break before it as one.
    recorded.clear();
    // The expected end of 23, which is "five"'s end for a reader, means the memo's end there is
    // byte 24, one CR before it.
    m_memo->setSelection(0, m_memo->lineEnd(1));
    QVERIFY(recorded.size() >= 2);
    QCOMPARE(recorded.last().type, QAccessible::TextSelectionChanged);
    QCOMPARE(recorded.last().position, 0);
    QCOMPARE(recorded.last().text, u"23"_s);
    // The caret move just before the selection change lands on the selection's end.
    QCOMPARE(recorded[recorded.size() - 2].position, 23);
}

// An edit that puts a line break before the caret, or takes one, may leave its offset in the
// memo as it was; a reader, who counts a line break as one character, hears the caret move.
void tst_TMemoAccessible::caretEventsOnLineBreaksBefore()
{
    m_memo->setPlainText(u"xaby"_s);
    m_memo->setSelection(1, 3);
    recorded.clear();
    // The Return replaces "ab" with CR LF, giving "x\r\ny". The caret stays at byte 3, where the
    // selection ended, but its reader offset drops from 3 to 2.
    QTest::keyClick(m_memo.get(), Qt::Key_Return);
    QCOMPARE(m_memo->cursorPosition(), 3);
    QCOMPARE(textInterface()->cursorPosition(), 2);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.last().type, QAccessible::TextCaretMoved);
    QCOMPARE(recorded.last().position, 2);

    recorded.clear();
    // Undo restores "xaby" with the memo caret at byte 3 again, and its reader offset goes from 2
    // back to 3.
    QTest::keyClick(m_memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_memo->cursorPosition(), 3);
    QCOMPARE(textInterface()->cursorPosition(), 3);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.last().type, QAccessible::TextCaretMoved);
    QCOMPARE(recorded.last().position, 3);
}

void tst_TMemoAccessible::resetTellsOfOldAndNewText_data()
{
    QTest::addColumn<QString>("newText");
    QTest::newRow("another text") << u"new\ntext"_s;
    QTest::newRow("none") << QString();
}

// A reader that keeps the text from the events hears that the old text went: Qt's bridge passes
// on only what an update names as removed or inserted.
void tst_TMemoAccessible::resetTellsOfOldAndNewText()
{
    QFETCH(QString, newText);
    recorded.clear();
    m_memo->setPlainText(newText);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextUpdated);
    QCOMPARE(recorded.first().position, 0);
    // The removed text is the whole old Text in reader form, with LF line breaks.
    QCOMPARE(recorded.first().removed, Text);
    QCOMPARE(recorded.first().text, newText);
}

void tst_TMemoAccessible::resetEvents()
{
    m_memo->setCursorPosition(5);
    recorded.clear();
    m_memo->setPlainText(u"new\ntext"_s);
    // The caret's move to the start is told once, after the new text.
    QCOMPARE(types(), (QList {QAccessible::TextUpdated, QAccessible::TextCaretMoved}));
    QCOMPARE(recorded.first().type, QAccessible::TextUpdated);
    QCOMPARE(recorded.first().position, 0);
    QCOMPARE(recorded.first().text, u"new\ntext"_s);
    QCOMPARE(recorded.last().type, QAccessible::TextCaretMoved);
    QCOMPARE(recorded.last().position, 0);

    // A large text is not copied into an event, whether it comes or goes; the small one it
    // replaces is told gone.
    recorded.clear();
    // 1 << 20 is 1048576 characters, which the event carries as an empty inserted text.
    m_memo->setPlainText(QString(1 << 20, u'x'));
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextUpdated);
    QCOMPARE(recorded.first().removed, u"new\ntext"_s);
    QVERIFY(recorded.first().text.isEmpty());
    recorded.clear();
    m_memo->setPlainText(u"small"_s);
    // A caret already at the start is told of too: its text is new.
    QCOMPARE(types(), (QList {QAccessible::TextUpdated, QAccessible::TextCaretMoved}));
    QCOMPARE(recorded.first().type, QAccessible::TextUpdated);
    // The megabyte that was replaced is not copied into the event either, so removed is empty.
    QVERIFY(recorded.first().removed.isEmpty());
    QCOMPARE(recorded.first().text, u"small"_s);
    for (const Recorded &event : std::as_const(recorded))
        QVERIFY(event.text.size() < 100);
}

namespace {

// 20 MiB of numbered 80-character lines.
const QString NumberedLine
    = u"%1 lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod\n"_s;
// 20 × 1048576 / 80 = 262144 lines; the highest number, 262143, still fits the six-digit field.
constexpr int NumberedLines = 20 * (1 << 20) / 80;

QString numberedLine(int number)
{
    return NumberedLine.arg(number, 6, 10, QLatin1Char('0'));
}

QString numberedLines()
{
    QString text;
    // Reserving the whole size first avoids repeated growth while a text of 20 MiB is built.
    text.reserve(qsizetype(NumberedLines) * NumberedLine.size());
    for (int i = 0; i < NumberedLines; ++i)
        text += numberedLine(i);
    return text;
}

} // namespace

void tst_TMemoAccessible::largeText()
{
    m_memo->setPlainText(numberedLines());
    recorded.clear();

    QAccessibleTextInterface *accessible = textInterface();
    // The memo's length counts each CR LF as two bytes; the text ends with a line break, so
    // lineCount() − 1 is the number of line breaks, each one byte more than a reader sees.
    QCOMPARE(accessible->characterCount(), m_memo->length() - (m_memo->lineCount() - 1));
    const int middleLine = NumberedLines / 2;
    const int lineStart = middleLine * int(numberedLine(0).size());
    // After six digits and a blank, "lorem" fills offsets 7–11 of the line, so offset 10 is its
    // 'e' and the next character is 'm'.
    const int offset = lineStart + 10;
    int start = -1;
    int end = -1;
    QCOMPARE(accessible->textAtOffset(offset, QAccessible::ParagraphBoundary, &start, &end),
             numberedLine(middleLine));
    QCOMPARE(start, lineStart);
    // A word includes the blank that follows it, so "lorem " is 6 characters.
    QCOMPARE(accessible->textAtOffset(offset, QAccessible::WordBoundary, &start, &end),
             u"lorem "_s);
    QCOMPARE(accessible->textBeforeOffset(offset, QAccessible::ParagraphBoundary, &start, &end),
             numberedLine(middleLine - 1));
    QCOMPARE(accessible->textAfterOffset(offset, QAccessible::CharBoundary, &start, &end), u"m"_s);
    const QString row = accessible->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(row, accessible->text(start, end));
    // A row is at most one line long, since the narrow viewport may wrap a line into several rows.
    QVERIFY(end - start <= numberedLine(0).size());
    QVERIFY(end > offset);
    QVERIFY(start <= offset);
    accessible->setCursorPosition(offset);
    // The memo offset is larger by one CR for each of the 131072 line breaks before it.
    QCOMPARE(m_memo->cursorPosition(), m_memo->lineStart(middleLine) + 10);

    // A typed character near the end reports itself alone.
    const int typedAt = accessible->characterCount() - 3;
    accessible->setCursorPosition(typedAt);
    recorded.clear();
    QTest::keyClick(m_memo.get(), Qt::Key_Z);
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.first().type, QAccessible::TextInserted);
    QCOMPARE(recorded.first().text, u"z"_s);
    QCOMPARE(recorded.first().position, typedAt);
}

// A removal of 20 MiB reaches a reader whole, in events of at most 64 Ki characters, each
// removed where the one before was.
void tst_TMemoAccessible::largeRemoval_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("numbered lines") << numberedLines();
    // Lines of 81 bytes in the memo: the 23rd piece of 64 Ki would end between a CR and its LF.
    QTest::newRow("a piece ending inside a line break")
        << (QString(79, u'x') + u'\n').repeated(20000);
}

void tst_TMemoAccessible::largeRemoval()
{
    QFETCH(QString, text);
    m_memo->setPlainText(text);
    // Deleting a selection of the whole text is one removal of 20 MiB or more, which must be
    // split.
    m_memo->selectAll();
    recorded.clear();
    QTest::keyClick(m_memo.get(), Qt::Key_Delete);
    QString removed;
    for (const Recorded &event : std::as_const(recorded)) {
        // The limit holds for every kind of event, not only removals.
        QVERIFY(event.text.size() <= 64 * 1024);
        if (event.type == QAccessible::TextRemoved) {
            // Each piece is removed at 0, since all of the text before it has gone already.
            QCOMPARE(event.position, 0);
            removed += event.text;
        }
    }
    // With 81-byte lines, 23 × 65536 = 1507328 = 81 × 18608 + 80, the LF of a CR LF; if a piece
    // stopped between CR and LF, the joined text would gain a second break and differ from the LF
    // text.
    QVERIFY(removed == text);
    QVERIFY(types().contains(QAccessible::TextCaretMoved));
    // After the deletion the reader's text is empty.
    QCOMPARE(textInterface()->characterCount(), 0);
}

// Qt reports accessibility events only while a bridge to assistive technology is active, on
// Linux the AT-SPI one of the X11 platform, which wants the accessibility bus of a D-Bus session.
// The bus says whether a screen reader runs; none does here.
QUILLBOX_X_SESSION_TEST_MAIN(tst_TMemoAccessible, {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s})
#include "tst_tmemoaccessible.moc"
