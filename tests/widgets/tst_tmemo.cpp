/*
 * Tests TMemo, a multi-line text widget whose text is stored as Windows-1252 bytes with CR LF line
 * breaks, reached through lines() for loading, saving and reading the bytes. Before each test,
 * init builds a window holding a 300x300 memo with a fixed bold 11-pixel font, red text on a black
 * background, and a focusable neighbour that Tab reaches. It also makes a temporary directory for
 * files, and cleanup removes both. Helpers write files, load bytes into the memo, and load while
 * FailingAllocation makes large allocations fail after a count. The tests cover keys, undo,
 * clipboard, context menu, input methods, mouse, drag and drop, word wrap, painting, load and
 * save.
 */
#include "CodePage.h"
#include "EInvalidOperation.h"
#include "FailingAllocation.h"
#include "TMemo.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TextBuffer.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <sys/mman.h>
#include <utility>

using namespace Qt::StringLiterals;

using Keys = QList<QKeyCombination>;

// A memo's text with the fetch and store that loads and saves go through.
struct OpenLines : TMemoStrings
{
    using TMemoStrings::GetTextSpans;
    using TMemoStrings::SetTextBuf;
    using TMemoStrings::TMemoStrings;
};

class tst_TMemo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void editing_data();
    void editing();
    void tabLeavesMemo_data();
    void tabLeavesMemo();
    void arrowKeysStayInMemo();
    void altLetterIsNoTyping();
    void caretNeverInsideLineBreak();
    void undoGroupsWords();
    void undoGroupsRemovals();
    void clipboardKeys_data();
    void clipboardKeys();
    void paste_data();
    void paste();
    void fromDocumentBytes_data();
    void fromDocumentBytes();
    void copyKeepsNoBreakSpaces();
    void contextMenu_data();
    void contextMenu();
    void contextMenuActs();
    void contextMenuFromKeyboard_data();
    void contextMenuFromKeyboard();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void inputMethodPreeditAndQueries();
    void preeditPushesItsRowOn();
    void preeditAtSplitRowEndGoesOn();
    void clickEndsComposition();
    void caretBlinksInsideComposedText();
    void inputMethodHearsOfScrolls();
    void mouseClickPlacesCaret();
    void mouseSelects();
    void clickInTopMarginHitsTopRow();
    void tripleClickSelectsLine();
    void characterClassesFollowCodePage();
    void dragPastEdgeScrolls();
    void caretShownWithFocus();
    void dropInsertsText();
    void dropAction_data();
    void dropAction();
    void insertsOutliveFailedAllocations_data();
    void insertsOutliveFailedAllocations();
    void pressOnSelectionDrags_data();
    void pressOnSelectionDrags();
    void dropBeyondCapacityIsRefused();
    void selectionHiddenWithoutFocus();
    void focusFromTabSelectsNothing();
    void editSignals();
    void undoAndRedoTellOfCaretMoves();
    void textRangesByOffset();

    void loadAndSave();
    void loadSuspendsRedrawAndReportsOnce();
    void unchangedLoadKeepsCaretAndUndo();
    void loadOutlivesFailedAllocations();
    void paintOutlivesFailedAllocations();
    void loadCutsAtNul();
    void loadShowsAnyByte();
    void wrappingIsDisplayOnly();
    void wrapBreaksAfterBlanks();
    void caretInHangingBlanksStaysInView();
    void caretStaysAtEndOfSplitRow_data();
    void caretStaysAtEndOfSplitRow();
    void clickPastSplitRowEnd();
    void doubleClickSelectsWordUnderPointer();
    void resizeKeepsTopLine();
    void fontChangeLaysOutAgain();
    void estimatedRowsBecomeExact_data();
    void estimatedRowsBecomeExact();
    void viewStaysOnRowsWhileWrapping();
    void editsInLongLineWrapAsWhole();
    void wheelScrollsRows();
    void pageKeysScrollAPage();
    void busyCursorWhileLoadingAndSaving();
    void savedTextFollowsEdits();
    void spansFollowEditsAfterLoad_data();
    void spansFollowEditsAfterLoad();
    void setTextTakesBuffer();

private:
    QString writeFile(const QByteArray &bytes, const QString &name = u"in.fxp"_s);
    // The whole text as stored bytes, CR LF breaks and code page bytes included.
    QByteArray memoBytes() const { return QByteArray::fromStdString(m_memo->lines()->Text()); }
    void setBytes(const QByteArray &bytes);
    // Loads `path` while the allocation of `large` bytes or more after the first `succeeding`
    // such ones fails; says whether one failed and whether the load was refused.
    std::pair<bool, bool> loadFailing(const QString &path, long succeeding, std::size_t large);
    // Checks, after a paint, that the view's top row and the caret lie on real rows.
    void verifyViewOnRows();
    // A point just inside the left edge of the character at offset, at its mid-height.
    QPoint pointAt(qsizetype offset) const;

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, which deletes it in cleanup.
    TMemo *m_memo = nullptr;
    // Takes focus from the memo, and is where Tab from the memo lands.
    QWidget *m_next = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TMemo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_memo = new TMemo(m_window.get());
    m_memo->setGeometry(0, 0, 300, 300);
    // A fixed font and pixel size give the same row widths and caret heights in every test.
    QFont font(u"MS Sans Serif"_s);
    font.setPixelSize(11);
    font.setBold(true);
    m_memo->setFont(font);
    // Paint tests look for pure red pixels to tell that text, or the caret, was drawn.
    m_memo->setColor(Qt::black);
    m_memo->setFontColor(Qt::red);
    m_next = new QWidget(m_window.get());
    m_next->setFocusPolicy(Qt::StrongFocus);
    m_next->setGeometry(310, 10, 50, 50);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_memo->setFocus();
    QVERIFY(m_memo->hasFocus());
    // Starts every test with an empty clipboard, so Paste is disabled unless a test fills it.
    QGuiApplication::clipboard()->clear();
}

void tst_TMemo::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

// Stops the whole run with qFatal when the file cannot be written, since no caller can go on
// without it.
QString tst_TMemo::writeFile(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir->filePath(name);
    if (!WriteFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// "line 0", "line 1" and on, each ended by CR LF.
static QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

// The bytes as a load sets them.
void tst_TMemo::setBytes(const QByteArray &bytes)
{
    // Loads through a file, so the text is set as a real load sets it, then checks the bytes so no
    // test starts from wrong text.
    m_memo->lines()->LoadFromFile(writeFile(bytes, u"set.fxp"_s));
    QCOMPARE(memoBytes(), bytes);
}

std::pair<bool, bool> tst_TMemo::loadFailing(const QString &path, long succeeding,
                                             std::size_t large)
{
    // The failing guard lives until this function returns, so hasFailed is read while it is still
    // armed.
    const FailingAllocation failing(succeeding, large);
    bool refused = false;
    try {
        m_memo->lines()->LoadFromFile(path);
    } catch (const EInvalidOperation &) {
        refused = true;
    }
    return {failing.hasFailed(), refused};
}

QPoint tst_TMemo::pointAt(qsizetype offset) const
{
    // One pixel inside the left edge, so a click here hits that character and leaves the caret
    // before it.
    const QRect rect = m_memo->characterRect(offset);
    return QPoint(rect.left() + 1, rect.center().y());
}

// Each row sends one key between typing 'a' and 'b' and expects the stored bytes. Enter, with or
// without Shift, and keypad Enter give CR LF; Ctrl+Enter inserts nothing; Ctrl+Tab inserts a tab.
// The euro sign and no-break space become bytes 0x80 and 0xA0; a character outside the code page,
// even one outside the BMP, becomes one '?'; a Ctrl+letter's control text is not typed.
void tst_TMemo::keys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers() << u"\r"_s
                           << QByteArray("a\r\nb");
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << u"\r"_s << QByteArray("a\r\nb");
    QTest::newRow("Ctrl+Enter") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << QString() << QByteArray("a\r\nb");
    QTest::newRow("Shift+Enter") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << u"\r"_s << QByteArray("a\r\nb");
    QTest::newRow("Ctrl+Tab") << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::ControlModifier)
                              << QString() << QByteArray("a\tb");
    QTest::newRow("euro sign") << Qt::Key_unknown << Qt::KeyboardModifiers() << u"\u20ac"_s
                               << QByteArray("a\x80"
                                             "b");
    QTest::newRow("no-break space") << Qt::Key_unknown << Qt::KeyboardModifiers() << u"\u00a0"_s
                                    << QByteArray("a\xa0"
                                                  "b");
    QTest::newRow("outside the code page")
        << Qt::Key_unknown << Qt::KeyboardModifiers() << u"\u03a9"_s << QByteArray("a?b");
    QTest::newRow("outside the BMP")
        << Qt::Key_unknown << Qt::KeyboardModifiers() << u"\U0001F600"_s << QByteArray("a?b");
    QTest::newRow("Ctrl+letter") << Qt::Key_B << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << u"\x02"_s << QByteArray("ab");
}

void tst_TMemo::keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QTest::keyClicks(m_memo, u"a"_s);
    // Raw key events carry the row's own text, including text with no key of its own
    // (Qt::Key_unknown).
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(m_memo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(m_memo, &release);
    QTest::keyClicks(m_memo, u"b"_s);

    QCOMPARE(memoBytes(), bytes);
    QVERIFY(m_memo->hasFocus());
    // Three undos are enough to empty the memo whatever the row inserted.
    m_memo->undo();
    m_memo->undo();
    m_memo->undo();
    QCOMPARE(m_memo->lines()->Text(), std::string());
}

// Each row loads text, sets anchor and caret as byte offsets, presses the keys, and expects bytes,
// anchor and caret. A CR LF counts as two bytes: in "ab\r\ncd", offset 2 is before the break and 4
// after it.
void tst_TMemo::editing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedPosition");

    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return QKeyCombination(modifiers, key);
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const QByteArray two = "ab\r\ncd";
    const QByteArray words = "one two  three";
    // Three lines, starting at 0, 8 and 12 and ending at 6, 10 and 18.
    const QByteArray lines = "abcdef\r\nab\r\nabcdef";

    QTest::newRow("Right steps over CR LF")
        << two << 2 << 2 << Keys {key(Qt::Key_Right)} << two << 4 << 4;
    QTest::newRow("Left steps over CR LF")
        << two << 4 << 4 << Keys {key(Qt::Key_Left)} << two << 2 << 2;
    QTest::newRow("Backspace takes CR LF")
        << two << 4 << 4 << Keys {key(Qt::Key_Backspace)} << "abcd"_ba << 2 << 2;
    QTest::newRow("Delete takes CR LF")
        << two << 2 << 2 << Keys {key(Qt::Key_Delete)} << "abcd"_ba << 2 << 2;
    QTest::newRow("Shift+Right selects CR LF")
        << two << 2 << 2 << Keys {key(Qt::Key_Right, shift)} << two << 2 << 4;
    // With a selection, Right and Left only collapse it, to its end or its start.
    QTest::newRow("Right ends a selection at its end")
        << two << 0 << 1 << Keys {key(Qt::Key_Right)} << two << 1 << 1;
    QTest::newRow("Left ends a selection at its start")
        << two << 0 << 1 << Keys {key(Qt::Key_Left)} << two << 0 << 0;
    QTest::newRow("Left at the start")
        << two << 0 << 0 << Keys {key(Qt::Key_Left)} << two << 0 << 0;
    QTest::newRow("Right at the end")
        << two << 6 << 6 << Keys {key(Qt::Key_Right)} << two << 6 << 6;
    // Shift is often still held after a capital.
    QTest::newRow("Shift+Backspace takes a character")
        << two << 2 << 2 << Keys {key(Qt::Key_Backspace, shift)} << "a\r\ncd"_ba << 1 << 1;
    QTest::newRow("Backspace at the start")
        << two << 0 << 0 << Keys {key(Qt::Key_Backspace)} << two << 0 << 0;
    QTest::newRow("Delete at the end")
        << two << 6 << 6 << Keys {key(Qt::Key_Delete)} << two << 6 << 6;
    // Word starts in "one two  three" are 0, 4 and 9: two steps go 0 → 4 → 9, and from 14 back 9 →
    // 4.
    QTest::newRow("Ctrl+Right by words")
        << words << 0 << 0 << Keys {key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl)} << words
        << 9 << 9;
    QTest::newRow("Ctrl+Left by words")
        << words << 14 << 14 << Keys {key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl)} << words
        << 4 << 4;
    QTest::newRow("Ctrl+Right across a line break")
        << two << 2 << 2 << Keys {key(Qt::Key_Right, ctrl)} << two << 4 << 4;
    // Word steps pass over line ends and empty lines to the next word.
    const QByteArray gap = "ab cd\r\n\r\nef";
    // In "ab cd\r\n\r\nef", "cd" starts at 3 and "ef" at 9, past both breaks.
    QTest::newRow("Ctrl+Right over an empty line")
        << gap << 3 << 3 << Keys {key(Qt::Key_Right, ctrl)} << gap << 9 << 9;
    QTest::newRow("Ctrl+Left over an empty line")
        << gap << 9 << 9 << Keys {key(Qt::Key_Left, ctrl)} << gap << 3 << 3;
    QTest::newRow("Ctrl+Shift+Right selects a word")
        << words << 0 << 0 << Keys {key(Qt::Key_Right, ctrl | shift)} << words << 0 << 4;
    // From 8, the second blank after "two", Ctrl+Backspace takes "two " back to 4, leaving "one
    // three".
    QTest::newRow("Ctrl+Backspace takes a word")
        << words << 8 << 8 << Keys {key(Qt::Key_Backspace, ctrl)} << "one  three"_ba << 4 << 4;
    QTest::newRow("Ctrl+Delete takes a word")
        << words << 0 << 0 << Keys {key(Qt::Key_Delete, ctrl)} << "two  three"_ba << 0 << 0;
    // Offset 10 is the end of the short middle line; Home goes to its start at 8 and End from 12
    // to 18.
    QTest::newRow("Home of the row")
        << lines << 10 << 10 << Keys {key(Qt::Key_Home)} << lines << 8 << 8;
    QTest::newRow("End of the row")
        << lines << 12 << 12 << Keys {key(Qt::Key_End)} << lines << 18 << 18;
    QTest::newRow("Shift+Home selects")
        << lines << 10 << 10 << Keys {key(Qt::Key_Home, shift)} << lines << 10 << 8;
    QTest::newRow("Ctrl+Home") << lines << 10 << 10 << Keys {key(Qt::Key_Home, ctrl)} << lines << 0
                               << 0;
    QTest::newRow("Ctrl+Shift+End")
        << lines << 10 << 10 << Keys {key(Qt::Key_End, ctrl | shift)} << lines << 10 << 18;
    // From column 4, the short middle line holds the caret at its end, 10; the next Down returns
    // to column 4 of the last line, 12 + 4 = 16.
    QTest::newRow("Down keeps the column")
        << lines << 4 << 4 << Keys {key(Qt::Key_Down), key(Qt::Key_Down)} << lines << 16 << 16;
    QTest::newRow("Up keeps the column")
        << lines << 16 << 16 << Keys {key(Qt::Key_Up), key(Qt::Key_Up)} << lines << 4 << 4;
    // At the top or bottom row, Up goes to 0 and Down to the text's end, 18.
    QTest::newRow("Up on the first row goes to its start")
        << lines << 3 << 3 << Keys {key(Qt::Key_Up)} << lines << 0 << 0;
    QTest::newRow("Down on the last row goes to its end")
        << lines << 14 << 14 << Keys {key(Qt::Key_Down)} << lines << 18 << 18;
    // Up and Down keep to a column only from one of their own moves to the next.
    QTest::newRow("Down after typing goes on from the typed text")
        << lines << 0 << 0
        << Keys {key(Qt::Key_Down), key(Qt::Key_A), key(Qt::Key_B), key(Qt::Key_Down)}
        << "abcdef\r\nabab\r\nabcdef"_ba << 16 << 16;
    // Ctrl+A puts the caret at 18, column 6, which the short middle line cuts to its end, 10.
    QTest::newRow("Up after Ctrl+A goes on from the end")
        << lines << 1 << 1 << Keys {key(Qt::Key_Down), key(Qt::Key_A, ctrl), key(Qt::Key_Up)}
        << lines << 10 << 10;
    QTest::newRow("Shift+Down selects")
        << lines << 1 << 1 << Keys {key(Qt::Key_Down, shift)} << lines << 1 << 9;
    // All three lines are in the first page; PageDown keeps column 0 and lands at the last line's
    // start, 12.
    QTest::newRow("PageDown") << lines << 0 << 0 << Keys {key(Qt::Key_PageDown)} << lines << 12
                              << 12;
    QTest::newRow("Shift+PageUp") << lines << 18 << 18 << Keys {key(Qt::Key_PageUp, shift)} << lines
                                  << 18 << 6;
    QTest::newRow("Ctrl+A") << lines << 3 << 3 << Keys {key(Qt::Key_A, ctrl)} << lines << 0 << 18;
    // The selected "two" at 4..7 becomes "x", and the caret follows it at 5.
    QTest::newRow("typing replaces the selection")
        << words << 4 << 7 << Keys {key(Qt::Key_X)} << "one x  three"_ba << 5 << 5;
    QTest::newRow("Delete takes the selection")
        << words << 7 << 4 << Keys {key(Qt::Key_Delete)} << "one   three"_ba << 4 << 4;
    // The selection 1..5 is "b\r\nc", so the line break goes with it.
    QTest::newRow("Backspace takes the selection")
        << two << 1 << 5 << Keys {key(Qt::Key_Backspace)} << "ad"_ba << 1 << 1;
    // The selected blank at 3 becomes a CR LF, putting the caret after the break at 5.
    QTest::newRow("Enter replaces the selection")
        << words << 3 << 4 << Keys {key(Qt::Key_Return)} << "one\r\ntwo  three"_ba << 5 << 5;
}

void tst_TMemo::editing()
{
    QFETCH(QByteArray, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(Keys, keys);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedPosition);

    setBytes(text);
    // The anchor comes first and the second offset is where the caret stands.
    m_memo->setSelection(anchor, position);
    for (const QKeyCombination &combination : keys)
        QTest::keyClick(m_memo, combination.key(), combination.keyboardModifiers());
    QCOMPARE(memoBytes(), expected);
    QCOMPARE(m_memo->anchorPosition(), expectedAnchor);
    QCOMPARE(m_memo->cursorPosition(), expectedPosition);
}

void tst_TMemo::tabLeavesMemo_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Tab") << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void tst_TMemo::tabLeavesMemo()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // Qt delivers Shift+Tab as Key_Backtab with Shift held.
    QTest::keyClick(m_memo, modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    QVERIFY(m_next->hasFocus());
    // Tab only moves focus; a tab character is typed with Ctrl+Tab (see keys).
    QCOMPARE(m_memo->lines()->Text(), std::string());
}

void tst_TMemo::arrowKeysStayInMemo()
{
    // Ends with the caret at the very end, where Down and Right have nowhere to go.
    m_memo->setPlainText(u"one\ntwo"_s);
    m_memo->setCursorPosition(m_memo->length());
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_memo, &press);
        // Accepted even with nowhere to move, so the key does not go on to the parent to move
        // focus.
        QVERIFY(press.isAccepted());
        QVERIFY(m_memo->hasFocus());
    }
    m_memo->setCursorPosition(0);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Left}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_memo, &press);
        QVERIFY(press.isAccepted());
    }
}

// Alt+letter is left unaccepted and types nothing, so the key goes on to the parent, where
// shortcuts can take it.
void tst_TMemo::altLetterIsNoTyping()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::AltModifier, u"i"_s);
    QApplication::sendEvent(m_memo, &press);
    QVERIFY(!press.isAccepted());
    QCOMPARE(m_memo->length(), 0);
}

void tst_TMemo::caretNeverInsideLineBreak()
{
    setBytes("ab\r\ncd");
    // Offset 3 lies between CR and LF; the caret is put back before the CR, at 2.
    m_memo->setCursorPosition(3);
    QCOMPARE(m_memo->cursorPosition(), 2);
    m_memo->setSelection(3, 5);
    // The anchor is put back the same way, while the caret at 5, past the break, stays.
    QCOMPARE(m_memo->anchorPosition(), 2);
    QCOMPARE(m_memo->cursorPosition(), 5);
    // A removal that starts or ends inside a line break takes all of it.
    m_memo->removeText(3, 1);
    QCOMPARE(memoBytes(), "abcd"_ba);
    // Every kind of break in inserted text, CR, LF, U+2029 and U+2028, is stored as CR LF: the
    // nine characters become 13 bytes, inserted at 3 before 'd'.
    m_memo->insertText(3, u"x\ry\nz\u2029w\u2028v"_s);
    QCOMPARE(memoBytes(), "abcx\r\ny\r\nz\r\nw\r\nvd"_ba);
}

// Typing merges into one undo step per word with the blank after it: "one two" undoes to "one ",
// then to empty.
void tst_TMemo::undoGroupsWords()
{
    QTest::keyClicks(m_memo, u"one two"_s);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memoBytes(), "one "_ba);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memoBytes(), QByteArray());
    QVERIFY(!m_memo->isUndoAvailable());
    // Ctrl+Y and Ctrl+Shift+Z both redo, and the last redo puts the caret back at 7.
    QTest::keyClick(m_memo, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(memoBytes(), "one "_ba);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memoBytes(), "one two"_ba);
    QCOMPARE(m_memo->cursorPosition(), 7);
    QVERIFY(!m_memo->isRedoAvailable());

    // A caret moved elsewhere starts a new step.
    m_memo->setCursorPosition(0);
    // Typing at a new place starts its own step, so one undo takes back only the 'y'.
    QTest::keyClicks(m_memo, u"x"_s);
    m_memo->setCursorPosition(m_memo->length());
    QTest::keyClicks(m_memo, u"y"_s);
    m_memo->undo();
    QCOMPARE(memoBytes(), "xone two"_ba);

    // So does one that went away and came back.
    m_memo->clear();
    QTest::keyClicks(m_memo, u"ab"_s);
    QTest::keyClick(m_memo, Qt::Key_Left);
    QTest::keyClick(m_memo, Qt::Key_Right);
    QTest::keyClicks(m_memo, u"c"_s);
    m_memo->undo();
    QCOMPARE(memoBytes(), "ab"_ba);
}

// Three Backspaces in a row make one step, separate from the typing before them.
void tst_TMemo::undoGroupsRemovals()
{
    QTest::keyClicks(m_memo, u"abcdef"_s);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_memo, Qt::Key_Backspace);
    QCOMPARE(memoBytes(), "abc"_ba);
    m_memo->undo();
    QCOMPARE(memoBytes(), "abcdef"_ba);
    QCOMPARE(m_memo->cursorPosition(), 6);
    m_memo->undo();
    QCOMPARE(memoBytes(), QByteArray());
}

// Both the Ctrl and the Shift/Insert key pairs; removes says whether the copy key cuts.
void tst_TMemo::clipboardKeys_data()
{
    QTest::addColumn<QKeyCombination>("copyKey");
    QTest::addColumn<bool>("removes");
    QTest::addColumn<QKeyCombination>("pasteKey");

    QTest::newRow("Ctrl+C, Ctrl+V") << QKeyCombination(Qt::ControlModifier, Qt::Key_C) << false
                                    << QKeyCombination(Qt::ControlModifier, Qt::Key_V);
    QTest::newRow("Ctrl+X, Ctrl+V") << QKeyCombination(Qt::ControlModifier, Qt::Key_X) << true
                                    << QKeyCombination(Qt::ControlModifier, Qt::Key_V);
    QTest::newRow("Ctrl+Insert, Shift+Insert")
        << QKeyCombination(Qt::ControlModifier, Qt::Key_Insert) << false
        << QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert);
    QTest::newRow("Shift+Delete, Shift+Insert")
        << QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete) << true
        << QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert);
}

void tst_TMemo::clipboardKeys()
{
    QFETCH(QKeyCombination, copyKey);
    QFETCH(bool, removes);
    QFETCH(QKeyCombination, pasteKey);

    setBytes("one\r\ntwo");
    // Offsets 2..6 of "one\r\ntwo" select "e\r\nt"; the clipboard gets it with a bare LF.
    m_memo->setSelection(2, 6);
    QTest::keyClick(m_memo, copyKey.key(), copyKey.keyboardModifiers());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"e\nt"_s);
    QCOMPARE(memoBytes(), removes ? "onwo"_ba : "one\r\ntwo"_ba);
    m_memo->setCursorPosition(m_memo->length());
    QTest::keyClick(m_memo, pasteKey.key(), pasteKey.keyboardModifiers());
    // Pasting turns the LF back into CR LF at the text's end.
    QCOMPARE(memoBytes(), removes ? "onwoe\r\nt"_ba : "one\r\ntwoe\r\nt"_ba);
}

void tst_TMemo::paste_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("expected");

    // Ω and the emoji each become '?', and € becomes 0x80; CR LF stays a single break.
    QTest::newRow("kept to the code page")
        << u"x\u03a9y\u20ac\U0001F600z\r\nw"_s << QByteArray("x?y\x80?z\r\nw");
    // As text from some systems comes: é as e and a combining acute, Å as A and a ring.
    QTest::newRow("decomposed letters joined")
        << u"e\u0301 A\u030a o\u0304 \u0301"_s << QByteArray("\xe9 \xc5 ? ?");
    // LF, CR, CR LF, U+2029 and U+2028 each give one break, LF CR gives two, and NUL becomes '?'.
    QTest::newRow("every line break made CR LF") << u"a\nb\rc\r\nd\u2029e\u2028f\n\rg"_s + QChar(0)
            + u"h"_s << "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n\r\ng?h"_ba;
}

void tst_TMemo::paste()
{
    QFETCH(QString, clipboard);
    QFETCH(QByteArray, expected);
    QGuiApplication::clipboard()->setText(clipboard);
    m_memo->paste();
    QCOMPARE(memoBytes(), expected);
    // Every CR LF in the stored text is a line break.
    QCOMPARE(m_memo->lineCount(), expected.count("\r\n") + 1);
}

// Decoding stored bytes back to Qt text: CR LF becomes '\n', and each byte its code page
// character, for example 0x80 → € and 0x9F → Ÿ.
void tst_TMemo::fromDocumentBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("line breaks") << "\r\na\r\n\r\nb\r\n"_ba << u"\na\n\nb\n"_s;
    QTest::newRow("code page") << "\x80\x9f\xa0\xff"_ba << u"\u20ac\u0178\u00a0\u00ff"_s;
    // Fifteen bytes before each CR LF put the CR at offset 15 and the LF at 16, on either side of
    // a 16-byte boundary; the pair must still decode as one '\n'.
    QTest::newRow("across blocks of 16 bytes")
        << QByteArray(15, 'a') + "\r\n" + QByteArray(15, '\x80') + "\r\n"
        << QString(15, u'a') + u'\n' + QString(15, u'\u20ac') + u'\n';
}

void tst_TMemo::fromDocumentBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TMemo::fromDocumentBytes(std::string_view(bytes.constData(), bytes.size())), text);
}

void tst_TMemo::copyKeepsNoBreakSpaces()
{
    m_memo->lines()->LoadFromFile(writeFile("a\xa0"
                                            "b\r\nc"));
    m_memo->selectAll();
    m_memo->copy();
    // Byte 0xA0 reaches the clipboard as U+00A0, not as a plain space.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"a\u00a0b\nc"_s);
    m_memo->setCursorPosition(m_memo->length());
    m_memo->paste();
    // Pasting the copy back stores 0xA0 again, with the break as CR LF.
    QCOMPARE(memoBytes(),
             QByteArray("a\xa0"
                        "b\r\nca\xa0"
                        "b\r\nc"));
}

// enabled lists the actions expected to be enabled, given the text, the selection, the undo state
// and the clipboard.
void tst_TMemo::contextMenu_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("undone");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("empty") << QByteArray() << 0 << 0 << false << false << QString()
                           << QStringList();
    QTest::newRow("text, nothing selected")
        << "some text"_ba << 2 << 2 << false << false << QString() << QStringList {u"select-all"_s};
    QTest::newRow("part selected")
        << "some text"_ba << 2 << 5 << false << false << QString()
        << QStringList {u"edit-cut"_s, u"edit-copy"_s, u"edit-delete"_s, u"select-all"_s};
    // With all the text selected, Select All is the one action disabled.
    QTest::newRow("all selected") << "some text"_ba << 0 << 9 << false << false << QString()
                                  << QStringList {u"edit-cut"_s, u"edit-copy"_s, u"edit-delete"_s};
    // An empty memo with text on the clipboard enables only Paste.
    QTest::newRow("text to paste")
        << QByteArray() << 0 << 0 << false << false << u"x"_s << QStringList {u"edit-paste"_s};
    QTest::newRow("edited") << "some text"_ba << 9 << 9 << true << false << QString()
                            << QStringList {u"edit-undo"_s, u"select-all"_s};
    // Typing "!" and undoing it leaves only redo to do.
    QTest::newRow("edited and undone") << "some text"_ba << 9 << 9 << true << true << QString()
                                       << QStringList {u"edit-redo"_s, u"select-all"_s};
}

void tst_TMemo::contextMenu()
{
    QFETCH(QByteArray, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(bool, edited);
    QFETCH(bool, undone);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, enabled);

    // An empty row loads nothing and keeps init's empty memo.
    if (!text.isEmpty())
        setBytes(text);
    m_memo->setSelection(anchor, position);
    if (edited) {
        QTest::keyClicks(m_memo, u"!"_s);
        m_memo->setCursorPosition(m_memo->length());
    }
    if (undone)
        m_memo->undo();
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);

    // The menu is built, checked and deleted here, without being shown.
    const std::unique_ptr<QMenu> menu(m_memo->createStandardContextMenu());
    QStringList names;
    QStringList enabledNames;
    for (const QAction *action : menu->actions()) {
        // Separators are skipped, so only the actions are compared.
        if (action->isSeparator())
            continue;
        names << action->objectName();
        if (action->isEnabled())
            enabledNames << action->objectName();
    }
    // All seven actions are always present, in this order, enabled or not.
    QCOMPARE(names,
             QStringList({u"edit-undo"_s, u"edit-redo"_s, u"edit-cut"_s, u"edit-copy"_s,
                          u"edit-paste"_s, u"edit-delete"_s, u"select-all"_s}));
    QCOMPARE(enabledNames, enabled);
    // The first item's text begins with "&Undo", with its mnemonic.
    QVERIFY(menu->actions().constFirst()->text().startsWith(u"&Undo"_s));
}

// A right click opens the menu, and its items act on the memo.
void tst_TMemo::contextMenuActs()
{
    setBytes("keep cut");
    m_memo->setSelection(4, 8);
    // A mouse-reason event sent to the viewport, as a right click there delivers it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            m_memo->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(m_memo->viewport(), &event);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QAction *cut = menu->findChild<QAction *>(u"edit-cut"_s);
    QVERIFY(cut);
    menu->close();
    // Triggered after the menu has closed, the action still cuts the selection 4..8, " cut".
    cut->trigger();
    QCOMPARE(memoBytes(), "keep"_ba);
    QCOMPARE(QGuiApplication::clipboard()->text(), u" cut"_s);
}

void tst_TMemo::contextMenuFromKeyboard_data()
{
    QTest::addColumn<bool>("menuKey");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("scrollTo");

    QTest::newRow("Shift+F10") << false << 1 << 0;
    QTest::newRow("Menu key") << true << 1 << 0;
    QTest::newRow("caret above the view") << false << 0 << 150;
    QTest::newRow("caret below the view") << true << 190 << 0;
}

// The menu opens at the caret, from the Menu key or, for keyboards without one, Shift+F10; a
// caret scrolled out of view comes back into it first.
void tst_TMemo::contextMenuFromKeyboard()
{
    QFETCH(bool, menuKey);
    QFETCH(int, line);
    QFETCH(int, scrollTo);

    setBytes(numberedLines(200));
    // Three bytes into the line, after "lin".
    m_memo->setCursorPosition(m_memo->lineStart(line) + 3);
    // Scrolled after the caret is placed, so the caret can be left out of view.
    m_memo->verticalScrollBar()->setValue(scrollTo);
    if (menuKey) {
        // A request from the keyboard, as Qt makes one for the Menu key.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(),
                                m_memo->mapToGlobal(QPoint()));
        QApplication::sendEvent(m_memo, &event);
    } else {
        QTest::keyClick(m_memo, Qt::Key_F10, Qt::ShiftModifier);
    }
    QWidget *menu = QApplication::activePopupWidget();
    QVERIFY(qobject_cast<QMenu *>(menu));
    // Opening the menu brought the caret back into view.
    QVERIFY(m_memo->viewport()->rect().contains(m_memo->cursorRect()));
    // The menu's top left is at the caret's bottom left, in global coordinates.
    QCOMPARE(menu->pos(), m_memo->viewport()->mapToGlobal(m_memo->cursorRect().bottomLeft()));
    menu->close();

    // With NoContextMenu, Shift+F10 opens nothing.
    m_memo->setContextMenuPolicy(Qt::NoContextMenu);
    QTest::keyClick(m_memo, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_TMemo::inputMethodCommit_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << u"\u00e9"_s << 0 << 0
                           << "ab\xe9"
                              "cd"_ba;
    QTest::newRow("outside the code page") << u"\u65e5\u672c"_s << 0 << 0 << "ab??cd"_ba;
    QTest::newRow("line breaks and NUL")
        << (u"x\ny\u2029"_s + QChar(0)) << 0 << 0 << "abx\r\ny\r\n?cd"_ba;
    // The replacement is relative to the caret at 2: start -2, length 2 replaces "ab" with "Z".
    QTest::newRow("replacing before the caret") << u"Z"_s << -2 << 2 << "Zcd"_ba;
}

void tst_TMemo::inputMethodCommit()
{
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QByteArray, expected);

    setBytes("abcd");
    m_memo->setCursorPosition(2);
    QInputMethodEvent event;
    event.setCommitString(commit, replacementStart, replacementLength);
    QApplication::sendEvent(m_memo, &event);
    QCOMPARE(memoBytes(), expected);
}

void tst_TMemo::inputMethodPreeditAndQueries()
{
    QVERIFY(m_memo->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(m_memo->inputMethodQuery(Qt::ImEnabled).toBool());
    // One 5000-byte line with "here" at 2000, after the 7-byte "first\r\n", so the caret at 2007
    // stands just before "here".
    QByteArray line(5000, 'x');
    line.replace(2000, 4, "here");
    setBytes("first\r\n" + line);
    m_memo->setCursorPosition(7 + 2000);

    QInputMethodEvent preedit(u"\u3042"_s, {});
    // A preedit is shown but not stored: the length stays 5007.
    QApplication::sendEvent(m_memo, &preedit);
    QCOMPARE(m_memo->length(), 5007);

    const QString surrounding = m_memo->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int position = m_memo->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(surrounding.size() <= 1024);
    QVERIFY(!surrounding.contains(u"first"_s));
    QCOMPARE(surrounding.mid(position, 4), u"here"_s);
    const QRect caret = m_memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // ImCursorRectangle is in the memo's coordinates: the viewport's caret rectangle moved by the
    // viewport's position.
    QCOMPARE(caret, m_memo->cursorRect().translated(m_memo->viewport()->pos()));

    m_memo->setSelection(7 + 2000, 7 + 2004);
    QCOMPARE(m_memo->inputMethodQuery(Qt::ImCurrentSelection).toString(), u"here"_s);
    const QString around = m_memo->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int anchor = m_memo->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    // The anchor also counts within the window, and the caret is four characters past it.
    QCOMPARE(around.mid(anchor, 4), u"here"_s);
    QCOMPARE(m_memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), anchor + 4);

    QInputMethodEvent commit;
    commit.setCommitString(u"\u00e9"_s);
    QApplication::sendEvent(m_memo, &commit);
    // The commit replaces the selected "here" with é, followed by the 'x' after it.
    QCOMPARE(m_memo->text(7 + 2000, 2), u"\u00e9x"_s);
}

void tst_TMemo::preeditPushesItsRowOn()
{
    setBytes("ab cd\r\nnext");
    m_memo->setCursorPosition(3);
    // Clear of the caret, which blinks.
    const QRect d = m_memo->characterRect(4);
    const QRect next = m_memo->characterRect(8);
    const QImage dBefore = m_memo->viewport()->grab(d).toImage();
    const QImage nextBefore = m_memo->viewport()->grab(next).toImage();

    QInputMethodEvent preedit(u"xyz"_s, {});
    QApplication::sendEvent(m_memo, &preedit);
    // The preedit "xyz" is drawn at the caret, so 'd' moves right by its width while the next line
    // stays put and nothing is stored.
    const int width = QFontMetrics(m_memo->font()).horizontalAdvance(u"xyz"_s);
    QCOMPARE(m_memo->viewport()->grab(d.translated(width, 0)).toImage(), dBefore);
    QVERIFY(m_memo->viewport()->grab(d).toImage() != dBefore);
    QCOMPARE(m_memo->viewport()->grab(next).toImage(), nextBefore);
    QCOMPARE(m_memo->length(), 11);

    // An empty event ends the preedit, and 'd' is drawn back in its place.
    QInputMethodEvent cancel;
    QApplication::sendEvent(m_memo, &cancel);
    QCOMPARE(m_memo->viewport()->grab(d).toImage(), dBefore);
}

// A click ends a composition: without an input method to commit it, the composed text goes,
// and does not follow the caret to where the click put it.
// A row that splits a word has no room at its end for text being composed: it is composed at the
// next row's start, at the same offset, and the caret comes back when the composition is dropped.
void tst_TMemo::preeditAtSplitRowEndGoesOn()
{
    setBytes(QByteArray(5000, 'm'));
    // One unbroken word fills every row, so rowEnd(0) is how many 'm' fit on a row.
    const qsizetype perRow = m_memo->rowEnd(0);
    const QRect view = m_memo->viewport()->rect();
    // The last row in full view.
    qsizetype rowStart = 0;
    // Steps down while the first character of the next row is still fully in view.
    while (view.contains(m_memo->characterRect(rowStart + perRow)))
        rowStart += perRow;
    m_memo->setCursorPosition(rowStart);
    // End puts the caret at the row's end, which is also the next row's start, while it is still
    // drawn on this row.
    QTest::keyClick(m_memo, Qt::Key_End);
    const qsizetype end = rowStart + perRow;
    QCOMPARE(m_memo->cursorPosition(), end);
    QCOMPARE(m_memo->cursorRect().top(), m_memo->characterRect(rowStart).top());
    // Made before the preedit, so it counts the moves the composition tells.
    QSignalSpy imeMoved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);

    QInputMethodEvent preedit(u"xy"_s, {});
    QApplication::sendEvent(m_memo, &preedit);
    QVERIFY(view.contains(m_memo->cursorRect()));
    // While composing, the caret is drawn at the next row's start, where the composed text goes.
    QCOMPARE(m_memo->cursorRect().topLeft(), m_memo->characterRect(end).topLeft());
    const QRect imeRect = m_memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The input method's rectangle follows it to that row, and it was told of the move.
    QCOMPARE(imeRect.top() - m_memo->viewport()->y(), m_memo->characterRect(end).top());
    QVERIFY(imeMoved.count() > 0);

    QInputMethodEvent cancel;
    QApplication::sendEvent(m_memo, &cancel);
    // Dropping the composition puts the caret back at the end of its own row.
    QCOMPARE(m_memo->cursorRect().top(), m_memo->characterRect(rowStart).top());
}

void tst_TMemo::clickEndsComposition()
{
    setBytes("ab cd\r\nnext");
    m_memo->setCursorPosition(3);
    // Clear of the caret, which blinks.
    const QRect d = m_memo->characterRect(4);
    // Offset 10 is the 't' of "next", next to where the click puts the caret.
    const QRect t = m_memo->characterRect(10);
    const QImage dBefore = m_memo->viewport()->grab(d).toImage();
    const QImage tBefore = m_memo->viewport()->grab(t).toImage();
    QInputMethodEvent preedit(u"xyz"_s, {});
    QApplication::sendEvent(m_memo, &preedit);
    QVERIFY(m_memo->viewport()->grab(d).toImage() != dBefore);

    // The click at offset 8 drops the preedit, leaves the stored bytes as they were, and draws
    // nothing composed beside the new caret.
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {}, pointAt(8));
    QCOMPARE(m_memo->cursorPosition(), 8);
    QCOMPARE(memoBytes(), "ab cd\r\nnext"_ba);
    QCOMPARE(m_memo->viewport()->grab(d).toImage(), dBefore);
    QCOMPARE(m_memo->viewport()->grab(t).toImage(), tBefore);
}

// The regions a widget is asked to paint.
class PaintRegions : public QObject
{
public:
    // Parented to the widget, so it is deleted with it.
    explicit PaintRegions(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        // Returns false, so each paint still reaches the widget.
        return false;
    }
};

void tst_TMemo::caretBlinksInsideComposedText()
{
    const int flashTime = QApplication::cursorFlashTime();
    // A 100 ms flash time makes blinks come well within QTRY's wait; the guard restores the old
    // time when the test ends, even on failure.
    QApplication::setCursorFlashTime(100);
    const auto restoreFlashTime
        = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    setBytes("ab");
    m_memo->setCursorPosition(1);
    // The composition's own cursor after its first character.
    QInputMethodEvent preedit(u"xyz"_s, {{QInputMethodEvent::Cursor, 1, 1}});
    QApplication::sendEvent(m_memo, &preedit);
    // Where the composition starts; its own cursor stands one 'x' further right.
    const QRect start = m_memo->cursorRect();
    const QPoint caret(start.left() + QFontMetrics(m_memo->font()).horizontalAdvance(u'x'),
                       start.center().y());

    PaintRegions paints(m_memo->viewport());
    const QRect whole = m_memo->viewport()->rect();
    // A blink repaints only part of the viewport; a region smaller than the whole that covers the
    // composition cursor shows the blink is drawn there.
    QTRY_VERIFY(
        std::any_of(paints.regions.cbegin(), paints.regions.cend(), [&](const QRegion &region) {
            return region.boundingRect() != whole && region.contains(caret);
        }));
}

// The input method is told where the caret is once a move has scrolled the text.
void tst_TMemo::inputMethodHearsOfScrolls()
{
    setBytes(numberedLines(200));
    QInputMethod *inputMethod = QGuiApplication::inputMethod();
    QRectF told;
    // The memo as context drops the connection when the memo is deleted.
    connect(inputMethod, &QInputMethod::cursorRectangleChanged, m_memo,
            [&] { told = inputMethod->cursorRectangle(); });
    QTest::keyClick(m_memo, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(m_memo->verticalScrollBar()->value() > 0);
    QVERIFY(told.isValid());
    // The last rectangle told is the input method's current one.
    QCOMPARE(told, inputMethod->cursorRectangle());
}

void tst_TMemo::mouseClickPlacesCaret()
{
    setBytes("first line\r\nsecond");
    // "first line" takes offsets 0..9 and the break 10..11, so 15 is the 'o' of "second".
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {}, pointAt(15));
    QCOMPARE(m_memo->cursorPosition(), 15);
    QVERIFY(!m_memo->hasSelection());
    // Shift+click extends from the caret at 15, which becomes the anchor.
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(3));
    QCOMPARE(m_memo->anchorPosition(), 15);
    QCOMPARE(m_memo->cursorPosition(), 3);
    // Past the end of a line, the caret goes to its end.
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {},
                      QPoint(250, m_memo->characterRect(0).center().y()));
    QCOMPARE(m_memo->cursorPosition(), 10);
    // A point below all the text maps to the text's end.
    QCOMPARE(m_memo->offsetAt(QPoint(250, 280)), m_memo->length());
}

// The margin above the first row shown belongs to it, not to the row hidden above.
void tst_TMemo::clickInTopMarginHitsTopRow()
{
    QByteArray text;
    for (int line = 0; line < 200; ++line)
        text += "line " + QByteArray::number(line) + "\r\n";
    setBytes(text);
    m_memo->verticalScrollBar()->setValue(50);
    // y = 1 lies in the margin above the top row.
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {}, QPoint(20, 1));
    QCOMPARE(m_memo->lineOfOffset(m_memo->cursorPosition()), 50);
    QCOMPARE(m_memo->verticalScrollBar()->value(), 50);
}

void tst_TMemo::mouseSelects()
{
    setBytes("one two three");
    // Offset 5 is inside "two".
    QTest::mouseDClick(m_memo->viewport(), Qt::LeftButton, {}, pointAt(5));
    QCOMPARE(m_memo->selectedText(), u"two"_s);

    QTest::mousePress(m_memo->viewport(), Qt::LeftButton, {}, pointAt(1));
    QTest::mouseMove(m_memo->viewport(), pointAt(9));
    QTest::mouseRelease(m_memo->viewport(), Qt::LeftButton, {}, pointAt(9));
    QCOMPARE(m_memo->anchorPosition(), 1);
    QCOMPARE(m_memo->cursorPosition(), 9);
}

// A third click soon after a double-click selects the whole text line under the pointer, across
// its rows, without its line break; a drag then goes on by lines. The clicks are timed by their
// events' clocks, as a windowing system stamps them.
void tst_TMemo::tripleClickSelectsLine()
{
    // Forty "word " without the last blank, 199 bytes, which wraps into several rows.
    const QByteArray line = QByteArray("word ").repeated(40).trimmed();
    setBytes("first\r\n" + line + "\r\nlast");
    const qsizetype start = m_memo->lineStart(1);
    const qsizetype end = m_memo->lineEnd(1);
    // Two bytes into the line's second row; the check below makes sure that row is not its last.
    const qsizetype onSecondRow = m_memo->rowEnd(start) + 2;
    QVERIFY(m_memo->rowEnd(onSecondRow) < end);
    QWidget *viewport = m_memo->viewport();
    const auto send = [viewport](QEvent::Type type, const QPoint &point, quint64 time) {
        // Moves in these clicks are drags.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, point, viewport->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(viewport, &event);
    };
    // The events Qt sends for a double click: press, release, then a second press together with
    // the double-click event, and a release.
    const auto doubleClick = [&](const QPoint &point, quint64 time) {
        send(QEvent::MouseButtonPress, point, time);
        send(QEvent::MouseButtonRelease, point, time + 10);
        send(QEvent::MouseButtonPress, point, time + 20);
        send(QEvent::MouseButtonDblClick, point, time + 20);
        send(QEvent::MouseButtonRelease, point, time + 30);
    };
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());

    doubleClick(pointAt(onSecondRow), 1000);
    QCOMPARE(m_memo->selectedText(), u"word"_s);
    // A press 10 ms after the double click's last release is the third click.
    send(QEvent::MouseButtonPress, pointAt(onSecondRow), 1040);
    QCOMPARE(m_memo->anchorPosition(), start);
    QCOMPARE(m_memo->cursorPosition(), end);
    QCOMPARE(m_memo->selectedText(), QString::fromLatin1(line));
    send(QEvent::MouseMove, pointAt(m_memo->lineStart(2) + 1), 1060);
    send(QEvent::MouseButtonRelease, pointAt(m_memo->lineStart(2) + 1), 1070);
    QCOMPARE(m_memo->anchorPosition(), start);
    QCOMPARE(m_memo->cursorPosition(), m_memo->length());

    // Too late for a third click: a click again.
    doubleClick(pointAt(2), 5000);
    QCOMPARE(m_memo->selectedText(), u"first"_s);
    // A full double-click interval after the last release at 5030, this press is a plain click
    // that sets the caret.
    send(QEvent::MouseButtonPress, pointAt(2), 5030 + interval);
    send(QEvent::MouseButtonRelease, pointAt(2), 5040 + interval);
    QVERIFY(!m_memo->hasSelection());
    QCOMPARE(m_memo->cursorPosition(), 2);
}

// Word steps go by the code page's letters and digits, '_', blanks, line breaks and the rest.
void tst_TMemo::characterClassesFollowCodePage()
{
    const CharacterClasses &classes = TMemo::characterClasses();
    for (int byte = 0; byte < 256; ++byte) {
        // The character each byte stands for in the code page.
        const char16_t character
            = CodePage::Windows1252().ToUnicode(static_cast<unsigned char>(byte));
        CharacterClass expected = CharacterClass::Punctuation;
        if (byte == ' ' || byte == '\t')
            expected = CharacterClass::Blank;
        else if (byte == '\r' || byte == '\n')
            expected = CharacterClass::LineBreak;
        else if (QChar(character).isLetterOrNumber() || character == u'_')
            expected = CharacterClass::Word;
        // The failure message gives the byte that differs.
        QVERIFY2(classes[std::size_t(byte)] == expected, qPrintable(QString::number(byte)));
    }
}

void tst_TMemo::dragPastEdgeScrolls()
{
    setBytes(numberedLines(200));
    QWidget *viewport = m_memo->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointAt(2));
    // Held 30 pixels below the viewport, where the drag scrolls on its own.
    QTest::mouseMove(viewport, QPoint(20, viewport->height() + 30));
    QTRY_VERIFY(m_memo->verticalScrollBar()->value() > 10);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() + 30));
    const int scrolled = m_memo->verticalScrollBar()->value();
    QCOMPARE(m_memo->anchorPosition(), 2);
    // The caret followed the drag into the scrolled lines.
    QVERIFY(m_memo->cursorPosition() > m_memo->lineStart(scrolled));
    // After the release, the view no longer scrolls.
    QTest::qWait(200);
    QCOMPARE(m_memo->verticalScrollBar()->value(), scrolled);
}

// The caret is drawn in the text's colour while the memo has the focus, and not without it.
void tst_TMemo::caretShownWithFocus()
{
    const int flashTime = QApplication::cursorFlashTime();
    // A flash time of 0 keeps the caret steadily drawn, so a single grab sees it.
    QApplication::setCursorFlashTime(0);
    const auto restoreFlashTime
        = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    QTest::keyClicks(m_memo, u"ab"_s);
    const auto caretShown = [this] {
        const QImage image = m_memo->viewport()->grab().toImage();
        const QRect caret = m_memo->cursorRect();
        for (int y = caret.top(); y <= caret.bottom(); ++y) {
            // Scans the caret's left column for the text colour.
            if (image.pixelColor(caret.left(), y) == m_memo->fontColor())
                return true;
        }
        return false;
    };
    QVERIFY(caretShown());
    m_next->setFocus();
    QVERIFY(!caretShown());
}

// A drop with no room left in the memo is refused, so that a moving source keeps its text, and
// leaves text and caret as they were.
void tst_TMemo::dropBeyondCapacityIsRefused()
{
    // Two bytes short of the capacity, in lines of 2 MiB: NUL bytes but for the line breaks. On
    // small pages, only those with a line break are touched and take memory; the view reads only
    // the lines it shows.
    constexpr std::size_t LineLength = std::size_t(2) << 20;
    // capacity() - 2 leaves room for two bytes, fewer than the three of "xyz".
    const auto length = std::size_t(m_memo->capacity() - 2);
    TextBuffer buffer(length);
    // Must succeed, since the test's memory use depends on the buffer staying on small pages.
    QCOMPARE(::madvise(buffer.data(), length, MADV_NOHUGEPAGE), 0);
    LineStarts starts;
    starts.Append(0);
    // A CR LF ends each 2 MiB stretch, at LineLength - 2, and the next line starts after it; the
    // loop stops where a break would pass the length.
    for (std::size_t at = LineLength - 2; at + 2 <= length; at += LineLength) {
        buffer.data()[at] = '\r';
        buffer.data()[at + 1] = '\n';
        starts.Append(std::uint32_t(at + 2));
    }
    OpenLines lines(m_memo);
    // The memo takes the buffer, the length and the line starts as its text.
    QVERIFY(lines.SetTextBuf(std::move(buffer), length, std::move(starts)));
    m_memo->setCursorPosition(m_memo->length());

    QMimeData data;
    data.setText(u"xyz"_s);
    const QPoint point = pointAt(m_memo->length());
    // A move drop, so a refusal leaves the source's text where it is.
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &move);
    QDropEvent drop(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    // Nothing was inserted and the caret stays at the end.
    QCOMPARE(m_memo->length(), qsizetype(length));
    QCOMPARE(m_memo->anchorPosition(), m_memo->length());
    QCOMPARE(m_memo->cursorPosition(), m_memo->length());
}

void tst_TMemo::pressOnSelectionDrags_data()
{
    QTest::addColumn<int>("character");
    QTest::addColumn<bool>("drags");
    // The selected "x" of "aaaaxbbbb", pressed on its right half, the "a" before it and the "b"
    // after it.
    QTest::newRow("on the selection") << 4 << true;
    QTest::newRow("before the selection") << 3 << false;
    QTest::newRow("after the selection") << 5 << false;
}

// A press on a selected character starts a drag, which on the offscreen platform ends at once
// and leaves the selection; a press elsewhere selects from there.
void tst_TMemo::pressOnSelectionDrags()
{
    QFETCH(int, character);
    QFETCH(bool, drags);
    setBytes("aaaaxbbbb");
    m_memo->setSelection(4, 5);
    const QRect rect = m_memo->characterRect(character);
    // The character's right edge, its right half.
    const QPoint press(rect.right(), rect.center().y());
    QTest::mousePress(m_memo->viewport(), Qt::LeftButton, {}, press);
    QTest::mouseMove(m_memo->viewport(), press + QPoint(40, 0));
    QTest::mouseRelease(m_memo->viewport(), Qt::LeftButton, {}, press + QPoint(40, 0));
    // Only a drag keeps the selection 4..5; a press elsewhere and a move 40 pixels right selects
    // something else.
    QCOMPARE(m_memo->anchorPosition() == 4 && m_memo->cursorPosition() == 5, drags);
}

void tst_TMemo::dropInsertsText()
{
    setBytes("ab");
    QMimeData data;
    // The LF is stored as CR LF, and the dropped text is left selected.
    data.setText(u"x\ny"_s);
    const QPoint point = pointAt(1);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &drop);
    QCOMPARE(memoBytes(), "ax\r\nyb"_ba);
    QCOMPARE(m_memo->selectedText(), u"x\r\ny"_s);
    // The whole drop is one undo step.
    m_memo->undo();
    QCOMPARE(memoBytes(), "ab"_ba);

    // Dropped text that fills the first row of a word too long for it keeps the caret there.
    setBytes(QByteArray(500, 'm'));
    const qsizetype perRow = m_memo->rowEnd(0);
    // perRow 'm' dropped at 0 fill the first row exactly, and the caret ends at perRow, drawn on
    // the first row.
    data.setText(QString(perRow, u'm'));
    QDragEnterEvent enterFirst(pointAt(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &enterFirst);
    QDropEvent fill(pointAt(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_memo->viewport(), &fill);
    QCOMPARE(m_memo->cursorPosition(), perRow);
    QCOMPARE(m_memo->cursorRect().top(), m_memo->characterRect(0).top());
}

// address adds a file URL and text adds plain text, the URL string when there is an address.
// possible and modifiers are the drag's offer and held keys, Shift asking for a move. action is
// the answer expected, IgnoreAction meaning refused.
void tst_TMemo::dropAction_data()
{
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("text");
    QTest::addColumn<Qt::DropActions>("possible");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Qt::DropAction>("action");
    QTest::addColumn<QByteArray>("bytes");
    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers move = Qt::ShiftModifier;
    QTest::newRow("text, moved") << false << true << copyOrMove << move << Qt::MoveAction
                                 << "axb"_ba;
    QTest::newRow("text, move only") << false << true << Qt::DropActions(Qt::MoveAction)
                                     << Qt::KeyboardModifiers() << Qt::MoveAction << "axb"_ba;
    QTest::newRow("address, copied") << true << false << copyOrMove << Qt::KeyboardModifiers()
                                     << Qt::CopyAction << "afile:///tmp/xb"_ba;
    // A file manager's move: the file must stay where it is.
    QTest::newRow("address, moved")
        << true << false << copyOrMove << move << Qt::CopyAction << "afile:///tmp/xb"_ba;
    // File managers send the address as text too.
    QTest::newRow("address and text, moved")
        << true << true << copyOrMove << move << Qt::CopyAction << "afile:///tmp/xb"_ba;
    // Offered link or move, a dropped address is taken as a link.
    QTest::newRow("address, link or move") << true << false << (Qt::LinkAction | Qt::MoveAction)
                                           << move << Qt::LinkAction << "afile:///tmp/xb"_ba;
    // An address offered only as a move is refused, and "ab" is unchanged.
    QTest::newRow("address, move only") << true << false << Qt::DropActions(Qt::MoveAction)
                                        << Qt::KeyboardModifiers() << Qt::IgnoreAction << "ab"_ba;
}

// A drop from another program answers the action it takes; a dropped file or link gives its
// address as text, which is a copy and never a move.
void tst_TMemo::dropAction()
{
    QFETCH(bool, address);
    QFETCH(bool, text);
    QFETCH(Qt::DropActions, possible);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Qt::DropAction, action);
    QFETCH(QByteArray, bytes);
    setBytes("ab");
    QMimeData data;
    if (address)
        data.setUrls({QUrl(u"file:///tmp/x"_s)});
    if (text)
        data.setText(address ? u"file:///tmp/x"_s : u"x"_s);
    const QPoint point = pointAt(1);
    // Every event of the drag is accepted, or every one refused.
    const bool accepted = action != Qt::IgnoreAction;
    QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(m_memo->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragMoveEvent move(point, possible, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(m_memo->viewport(), &move);
    QCOMPARE(move.isAccepted(), accepted);
    QDropEvent drop(point, possible, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(m_memo->viewport(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    if (accepted) {
        QCOMPARE(move.dropAction(), action);
        QCOMPARE(drop.dropAction(), action);
    }
    QCOMPARE(memoBytes(), bytes);
}

// The three ways insertsOutliveFailedAllocations inserts the same text.
enum class InsertBy { Paste, Replace, Drop };

void tst_TMemo::insertsOutliveFailedAllocations_data()
{
    QTest::addColumn<InsertBy>("by");
    QTest::newRow("paste") << InsertBy::Paste;
    QTest::newRow("replace, as a screen reader does") << InsertBy::Replace;
    QTest::newRow("drop") << InsertBy::Drop;
}

// A text whose conversion finds no memory is refused as one too large to hold: nothing changes.
void tst_TMemo::insertsOutliveFailedAllocations()
{
    QFETCH(InsertBy, by);
    // 1 MiB characters; every allocation of at least this many bytes is made to fail while the
    // guard is armed, which converting the text runs into.
    constexpr std::size_t large = 1 << 20;
    setBytes("ab");
    QMimeData data;
    data.setText(QString(large, u'x'));
    // The clipboard holds the same text, for the Paste row.
    QGuiApplication::clipboard()->setText(data.text());
    const auto insert = [&] {
        switch (by) {
        case InsertBy::Paste:
            QTest::keyClick(m_memo, Qt::Key_V, Qt::ControlModifier);
            break;
        case InsertBy::Replace:
            m_memo->replaceText(1, 0, data.text());
            break;
        case InsertBy::Drop: {
            QDragEnterEvent enter(pointAt(1), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(m_memo->viewport(), &enter);
            QDropEvent drop(pointAt(1), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(m_memo->viewport(), &drop);
            break;
        }
        }
    };
    {
        // With none let through, the first large allocation fails; the scope ends the failing
        // before the checks.
        const FailingAllocation failing(0, large);
        insert();
        QVERIFY(failing.hasFailed());
    }
    QCOMPARE(memoBytes(), "ab"_ba);
    // A refused insert leaves no undo step.
    QVERIFY(!m_memo->isUndoAvailable());
    // Once allocations succeed, the same insert adds the whole 1 MiB.
    insert();
    QCOMPARE(m_memo->length(), 2 + qsizetype(large));
}

void tst_TMemo::selectionHiddenWithoutFocus()
{
    m_memo->setPlainText(u"selected text"_s);
    m_memo->selectAll();
    const auto hasHighlight = [this] {
        const QImage image = m_memo->viewport()->grab().toImage();
        // The highlight colour of an active window.
        const QRgb highlight = m_memo->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        // The single line lies within the top 20 pixel rows.
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == highlight)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(hasHighlight());
    // The memo's own menu acts on the selection, which stays shown while it is open.
    QTest::keyClick(m_memo, Qt::Key_F10, Qt::ShiftModifier);
    QWidget *menu = QApplication::activePopupWidget();
    QVERIFY(menu);
    QVERIFY(hasHighlight());
    menu->close();
    m_next->setFocus();
    QVERIFY(!hasHighlight());
    // The selection is kept while it is not drawn.
    QVERIFY(m_memo->hasSelection());
}

void tst_TMemo::focusFromTabSelectsNothing()
{
    m_memo->setPlainText(u"selected text"_s);
    m_memo->selectAll();
    m_next->setFocus();
    // Shift+Tab from m_next brings the focus back to the memo.
    QTest::keyClick(m_next, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(m_memo->hasFocus());
    QVERIFY(!m_memo->hasSelection());
}

void tst_TMemo::editSignals()
{
    setBytes("ab\r\ncd");
    QSignalSpy inserted(m_memo, &TMemo::textInserted);
    QSignalSpy removed(m_memo, &TMemo::textRemoved);
    QSignalSpy changed(m_memo, &TMemo::textChanged);
    QSignalSpy moved(m_memo, &TMemo::cursorPositionChanged);
    QStringList aboutToGo;
    // Sent before the removal, so the text about to go can still be read.
    connect(m_memo, &TMemo::textAboutToBeRemoved, this,
            [&](qsizetype offset, qsizetype length) { aboutToGo << m_memo->text(offset, length); });

    m_memo->setCursorPosition(4);
    QCOMPARE(moved.count(), 1);
    // Backspace at 4 takes the CR LF at offset 2, length 2.
    QTest::keyClick(m_memo, Qt::Key_Backspace);
    QCOMPARE(aboutToGo, QStringList {u"\r\n"_s});
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first(), QVariantList({qsizetype(2), qsizetype(2)}));
    QTest::keyClicks(m_memo, u"x"_s);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first(), QVariantList({qsizetype(2), qsizetype(1)}));
    // Undoing the typed 'x' is told as its removal at 2, length 1.
    m_memo->undo();
    QCOMPARE(aboutToGo, QStringList({u"\r\n"_s, u"x"_s}));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.last(), QVariantList({qsizetype(2), qsizetype(1)}));
    // One textChanged for each of the three edits.
    QCOMPARE(changed.count(), 3);

    QSignalSpy selection(m_memo, &TMemo::selectionChanged);
    m_memo->selectAll();
    QCOMPARE(selection.count(), 1);
}

// The text moves the caret before an undo or a redo sets it: a move from where it stood is told.
void tst_TMemo::undoAndRedoTellOfCaretMoves()
{
    QTest::keyClicks(m_memo, u"hello"_s);
    // Shift+Left selects the 'o', leaving the caret at 4.
    QTest::keyClick(m_memo, Qt::Key_Left, Qt::ShiftModifier);
    QSignalSpy moved(m_memo, &TMemo::cursorPositionChanged);
    QSignalSpy selection(m_memo, &TMemo::selectionChanged);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_memo->length(), 0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(selection.count(), 1);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_memo->cursorPosition(), 5);
    QCOMPARE(moved.count(), 2);
    // Redo puts the caret at 5 with no selection, so the selection count stays at 1.
    QCOMPARE(selection.count(), 1);
}

void tst_TMemo::textRangesByOffset()
{
    setBytes("one\r\n\x80two\r\n");
    QCOMPARE(m_memo->length(), 11);
    QCOMPARE(m_memo->lineCount(), 3);
    QCOMPARE(m_memo->text(5, 4), u"\u20actwo"_s);
    // A length past the end is cut at the text's end.
    QCOMPARE(m_memo->text(9, 100), u"\r\n"_s);
    QCOMPARE(m_memo->lineOfOffset(3), 0);
    QCOMPARE(m_memo->lineOfOffset(5), 1);
    QCOMPARE(m_memo->lineStart(1), 5);
    QCOMPARE(m_memo->lineEnd(1), 9);
    QCOMPARE(m_memo->lineStart(2), 11);
    QCOMPARE(m_memo->rowStart(7), 5);
    QCOMPARE(m_memo->rowEnd(7), 9);
    QCOMPARE(m_memo->offsetAt(m_memo->characterRect(6).center()), 6);
    // € is drawn with a real width.
    QVERIFY(m_memo->characterRect(5).width() > 1);
    QVERIFY(m_memo->characterRect(6).left() > m_memo->characterRect(5).left());
    QVERIFY(m_memo->characterRect(5).top() > m_memo->characterRect(0).top());
}

void tst_TMemo::loadAndSave()
{
    // Every byte 1..255 but CR and LF, then a CR LF, a lone LF and a lone CR: four lines.
    QByteArray bytes;
    for (int i = 1; i < 256; ++i) {
        if (i != '\r' && i != '\n')
            bytes.append(char(i));
    }
    bytes.append("\r\nsecond line\nthird\rend");
    m_memo->lines()->LoadFromFile(writeFile(bytes));
    const QString out = m_dir->filePath(u"out.fxp"_s);
    m_memo->lines()->SaveToFile(out);
    // A save writes each lone LF and CR as CR LF.
    bytes.replace("\nthird\r", "\r\nthird\r\n");
    QCOMPARE(ReadFile(out), bytes);
    QCOMPARE(m_memo->lineCount(), 4);
}

void tst_TMemo::loadSuspendsRedrawAndReportsOnce()
{
    QSignalSpy changed(m_memo, &TMemo::textChanged);
    QList<bool> updatesWhileChanging;
    // Records whether updates were enabled at each textChanged.
    connect(m_memo, &TMemo::textChanged, this,
            [&] { updatesWhileChanging.append(m_memo->updatesEnabled()); });

    const QString path = writeFile("first\r\nsecond");
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 1);
    // One change, with painting suspended during it and enabled again after.
    QCOMPARE(updatesWhileChanging, QList<bool> {false});
    QVERIFY(m_memo->updatesEnabled());

    // Loading the same file again changes nothing and tells nothing.
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_memo->updatesEnabled());
}

void tst_TMemo::unchangedLoadKeepsCaretAndUndo()
{
    const QString path = writeFile(numberedLines(200));
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->cursorPosition(), 0);

    // An edit and its undo leave the same text and an undo step behind.
    m_memo->setCursorPosition(m_memo->length());
    QTest::keyClicks(m_memo, u"x"_s);
    QTest::keyClick(m_memo, Qt::Key_Backspace);
    m_memo->setCursorPosition(0);
    QTest::keyClick(m_memo, Qt::Key_Down, Qt::ShiftModifier);
    m_memo->verticalScrollBar()->setValue(50);
    const qsizetype position = m_memo->cursorPosition();
    QVERIFY(m_memo->isUndoAvailable());

    // Reloading the same text keeps caret, selection, scroll and undo.
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->cursorPosition(), position);
    QVERIFY(m_memo->hasSelection());
    QCOMPARE(m_memo->verticalScrollBar()->value(), 50);
    QVERIFY(m_memo->isUndoAvailable());

    // Different text resets them all.
    m_memo->lines()->LoadFromFile(writeFile("other"));
    QCOMPARE(m_memo->cursorPosition(), 0);
    QVERIFY(!m_memo->hasSelection());
    QCOMPARE(m_memo->verticalScrollBar()->value(), 0);
    QVERIFY(!m_memo->isUndoAvailable());
}

// A load that finds no room for its text's rows refuses it and leaves the memo empty rather than
// showing rows that do not follow the text; the listeners are told of the text, the caret and
// the selection it had as gone.
void tst_TMemo::loadOutlivesFailedAllocations()
{
    // The row tables of so many lines are the load's only allocations this large.
    constexpr qsizetype lines = 1 << 21;
    // 64 KiB; only the row tables need allocations this large.
    constexpr std::size_t large = 64 * 1024;
    // 2^21 - 1 CR LF pairs make 2^21 empty lines.
    const QString path = writeFile(QByteArray("\r\n").repeated(lines - 1));
    int emptied = 0;
    // Lets one more large allocation through each time, so the failure comes at each later point
    // of the load in turn, until the load needs no more than allowed and succeeds.
    for (long succeeding = 0;; ++succeeding) {
        m_memo->setPlainText(u"old text"_s);
        m_memo->setSelection(1, 5);
        QSignalSpy moved(m_memo, &TMemo::cursorPositionChanged);
        QSignalSpy selection(m_memo, &TMemo::selectionChanged);
        QSignalSpy changed(m_memo, &TMemo::textChanged);
        const auto [failed, refused] = loadFailing(path, succeeding, large);
        // The load is refused exactly when an allocation failed.
        QCOMPARE(refused, failed);
        if (!failed) {
            QCOMPARE(m_memo->lineCount(), lines);
            break;
        }
        // A failure after the old text was dropped empties the memo and tells each listener once;
        // one before it leaves old text, anchor and caret untouched and tells nothing.
        if (m_memo->length() == 0) {
            ++emptied;
            QVERIFY(!m_memo->hasSelection());
            QCOMPARE(m_memo->cursorPosition(), 0);
            QCOMPARE(moved.count(), 1);
            QCOMPARE(selection.count(), 1);
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(m_memo->toPlainText(), u"old text"_s);
            QCOMPARE(m_memo->anchorPosition(), 1);
            QCOMPARE(m_memo->cursorPosition(), 5);
            QCOMPARE(moved.count(), 0);
            QCOMPARE(selection.count(), 0);
            QCOMPARE(changed.count(), 0);
        }
        // Rows never stay out of step with lines: these lines are one row each.
        QCOMPARE(m_memo->rowCount(), m_memo->lineCount());
    }
    // At least one failure came after the old text had gone.
    QVERIFY(emptied > 0);
}

// The rows in view of a line this long are laid out as it is painted, in the load's own repaint;
// without memory for them, the area stays blank until a later paint has it.
void tst_TMemo::paintOutlivesFailedAllocations()
{
    // One 2 MiB line of 'm'.
    constexpr qsizetype length = 2 << 20;
    constexpr std::size_t large = 256 * 1024;
    const QString path = writeFile(QByteArray(length, 'm'));
    int blank = 0;
    for (long succeeding = 0;; ++succeeding) {
        m_memo->clear();
        const auto [failed, refused] = loadFailing(path, succeeding, large);
        // Counts runs where an allocation failed yet the whole text was loaded.
        if (failed && !refused && m_memo->length() == length)
            ++blank;
        // This grab is a later paint, with no allocation failing.
        const QImage shown = m_memo->viewport()->grab().toImage();
        bool red = false;
        for (int y = 0; y < shown.height() && !red; ++y) {
            for (int x = 0; x < shown.width() && !red; ++x)
                red = shown.pixelColor(x, y) == Qt::red;
        }
        // Text is drawn exactly when the memo holds any.
        QCOMPARE(red, m_memo->length() > 0);
        if (!failed)
            break;
    }
    QVERIFY(blank > 0);
}

void tst_TMemo::loadCutsAtNul()
{
    QSignalSpy changed(m_memo, &TMemo::textChanged);
    // "ab", a NUL, then "cd".
    const QString path = writeFile(QByteArray("ab\0cd", 5));
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->toPlainText(), u"ab"_s);
    m_memo->setCursorPosition(m_memo->length());
    // Set again each time, even though "ab" is shown already.
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 2);
    // The reload set the text again, which put the caret back at 0.
    QCOMPARE(m_memo->cursorPosition(), 0);
    const QString out = m_dir->filePath(u"out"_s);
    m_memo->lines()->SaveToFile(out);
    QCOMPARE(ReadFile(out), QByteArray("ab"));
}

// Any bytes open and draw: controls, the code page's upper half, long runs, bare line breaks.
void tst_TMemo::loadShowsAnyByte()
{
    QByteArray bytes;
    for (int i = 1; i < 256; ++i)
        bytes.append(char(i));
    // 100000 bytes of 0x95, 5000 LFs, each its own break, 3000 blanks, then "end".
    bytes += QByteArray(100000, '\x95') + QByteArray(5000, '\n') + QByteArray(3000, ' ') + "end";
    m_memo->lines()->LoadFromFile(writeFile(bytes));
    // The bytes' own LF and CR give two breaks and the 5000 LFs the rest: 5002 breaks, 5003 lines.
    QCOMPARE(m_memo->lineCount(), 2 + 5000 + 1);
    // LF and CR among the bytes each became CR LF.
    QCOMPARE(m_memo->text(0x80 + 1, 1), u"\u20ac"_s);
    // Text is drawn at the start and at the end; without the focus, there is no caret to see.
    const auto showsText = [this] {
        // The caret is drawn in the text colour too, so the focus goes elsewhere for the grab.
        m_next->setFocus();
        const QImage shown = m_memo->viewport()->grab().toImage();
        m_memo->setFocus();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixelColor(x, y) == m_memo->fontColor())
                    return true;
            }
        }
        return false;
    };
    QVERIFY(showsText());
    QTest::keyClick(m_memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_memo->cursorPosition(), m_memo->length());
    QVERIFY(showsText());
    // The wrapping of this much text finishes later, in the background.
    QTRY_VERIFY(m_memo->isWrapDone());
}

void tst_TMemo::wrappingIsDisplayOnly()
{
    // 1000 bytes of "word " with no break, one line.
    const QByteArray line = QByteArray("word ").repeated(200);
    m_memo->lines()->LoadFromFile(writeFile(line));
    QCOMPARE(m_memo->lineCount(), 1);
    QTRY_VERIFY(m_memo->isWrapDone());
    // Wrapping splits the one line into several rows, with no horizontal scroll bar.
    QVERIFY(m_memo->rowCount() > 1);
    QCOMPARE(m_memo->horizontalScrollBar()->isVisible(), false);
    QVERIFY(m_memo->verticalScrollBar()->isVisible());
    const QString out = m_dir->filePath(u"out"_s);
    m_memo->lines()->SaveToFile(out);
    // A save writes the line as loaded, with no breaks added at its rows.
    QCOMPARE(ReadFile(out), line);
}

// Rows break after a blank, within the area's width, and a word wider than a row is cut.
void tst_TMemo::wrapBreaksAfterBlanks()
{
    const QByteArray text = QByteArray("word ").repeated(100) + "\r\n" + QByteArray(500, 'm');
    setBytes(text);
    QTRY_VERIFY(m_memo->isWrapDone());
    const int right = m_memo->viewport()->width();
    qint64 rows = 0;
    // Walks the text row by row, each row starting where the one before ended.
    for (qsizetype offset = 0; offset < m_memo->length();) {
        const qsizetype start = m_memo->rowStart(offset);
        const qsizetype end = m_memo->rowEnd(offset);
        QCOMPARE(start, offset);
        QVERIFY(end > start);
        if (m_memo->lineOfOffset(start) == 0) {
            // Rows of the first line start after a blank.
            QVERIFY(start == 0 || text[start - 1] == ' ');
            // The blank the row ends in may hang past the edge; the word before it may not.
            QVERIFY(m_memo->characterRect(end - 2).right() < right);
        } else {
            QVERIFY(m_memo->characterRect(end - 1).right() < right);
        }
        ++rows;
        // A row that ends its line is followed by its CR LF, which is in no row, so the walk skips
        // two bytes.
        offset = end == m_memo->lineEnd(m_memo->lineOfOffset(start)) ? end + 2 : end;
    }
    QCOMPARE(m_memo->rowCount(), rows);
    QVERIFY(rows > 4);
    const int before = int(m_memo->rowCount());
    // Half the width needs more rows.
    m_memo->resize(m_memo->width() / 2, m_memo->height());
    QTRY_VERIFY(m_memo->isWrapDone());
    QVERIFY(m_memo->rowCount() > before);
}

// Blanks at a row's break hang past the edge; a caret among them is held at the edge.
void tst_TMemo::caretInHangingBlanksStaysInView()
{
    setBytes("a" + QByteArray(200, ' ') + "b");
    // Row 0 holds 'a' and the 200 blanks, so 'b' starts row 1 at 201.
    QCOMPARE(m_memo->rowEnd(0), 201);
    const QRect view = m_memo->viewport()->rect();
    for (qsizetype offset = 0; offset <= 201; ++offset) {
        m_memo->setCursorPosition(offset);
        QVERIFY2(view.contains(m_memo->cursorRect()), qPrintable(QString::number(offset)));
    }
    m_memo->setCursorPosition(0);
    QTest::keyClick(m_memo, Qt::Key_End);
    // End stops at 200, among the hanging blanks, not at the row's end 201.
    QCOMPARE(m_memo->cursorPosition(), 200);
    QVERIFY(view.contains(m_memo->cursorRect()));
}

// A word too long for a row is split; the row's end is then also the next row's start. A caret
// put there from the row stays on it, at its end, as long as it stands there.
void tst_TMemo::caretStaysAtEndOfSplitRow_data()
{
    // row is the row the caret ends on, and atEnd whether it stands at that row's end.
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("atEnd");

    QTest::newRow("End") << Keys {Qt::Key_End} << 0 << true;
    QTest::newRow("End twice") << Keys {Qt::Key_End, Qt::Key_End} << 0 << true;
    QTest::newRow("End, Home") << Keys {Qt::Key_End, Qt::Key_Home} << 0 << false;
    QTest::newRow("End, Shift+Home")
        << Keys {Qt::Key_End, Qt::ShiftModifier | Qt::Key_Home} << 0 << false;
    QTest::newRow("Shift+End") << Keys {Qt::ShiftModifier | Qt::Key_End} << 0 << true;
    QTest::newRow("End, Down") << Keys {Qt::Key_End, Qt::Key_Down} << 1 << true;
    QTest::newRow("End, Down, Up") << Keys {Qt::Key_End, Qt::Key_Down, Qt::Key_Up} << 0 << true;
    QTest::newRow("Down, End, Home")
        << Keys {Qt::Key_Down, Qt::Key_End, Qt::Key_Home} << 1 << false;
    // Left and Right bring the caret back to the same offset, but on the next row, at its start.
    QTest::newRow("End, Left, Right")
        << Keys {Qt::Key_End, Qt::Key_Left, Qt::Key_Right} << 1 << false;
    QTest::newRow("End, Delete") << Keys {Qt::Key_End, Qt::Key_Delete} << 0 << true;
    // Focus goes to m_next with Tab and comes back with Shift+Tab, and the caret keeps its place.
    QTest::newRow("Shift+End, out and back")
        << Keys {Qt::ShiftModifier | Qt::Key_End, Qt::Key_Tab, Qt::ShiftModifier | Qt::Key_Tab} << 0
        << true;
}

void tst_TMemo::caretStaysAtEndOfSplitRow()
{
    QFETCH(Keys, keys);
    QFETCH(int, row);
    QFETCH(bool, atEnd);
    setBytes(QByteArray(500, 'm'));
    const qsizetype perRow = m_memo->rowEnd(0);
    // Well under 100 per row, so the 500 bytes make several rows.
    QVERIFY(perRow < 100);
    const int rowTop = m_memo->characterRect(row * perRow).top();

    // Sent to whichever widget has focus, since Tab moves it.
    for (const QKeyCombination key : keys)
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());

    QVERIFY(m_memo->hasFocus());
    // The caret stands at the end of row, or at the start of the row after.
    QCOMPARE(m_memo->cursorPosition(), (row + int(atEnd)) * perRow);
    const QRect caret = m_memo->cursorRect();
    QCOMPARE(caret.top(), rowTop);
    if (atEnd)
        QVERIFY(caret.left() > m_memo->characterRect(m_memo->cursorPosition() - 1).left());
    const QRect imeRect = m_memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The input method's rectangle is on the same row.
    QCOMPARE(imeRect.top() - m_memo->viewport()->y(), rowTop);
}

// A click right of a split row puts the caret at its end, on a selection too; a drag there ends
// there; typing there goes on from it.
void tst_TMemo::clickPastSplitRowEnd()
{
    setBytes(QByteArray(500, 'm'));
    const qsizetype perRow = m_memo->rowEnd(0);
    const int rowY = m_memo->characterRect(0).center().y();
    // The viewport's last pixel column, right of row 0's last character.
    const QPoint pastEnd(m_memo->viewport()->width() - 1, rowY);
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {}, pastEnd);
    QCOMPARE(m_memo->cursorPosition(), perRow);
    QCOMPARE(m_memo->cursorRect().center().y(), rowY);

    m_memo->selectAll();
    QTest::mouseClick(m_memo->viewport(), Qt::LeftButton, {}, pastEnd);
    QVERIFY(!m_memo->hasSelection());
    QCOMPARE(m_memo->cursorPosition(), perRow);
    QCOMPARE(m_memo->cursorRect().center().y(), rowY);

    QTest::mousePress(m_memo->viewport(), Qt::LeftButton, {}, pointAt(1));
    QTest::mouseMove(m_memo->viewport(), pastEnd);
    QTest::mouseRelease(m_memo->viewport(), Qt::LeftButton, {}, pastEnd);
    // Dragging from offset 1 to past the row's end selects up to the row's end.
    QCOMPARE(m_memo->selectedText(), QString(perRow - 1, u'm'));
    QCOMPARE(m_memo->cursorRect().center().y(), rowY);

    QTest::keyClick(m_memo, Qt::Key_End);
    QTest::keyClicks(m_memo, u"x"_s);
    // Typing after End goes in at perRow and moves the caret past it.
    QCOMPARE(memoBytes().indexOf('x'), perRow);
    QCOMPARE(m_memo->cursorPosition(), perRow + 1);
}

// A double click selects the word of the character under the pointer, or right of a row, of the
// row's last character shown.
void tst_TMemo::doubleClickSelectsWordUnderPointer()
{
    setBytes("one two three");
    const QRect e = m_memo->characterRect(2);
    // The right edge of 'e' at offset 2 is still inside "one".
    QTest::mouseDClick(m_memo->viewport(), Qt::LeftButton, {}, QPoint(e.right(), e.center().y()));
    QCOMPARE(m_memo->selectedText(), u"one"_s);

    // The row's blank hangs past the edge, out of sight.
    setBytes(QByteArray("word ").repeated(100));
    const int rowY = m_memo->characterRect(0).center().y();
    const QPoint pastEnd(m_memo->viewport()->width() - 1, rowY);
    QTest::mouseDClick(m_memo->viewport(), Qt::LeftButton, {}, pastEnd);
    QCOMPARE(m_memo->selectedText(), u"word"_s);
    // The selection ends before the row's hanging blank.
    QCOMPARE(m_memo->selectionEnd(), m_memo->rowEnd(0) - 1);

    // A row that ends where the word does, with no blank: the caret stays with the word.
    setBytes(QByteArray(300, '.'));
    // One fewer dot than fills a row, so with the 'm' run after them the first row ends at the
    // dots.
    const qsizetype dots = m_memo->rowEnd(0) - 1;
    setBytes(QByteArray(dots, '.') + QByteArray(300, 'm'));
    QCOMPARE(m_memo->rowEnd(0), dots);
    QTest::mouseDClick(m_memo->viewport(), Qt::LeftButton, {}, pastEnd);
    // The double click selects the dots, and the caret stays on row 0.
    QCOMPARE(m_memo->anchorPosition(), 0);
    QCOMPARE(m_memo->cursorPosition(), dots);
    QCOMPARE(m_memo->cursorRect().center().y(), rowY);
}

// The font of a memo already shown takes effect at once; one set before its first show is taken
// when it is polished (init()).
void tst_TMemo::fontChangeLaysOutAgain()
{
    m_memo->setPlainText(QString(300, u'x'));
    m_memo->setCursorPosition(1);
    const qint64 rows = m_memo->rowCount();
    const QRect caret = m_memo->cursorRect();
    QFont larger = m_memo->font();
    larger.setPixelSize(2 * larger.pixelSize());
    m_memo->setFont(larger);
    // Twice the font size gives more than half as many rows again.
    QVERIFY(m_memo->rowCount() > rows * 3 / 2);
    const QFontMetricsF metrics(larger);
    const QRect after = m_memo->cursorRect();
    // The caret is as tall as the new font's ascent plus descent.
    QCOMPARE(after.height(), qCeil(metrics.ascent() + metrics.descent()));
    // The caret at offset 1 moves right, after the wider first character.
    QVERIFY(after.left() > caret.left());
}

void tst_TMemo::resizeKeepsTopLine()
{
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "line " + QByteArray::number(i) + " "
            + QByteArray("wrapping words ").repeated(i % 7) + "\r\n";
    setBytes(text);
    const qsizetype line = 300;
    // From below, the caret's line comes into view at the top.
    QTest::keyClick(m_memo, Qt::Key_End, Qt::ControlModifier);
    m_memo->setCursorPosition(m_memo->lineStart(line));
    const QPoint top(5, 5);
    QCOMPARE(m_memo->offsetAt(top), m_memo->lineStart(line));
    m_memo->resize(m_memo->width() - 40, m_memo->height());
    QTRY_VERIFY(m_memo->isWrapDone());
    QCOMPARE(m_memo->offsetAt(top), m_memo->lineStart(line));
}

// The view paints, and the row a hit test finds under the top of the view is the row drawn there.
void tst_TMemo::verifyViewOnRows()
{
    // The grab forces a paint, so the rows are laid out as drawn.
    m_memo->viewport()->grab();
    const QPoint top(5, 5);
    const qsizetype offset = m_memo->offsetAt(top);
    const qsizetype start = m_memo->rowStart(offset);
    // The offset hit lies within its own row.
    QVERIFY2(start <= offset && offset <= m_memo->rowEnd(offset),
             qPrintable(QString::number(offset)));
    const QRect first = m_memo->characterRect(start);
    QVERIFY2(first.top() <= top.y() && top.y() <= first.bottom(),
             qPrintable(u"row of %1 drawn at %2"_s.arg(start).arg(first.top())));
    const qsizetype caret = m_memo->cursorPosition();
    // The caret lies within its row.
    QVERIFY(m_memo->rowStart(caret) <= caret && caret <= m_memo->rowEnd(caret));
}

// Lines not wrapped yet are counted from their length and the font's average width: narrow
// letters take fewer rows than counted, wide ones more. Views placed on such counts stay on rows
// that exist once the lines are wrapped.
void tst_TMemo::estimatedRowsBecomeExact_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("counted");
    QTest::addRow("counted at more rows") << 'i' << true;
    QTest::addRow("counted at fewer rows") << 'W' << false;
}

void tst_TMemo::estimatedRowsBecomeExact()
{
    QFETCH(char, letter);
    QFETCH(bool, counted);
    // 3000 lines of 80 letters, not yet wrapped just after the load.
    setBytes((QByteArray(80, letter) + "\r\n").repeated(3000));
    QVERIFY(!m_memo->isWrapDone());
    const qint64 estimated = m_memo->rowCount();

    QScrollBar *bar = m_memo->verticalScrollBar();
    const Keys keys = {Qt::ControlModifier | Qt::Key_End,
                       Qt::Key_PageDown,
                       Qt::Key_PageUp,
                       Qt::Key_Up,
                       Qt::Key_Down,
                       Qt::ControlModifier | Qt::Key_Home,
                       Qt::Key_PageDown};
    for (const QKeyCombination key : keys) {
        QTest::keyClick(m_memo, key.key(), key.keyboardModifiers());
        verifyViewOnRows();
        QVERIFY(m_memo->viewport()->rect().contains(m_memo->cursorRect()));
    }
    for (const int value : {bar->maximum(), bar->maximum() / 2, bar->maximum() - 7}) {
        bar->setValue(value);
        verifyViewOnRows();
    }

    QTRY_VERIFY(m_memo->isWrapDone());
    // With 'i' the wrap gives fewer rows than estimated, with 'W' more.
    QCOMPARE(m_memo->rowCount() < estimated, counted);
    verifyViewOnRows();
}

// Keys, the scroll bar, resizes and edits, mixed with single slices of the background wrap, over
// lines whose counted rows are wrong both ways; the text is large enough, and the resizes that
// start the wrap again frequent enough, for the wrap to be under way at most steps.
void tst_TMemo::viewStaysOnRowsWhileWrapping()
{
    // A fixed seed makes the run repeatable.
    QRandomGenerator random(24);
    QByteArray text;
    // Narrow and wide letters, blanks and a dot.
    const QByteArray letters = "iiiWW .";
    while (text.size() < 6'000'000) {
        // One line in 50 is up to 5000 bytes long, the rest under 160.
        const int length = random.bounded(50) == 0 ? random.bounded(5000) : random.bounded(160);
        for (int i = 0; i < length; ++i)
            text += letters[random.bounded(int(letters.size()))];
        text += "\r\n";
    }
    setBytes(text);

    const Keys keys = {Qt::ControlModifier | Qt::Key_End,
                       Qt::ControlModifier | Qt::Key_Home,
                       Qt::Key_PageDown,
                       Qt::Key_PageUp,
                       Qt::Key_Up,
                       Qt::Key_Down,
                       Qt::Key_Return,
                       Qt::Key_Backspace,
                       Qt::Key_W};
    QScrollBar *bar = m_memo->verticalScrollBar();
    // Stops at the first failure rather than piling up messages.
    for (int step = 0; step < 400 && !QTest::currentTestFailed(); ++step) {
        switch (random.bounded(4)) {
        case 0: {
            const QKeyCombination key = keys[random.bounded(int(keys.size()))];
            QTest::keyClick(m_memo, key.key(), key.keyboardModifiers());
            break;
        }
        case 1:
            bar->setValue(random.bounded(bar->maximum() + 1));
            break;
        case 2:
            // A new width starts the wrap again.
            m_memo->resize(100 + random.bounded(300), m_memo->height());
            break;
        default:
            QCoreApplication::processEvents();
            break;
        }
        verifyViewOnRows();
    }
}

// Rows wrapped again only around an edit are the rows of the whole line wrapped anew.
void tst_TMemo::editsInLongLineWrapAsWhole()
{
    QRandomGenerator random(7);
    QByteArray line;
    while (line.size() < 30000) {
        // Runs of one letter, then 0 to 3 blanks, spaces mostly and tabs one time in eight.
        line += QByteArray(1 + random.bounded(12), char('a' + random.bounded(26)));
        line += QByteArray(random.bounded(4), random.bounded(8) ? ' ' : '\t');
    }
    setBytes(line + "\r\nnext");
    // A fresh memo of the same font and size wraps the same text from scratch; the viewport widths
    // must match.
    TMemo fresh;
    fresh.setFont(m_memo->font());
    fresh.resize(m_memo->size());
    fresh.show();
    QCOMPARE(fresh.viewport()->width(), m_memo->viewport()->width());
    const auto rowStarts = [](const TMemo &memo) {
        QList<qsizetype> starts;
        for (qsizetype offset = 0; offset < memo.lineEnd(0); offset = memo.rowEnd(offset))
            starts << memo.rowStart(offset);
        return starts;
    };
    const QString pieces[] = {u"x"_s, u" "_s, u"longerwordthanmost"_s, u"\t"_s, u"a b c "_s};
    for (int edit = 0; edit < 60; ++edit) {
        const qsizetype at = random.bounded(int(m_memo->lineEnd(0)));
        if (random.bounded(2))
            m_memo->removeText(
                at, std::min<qsizetype>(1 + random.bounded(30), m_memo->lineEnd(0) - at));
        else
            m_memo->insertText(at, pieces[random.bounded(int(std::size(pieces)))]);
        m_memo->setCursorPosition(at);
        const QList<qsizetype> edited = rowStarts(*m_memo);
        fresh.setPlainText(m_memo->toPlainText());
        QCOMPARE(edited, rowStarts(fresh));
    }
}

void tst_TMemo::wheelScrollsRows()
{
    setBytes(numberedLines(200));
    const QPoint point(50, 50);
    // One notch down, -120.
    QWheelEvent wheel(point, m_memo->viewport()->mapToGlobal(point), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_memo->viewport(), &wheel);
    const int scrolled = m_memo->verticalScrollBar()->value();
    // One notch scrolls wheelScrollLines rows, each a line here.
    QCOMPARE(scrolled, QApplication::wheelScrollLines());
    QCOMPARE(m_memo->offsetAt(QPoint(5, 5)), m_memo->lineStart(scrolled));
}

// The view moves a page with the caret, which keeps its place in it.
void tst_TMemo::pageKeysScrollAPage()
{
    setBytes(numberedLines(200));
    QScrollBar *bar = m_memo->verticalScrollBar();
    const int caretTop = m_memo->cursorRect().top();
    QTest::keyClick(m_memo, Qt::Key_PageDown);
    // One PageDown scrolls exactly a page step.
    QCOMPARE(bar->value(), bar->pageStep());
    QCOMPARE(m_memo->cursorRect().top(), caretTop);
    QTest::keyClick(m_memo, Qt::Key_PageUp);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_memo->cursorRect().top(), caretTop);
}

// The override cursor's shape, or the arrow when none is set.
static Qt::CursorShape PointerShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

void tst_TMemo::busyCursorWhileLoadingAndSaving()
{
    QList<Qt::CursorShape> shapes;
    // Records the pointer's shape whenever the text changes during a load.
    connect(m_memo, &TMemo::textChanged, this, [&] { shapes << PointerShape(); });
    m_memo->lines()->LoadFromFile(writeFile("text"));
    QCOMPARE(shapes, QList<Qt::CursorShape> {Qt::WaitCursor});
    QVERIFY(!QGuiApplication::overrideCursor());

    // A save reads the text once its file is open.
    struct SavedLines : TMemoStrings
    {
        using TMemoStrings::TMemoStrings;
        // Records the pointer's shape at the moment a save reads the text.
        std::pair<std::string_view, std::string_view> GetTextSpans() const override
        {
            *shapesWhileSaving << PointerShape();
            return TMemoStrings::GetTextSpans();
        }
        QList<Qt::CursorShape> *shapesWhileSaving = nullptr;
    } lines(m_memo);
    shapes.clear();
    lines.shapesWhileSaving = &shapes;
    lines.SaveToFile(m_dir->filePath(u"out"_s));
    QCOMPARE(shapes, QList<Qt::CursorShape> {Qt::WaitCursor});
    QVERIFY(!QGuiApplication::overrideCursor());
    // A load that fails also leaves no override cursor.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             m_memo->lines()->LoadFromFile(m_dir->filePath(u"missing"_s)));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Edits anywhere, through keys and through the memo's own calls, against a plain model.
void tst_TMemo::savedTextFollowsEdits()
{
    QByteArray loaded;
    for (int i = 0; i < 40; ++i)
        loaded.append("line " + QByteArray::number(i) + " \x80\xA0\xFF\r\n");
    m_memo->lines()->LoadFromFile(writeFile(loaded));
    QByteArray model = loaded;

    m_memo->setCursorPosition(30);
    QTest::keyClicks(m_memo, u"typed"_s);
    QTest::keyClick(m_memo, Qt::Key_Return);
    QTest::keyClick(m_memo, Qt::Key_Tab, Qt::ControlModifier);
    // Enter stored as CR LF, and Ctrl+Tab as a tab.
    model.insert(30, "typed\r\n\t");
    QCOMPARE(memoBytes(), model);

    QRandomGenerator random(11);
    const QString pieces[] = {u"x"_s, u"\n"_s, u"ab\ncd"_s, u"\u20AC\u00E9 "_s};
    const QByteArray pieceBytes[] = {"x", "\r\n", "ab\r\ncd", "\x80\xe9 "};
    for (int edit = 0; edit < 400; ++edit) {
        qsizetype offset = random.bounded(int(model.size()) + 1);
        // An offset between CR and LF is moved back before the CR, as the memo does.
        if (offset > 0 && offset < model.size() && model[offset - 1] == '\r')
            --offset;
        if (random.bounded(3) == 0) {
            qsizetype end = std::min<qsizetype>(model.size(), offset + random.bounded(20));
            // A removal ending between CR and LF is extended past the LF, so memo and model both
            // take the whole break.
            if (end > 0 && end < model.size() && model[end - 1] == '\r')
                ++end;
            m_memo->removeText(offset, end - offset);
            model.remove(offset, end - offset);
        } else {
            const int piece = random.bounded(int(std::size(pieces)));
            m_memo->insertText(offset, pieces[piece]);
            // pieceBytes holds each piece's stored form.
            model.insert(offset, pieceBytes[piece]);
        }
        QCOMPARE(m_memo->length(), model.size());
        QCOMPARE(m_memo->lineCount(), model.count("\r\n") + 1);
    }
    QCOMPARE(memoBytes(), model);
    const QString saved = m_dir->filePath(u"saved.fxp"_s);
    m_memo->lines()->SaveToFile(saved);
    QCOMPARE(ReadFile(saved), model);
    // Bounded, so that an undo that takes nothing back fails here instead of hanging.
    for (int undo = 0; undo < 1000 && m_memo->isUndoAvailable(); ++undo)
        m_memo->undo();
    QVERIFY(!m_memo->isUndoAvailable());
    QCOMPARE(memoBytes(), loaded);
}

void tst_TMemo::spansFollowEditsAfterLoad_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("breakLine");
    QTest::addColumn<int>("undos");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unedited") << 0 << QString() << false << 0 << "one\r\ntwo\r\nthree"_ba;
    QTest::newRow("typed in the first line")
        << 1 << u"x"_s << false << 0 << "oxne\r\ntwo\r\nthree"_ba;
    QTest::newRow("typed at the end") << 15 << u"xy"_s << false << 0 << "one\r\ntwo\r\nthreexy"_ba;
    // Enter at offset 6 splits "two" after its 't'.
    QTest::newRow("line broken") << 6 << QString() << true << 0 << "one\r\nt\r\nwo\r\nthree"_ba;
    QTest::newRow("typed and undone") << 1 << u"x"_s << false << 1 << "one\r\ntwo\r\nthree"_ba;
}

// The text a save writes comes in two runs around the place of the last edit.
void tst_TMemo::spansFollowEditsAfterLoad()
{
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(bool, breakLine);
    QFETCH(int, undos);
    QFETCH(QByteArray, expected);
    OpenLines lines(m_memo);
    lines.LoadFromFile(writeFile("one\r\ntwo\r\nthree"_ba));

    m_memo->setCursorPosition(position);
    QTest::keyClicks(m_memo, typed);
    if (breakLine)
        QTest::keyClick(m_memo, Qt::Key_Return);
    for (int undo = 0; undo < undos; ++undo)
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);

    // The two spans joined are the whole text.
    const auto [first, second] = lines.GetTextSpans();
    QCOMPARE(QByteArray::fromStdString(std::string(first) + std::string(second)), expected);
    const QString saved = m_dir->filePath(u"saved.fxp"_s);
    m_memo->lines()->SaveToFile(saved);
    QCOMPARE(ReadFile(saved), expected);
}

// A set text is shown from its start, with nothing to undo.
void tst_TMemo::setTextTakesBuffer()
{
    QTest::keyClicks(m_memo, u"old"_s);
    OpenLines lines(m_memo);
    const std::string_view text = "one\r\ntwo";
    // The buffer is larger than the text; the length passed says how much of it is text.
    TextBuffer buffer(64);
    std::copy(text.begin(), text.end(), buffer.data());
    LineStarts starts;
    // Finds the line starts of the text.
    starts.Build(text);
    QVERIFY(lines.SetTextBuf(std::move(buffer), text.size(), std::move(starts)));
    QCOMPARE(lines.Text(), std::string(text));
    QCOMPARE(m_memo->cursorPosition(), 0);
    QVERIFY(!m_memo->isUndoAvailable());
    QTest::keyClicks(m_memo, u"x"_s);
    // The typed 'x' goes in at the start, where the caret was put.
    QCOMPARE(lines.Text(), "xone\r\ntwo");
}

QUILLBOX_TEST_MAIN(tst_TMemo)
#include "tst_tmemo.moc"
