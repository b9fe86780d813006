#include "AdviseHugePages.h"
#include "TextBuffer.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

class tst_TextBuffer : public QObject
{
    Q_OBJECT

private slots:
    void reusesPagesGivenBack_data();
    void reusesPagesGivenBack();
    void keepsNoPagesWhileAnotherIsInUse();
    void growKeepsTheBytes_data();
    void growKeepsTheBytes();
};

constexpr qsizetype MiB = qsizetype(1) << 20;

// Whether the page holding `address` still belongs to the process.
static bool isMapped(const char *address)
{
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1);
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void *>(page), pageSize, &resident) == 0;
}

// A buffer whose every byte is written, as a load or save fills it; the address of its memory.
static const char *filled(const TextBuffer &buffer, qsizetype size)
{
    std::memset(buffer.data(), 'x', static_cast<std::size_t>(size));
    return buffer.data();
}

// Each scenario runs on a thread of its own, which starts with no pages kept.
void tst_TextBuffer::reusesPagesGivenBack_data()
{
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("second");
    QTest::addColumn<bool>("reused");

    QTest::newRow("same size") << 8 * MiB << 8 * MiB << true;
    QTest::newRow("smaller") << 8 * MiB << MiB << true;
    QTest::newRow("a byte into one more huge page") << 8 * MiB << 8 * MiB + 1 << false;
    QTest::newRow("larger") << MiB << 8 * MiB << false;
    QTest::newRow("small text on the heap") << 8 * MiB << qsizetype(1000) << false;
}

void tst_TextBuffer::reusesPagesGivenBack()
{
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, second);
    QFETCH(bool, reused);

    const char *firstPages = nullptr;
    bool sameMemory = false;
    bool firstKept = false;
    std::thread([&] {
        firstPages = filled(TextBuffer(static_cast<std::size_t>(first)), first);
        const TextBuffer next(static_cast<std::size_t>(second));
        // Fresh pages read as zeros, and may lie where given-back ones were.
        sameMemory = next.data() == firstPages && next.data()[0] == 'x';
        const char *secondPages = filled(next, second);
        firstKept = sameMemory
            || (isMapped(firstPages)
                && (secondPages >= firstPages + first || secondPages + second <= firstPages));
    }).join();

    QCOMPARE(sameMemory, reused);
    // Pages too small for a large text are given back before it takes new ones.
    QCOMPARE(firstKept, reused || second < 64 * 1024);
    // A thread keeps no pages past its end.
    QVERIFY(!isMapped(firstPages));
}

void tst_TextBuffer::keepsNoPagesWhileAnotherIsInUse()
{
    const char *held = nullptr;
    const char *inner = nullptr;
    bool innerKept = true;
    bool heldKept = false;
    const char *next = nullptr;
    std::thread([&] {
        std::optional<TextBuffer> outer(8 * MiB);
        held = filled(*outer, 8 * MiB);
        inner = filled(TextBuffer(8 * MiB), 8 * MiB);
        innerKept = isMapped(inner);
        outer.reset();
        heldKept = isMapped(held);
        next = filled(TextBuffer(8 * MiB), 8 * MiB);
    }).join();

    QVERIFY(!innerKept);
    QVERIFY(heldKept);
    QCOMPARE(static_cast<const void *>(next), static_cast<const void *>(held));
}

void tst_TextBuffer::growKeepsTheBytes_data()
{
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");

    // From 0: a buffer that never had memory, as an index that starts empty.
    QTest::newRow("from nothing to the heap") << qsizetype(0) << qsizetype(1000);
    QTest::newRow("from nothing to pages of its own") << qsizetype(0) << 8 * MiB;
    QTest::newRow("on the heap") << qsizetype(100) << qsizetype(1000);
    QTest::newRow("from the heap to pages of its own") << qsizetype(1000) << 8 * MiB;
    QTest::newRow("within its pages") << 3 * MiB << 4 * MiB;
    QTest::newRow("onto more pages") << 8 * MiB << 64 * MiB;
    QTest::newRow("smaller") << 8 * MiB << MiB;
}

// Each scenario runs on a thread of its own, which starts with no pages kept.
void tst_TextBuffer::growKeepsTheBytes()
{
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);

    QByteArray pattern(from, Qt::Uninitialized);
    for (qsizetype i = 0; i < from; ++i)
        pattern[i] = static_cast<char>('a' + i % 26);
    bool kept = false;
    std::size_t size = 0;
    std::uintptr_t address = 0;
    std::thread([&] {
        TextBuffer buffer;
        if (from > 0) {
            buffer = TextBuffer(static_cast<std::size_t>(from));
            std::memcpy(buffer.data(), pattern.constData(), static_cast<std::size_t>(from));
        }
        buffer.Grow(static_cast<std::size_t>(to));
        size = buffer.size();
        address = reinterpret_cast<std::uintptr_t>(buffer.data());
        kept = std::memcmp(buffer.data(), pattern.constData(), static_cast<std::size_t>(from)) == 0;
        // All of it is there to write.
        std::memset(buffer.data(), 'x', size);
    }).join();

    QVERIFY(kept);
    QCOMPARE(size, static_cast<std::size_t>(std::max(from, to)));
    // Large texts keep their huge pages whole.
    if (to >= 64 * 1024)
        QCOMPARE(address % HugePageSize, 0u);
}

QTEST_APPLESS_MAIN(tst_TextBuffer)
#include "tst_textbuffer.moc"
