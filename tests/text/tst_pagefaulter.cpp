/*
 * Tests PageFaulter, which is expected to bring the pages of a range into memory starting from its
 * end, only when the range is large enough, without losing bytes written meanwhile and without
 * throwing when no thread can start. Before each test function, init maps a fresh private
 * anonymous region with huge-page advice, and cleanup unmaps it afterwards, so each test starts
 * with nothing resident. isResident reads residency through mincore.
 */
#include "AdviseHugePages.h"
#include "PageFaulter.h"

#include <QScopeGuard>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

class tst_PageFaulter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void faultsInFromTheEnd_data();
    void faultsInFromTheEnd();
    void keepsTheBytesWrittenMeanwhile();
    void worksWithoutAThread();

private:
    char *m_pages = nullptr;
};

constexpr std::size_t MiB = std::size_t(1) << 20;
// Large enough for a thread of its own.
constexpr std::size_t Size = 96 * MiB;

// Whether the page holding `address` is in memory.
static bool isResident(const char *address)
{
    // mincore needs a page-aligned address, so the address is rounded down to its page; bit 0 of
    // the result byte marks residency, and a failed call counts as not resident.
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1);
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void *>(page), pageSize, &resident) == 0 && (resident & 1);
}

void tst_PageFaulter::init()
{
    void *pages = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(pages != MAP_FAILED);
    m_pages = static_cast<char *>(pages);
    AdviseHugePages(m_pages, Size, MADV_HUGEPAGE);
}

void tst_PageFaulter::cleanup()
{
    ::munmap(m_pages, Size);
}

void tst_PageFaulter::faultsInFromTheEnd_data()
{
    QTest::addColumn<std::size_t>("size");
    QTest::addColumn<bool>("faulted");

    QTest::newRow("large") << Size - 8 * MiB << true;
    QTest::newRow("too small for a thread") << 16 * MiB << false;
}

void tst_PageFaulter::faultsInFromTheEnd()
{
    QFETCH(std::size_t, size);
    QFETCH(bool, faulted);
    // More than a huge page before the end, so faulting in only the final huge page does not make
    // this byte resident.
    const char *last = m_pages + size - HugePageSize - 1;
    QVERIFY(!isResident(last));
    {
        const PageFaulter faulter(m_pages, size);
        if (faulted)
            QTRY_VERIFY_WITH_TIMEOUT(isResident(last), 20000);
    }
    QCOMPARE(isResident(last), faulted);
    // The first byte past the range is still inside the mapping, since size is below Size, and it
    // must stay untouched.
    QVERIFY(!isResident(m_pages + size));
}

// The caller fills the range from its start while the pages are faulted in from its end.
void tst_PageFaulter::keepsTheBytesWrittenMeanwhile()
{
    {
        const PageFaulter faulter(m_pages, Size);
        for (std::size_t i = 0; i < Size; ++i)
            m_pages[i] = static_cast<char>(i % 251);
    }
    for (std::size_t i = 0; i < Size; ++i) {
        if (m_pages[i] != static_cast<char>(i % 251))
            QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }
}

// A process out of threads, or of room for their stacks, still fills the range.
void tst_PageFaulter::worksWithoutAThread()
{
    pthread_attr_t defaults;
    QCOMPARE(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_t huge;
    QCOMPARE(pthread_attr_init(&huge), 0);
    // No stack can be larger than the address space.
    QCOMPARE(pthread_attr_setstacksize(&huge, std::size_t(1) << 60), 0);
    // An unreachable default stack size makes every later thread creation fail until the guard
    // puts the saved defaults back.
    QCOMPARE(pthread_setattr_default_np(&huge), 0);
    const auto restore = qScopeGuard([&] {
        pthread_setattr_default_np(&defaults);
        pthread_attr_destroy(&huge);
        pthread_attr_destroy(&defaults);
    });

    QVERIFY_THROWS_EXCEPTION(std::system_error, std::jthread([] {}));
    QVERIFY_THROWS_NO_EXCEPTION(PageFaulter(m_pages, Size));
}

QTEST_APPLESS_MAIN(tst_PageFaulter)
#include "tst_pagefaulter.moc"
