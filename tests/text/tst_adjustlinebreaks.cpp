/*
 * Tests the conversion of lone CR and lone LF bytes into CR LF pairs along two paths. One path
 * converts in a single pass into a separate buffer, using a code page. The other path first runs
 * ScanLineBreaks to measure the text and collect its line starts, then rewrites the buffer in
 * place with AdjustLineBreaksInPlace. Table rows pin down edge cases, random rows are checked
 * against ReferenceLineBreaks, and scan rows check the length, growth, line starts and early stop
 * at a limit. The helpers place guard bytes after the room the output may take, so a write past
 * that room comes back as the result "overrun". The two-step route stops at the first NUL and is
 * checked only on single-byte pages, against the one-pass output cut at that NUL.
 */
#include "AdjustLineBreaks.h"
#include "CodePage.h"
#include "ReferenceText.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

class tst_AdjustLineBreaks : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void randomBytes_data();
    void randomBytes();
    void scanFindsLineStarts_data();
    void scanFindsLineStarts();
    void scanStopsPastTheLimit_data();
    void scanStopsPastTheLimit();
};

// Takes a string_view so that rows written with the sv suffix keep their embedded NULs, where a
// plain char pointer would end at the first one; "\0a\0\nb\0\r"sv gives all seven bytes.
static QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Converts into a buffer of twice the text's size plus 16 guard bytes, which randomBytes also
// checks the output keeps within: "a\nb" (3 bytes, room 6) comes back as the 4 bytes "a\r\nb".
// Returns "overrun" if the reported length exceeds the room or any guard byte has changed.
static QByteArray adjust(const QByteArray &text, const CodePage &codePage)
{
    // Guard bytes after the room the text may take show a write past it.
    const qsizetype room = 2 * text.size();
    QByteArray out(room + 16, '\xA5');
    const std::size_t length
        = AdjustLineBreaks(std::string_view(text.constData(), text.size()), out.data(), codePage);
    if (length > std::size_t(room) || out.mid(room) != QByteArray(16, '\xA5'))
        return "overrun";
    return out.left(static_cast<qsizetype>(length));
}

// `text` up to its first NUL.
static QByteArray cutAtNul(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

// The scan of `text` up to `limit` bytes adjusted, from a buffer in which an LF follows it: a
// CR that ends the text is lone all the same.
static LineBreakScan scan(const QByteArray &text, std::size_t limit = SIZE_MAX)
{
    const QByteArray followed = text + '\n';
    return ScanLineBreaks(std::string_view(followed.constData(), text.size()), limit);
}

// The same through the route of a load: the text scanned first, then adjusted where it stands up
// to its first NUL.
static QByteArray adjustInPlace(const QByteArray &text)
{
    // The scan gives the length it read, which ends at a NUL, and the growth its lone breaks add;
    // their sum is the adjusted size. For example, "a\r\0\n" scans as length 2 and growth 1, so
    // room is 3 and the result is "a\r\n".
    const LineBreakScan scanned = scan(text);
    const auto room = qsizetype(scanned.length + scanned.growth);
    QByteArray buffer = text;
    // A NUL can make room smaller than the text, so the buffer keeps at least the whole text plus
    // 16 bytes. The guard written at room may then cover text bytes after the NUL, which the
    // in-place adjustment must leave alone.
    buffer.resize(std::max(room, text.size()) + 16);
    buffer.replace(room, 16, QByteArray(16, '\xA5'));
    AdjustLineBreaksInPlace(buffer.data(), scanned.length, scanned.growth);
    if (buffer.mid(room, 16) != QByteArray(16, '\xA5'))
        return "overrun";
    return buffer.left(room);
}

using Starts = std::vector<std::size_t>;
// Registers the vector type so that addColumn<Starts> and QFETCH can carry it as row data.
Q_DECLARE_METATYPE(Starts)

static Starts offsets(const LineStarts &lines)
{
    Starts starts;
    for (std::size_t line = 0; line < lines.Count(); ++line)
        starts.push_back(lines.Start(line));
    return starts;
}

// The line starts of an adjusted text, found afresh.
static Starts lineStartsOf(const QByteArray &adjusted)
{
    return ReferenceLineStarts(std::string_view(adjusted.constData(), adjusted.size()));
}

// The load's route gives what AdjustLineBreaks() gives, `adjusted`, up to the first NUL, and the
// starts of its lines. It takes no code page: it serves single-byte ones only.
static void compareLoadRoute(const QByteArray &input, const QByteArray &adjusted)
{
    QCOMPARE(adjustInPlace(input), cutAtNul(adjusted));
    // The starts the scan collects are offsets into the adjusted text, and the scan stops at the
    // NUL, so they are set against a fresh count over the adjusted text cut there.
    QCOMPARE(offsets(scan(input).lines), lineStartsOf(cutAtNul(adjusted)));
}

// True where a CR has no LF after it or an LF has no CR before it; "\r\r\n" counts, because its
// first CR is lone.
static bool hasLoneLineBreak(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return true;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
    }
    return false;
}

void tst_AdjustLineBreaks::table_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("doubleByte");

    // Every byte from 0x80 to 0xFF, and every control byte except CR and LF, plus 0x7F, must pass
    // through Windows-1252 unchanged.
    QByteArray highBytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        highBytes += static_cast<char>(byte);
    QByteArray controlBytes;
    for (int byte = 0x00; byte < 0x20; ++byte) {
        if (byte != '\r' && byte != '\n')
            controlBytes += static_cast<char>(byte);
    }
    controlBytes += '\x7F';
    const QByteArray x15(15, 'x');
    const QByteArray y20(20, 'y');

    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    QTest::newRow("CR LF") << bytes("a\r\nb") << bytes("a\r\nb") << false;
    QTest::newRow("lone CR") << bytes("a\rb") << bytes("a\r\nb") << false;
    QTest::newRow("lone LF") << bytes("a\nb") << bytes("a\r\nb") << false;
    // An LF followed by a CR is two lone breaks, not one reversed pair, so each becomes its own CR
    // LF.
    QTest::newRow("LF CR") << bytes("a\n\rb") << bytes("a\r\n\r\nb") << false;
    QTest::newRow("CR CR LF") << bytes("a\r\r\nb") << bytes("a\r\n\r\nb") << false;
    QTest::newRow("CR CR") << bytes("\r\r") << bytes("\r\n\r\n") << false;
    QTest::newRow("LF LF") << bytes("\n\n") << bytes("\r\n\r\n") << false;
    QTest::newRow("CR last") << bytes("ab\r") << bytes("ab\r\n") << false;
    QTest::newRow("LF first") << bytes("\nab") << bytes("\r\nab") << false;
    // The one-pass conversion goes on past NULs; the load route, checked in table(), stops at the
    // first, so it is compared here with an empty result.
    QTest::newRow("NUL goes on") << bytes("\0a\0\nb\0\r"sv) << bytes("\0a\0\r\nb\0\r\n"sv) << false;
    QTest::newRow("0x80-0xFF") << highBytes << highBytes << false;
    QTest::newRow("control bytes") << controlBytes << controlBytes << false;
    QTest::newRow("lead byte on single-byte page") << bytes("\x81\n") << bytes("\x81\r\n") << false;

    QTest::newRow("long, no break") << y20 + y20 << y20 + y20 << false;
    QTest::newRow("long, CR LF throughout")
        << y20 + "\r\n" + y20 + "\r\n" + y20 << y20 + "\r\n" + y20 + "\r\n" + y20 << false;
    QTest::newRow("long, lone breaks in blocks and tail")
        << y20 + "\n" + y20 + "\r" + y20 + "\n\r" + "z\r"
        << y20 + "\r\n" + y20 + "\r\n" + y20 + "\r\n\r\n" + "z\r\n"
        << false;
    // x15 puts the CR at offset 15 and the byte after it at 16, so these rows split a break, or
    // its neighbour, across a 16-byte boundary.
    QTest::newRow("CR LF across 16-byte blocks")
        << x15 + "\r\n" + y20 << x15 + "\r\n" + y20 << false;
    QTest::newRow("CR ending a 16-byte block") << x15 + "\r" + y20 << x15 + "\r\n" + y20 << false;
    QTest::newRow("LF starting a 16-byte block")
        << x15 + "z\n" + y20 << x15 + "z\r\n" + y20 << false;

    // A byte after a lead byte such as 0x81 or 0xE0 is its trail byte and is left as it is even
    // when it is CR or LF. These rows also show that 0xA0 does not lead, and that a lead byte at
    // the very end stays alone.
    QTest::newRow("DBCS: LF as trail byte") << bytes("\x81\na\nb") << bytes("\x81\na\r\nb") << true;
    QTest::newRow("DBCS: CR as trail byte") << bytes("\xE0\r\n") << bytes("\xE0\r\r\n") << true;
    QTest::newRow("DBCS: CR LF after a pair")
        << bytes("\x9F\x40\r\n") << bytes("\x9F\x40\r\n") << true;
    QTest::newRow("DBCS: lone CR after a pair")
        << bytes("\xFC\x40\r") << bytes("\xFC\x40\r\n") << true;
    QTest::newRow("DBCS: lead byte as trail byte")
        << bytes("\x81\x81\n") << bytes("\x81\x81\r\n") << true;
    QTest::newRow("DBCS: NUL as trail byte")
        << bytes("\x81\0\n"sv) << bytes("\x81\0\r\n"sv) << true;
    QTest::newRow("DBCS: single high byte") << bytes("\xA0\n") << bytes("\xA0\r\n") << true;
    QTest::newRow("DBCS: lead byte last") << bytes("ab\n\x81") << bytes("ab\r\n\x81") << true;
    QTest::newRow("DBCS: long") << y20 + "\xE0\n" + y20 + "\n\xFD\n"
                                << y20 + "\xE0\n" + y20 + "\r\n\xFD\r\n"
                                << true;
}

void tst_AdjustLineBreaks::table()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(bool, doubleByte);

    QCOMPARE(adjust(input, doubleByte ? DoubleByteCodePage() : CodePage::Windows1252()), expected);
    // The load route takes no code page, so double-byte rows check the one-pass conversion only.
    if (!doubleByte)
        compareLoadRoute(input, expected);
}

void tst_AdjustLineBreaks::randomBytes_data()
{
    QTest::addColumn<bool>("doubleByte");
    QTest::addColumn<quint32>("breakOneIn");

    QTest::newRow("single-byte") << false << 2u;
    QTest::newRow("double-byte") << true << 2u;
    // Long runs without a line break, as in text of 80-character lines.
    QTest::newRow("single-byte, sparse breaks") << false << 100u;
    QTest::newRow("double-byte, sparse breaks") << true << 100u;
}

void tst_AdjustLineBreaks::randomBytes()
{
    QFETCH(bool, doubleByte);
    QFETCH(quint32, breakOneIn);
    const CodePage &codePage = doubleByte ? DoubleByteCodePage() : CodePage::Windows1252();

    // A fixed seed makes each run draw the same 2000 texts; one round in 100 is up to 5000 bytes
    // long, and the others are under 80.
    QRandomGenerator random(20240517);
    for (int round = 0; round < 2000; ++round) {
        // A line break one byte in breakOneIn; dense ones bring every pairing of CR, LF and
        // other bytes.
        QByteArray input(random.bounded(round % 100 == 0 ? 5000 : 80), Qt::Uninitialized);
        for (char &byte : input) {
            // A pick of 0 gives a CR and 1 gives an LF; any other pick gives a random byte, which
            // may itself be CR or LF. With breakOneIn at 100, that is 2 picks in 200.
            const quint32 pick = random.bounded(2 * breakOneIn);
            byte = pick < 1 ? '\r' : pick < 2 ? '\n' : static_cast<char>(random.bounded(256));
        }

        const QByteArray output = adjust(input, codePage);
        // Besides matching the reference, the output must fit in twice the input and must be left
        // unchanged by a second pass.
        QCOMPARE(output,
                 QByteArray::fromStdString(ReferenceLineBreaks(
                     std::string_view(input.constData(), input.size()), codePage)));
        QVERIFY(output.size() <= 2 * input.size());
        QCOMPARE(adjust(output, codePage), output);
        // A trail byte may be a CR or LF of its own.
        if (!doubleByte) {
            QVERIFY(!hasLoneLineBreak(output));
            compareLoadRoute(input, output);
            // A failing QCOMPARE inside compareLoadRoute returns from that helper only, so this
            // check ends the loop at the first failure instead of running the remaining rounds.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void tst_AdjustLineBreaks::scanFindsLineStarts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Starts>("starts");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<qsizetype>("growth");

    const QByteArray x62(62, 'x');
    const QByteArray x63(63, 'x');
    const QByteArray x64(64, 'x');
    // Starts are offsets in the adjusted text, and they include the one after the last break;
    // length is what the scan read, and growth is what its lone breaks add. For example, "\n\n\n"
    // becomes "\r\n\r\n\r\n", with starts 0, 2, 4 and 6 and growth 3.
    QTest::newRow("empty") << QByteArray() << Starts {0} << qsizetype(0) << qsizetype(0);
    QTest::newRow("no break") << QByteArray("abc") << Starts {0} << qsizetype(3) << qsizetype(0);
    QTest::newRow("only CR LFs") << QByteArray("\r\n\r\n") << Starts {0, 2, 4} << qsizetype(4)
                                 << qsizetype(0);
    QTest::newRow("only LFs") << QByteArray("\n\n\n") << Starts {0, 2, 4, 6} << qsizetype(3)
                              << qsizetype(3);
    QTest::newRow("only CRs") << QByteArray("\r\r") << Starts {0, 2, 4} << qsizetype(2)
                              << qsizetype(2);
    QTest::newRow("LF CR, CR CR LF")
        << QByteArray("\n\r\r\r\n") << Starts {0, 2, 4, 6, 8} << qsizetype(5) << qsizetype(3);
    // The scan stops at the first NUL: "a\r\0\n" reads 2 bytes, and its CR counts as lone even
    // though an LF comes after the NUL.
    QTest::newRow("NUL first") << QByteArray("\0\n", 2) << Starts {0} << qsizetype(0)
                               << qsizetype(0);
    QTest::newRow("CR before a NUL")
        << QByteArray("a\r\0\n", 4) << Starts {0, 3} << qsizetype(2) << qsizetype(1);
    // The scan takes 64 bytes at a time: a line break across two of them, at the last byte of
    // one or the first of the next.
    QTest::newRow("CR LF across blocks")
        << x63 + "\r\n" + "y" << Starts {0, 65} << qsizetype(66) << qsizetype(0);
    QTest::newRow("lone CR ending a block")
        << x63 + "\r" + x64 << Starts {0, 65} << qsizetype(128) << qsizetype(1);
    QTest::newRow("lone CR ending the text after a block")
        << x64 + "\r" << Starts {0, 66} << qsizetype(65) << qsizetype(1);
    QTest::newRow("LF starting a block")
        << x64 + "\n" + "y" << Starts {0, 66} << qsizetype(66) << qsizetype(1);
    // In x62 followed by CR CR LF, the CR at 62 is lone and the pair sits at 63 and 64, across the
    // boundary. The adjusted lines therefore start at 64 and 66, with length 129 and growth 1.
    QTest::newRow("CR CR LF ending a block")
        << x62 + "\r\r\n" + x64 << Starts {0, 64, 66} << qsizetype(129) << qsizetype(1);
    QTest::newRow("lone LFs in two blocks")
        << x63 + "\n" + x63 + "\n"
        << Starts {0, 65, 130} << qsizetype(128) << qsizetype(2);
    QTest::newRow("NUL in a later block after a CR")
        << x64 + x63 + "\r" + QByteArray(1, '\0') + "\n"
        << Starts {0, 129} << qsizetype(128) << qsizetype(1);
    QTest::newRow("NUL right after a block ending in CR") << x63 + "\r" + QByteArray(1, '\0')
            + x64 << Starts {0, 65} << qsizetype(64) << qsizetype(1);
}

void tst_AdjustLineBreaks::scanFindsLineStarts()
{
    QFETCH(QByteArray, input);
    QFETCH(Starts, starts);
    QFETCH(qsizetype, length);
    QFETCH(qsizetype, growth);

    const LineBreakScan scanned = scan(input);
    QCOMPARE(qsizetype(scanned.length), length);
    QCOMPARE(qsizetype(scanned.growth), growth);
    QCOMPARE(offsets(scanned.lines), starts);
    // As the document finds them afresh in the adjusted text.
    const QByteArray adjusted = adjustInPlace(input);
    // Building the starts from the adjusted text must agree with those the scan collected without
    // it.
    LineStarts built;
    built.Build(std::string_view(adjusted.constData(), adjusted.size()));
    QCOMPARE(offsets(built), starts);
}

void tst_AdjustLineBreaks::scanStopsPastTheLimit_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("short, lone LFs") << QByteArray("a\nb\nc\n");
    QTest::newRow("long, lone LFs") << QByteArray(300, '\n');
    QTest::newRow("long, CR LFs") << QByteArray(300, 'x') + "\r\n" + QByteArray(300, 'y');
}

// A text that grows past the limit is scanned hardly further, so that the starts of its lines
// take no more memory than those of the longest text; one that reaches it exactly is scanned
// whole.
void tst_AdjustLineBreaks::scanStopsPastTheLimit()
{
    QFETCH(QByteArray, input);
    const LineBreakScan whole = scan(input);
    const std::size_t adjusted = whole.length + whole.growth;

    // A limit equal to the adjusted size, such as 9 for "a\nb\nc\n" (6 bytes, growth 3), still
    // yields the whole scan.
    const LineBreakScan exact = scan(input, adjusted);
    QCOMPARE(exact.length, whole.length);
    QCOMPARE(exact.growth, whole.growth);
    QCOMPARE(offsets(exact.lines), offsets(whole.lines));
    // For limits of 0, half the size and one short of it, the scan must pass the limit, read no
    // more than 64 bytes beyond it, and keep only a prefix of the whole scan's starts.
    for (const std::size_t limit : {std::size_t(0), adjusted / 2, adjusted - 1}) {
        const LineBreakScan cut = scan(input, limit);
        QVERIFY(cut.length + cut.growth > limit);
        // It looks at 64 bytes at a time.
        QVERIFY(cut.length <= limit + 64);
        const Starts all = offsets(whole.lines);
        QCOMPARE(offsets(cut.lines), Starts(all.begin(), all.begin() + cut.lines.Count()));
    }
}

QTEST_APPLESS_MAIN(tst_AdjustLineBreaks)

#include "tst_adjustlinebreaks.moc"
