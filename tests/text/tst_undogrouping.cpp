/*
 * Tests that UndoGrouping joins a new edit to the previous one only for the same kind of edit at
 * the same caret with no break in between. Typing stops joining once a pause reaches a second,
 * while removing joins across any pause. The tests also check that BeginsWord reports a word's
 * start only when non-blank text is typed right after a blank or a line break.
 */
#include "TextDocument.h"
#include "UndoGrouping.h"

#include <QTest>

#include <cctype>

using namespace std::chrono_literals;

// Registers Edit as a Qt metatype so that QTest::addColumn and QFETCH can carry it as a data
// column.
Q_DECLARE_METATYPE(UndoGrouping::Edit)

class tst_UndoGrouping : public QObject
{
    Q_OBJECT

private slots:
    void joins_data();
    void joins();
    void nothingBeforeJoinsNothing();
    void beginsWord_data();
    void beginsWord();
};

// Each row records one edit, waits `pause` milliseconds, may break the group, then asks whether
// the next edit joins; only a matching kind at the same caret with no break ever joins.
void tst_UndoGrouping::joins_data()
{
    using Edit = UndoGrouping::Edit;
    QTest::addColumn<Edit>("last");
    QTest::addColumn<int>("lastCaret");
    QTest::addColumn<int>("pause"); // milliseconds
    QTest::addColumn<bool>("broken");
    QTest::addColumn<Edit>("next");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("joins");

    QTest::newRow("typing on") << Edit::Typing << 5 << 10 << false << Edit::Typing << 5 << true;
    QTest::newRow("typing just before the pause")
        << Edit::Typing << 5 << 999 << false << Edit::Typing << 5 << true;
    // The typing pause boundary is exclusive: 999 ms still joins, but exactly 1000 ms starts a new
    // group.
    QTest::newRow("typing after the pause")
        << Edit::Typing << 5 << 1000 << false << Edit::Typing << 5 << false;
    QTest::newRow("typing elsewhere")
        << Edit::Typing << 5 << 10 << false << Edit::Typing << 4 << false;
    // Break() alone ends the group, even for the same kind at the same caret within the pause.
    QTest::newRow("typing after a move")
        << Edit::Typing << 5 << 10 << true << Edit::Typing << 5 << false;
    QTest::newRow("removing after typing")
        << Edit::Typing << 5 << 10 << false << Edit::Removing << 5 << false;
    // Joining needs the same kind in both directions: typing never joins removing and removing
    // never joins typing.
    QTest::newRow("typing after removing")
        << Edit::Removing << 5 << 10 << false << Edit::Typing << 5 << false;
    QTest::newRow("removing on") << Edit::Removing << 3 << 10 << false << Edit::Removing << 3
                                 << true;
    // Keys held down remove for as long as they are held.
    QTest::newRow("removing after a pause")
        << Edit::Removing << 3 << 60'000 << false << Edit::Removing << 3 << true;
    // A changed caret ends a removing group just as it ends a typing group.
    QTest::newRow("removing elsewhere")
        << Edit::Removing << 3 << 10 << false << Edit::Removing << 2 << false;
    QTest::newRow("removing after a move")
        << Edit::Removing << 3 << 10 << true << Edit::Removing << 3 << false;
}

// Both edits are stamped relative to one start time, so only the pause between them matters to
// Joins.
void tst_UndoGrouping::joins()
{
    QFETCH(UndoGrouping::Edit, last);
    QFETCH(int, lastCaret);
    QFETCH(int, pause);
    QFETCH(bool, broken);
    QFETCH(UndoGrouping::Edit, next);
    QFETCH(int, caret);
    QFETCH(bool, joins);

    // A default-constructed time point serves as the origin; the second edit is placed `pause`
    // milliseconds later.
    const UndoGrouping::Time start {};
    UndoGrouping grouping;
    grouping.Edited(last, std::size_t(lastCaret), start);
    if (broken)
        grouping.Break();
    QCOMPARE(grouping.Joins(next, std::size_t(caret), start + std::chrono::milliseconds(pause)),
             joins);
}

// A grouping that has recorded no edit joins neither kind, even at caret 0 and the origin time.
void tst_UndoGrouping::nothingBeforeJoinsNothing()
{
    const UndoGrouping grouping;
    QVERIFY(!grouping.Joins(UndoGrouping::Edit::Typing, 0, UndoGrouping::Time {}));
    QVERIFY(!grouping.Joins(UndoGrouping::Edit::Removing, 0, UndoGrouping::Time {}));
}

// Offsets in "ab cd\tef\r\ngh": the blank is at 2, the tab at 5 and "\r\n" at 8 and 9, so carets
// 3, 6 and 10 follow a separator, 2 ends "ab" and 4 lies inside "cd".
void tst_UndoGrouping::beginsWord_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("begins");

    // In "ab cd\tef\r\ngh": after the blank, the tab and the line break a word begins.
    QTest::newRow("a letter after a space") << 3 << QByteArray("x") << true;
    QTest::newRow("a letter after a tab") << 6 << QByteArray("x") << true;
    QTest::newRow("a letter at a line's start") << 10 << QByteArray("x") << true;
    // A comma is outside the word class given below, yet it still begins a word after a space.
    QTest::newRow("punctuation after a space") << 3 << QByteArray(",") << true;
    // Pasted text counts as beginning a word even when it ends in a blank.
    QTest::newRow("pasted word after a space") << 3 << QByteArray("xyz ") << true;
    QTest::newRow("a letter inside a word") << 4 << QByteArray("x") << false;
    QTest::newRow("a letter after a word") << 2 << QByteArray("x") << false;
    QTest::newRow("a space after a space") << 3 << QByteArray(" ") << false;
    // Typing a line break is not a word's start, even at a line's start.
    QTest::newRow("a line break at a line's start") << 10 << QByteArray("\r\n") << false;
    // Caret 0 has nothing before it, so it does not count as following a separator.
    QTest::newRow("the text's start") << 0 << QByteArray("x") << false;
    // Empty typed text never begins a word.
    QTest::newRow("nothing") << 3 << QByteArray() << false;
}

void tst_UndoGrouping::beginsWord()
{
    QFETCH(int, caret);
    QFETCH(QByteArray, typed);
    QFETCH(bool, begins);

    // The static table is built once and shared by every data row; the byte is passed as unsigned
    // char so std::isalnum gets a valid argument for bytes past 0x7f.
    static const CharacterClasses classes = MakeCharacterClasses(
        [](unsigned char byte) { return std::isalnum(byte) || byte == '_'; });
    TextDocument document;
    document.Reset("ab cd\tef\r\ngh");
    QCOMPARE(UndoGrouping::BeginsWord(document, classes, std::size_t(caret),
                                      std::string_view(typed.constData(), typed.size())),
             begins);
}

QTEST_APPLESS_MAIN(tst_UndoGrouping)
#include "tst_undogrouping.moc"
