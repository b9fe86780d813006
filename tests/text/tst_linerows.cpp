#include "LineRows.h"

#include <QRandomGenerator>
#include <QTest>

#include <numeric>
#include <vector>

class tst_LineRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithEstimates();
    void keepsExactCountsApart();
    void holdsCountsPastTwoBytes();
    void findsTheNextInexactLine_data();
    void findsTheNextInexactLine();
    void answersAsAPlainListDoes();

private:
    std::unique_ptr<LineRows> rows;
};

// The same facts as a plain list, summed afresh for every question.
struct Model
{
    std::vector<std::uint32_t> rows;
    std::vector<bool> exact;

    std::uint64_t firstRow(std::size_t line) const
    {
        return std::accumulate(rows.begin(), rows.begin() + std::ptrdiff_t(line), std::uint64_t(0));
    }
    std::size_t lineOfRow(std::uint64_t row) const
    {
        for (std::size_t line = 0; line < rows.size(); ++line) {
            if (row < rows[line])
                return line;
            row -= rows[line];
        }
        return rows.empty() ? 0 : rows.size() - 1;
    }
    std::size_t nextInexact(std::size_t from) const
    {
        for (std::size_t line = from; line < rows.size(); ++line) {
            if (!exact[line])
                return line;
        }
        for (std::size_t line = 0; line < std::min(from, rows.size()); ++line) {
            if (!exact[line])
                return line;
        }
        return rows.size();
    }
};

void tst_LineRows::init()
{
    rows = std::make_unique<LineRows>();
}

void tst_LineRows::cleanup()
{
    rows.reset();
}

void tst_LineRows::startsWithEstimates()
{
    QCOMPARE(rows->LineCount(), 0u);
    QCOMPARE(rows->RowCount(), 0u);
    QCOMPARE(rows->LineOfRow(0), 0u);
    QCOMPARE(rows->NextInexact(0), 0u);

    // An estimate of 0 still takes a row.
    rows->Reset(2000, [](std::size_t line) { return std::uint32_t(line % 3); });
    QCOMPARE(rows->LineCount(), 2000u);
    QCOMPARE(rows->Rows(0), 1u);
    QCOMPARE(rows->Rows(2), 2u);
    QVERIFY(!rows->IsExact(2));
    QCOMPARE(rows->RowCount(), 667u + 667 + 666 * 2);
    QCOMPARE(rows->FirstRow(3), 4u);
    QCOMPARE(rows->FirstRow(2000), rows->RowCount());
    QCOMPARE(rows->LineOfRow(3), 2u);
    QCOMPARE(rows->LineOfRow(4), 3u);
    QCOMPARE(rows->LineOfRow(rows->RowCount()), 1999u);
    QCOMPARE(rows->NextInexact(1500), 1500u);
}

void tst_LineRows::keepsExactCountsApart()
{
    rows->Reset(1000, [](std::size_t) { return 2u; });
    rows->SetRows(10, 5);
    QVERIFY(rows->IsExact(10));
    QCOMPARE(rows->Rows(10), 5u);
    QCOMPARE(rows->RowCount(), 2003u);
    QCOMPARE(rows->FirstRow(11), 25u);

    rows->SetEstimate(10, 4);
    QVERIFY(!rows->IsExact(10));
    QCOMPARE(rows->RowCount(), 2002u);

    rows->SetRows(10, 0);
    QCOMPARE(rows->Rows(10), 1u);
    rows->SetRows(999, 3);
    rows->MarkAllInexact();
    QVERIFY(!rows->IsExact(10));
    QVERIFY(!rows->IsExact(999));
    QCOMPARE(rows->Rows(999), 3u);
    QCOMPARE(rows->NextInexact(999), 999u);
}

// A 10 MB line one byte a row has millions of rows; two bytes a line do not hold them.
void tst_LineRows::holdsCountsPastTwoBytes()
{
    rows->Reset(3000, [](std::size_t line) { return line == 5 ? 70000u : 1u; });
    QCOMPARE(rows->Rows(5), 70000u);
    QCOMPARE(rows->RowCount(), 2999u + 70000);
    rows->SetRows(1200, 10'000'000);
    rows->SetRows(1201, 32767);
    rows->SetRows(1202, 32766);
    QCOMPARE(rows->Rows(1200), 10'000'000u);
    QCOMPARE(rows->Rows(1201), 32767u);
    QCOMPARE(rows->Rows(1202), 32766u);
    const std::uint64_t total = 2996u + 70000 + 10'000'000 + 32767 + 32766;
    QCOMPARE(rows->RowCount(), total);
    QCOMPARE(rows->FirstRow(1201), 1199u + 70000 + 10'000'000);
    QCOMPARE(rows->LineOfRow(1199u + 70000 + 9'999'999), 1200u);
    QCOMPARE(rows->LineOfRow(1199u + 70000 + 10'000'000), 1201u);

    rows->InsertLines(3, 600);
    QCOMPARE(rows->Rows(605), 70000u);
    QCOMPARE(rows->Rows(1800), 10'000'000u);
    QCOMPARE(rows->RowCount(), total + 600);
    rows->RemoveLines(600, 1201);
    QCOMPARE(rows->LineCount(), 2399u);
    QCOMPARE(rows->Rows(600), 32767u);
    QCOMPARE(rows->RowCount(), 2397u + 32767 + 32766);
    rows->SetRows(600, 2);
    QCOMPARE(rows->RowCount(), 2397u + 2 + 32766);
}

void tst_LineRows::findsTheNextInexactLine_data()
{
    QTest::addColumn<QList<int>>("inexact");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("expected");

    QTest::newRow("every line exact") << QList<int>() << 0 << 5000;
    QTest::newRow("at the start") << QList<int> {0} << 0 << 0;
    QTest::newRow("a block further") << QList<int> {10, 4000} << 11 << 4000;
    QTest::newRow("the last line") << QList<int> {4999} << 3000 << 4999;
    QTest::newRow("only before the start") << QList<int> {7, 100} << 101 << 7;
    QTest::newRow("from past the end") << QList<int> {2500} << 5000 << 2500;
}

void tst_LineRows::findsTheNextInexactLine()
{
    QFETCH(QList<int>, inexact);
    QFETCH(int, from);
    QFETCH(int, expected);

    rows->Reset(5000, [](std::size_t) { return 1u; });
    for (std::size_t line = 0; line < 5000; ++line)
        rows->SetRows(line, 2);
    for (const int line : inexact)
        rows->SetEstimate(std::size_t(line), 2);
    QCOMPARE(rows->NextInexact(std::size_t(from)), std::size_t(expected));
}

// Wrapping piece by piece while lines come and go, as typing and pasting make them.
void tst_LineRows::answersAsAPlainListDoes()
{
    QRandomGenerator random(1215);
    Model model;
    const auto estimate = [](std::size_t line) {
        return std::uint32_t(1 + line % 4);
    };
    rows->Reset(3000, estimate);
    for (std::size_t line = 0; line < 3000; ++line)
        model.rows.push_back(estimate(line));
    model.exact.assign(3000, false);

    for (int step = 0; step < 4000; ++step) {
        const std::size_t lines = model.rows.size();
        const int operation = random.bounded(100);
        const std::size_t line = lines ? random.bounded(quint64(lines)) : 0;
        if (operation < 40 && lines) {
            const std::uint32_t count = random.bounded(20) == 0 ? random.bounded(30000u, 200000u)
                                                                : random.bounded(1u, 12u);
            rows->SetRows(line, count);
            model.rows[line] = count;
            model.exact[line] = true;
        } else if (operation < 55 && lines) {
            const std::uint32_t count = random.bounded(1u, 40000u);
            rows->SetEstimate(line, count);
            model.rows[line] = count;
            model.exact[line] = false;
        } else if (operation < 75) {
            const std::size_t at = random.bounded(quint64(lines + 1));
            const std::size_t count
                = random.bounded(10) == 0 ? random.bounded(1, 1500) : random.bounded(1, 3);
            rows->InsertLines(at, count);
            model.rows.insert(model.rows.begin() + std::ptrdiff_t(at), count, 1);
            model.exact.insert(model.exact.begin() + std::ptrdiff_t(at), count, false);
        } else if (operation < 95 && lines) {
            const std::size_t count = std::min<std::size_t>(
                lines - line, random.bounded(10) == 0 ? random.bounded(1, 1500) : 1);
            rows->RemoveLines(line, count);
            const auto first = std::ptrdiff_t(line);
            model.rows.erase(model.rows.begin() + first,
                             model.rows.begin() + first + std::ptrdiff_t(count));
            model.exact.erase(model.exact.begin() + first,
                              model.exact.begin() + first + std::ptrdiff_t(count));
        } else if (operation == 99) {
            rows->MarkAllInexact();
            model.exact.assign(model.exact.size(), false);
        }

        const QByteArray where = "step " + QByteArray::number(step);
        const std::uint64_t total = model.firstRow(model.rows.size());
        QVERIFY2(rows->LineCount() == model.rows.size(), where);
        QVERIFY2(rows->RowCount() == total, where);
        for (int probe = 0; probe < 8; ++probe) {
            const std::size_t at = random.bounded(quint64(model.rows.size() + 1));
            QVERIFY2(rows->FirstRow(at) == model.firstRow(at), where);
            QVERIFY2(rows->NextInexact(at) == model.nextInexact(at), where);
            if (at < model.rows.size()) {
                QVERIFY2(rows->Rows(at) == model.rows[at], where);
                QVERIFY2(rows->IsExact(at) == model.exact[at], where);
            }
            const std::uint64_t row = random.bounded(quint64(total + 2));
            QVERIFY2(rows->LineOfRow(row) == model.lineOfRow(row), where);
        }
    }
}

QTEST_APPLESS_MAIN(tst_LineRows)
#include "tst_linerows.moc"
