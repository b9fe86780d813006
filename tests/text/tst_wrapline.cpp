/*
 * Tests WrapLine, which appends the offsets where each row after the first begins, and CountRows,
 * which must always give one more than that count. Table rows check fixed cases built from one
 * advance table. A randomized test then checks the rules every break must obey, and that skipping
 * the scan when bytes times the widest advance fit changes no result. A last test checks tabs
 * whose stops are narrower than the widest letter.
 */
#include "WrapLine.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <limits>
#include <string>

class tst_WrapLine : public QObject
{
    Q_OBJECT

private slots:
    void wrapsAtWidth_data();
    void wrapsAtWidth();
    void keepsItsRulesOnRandomLines();
    void tabsToStopsNarrowerThanTheWidestLetter();
};

// Letters 10 wide, "i" 4, "W" 25, a space 5, tab stops every 40.
static Advances testAdvances()
{
    Advances advances;
    advances.width.fill(10);
    advances.width['i'] = 4;
    advances.width['W'] = 25;
    advances.width[' '] = 5;
    // rowWidth uses this table entry for a tab only when tabStop is not positive; with stops every
    // 40 a tab jumps to the next stop instead.
    advances.width['\t'] = 5;
    advances.tabStop = 40;
    // widest must be at least every entry in the table, here the 25 of "W", because WrapLine may
    // use it as an upper bound on a byte's advance.
    advances.widest = 25;
    return advances;
}

static bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// The width of `row` laid out from the start of a row, without its trailing blanks.
static std::int64_t rowWidth(std::string_view row, const Advances &advances)
{
    // Blanks at a row's end hang past the edge, so they never count toward its width.
    while (!row.empty() && isBlank(row.back()))
        row.remove_suffix(1);
    std::int64_t x = 0;
    for (const char byte : row) {
        // A tab goes to the next stop even from a stop: with stops of 40, x = 20 goes to 40 and x
        // = 40 goes to 80.
        if (byte == '\t' && advances.tabStop > 0)
            x = (x / advances.tabStop + 1) * advances.tabStop;
        else
            x += advances.width[static_cast<unsigned char>(byte)];
    }
    return x;
}

// rowStarts lists the byte offsets where the second and later rows begin; an empty list means the
// whole line fits on one row.
void tst_WrapLine::wrapsAtWidth_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<quint32>>("rowStarts");

    const QByteArray spaces30(30, ' ');
    QTest::newRow("empty line") << QByteArray() << 100 << QList<quint32>();
    QTest::newRow("empty line, no width") << QByteArray() << -1 << QList<quint32>();
    QTest::newRow("fits exactly") << QByteArray("aaaaaaaaaa") << 100 << QList<quint32>();
    QTest::newRow("a byte too wide") << QByteArray("aaaaaaaaaaa") << 100 << QList<quint32> {10};
    // "aaaa" is 40 and the space makes 45, so "bbbb" would reach 85 > 60; the second row starts at
    // offset 5, after the space.
    QTest::newRow("break after a space") << QByteArray("aaaa bbbb") << 60 << QList<quint32> {5};
    // The five spaces after "aaaaa" hang off the 50-wide row, so "bb" begins the second row at
    // offset 10.
    QTest::newRow("spaces at the break hang")
        << QByteArray("aaaaa     bb") << 60 << QList<quint32> {10};
    QTest::newRow("spaces past the end hang")
        << QByteArray("aaaaa" + spaces30) << 60 << QList<quint32>();
    // None of the 30 spaces starts a row, however many there are; "b" at offset 31 does.
    QTest::newRow("a run of spaces longer than the row")
        << QByteArray('a' + spaces30 + 'b') << 60 << QList<quint32> {31};
    QTest::newRow("a line that begins with a long run of spaces")
        << QByteArray(spaces30 + "aa") << 60 << QList<quint32> {30};
    // A word wider than the row is cut every six bytes (60 / 10): rows start at 3, 9 and 15.
    QTest::newRow("a word wider than the line")
        << QByteArray("aa bbbbbbbbbbbbbbb") << 60 << QList<quint32> {3, 9, 15};
    // At offset 2 "bbbb" is 40 and "W" would bring it to 65 > 60, so the word is moved down and
    // still cut before "W" at 6.
    QTest::newRow("a word that moves down and still does not fit")
        << QByteArray("a bbbbW") << 60 << QList<quint32> {2, 6};
    QTest::newRow("a tab to the next stop") << QByteArray("aa\tbb") << 60 << QList<quint32>();
    QTest::newRow("a tab at a stop goes to the next")
        << QByteArray("aaaa\tb") << 100 << QList<quint32>();
    // "aaaa" ends at 40, and the tab jumps to 80 > 60, so "bb" moves to a new row at offset 5,
    // after the tab.
    QTest::newRow("a tab pushes the word down")
        << QByteArray("aaaa\tbb") << 60 << QList<quint32> {5};
    // On the second row "bbb" is 30, the tab goes to 40 and "c" ends at 50, which fits 60 only
    // because stops count from the row's start.
    QTest::newRow("tab stops from the row's start")
        << QByteArray("aaaaa bbb\tc") << 60 << QList<quint32> {6};
    // When no byte fits, each non-blank byte gets its own row; the space at 2 hangs after "b",
    // giving starts 1, 3 and 4.
    QTest::newRow("narrower than one character")
        << QByteArray("ab cd") << 5 << QList<quint32> {1, 3, 4};
    QTest::newRow("no width at all") << QByteArray("ab") << 0 << QList<quint32> {1};
    QTest::newRow("a negative width") << QByteArray("ab") << -1 << QList<quint32> {1};
    // "iiiii " is 25 wide, "WW" would bring it to 75 > 60, so "WWW" moves to offset 6, and its
    // last "W" goes to 8 because three are 75.
    QTest::newRow("mixed advances") << QByteArray("iiiii WWW") << 60 << QList<quint32> {6, 8};
    QTest::newRow("narrow letters fill the row")
        << QByteArray("iiiiiiiiiiiiiii") << 60 << QList<quint32>();
    // Four bytes at most 25 each come to 100, which fits, so this case is within the bound where
    // no scan is needed.
    QTest::newRow("unscanned: widest letters just fit")
        << QByteArray("WWWW") << 100 << QList<quint32>();
    QTest::newRow("unscanned boundary less one") << QByteArray("WWWW") << 99 << QList<quint32> {3};
    // 11 bytes at up to 25 would be 275 > 274, so the line must be measured; it is only 110 and
    // fits.
    QTest::newRow("scanned: more bytes than widest letters fit")
        << QByteArray("aaaaaaaaaaa") << 274 << QList<quint32>();
    // Three bytes at 25 would fit 75, but the two tabs reach 80, so the bound must not skip lines
    // with tabs; "a" moves down to offset 2.
    QTest::newRow("unscanned only without wide tabs")
        << QByteArray("\t\ta") << 75 << QList<quint32> {2};
    QTest::newRow("tabs that fit") << QByteArray("\t\ta") << 90 << QList<quint32>();
    // Bytes past 0x7f index the table as unsigned, each 10 wide: 30 plus the space's 5 plus 10 is
    // 45 > 40, so the row breaks at 4.
    QTest::newRow("bytes past 0x7f") << QByteArray("\x80\xa0\xff \x9f") << 40 << QList<quint32> {4};
}

void tst_WrapLine::wrapsAtWidth()
{
    QFETCH(QByteArray, line);
    QFETCH(int, width);
    QFETCH(QList<quint32>, rowStarts);

    const Advances advances = testAdvances();
    // An empty line may well come as a view of no memory at all.
    const std::string_view bytes = line.isEmpty()
        ? std::string_view()
        : std::string_view(line.constData(), std::size_t(line.size()));
    // The vector is seeded with 7 to check that WrapLine appends its starts and leaves earlier
    // entries alone.
    std::vector<std::uint32_t> starts = {7};
    WrapLine(bytes, advances, width, starts);
    QCOMPARE(starts.front(), 7u);
    QCOMPARE(QList<quint32>(starts.begin() + 1, starts.end()), rowStarts);
    QCOMPARE(CountRows(bytes, advances, width), std::size_t(rowStarts.size()) + 1);
}

// Random tables, widths and lines of words, blank runs and any bytes: every row is as full as the
// rules allow and no fuller.
void tst_WrapLine::keepsItsRulesOnRandomLines()
{
    // A fixed seed makes every round reproducible, and the failure message names the round, width
    // and line.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 3000; ++round) {
        Advances advances;
        // Advances span 0 to 39, spaces 1 to 11, tab stops -1 to 79 (so some rounds have no
        // stops), and widths -2 to 399.
        for (std::int32_t &width : advances.width)
            width = random.bounded(0, 40);
        advances.width[' '] = random.bounded(1, 12);
        advances.tabStop = random.bounded(-1, 80);
        advances.widest = *std::max_element(advances.width.begin(), advances.width.end());
        const std::int32_t width = random.bounded(-2, 400);

        std::string line;
        const int length = random.bounded(0, round % 2 ? 120 : 600);
        while (int(line.size()) < length) {
            const int kind = random.bounded(10);
            // Kinds 0 to 4 are lowercase words, with kind 0 giving long words; 5 and 6 are runs of
            // any byte; 7 to 9 are short blank runs, three spaces in four.
            const int run = kind < 7 ? random.bounded(1, kind == 0 ? 40 : 8) : random.bounded(1, 5);
            for (int i = 0; i < run; ++i) {
                if (kind < 7)
                    line += char(random.bounded(kind < 5 ? 'a' : 0, kind < 5 ? 'z' + 1 : 256));
                else
                    line += random.bounded(4) ? ' ' : '\t';
            }
        }
        // Lines near the unscanned bound are what the bound must not get wrong.
        if (round % 3 == 0 && advances.widest > 0 && width > 0)
            line.resize(std::size_t(std::max(0, width / advances.widest + random.bounded(-1, 2))),
                        'a');

        std::vector<std::uint32_t> starts;
        WrapLine(line, advances, width, starts);
        const QByteArray failure
            = QStringLiteral("round %1, width %2, line \"%3\"")
                  .arg(round)
                  .arg(width)
                  .arg(QString::fromLatin1(line.data(), qsizetype(line.size())))
                  .toLocal8Bit();
        QVERIFY2(CountRows(line, advances, width) == starts.size() + 1, failure.constData());
        // Making widest the largest int32 prevents the unscanned bound from ever applying, so both
        // calls must produce the same starts.
        Advances scanned = advances;
        scanned.widest = std::numeric_limits<std::int32_t>::max();
        std::vector<std::uint32_t> scannedStarts;
        WrapLine(line, scanned, width, scannedStarts);
        QVERIFY2(scannedStarts == starts, failure.constData());

        // rows holds every row's begin followed by the line's end, so consecutive pairs bound each
        // row.
        std::vector<std::size_t> rows = {0};
        rows.insert(rows.end(), starts.begin(), starts.end());
        rows.push_back(line.size());
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const std::size_t begin = rows[r];
            const std::size_t end = rows[r + 1];
            // Every byte on exactly one row, every row at least one byte but an empty line's.
            QVERIFY2(begin < end || line.empty(), failure.constData());
            const std::string_view row = std::string_view(line).substr(begin, end - begin);
            std::string_view text = row;
            while (!text.empty() && isBlank(text.back()))
                text.remove_suffix(1);
            // A row may only be wider than the width when it holds at most one non-blank byte.
            QVERIFY2(rowWidth(row, advances) <= width || text.size() <= 1, failure.constData());
            if (r == 0)
                continue;
            // A row breaks only after a blank or inside a word wider than a row, and only where
            // the row before could take no more.
            QVERIFY2(!isBlank(line[begin]), failure.constData());
            // wordBegin and wordEnd bound the run of non-blank bytes that contains the row's first
            // byte.
            std::size_t wordBegin = begin;
            while (wordBegin > 0 && !isBlank(line[wordBegin - 1]))
                --wordBegin;
            std::size_t wordEnd = begin;
            while (wordEnd < line.size() && !isBlank(line[wordEnd]))
                ++wordEnd;
            const std::size_t previous = rows[r - 1];
            const std::string_view before = std::string_view(line).substr(previous);
            // A break at a word's start is only allowed when the previous row plus that whole word
            // would be too wide.
            if (wordBegin == begin) {
                QVERIFY2(rowWidth(before.substr(0, wordEnd - previous), advances) > width,
                         failure.constData());
            } else {
                // A break inside a word requires that the word by itself be wider than a row.
                QVERIFY2(rowWidth(std::string_view(line).substr(wordBegin, wordEnd - wordBegin),
                                  advances)
                             > width,
                         failure.constData());
                // The previous row must also be unable to take even the byte at `begin`.
                QVERIFY2(rowWidth(before.substr(0, begin + 1 - previous), advances) > width,
                         failure.constData());
            }
        }
    }
}

// A line short enough to be summed still takes each tab to its stop, even where the stops lie
// closer than the widest letter.
void tst_WrapLine::tabsToStopsNarrowerThanTheWidestLetter()
{
    // Table widths alone would put ten letters at 90 and tabs at 0, under 94; with stops of 10
    // each tab reaches the next ten, so the last "a" ends at 99.
    Advances advances;
    advances.width.fill(9);
    advances.width['W'] = 10;
    advances.width['\t'] = 0;
    advances.tabStop = 10;
    advances.widest = 10;
    // Nine letters, each with a tab to the next stop, then one more letter: 99 wide.
    std::string line;
    for (int i = 0; i < 9; ++i)
        line += "a\t";
    line += 'a';

    std::vector<std::uint32_t> starts;
    // The first nine "a\t" pairs end at 90; the final "a" at offset 18 would end at 99 > 94 and
    // moves to a second row.
    WrapLine(line, advances, 94, starts);
    QCOMPARE(starts, std::vector<std::uint32_t> {18});
    QCOMPARE(CountRows(line, advances, 94), std::size_t(2));
}

QTEST_APPLESS_MAIN(tst_WrapLine)
#include "tst_wrapline.moc"
