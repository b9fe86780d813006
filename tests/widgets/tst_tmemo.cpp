#include "CodePage.h"
#include "TMemo.h"
#include "TestMain.h"

#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

using namespace Qt::StringLiterals;

// A memo's text with the fetch and store that loads and saves go through.
struct OpenLines : TMemoStrings
{
    using TMemoStrings::GetTextBuf;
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
    void tabLeavesMemo_data();
    void tabLeavesMemo();
    void arrowKeysStayInMemo();
    void pasteKeepsToCodePage();
    void copyKeepsNoBreakSpaces();
    void selectionHiddenWithoutFocus();

    void loadAndSave();
    void loadSuspendsRedrawAndReportsOnce();
    void unchangedLoadKeepsCaretAndUndo();
    void loadCutsAtNul();
    void wrappingIsDisplayOnly();
    void savedTextFollowsEdits_data();
    void savedTextFollowsEdits();
    void fetchesAnyPrefix_data();
    void fetchesAnyPrefix();
    void fetchFollowsEditsAfterLoad_data();
    void fetchFollowsEditsAfterLoad();
    void fetchTurnsBareBreaksToCrLf();

private:
    QString writeFile(const QByteArray &bytes, const QString &name = u"in.fxp"_s);
    QByteArray readFile(const QString &path);

    std::unique_ptr<QWidget> m_window;
    TMemo *m_memo = nullptr;
    QWidget *m_next = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    const bool m_readPieceTable = TMemoStrings::s_readPieceTable;
};

void tst_TMemo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_memo = new TMemo(m_window.get());
    m_memo->setGeometry(0, 0, 300, 300);
    QFont font(u"MS Sans Serif"_s);
    font.setPixelSize(11);
    font.setBold(true);
    m_memo->setFont(font);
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
}

void tst_TMemo::cleanup()
{
    TMemoStrings::s_readPieceTable = m_readPieceTable;
    m_window.reset();
    m_dir.reset();
}

QString tst_TMemo::writeFile(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray tst_TMemo::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
}

void tst_TMemo::keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QTest::keyClicks(m_memo, u"a"_s);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(m_memo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(m_memo, &release);
    QTest::keyClicks(m_memo, u"b"_s);

    QCOMPARE(QByteArray::fromStdString(m_memo->lines()->Text()), bytes);
    QVERIFY(m_memo->hasFocus());
    m_memo->undo();
    m_memo->undo();
    m_memo->undo();
    QCOMPARE(m_memo->lines()->Text(), std::string());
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
    QTest::keyClick(m_memo, modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    QVERIFY(m_next->hasFocus());
    QCOMPARE(m_memo->lines()->Text(), std::string());
}

void tst_TMemo::arrowKeysStayInMemo()
{
    m_memo->setPlainText(u"one\ntwo"_s);
    m_memo->moveCursor(QTextCursor::End);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_memo, &press);
        QVERIFY(press.isAccepted());
        QVERIFY(m_memo->hasFocus());
    }
    m_memo->moveCursor(QTextCursor::Start);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Left}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_memo, &press);
        QVERIFY(press.isAccepted());
    }
}

void tst_TMemo::pasteKeepsToCodePage()
{
    QGuiApplication::clipboard()->setText(u"x\u03a9y\u20ac\U0001F600z\r\nw"_s);
    m_memo->paste();
    QCOMPARE(QByteArray::fromStdString(m_memo->lines()->Text()), QByteArray("x?y\x80?z\r\nw"));
}

void tst_TMemo::copyKeepsNoBreakSpaces()
{
    m_memo->lines()->LoadFromFile(writeFile("a\xa0"
                                            "b\r\nc"));
    m_memo->selectAll();
    m_memo->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"a\u00a0b\nc"_s);
    m_memo->moveCursor(QTextCursor::End);
    m_memo->paste();
    QCOMPARE(QByteArray::fromStdString(m_memo->lines()->Text()),
             QByteArray("a\xa0"
                        "b\r\nca\xa0"
                        "b\r\nc"));
}

void tst_TMemo::selectionHiddenWithoutFocus()
{
    m_memo->setPlainText(u"selected text"_s);
    m_memo->selectAll();
    const auto hasHighlight = [this] {
        const QImage image = m_memo->viewport()->grab().toImage();
        const QRgb highlight = m_memo->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == highlight)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(hasHighlight());
    m_next->setFocus();
    QVERIFY(!hasHighlight());
    QVERIFY(m_memo->textCursor().hasSelection());
}

void tst_TMemo::loadAndSave()
{
    QByteArray bytes;
    for (int i = 1; i < 256; ++i) {
        if (i != '\r' && i != '\n')
            bytes.append(char(i));
    }
    bytes.append("\r\nsecond line\nthird\rend");
    m_memo->lines()->LoadFromFile(writeFile(bytes));
    const QString out = m_dir->filePath(u"out.fxp"_s);
    m_memo->lines()->SaveToFile(out);
    bytes.replace("\nthird\r", "\r\nthird\r\n");
    QCOMPARE(readFile(out), bytes);
    QCOMPARE(m_memo->document()->blockCount(), 4);
}

void tst_TMemo::loadSuspendsRedrawAndReportsOnce()
{
    QSignalSpy changed(m_memo, &TMemo::textChanged);
    QList<bool> updatesWhileChanging;
    connect(m_memo, &TMemo::textChanged, this,
            [&] { updatesWhileChanging.append(m_memo->updatesEnabled()); });

    const QString path = writeFile("first\r\nsecond");
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(updatesWhileChanging, QList<bool> {false});
    QVERIFY(m_memo->updatesEnabled());

    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_memo->updatesEnabled());
}

void tst_TMemo::unchangedLoadKeepsCaretAndUndo()
{
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines.append("line " + QByteArray::number(i) + "\r\n");
    const QString path = writeFile(lines);
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->textCursor().position(), 0);

    // An edit and its undo leave the same text and an undo step behind.
    m_memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_memo, u"x"_s);
    QTest::keyClick(m_memo, Qt::Key_Backspace);
    m_memo->moveCursor(QTextCursor::Start);
    m_memo->moveCursor(QTextCursor::Down, QTextCursor::KeepAnchor);
    m_memo->verticalScrollBar()->setValue(50);
    const int position = m_memo->textCursor().position();
    QVERIFY(m_memo->document()->isUndoAvailable());

    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->textCursor().position(), position);
    QVERIFY(m_memo->textCursor().hasSelection());
    QCOMPARE(m_memo->verticalScrollBar()->value(), 50);
    QVERIFY(m_memo->document()->isUndoAvailable());

    m_memo->lines()->LoadFromFile(writeFile("other"));
    QCOMPARE(m_memo->textCursor().position(), 0);
    QVERIFY(!m_memo->textCursor().hasSelection());
    QCOMPARE(m_memo->verticalScrollBar()->value(), 0);
    QVERIFY(!m_memo->document()->isUndoAvailable());
}

void tst_TMemo::loadCutsAtNul()
{
    QSignalSpy changed(m_memo, &TMemo::textChanged);
    const QString path = writeFile(QByteArray("ab\0cd", 5));
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(m_memo->toPlainText(), u"ab"_s);
    m_memo->moveCursor(QTextCursor::End);
    // Set again each time, even though "ab" is shown already.
    m_memo->lines()->LoadFromFile(path);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_memo->textCursor().position(), 0);
    const QString out = m_dir->filePath(u"out"_s);
    m_memo->lines()->SaveToFile(out);
    QCOMPARE(readFile(out), QByteArray("ab"));
}

void tst_TMemo::wrappingIsDisplayOnly()
{
    const QByteArray line = QByteArray("word ").repeated(200);
    m_memo->lines()->LoadFromFile(writeFile(line));
    QCOMPARE(m_memo->document()->blockCount(), 1);
    QTRY_VERIFY(m_memo->document()->firstBlock().layout()->lineCount() > 1);
    QCOMPARE(m_memo->horizontalScrollBar()->isVisible(), false);
    QVERIFY(m_memo->verticalScrollBar()->isVisible());
    const QString out = m_dir->filePath(u"out"_s);
    m_memo->lines()->SaveToFile(out);
    QCOMPARE(readFile(out), line);
}

void tst_TMemo::savedTextFollowsEdits_data()
{
    QTest::addColumn<bool>("readPieceTable");

    QTest::newRow("piece table") << true;
    QTest::newRow("public interface") << false;
}

// Edits scatter the document's text over its buffer; a save must still write it in order, each
// block break as CR LF.
void tst_TMemo::savedTextFollowsEdits()
{
    QFETCH(bool, readPieceTable);
    if (readPieceTable && !m_readPieceTable)
        QSKIP("The piece table is read only under the Qt the program was built with");
    TMemoStrings::s_readPieceTable = readPieceTable;
    // Block by block, as the document lays its text out.
    const auto documentBytes = [this] {
        std::string bytes;
        for (QTextBlock block = m_memo->document()->firstBlock(); block.isValid();
             block = block.next()) {
            if (block != m_memo->document()->firstBlock())
                bytes += "\r\n";
            bytes += CodePage::Windows1252().FromUnicode(block.text().toStdU16String());
        }
        return bytes;
    };
    QByteArray loaded;
    for (int i = 0; i < 40; ++i)
        loaded.append("line " + QByteArray::number(i) + " \x80\xA0\xFF\r\n");
    m_memo->lines()->LoadFromFile(writeFile(loaded));

    QTextCursor cursor(m_memo->document());
    cursor.setPosition(30);
    m_memo->setTextCursor(cursor);
    QTest::keyClicks(m_memo, u"typed"_s);
    QTest::keyClick(m_memo, Qt::Key_Return);
    QTest::keyClick(m_memo, Qt::Key_Tab, Qt::ControlModifier);
    cursor.setPosition(200);
    m_memo->setTextCursor(cursor);
    QTest::keyClick(m_memo, Qt::Key_Backspace);
    QTest::keyClick(m_memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(m_memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(m_memo, Qt::Key_Delete);
    QGuiApplication::clipboard()->setText(u"pasted\none\u20AC\u2603"_s);
    QTest::keyClick(m_memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(documentBytes().find("typed\r\n\t") != std::string::npos);
    QCOMPARE(m_memo->lines()->Text(), documentBytes());

    QRandomGenerator random(11);
    const QString pieces[] = {u"x"_s, u"\u2029"_s, u"ab\u2029cd"_s, u"\u20AC\u00E9 "_s};
    for (int edit = 0; edit < 300; ++edit) {
        const int length = m_memo->document()->characterCount() - 1;
        cursor.setPosition(random.bounded(length + 1));
        if (random.bounded(3) == 0) {
            cursor.setPosition(std::min(length, cursor.position() + random.bounded(20)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(pieces[random.bounded(int(std::size(pieces)))]);
        }
    }

    const std::string expected = documentBytes();
    QCOMPARE(m_memo->lines()->Text(), expected);
    const QString saved = m_dir->filePath(u"saved.fxp"_s);
    m_memo->lines()->SaveToFile(saved);
    QCOMPARE(readFile(saved), QByteArray::fromStdString(expected));
}

void tst_TMemo::fetchesAnyPrefix_data()
{
    savedTextFollowsEdits_data();
}

// A fetch of fewer bytes than the text holds stops exactly there, even inside a CR LF.
void tst_TMemo::fetchesAnyPrefix()
{
    QFETCH(bool, readPieceTable);
    if (readPieceTable && !m_readPieceTable)
        QSKIP("The piece table is read only under the Qt the program was built with");
    TMemoStrings::s_readPieceTable = readPieceTable;
    const std::string text = "one\r\n\r\ntwo \x80\xFF\r\nthree";
    OpenLines lines(m_memo);
    lines.LoadFromFile(writeFile(QByteArray::fromStdString(text)));
    for (std::size_t length = 0; length <= text.size(); ++length) {
        std::string fetched(text.size() + 1, '#');
        lines.GetTextBuf(fetched.data(), static_cast<std::int32_t>(length));
        QCOMPARE(fetched, text.substr(0, length) + std::string(text.size() + 1 - length, '#'));
    }
}

void tst_TMemo::fetchFollowsEditsAfterLoad_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("breakLine");
    QTest::addColumn<int>("undos");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unedited") << 0 << QString() << false << 0 << "one\r\ntwo\r\nthree"_ba;
    QTest::newRow("typed in the first line")
        << 1 << u"x"_s << false << 0 << "oxne\r\ntwo\r\nthree"_ba;
    QTest::newRow("typed at the end") << 13 << u"xy"_s << false << 0 << "one\r\ntwo\r\nthreexy"_ba;
    QTest::newRow("line broken") << 5 << QString() << true << 0 << "one\r\nt\r\nwo\r\nthree"_ba;
    QTest::newRow("typed and undone") << 1 << u"x"_s << false << 1 << "one\r\ntwo\r\nthree"_ba;
}

// Right after a load the document's buffer holds the text in order; the first edit, even one
// that only adds to the buffer, must end every shortcut through it.
void tst_TMemo::fetchFollowsEditsAfterLoad()
{
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(bool, breakLine);
    QFETCH(int, undos);
    QFETCH(QByteArray, expected);
    m_memo->lines()->LoadFromFile(writeFile("one\r\ntwo\r\nthree"_ba));

    QTextCursor cursor(m_memo->document());
    cursor.setPosition(position);
    m_memo->setTextCursor(cursor);
    QTest::keyClicks(m_memo, typed);
    if (breakLine)
        QTest::keyClick(m_memo, Qt::Key_Return);
    for (int undo = 0; undo < undos; ++undo)
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);

    QCOMPARE(QByteArray::fromStdString(m_memo->lines()->Text()), expected);
    const QString saved = m_dir->filePath(u"saved.fxp"_s);
    m_memo->lines()->SaveToFile(saved);
    QCOMPARE(readFile(saved), expected);
}

// The text as set stays in the document's buffer, where bare LF and CR must not pass for the
// CR LF a fetch gives.
void tst_TMemo::fetchTurnsBareBreaksToCrLf()
{
    OpenLines lines(m_memo);
    QVERIFY(lines.SetTextBuf("one\ntwo\rthree\r\nfour"));
    QCOMPARE(lines.Text(), "one\r\ntwo\r\nthree\r\nfour");
}

QUILLBOX_TEST_MAIN(tst_TMemo)
#include "tst_tmemo.moc"
