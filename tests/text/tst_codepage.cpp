/*
 * Checks the Windows-1252 CodePage in both directions: bulk and single-byte decoding to UTF-16,
 * encoding of whole UTF-16 strings and of single code points, and Contains. Every byte value must
 * round-trip, and selected bytes must decode to known characters. Anything the page cannot hold
 * must encode as '?', one per character, even when the character takes a surrogate pair. The last
 * test draws random byte strings and requires the bulk decoder to agree with the single-byte
 * decoder at every position.
 */
#include "CodePage.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>
#include <string>

class tst_CodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void characters_data();
    void characters();
    void outsideCharacters_data();
    void outsideCharacters();
    void outsideCharacter();
    void longTextsMatchOneByOne_data();
    void longTextsMatchOneByOne();
};

void tst_CodePage::everyByteRoundTrips()
{
    const CodePage &codePage = CodePage::Windows1252();
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes += static_cast<char>(byte);

    // The bulk ToUnicode writes one UTF-16 unit per byte into the caller's buffer, so the buffer
    // is sized to the byte count beforehand.
    std::u16string text(bytes.size(), u'\0');
    codePage.ToUnicode(bytes, text.data());

    // Encoding the whole decoded string must give back all 256 bytes in order, which also means no
    // two bytes decode to the same character.
    QCOMPARE(codePage.FromUnicode(text), bytes);
    // The single-unit and single-code-point forms must agree with the bulk result for each byte,
    // and Contains must accept every decoded character.
    for (int byte = 0; byte < 256; ++byte) {
        QCOMPARE(text[byte], codePage.ToUnicode(static_cast<unsigned char>(byte)));
        QVERIFY(codePage.Contains(text[byte]));
        QCOMPARE(codePage.FromUnicode(char32_t(text[byte])), static_cast<char>(byte));
    }
}

void tst_CodePage::characters_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("character");

    // The rows for 0x81, 0x8D, 0x8F, 0x90 and 0x9D expect the code point of equal value, so those
    // bytes also round-trip.
    QTest::newRow("NUL") << 0x00 << QString(QChar(0));
    QTest::newRow("A") << 0x41 << QStringLiteral("A");
    QTest::newRow("DEL") << 0x7F << QStringLiteral("\x7F");
    QTest::newRow("0x80") << 0x80 << QStringLiteral("€");
    QTest::newRow("0x81") << 0x81 << QString(QChar(0x81));
    QTest::newRow("0x82") << 0x82 << QStringLiteral("‚");
    QTest::newRow("0x83") << 0x83 << QStringLiteral("ƒ");
    QTest::newRow("0x84") << 0x84 << QStringLiteral("„");
    QTest::newRow("0x85") << 0x85 << QStringLiteral("…");
    QTest::newRow("0x86") << 0x86 << QStringLiteral("†");
    QTest::newRow("0x87") << 0x87 << QStringLiteral("‡");
    QTest::newRow("0x88") << 0x88 << QStringLiteral("ˆ");
    QTest::newRow("0x89") << 0x89 << QStringLiteral("‰");
    QTest::newRow("0x8A") << 0x8A << QStringLiteral("Š");
    QTest::newRow("0x8B") << 0x8B << QStringLiteral("‹");
    QTest::newRow("0x8C") << 0x8C << QStringLiteral("Œ");
    QTest::newRow("0x8D") << 0x8D << QString(QChar(0x8D));
    QTest::newRow("0x8E") << 0x8E << QStringLiteral("Ž");
    QTest::newRow("0x8F") << 0x8F << QString(QChar(0x8F));
    QTest::newRow("0x90") << 0x90 << QString(QChar(0x90));
    QTest::newRow("0x91") << 0x91 << QStringLiteral("‘");
    QTest::newRow("0x92") << 0x92 << QStringLiteral("’");
    QTest::newRow("0x93") << 0x93 << QStringLiteral("“");
    QTest::newRow("0x94") << 0x94 << QStringLiteral("”");
    QTest::newRow("0x95") << 0x95 << QStringLiteral("•");
    QTest::newRow("0x96") << 0x96 << QStringLiteral("–");
    QTest::newRow("0x97") << 0x97 << QStringLiteral("—");
    QTest::newRow("0x98") << 0x98 << QStringLiteral("˜");
    QTest::newRow("0x99") << 0x99 << QStringLiteral("™");
    QTest::newRow("0x9A") << 0x9A << QStringLiteral("š");
    QTest::newRow("0x9B") << 0x9B << QStringLiteral("›");
    QTest::newRow("0x9C") << 0x9C << QStringLiteral("œ");
    QTest::newRow("0x9D") << 0x9D << QString(QChar(0x9D));
    QTest::newRow("0x9E") << 0x9E << QStringLiteral("ž");
    QTest::newRow("0x9F") << 0x9F << QStringLiteral("Ÿ");
    QTest::newRow("0xA0") << 0xA0 << QString(QChar(0xA0));
    QTest::newRow("0xE9") << 0xE9 << QStringLiteral("é");
    QTest::newRow("0xFF") << 0xFF << QStringLiteral("ÿ");
}

void tst_CodePage::characters()
{
    QFETCH(int, byte);
    QFETCH(QString, character);
    const CodePage &codePage = CodePage::Windows1252();

    // Each expected character is a single UTF-16 unit, so front() is the whole character and
    // encoding it must yield exactly one byte.
    QCOMPARE(character.size(), 1);
    QCOMPARE(codePage.ToUnicode(static_cast<unsigned char>(byte)), character.front().unicode());
    QCOMPARE(codePage.FromUnicode(character.toStdU16String()), std::string(1, char(byte)));
}

void tst_CodePage::outsideCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Anything without a byte becomes '?'. U+0080 has no byte because byte 0x80 decodes to the
    // euro sign. A surrogate pair yields one '?' for the whole character, and a surrogate with no
    // partner yields one '?' of its own without swallowing the next unit.
    QTest::newRow("U+0100") << QStringLiteral("aĀb") << QByteArray("a?b");
    QTest::newRow("U+0080, taken by the euro sign") << QString(QChar(0x80)) << QByteArray("?");
    QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << QByteArray("?");
    QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("two surrogate pairs") << QStringLiteral("😀😀") << QByteArray("??");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "x" << QByteArray("?x");
    QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDE00)) << QByteArray("x?");
    QTest::newRow("euro sign inside") << QStringLiteral("1 €") << QByteArray("1 \x80");
}

void tst_CodePage::outsideCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const CodePage &codePage = CodePage::Windows1252();

    QCOMPARE(QByteArray::fromStdString(codePage.FromUnicode(text.toStdU16String())), expected);
}

void tst_CodePage::outsideCharacter()
{
    const CodePage &codePage = CodePage::Windows1252();

    // The char32_t form also covers code points above U+FFFF. It answers '?' for any code point
    // outside the page, and Contains is false for each of them.
    QCOMPARE(codePage.FromUnicode(U'\u0100'), '?');
    QVERIFY(!codePage.Contains(U'\u0100'));
    QCOMPARE(codePage.FromUnicode(U'\U0001F600'), '?');
    QVERIFY(!codePage.Contains(U'\U0001F600'));
}

void tst_CodePage::longTextsMatchOneByOne_data()
{
    // otherOneIn gives the odds that a byte is drawn from all 256 values instead of from those
    // below 128. A value of 0 keeps every byte below 128.
    QTest::addColumn<quint32>("otherOneIn");

    QTest::newRow("every 2nd byte special") << 2u;
    QTest::newRow("every 40th byte special") << 40u;
    QTest::newRow("plain") << 0u;
}

// Long runs go 16 at a time; they must convert exactly as each byte does alone.
void tst_CodePage::longTextsMatchOneByOne()
{
    QFETCH(quint32, otherOneIn);
    const CodePage &codePage = CodePage::Windows1252();
    // A fixed seed makes every run draw the same strings, so a failure repeats.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        // Sizes from 0 to 299 include empty input and lengths that are not multiples of 16, so
        // partial runs at the end get converted too.
        const auto size = static_cast<std::size_t>(random.bounded(300));
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            const bool special = otherOneIn != 0 && random.bounded(otherOneIn) == 0;
            // random.bounded returns an unsigned value below its bound, and the cast to char
            // stores that value as one byte.
            bytes[i] = static_cast<char>(special ? random.bounded(256) : random.bounded(128));
        }

        std::u16string decoded(size, u'\0');
        codePage.ToUnicode(bytes, decoded.data());
        for (std::size_t i = 0; i < size; ++i)
            QCOMPARE(decoded[i], codePage.ToUnicode(static_cast<unsigned char>(bytes[i])));
    }
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_CodePage)

#include "tst_codepage.moc"
