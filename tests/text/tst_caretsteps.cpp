/*
 * Checks the caret movement functions against a TextDocument that holds CR LF line breaks. It
 * covers single-character steps, word steps that stop at a line's end and start, word-start steps
 * that cross line breaks, and the word and line ranges around an offset. Each test loads its text
 * with Reset before calling the functions. Word boundaries come from one CharacterClasses built
 * from an ASCII predicate. The last test sweeps every offset, including one past the end, and
 * holds every function to one rule about where a caret may land.
 */
#include "CaretSteps.h"
#include "TextDocument.h"

#include <QTest>

#include <cctype>
#include <memory>

class tst_CaretSteps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void characters();
    void wordSteps_data();
    void wordSteps();
    void wordAndLineAt_data();
    void wordAndLineAt();
    void neverInsideLineBreak();

private:
    // Created in init before each test function and released in cleanup after it, so no test sees
    // text another one left behind.
    std::unique_ptr<TextDocument> document;
};

// Letters, digits and '_' make words.
static const CharacterClasses &asciiClasses()
{
    // Built once, on the first call, and shared by every test. The lambda takes unsigned char, so
    // std::isalnum never receives a negative char value.
    static const CharacterClasses classes = MakeCharacterClasses(
        [](unsigned char byte) { return std::isalnum(byte) || byte == '_'; });
    return classes;
}

void tst_CaretSteps::init()
{
    document = std::make_unique<TextDocument>();
}

void tst_CaretSteps::cleanup()
{
    document.reset();
}

void tst_CaretSteps::characters()
{
    // Offsets are a=0, b=1, CR=2, LF=3, CR=4, LF=5 and c=6, with length 7. Each CR LF pair is
    // crossed in one step, so 2 goes to 4 and 4 goes to 6.
    document->Reset("ab\r\n\r\nc");
    QList<std::size_t> forth;
    // Seven entries from six reachable positions show that a step taken at the end stays at 7
    // instead of running past it.
    for (std::size_t offset = 0; forth.size() < 7; offset = NextCharacter(*document, offset))
        forth << offset;
    QCOMPARE(forth, (QList<std::size_t> {0, 1, 2, 4, 6, 7, 7}));
    QList<std::size_t> back;
    // The seventh entry shows that stepping back from 0 stays at 0.
    for (std::size_t offset = 7; back.size() < 7; offset = PreviousCharacter(*document, offset))
        back << offset;
    QCOMPARE(back, (QList<std::size_t> {7, 6, 4, 2, 1, 0, 0}));
    // An offset between a CR and its LF, here 3 or 5, moves back to that CR. An offset past the
    // length clamps to 7.
    QCOMPARE(CaretOffset(*document, 3), std::size_t(2));
    QCOMPARE(CaretOffset(*document, 5), std::size_t(4));
    QCOMPARE(CaretOffset(*document, 99), std::size_t(7));
}

void tst_CaretSteps::wordSteps_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    // Ctrl+Right and Ctrl+Left, which go on over line breaks to a word's start.
    QTest::addColumn<int>("nextStart");
    QTest::addColumn<int>("previousStart");

    // Offsets are 'one' 0-2, ',' 3, blank 4, 'two' 5-7, tab 8, blank 9, 'three' 10-14, CR 15, LF
    // 16, blanks 17-18 and 'four' 19-22, with length 23. NextWord and PreviousWord stop at the
    // line's end (15) and start (17). The Start variants pass both of these and the blanks, so
    // from 15 next is 17 but nextStart is 19.
    const QByteArray text = "one, two\t three\r\n  four";
    QTest::newRow("inside a word") << text << 1 << 3 << 0 << 3 << 0;
    // From the comma, both forward steps pass it and the blank and land on 5, the start of 'two'.
    QTest::newRow("at punctuation") << text << 3 << 5 << 0 << 5 << 0;
    QTest::newRow("inside the blanks") << text << 9 << 10 << 5 << 10 << 5;
    QTest::newRow("at a line's end") << text << 15 << 17 << 10 << 19 << 10;
    QTest::newRow("at a line's start") << text << 17 << 19 << 15 << 19 << 10;
    QTest::newRow("in the leading blanks") << text << 18 << 19 << 17 << 19 << 10;
    QTest::newRow("at the text's end") << text << 23 << 23 << 19 << 23 << 19;
    QTest::newRow("at the start") << text << 0 << 3 << 0 << 3 << 0;
    // Offsets are a=0, CR=1, LF=2, CR=3, LF=4 and b=5. From the empty line's start, previous stops
    // at the first line's end, 1, while previousStart goes on to 0.
    QTest::newRow("empty lines") << QByteArray("a\r\n\r\nb") << 3 << 5 << 1 << 5 << 0;
    QTest::newRow("empty text") << QByteArray() << 0 << 0 << 0 << 0 << 0;
}

void tst_CaretSteps::wordSteps()
{
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(int, next);
    QFETCH(int, previous);
    QFETCH(int, nextStart);
    QFETCH(int, previousStart);
    document->Reset(text.toStdString());
    QCOMPARE(NextWord(*document, asciiClasses(), std::size_t(from)), std::size_t(next));
    QCOMPARE(PreviousWord(*document, asciiClasses(), std::size_t(from)), std::size_t(previous));
    QCOMPARE(NextWordStart(*document, asciiClasses(), std::size_t(from)), std::size_t(nextStart));
    QCOMPARE(PreviousWordStart(*document, asciiClasses(), std::size_t(from)),
             std::size_t(previousStart));
}

void tst_CaretSteps::wordAndLineAt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("wordFrom");
    QTest::addColumn<int>("wordTo");
    QTest::addColumn<int>("lineFrom");
    QTest::addColumn<int>("lineTo");

    // Offsets are 'ab' 0-1, blanks 2-3, 'c_d' 4-6, '!?' 7-8, CR 9, LF 10, 'xy' 11-12, CR 13, LF
    // 14, the empty line at 15 (CR 15, LF 16) and 'z' 17, with length 18. Blanks and punctuation
    // form runs of their own, and a line's range ends before its CR.
    const QByteArray text = "ab  c_d!?\r\nxy\r\n\r\nz";
    QTest::newRow("a word") << text << 1 << 0 << 2 << 0 << 9;
    QTest::newRow("blanks") << text << 3 << 2 << 4 << 0 << 9;
    QTest::newRow("a word with '_'") << text << 6 << 4 << 7 << 0 << 9;
    QTest::newRow("punctuation") << text << 8 << 7 << 9 << 0 << 9;
    // At the CR (9), or between the CR and LF (10), the run taken is the one that ends at 9 on
    // that line.
    QTest::newRow("before the line break") << text << 9 << 7 << 9 << 0 << 9;
    QTest::newRow("inside the line break") << text << 10 << 7 << 9 << 0 << 9;
    QTest::newRow("a line's start") << text << 11 << 11 << 13 << 11 << 13;
    QTest::newRow("an empty line") << text << 15 << 15 << 15 << 15 << 15;
    QTest::newRow("the text's end") << text << 18 << 17 << 18 << 17 << 18;
    // Offsets past the length clamp to the end and give the same ranges as 18.
    QTest::newRow("past the text's end") << text << 40 << 17 << 18 << 17 << 18;
}

void tst_CaretSteps::wordAndLineAt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(int, wordFrom);
    QFETCH(int, wordTo);
    QFETCH(int, lineFrom);
    QFETCH(int, lineTo);
    document->Reset(text.toStdString());
    using Range = std::pair<std::size_t, std::size_t>;
    QCOMPARE(WordAt(*document, asciiClasses(), std::size_t(at)),
             Range(std::size_t(wordFrom), std::size_t(wordTo)));
    QCOMPARE(LineAt(*document, std::size_t(at)), Range(std::size_t(lineFrom), std::size_t(lineTo)));
}

// No step, from any offset, ends between a CR and its LF, or outside the text.
void tst_CaretSteps::neverInsideLineBreak()
{
    document->Reset("\r\na b\r\n\r\n, \t\r\nc\r\n");
    // Any LF position other than the two ends counts as inside a break. In this text every LF
    // follows a CR.
    const auto isCaret = [this](std::size_t offset) {
        return offset <= document->Length()
            && (offset == 0 || offset == document->Length() || document->At(offset) != '\n');
    };
    for (std::size_t offset = 0; offset <= document->Length() + 1; ++offset) {
        // The forward steps are given a caret from CaretOffset. PreviousCharacter, PreviousWord,
        // PreviousWordStart, WordAt and LineAt get the raw offset, which includes positions
        // between a CR and its LF and one past the end.
        const std::size_t steps[] = {
            CaretOffset(*document, offset),
            NextCharacter(*document, CaretOffset(*document, offset)),
            PreviousCharacter(*document, offset),
            NextWord(*document, asciiClasses(), CaretOffset(*document, offset)),
            PreviousWord(*document, asciiClasses(), offset),
            NextWordStart(*document, asciiClasses(), CaretOffset(*document, offset)),
            PreviousWordStart(*document, asciiClasses(), offset),
            WordAt(*document, asciiClasses(), offset).first,
            WordAt(*document, asciiClasses(), offset).second,
            LineAt(*document, offset).first,
            LineAt(*document, offset).second,
        };
        for (const std::size_t step : steps)
            QVERIFY2(isCaret(step), qPrintable(QStringLiteral("%1 -> %2").arg(offset).arg(step)));
    }
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_CaretSteps)
#include "tst_caretsteps.moc"
