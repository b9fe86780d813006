/*
 * Checks LineRows, a per-line table of row counts where each count is an estimate or exact,
 * against Model, a plain vector that recomputes every sum by walking. Reset asks a callback for a
 * total per run of lines and the table spreads it. Model records the same runs and spreads each
 * total with SpreadRows, so both start with equal counts. Tests set counts and estimates, insert
 * and remove lines and mark all inexact, then compare totals, first rows, the line holding a row
 * and the next inexact line. One test requires a line change after Reserve to need no allocation.
 */
#include "FailingAllocation.h"
#include "LineRows.h"
#include "SpreadRows.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

using Estimate = std::function<std::uint64_t(std::size_t first, std::size_t end)>;
using Run = std::pair<std::size_t, std::size_t>;

class tst_LineRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithEstimates();
    void spreadsEstimatesOverRuns();
    void keepsExactCountsApart();
    void holdsCountsPastTwoBytes();
    void roomOutlastsCountsSet_data();
    void roomOutlastsCountsSet();
    void findsTheNextInexactLine_data();
    void findsTheNextInexactLine();
    void answersAsAPlainListDoes();

private:
    // Created in init before each test function and released in cleanup after it.
    std::unique_ptr<LineRows> rows;
};

// The same facts as a plain list, summed afresh for every question.
struct Model
{
    // Rows of each line, in line order. The vector's size is the line count.
    std::vector<std::uint32_t> rows;
    // Whether each line's count came from SetRows, as opposed to a spread estimate or SetEstimate.
    std::vector<bool> exact;
    std::vector<Run> runs; // as the table asked for estimates

    // Resets both with `estimate` for each run of lines the table asks for.
    void reset(LineRows &table, std::size_t lines, const Estimate &estimate)
    {
        rows.clear();
        runs.clear();
        table.Reset(lines, [&](std::size_t first, std::size_t end) {
            const std::uint64_t estimated = estimate(first, end);
            runs.emplace_back(first, end);
            const std::vector<std::uint32_t> spread = SpreadRows(end - first, estimated);
            rows.insert(rows.end(), spread.begin(), spread.end());
            return estimated;
        });
        // After a reset, no line is exact.
        exact.assign(lines, false);
    }

    std::uint64_t firstRow(std::size_t line) const
    {
        // Sums the rows before `line`, so firstRow(rows.size()) is the total.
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
        // Searches from `from` to the end, then wraps to the lines before it, and returns the line
        // count when every line is exact. When `from` is past the end, the first loop does nothing
        // and the second covers every line.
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
    // An empty table answers 0 everywhere. Here NextInexact returning the line count, 0, means
    // there is no inexact line.
    QCOMPARE(rows->LineCount(), 0u);
    QCOMPARE(rows->RowCount(), 0u);
    QCOMPARE(rows->LineOfRow(0), 0u);
    QCOMPARE(rows->NextInexact(0), 0u);

    // The first run takes no rows, so one a line; the others 2.5 a line, so 2 and 3 by turns.
    Model model;
    model.reset(*rows, 2000, [](std::size_t first, std::size_t end) {
        return first == 0 ? 0 : std::uint64_t(end - first) * 5 / 2;
    });
    QCOMPARE(rows->LineCount(), 2000u);
    const std::size_t second = model.runs.at(1).first;
    QCOMPARE(rows->Rows(0), 1u);
    QCOMPARE(rows->Rows(second), 2u);
    QCOMPARE(rows->Rows(second + 1), 3u);
    QVERIFY(!rows->IsExact(second));
    QCOMPARE(rows->RowCount(), model.firstRow(2000));
    QCOMPARE(rows->FirstRow(second + 2), second + 5);
    QCOMPARE(rows->FirstRow(2000), rows->RowCount());
    // Rows second and second + 1 both lie in line second. A row equal to RowCount lies past the
    // end and maps to the last line.
    QCOMPARE(rows->LineOfRow(second + 1), second);
    QCOMPARE(rows->LineOfRow(second + 2), second + 1);
    QCOMPARE(rows->LineOfRow(rows->RowCount()), 1999u);
    // No count has been set, so every line is inexact and the search stops at its start line.
    QCOMPARE(rows->NextInexact(1500), 1500u);
}

// The table asks for runs in order that cover every line, far fewer than the lines: a text of
// millions of lines needs no pass over them to show.
void tst_LineRows::spreadsEstimatesOverRuns()
{
    Model model;
    // Each run's density depends on its first line, so runs differ and a misplaced run shows up in
    // the per-line probes.
    model.reset(*rows, 100'000, [](std::size_t first, std::size_t end) {
        return std::uint64_t(end - first) * (1 + first % 7);
    });
    QCOMPARE(model.runs.front().first, 0u);
    QCOMPARE(model.runs.back().second, 100'000u);
    for (std::size_t run = 1; run < model.runs.size(); ++run)
        QCOMPARE(model.runs[run].first, model.runs[run - 1].second);
    // At most 1562 runs, so runs average at least 64 lines.
    QVERIFY(model.runs.size() <= 100'000 / 64);

    QCOMPARE(rows->RowCount(), model.firstRow(100'000));
    // Besides both ends, the probes 127, 128 and 4097 sit on either side of powers of two.
    for (const std::size_t line : {0, 1, 127, 128, 4097, 50'000, 99'999}) {
        QCOMPARE(rows->Rows(line), model.rows[line]);
        QCOMPARE(rows->FirstRow(line), model.firstRow(line));
        QCOMPARE(rows->LineOfRow(model.firstRow(line)), line);
    }
}

void tst_LineRows::keepsExactCountsApart()
{
    rows->Reset(1000, [](std::size_t first, std::size_t end) { return 2 * (end - first); });
    rows->SetRows(10, 5);
    QVERIFY(rows->IsExact(10));
    QCOMPARE(rows->Rows(10), 5u);
    QCOMPARE(rows->RowCount(), 2003u);
    QCOMPARE(rows->FirstRow(11), 25u);

    // An estimate replaces an exact count and clears the flag: 2000 - 2 + 4 = 2002.
    rows->SetEstimate(10, 4);
    QVERIFY(!rows->IsExact(10));
    QCOMPARE(rows->RowCount(), 2002u);

    // A count of 0 is stored as 1 row.
    rows->SetRows(10, 0);
    QCOMPARE(rows->Rows(10), 1u);
    rows->SetRows(999, 3);
    rows->MarkAllInexact();
    QVERIFY(!rows->IsExact(10));
    QVERIFY(!rows->IsExact(999));
    QCOMPARE(rows->Rows(999), 3u);
    QCOMPARE(rows->NextInexact(999), 999u);

    // Every line wrapped, then a new width: every line is to wrap again.
    rows->Reset(1000, [](std::size_t first, std::size_t end) { return end - first; });
    for (std::size_t line = 0; line < 1000; ++line)
        rows->SetRows(line, 2);
    // With every line exact, the search returns the line count, 1000. After MarkAllInexact it
    // stops at the start line.
    QCOMPARE(rows->NextInexact(500), 1000u);
    rows->MarkAllInexact();
    QCOMPARE(rows->NextInexact(500), 500u);
}

// A 10 MB line one byte a row has millions of rows; two bytes a line do not hold them.
void tst_LineRows::holdsCountsPastTwoBytes()
{
    rows->Reset(3000, [](std::size_t first, std::size_t end) { return end - first; });
    // An estimate on one line can also exceed two bytes: 2999 lines of 1 row plus 70000.
    rows->SetEstimate(5, 70000);
    QCOMPARE(rows->Rows(5), 70000u);
    QCOMPARE(rows->RowCount(), 2999u + 70000);
    // 32767 and 32766 sit just under 2^15, next to a count of ten million.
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

    // An estimate of that many rows a line, spread over a run, then a count set in it: the
    // others keep theirs.
    Model model;
    model.reset(*rows, 300, [](std::size_t first, std::size_t end) {
        return std::uint64_t(end - first) * (first == 0 ? 1 : 40000);
    });
    // `second` is the first line of the first run at 40000 rows a line.
    const std::size_t second = model.runs.at(1).first;
    QCOMPARE(rows->Rows(second + 2), 40000u);
    // Only the middle line changes: FirstRow(second + 3) = second + 40000 + 3 + 40000, and row
    // second + 40002 is the last of line second + 1's three rows.
    rows->SetRows(second + 1, 3);
    QCOMPARE(rows->Rows(second), 40000u);
    QCOMPARE(rows->Rows(second + 2), 40000u);
    QCOMPARE(rows->FirstRow(second + 3), second + 80003);
    QCOMPARE(rows->RowCount(), second + (300 - second - 1) * 40000u + 3);
    QCOMPARE(rows->LineOfRow(second + 40002), second + 1);
}

void tst_LineRows::roomOutlastsCountsSet_data()
{
    QTest::addColumn<bool>("insert");

    QTest::newRow("lines inserted") << true;
    QTest::newRow("lines removed") << false;
}

// An edit of several steps sets counts between its line changes; a large count set there must
// not use the room kept for the line changes still to come.
void tst_LineRows::roomOutlastsCountsSet()
{
    QFETCH(bool, insert);
    // Blocks after the first spread 40000 rows a line: each of their lines needs the side table
    // once the block is split up.
    rows->Reset(300, [](std::size_t first, std::size_t end) {
        return std::uint64_t(end - first) * (first == 0 ? 1 : 40000);
    });
    rows->Reserve(rows->LineCount() + 1);
    rows->SetEstimate(0, 50000);

    bool failed = false;
    {
        // The scope ends before the result of hasFailed is checked. Any bad_alloc from the line
        // change is caught, so that check is still reached.
        const FailingAllocation failing(0);
        try {
            if (insert)
                rows->InsertLines(1, 1);
            else
                rows->RemoveLines(1, 1);
        } catch (const std::bad_alloc &) { }
        failed = failing.hasFailed();
    }
    QVERIFY2(!failed, "the line change needed memory of its own");
    QCOMPARE(rows->Rows(0), 50000u);
    QCOMPARE(rows->Rows(298), 40000u);
    QCOMPARE(rows->RowCount(), 50000u + 127 + (insert ? 1 : -1) + (300 - 128) * 40000u);
}

void tst_LineRows::findsTheNextInexactLine_data()
{
    QTest::addColumn<QList<int>>("inexact");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("expected");

    // Expected 5000, the line count, means no line is inexact. From 101 with {7, 100}, the search
    // wraps to 7, and from 5000 it wraps to 2500.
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

    // Every line is made exact at 2 rows, then the listed lines are set back to an estimate of the
    // same 2, so only the flags differ.
    rows->Reset(5000, [](std::size_t first, std::size_t end) { return end - first; });
    for (std::size_t line = 0; line < 5000; ++line)
        rows->SetRows(line, 2);
    for (const int line : inexact)
        rows->SetEstimate(std::size_t(line), 2);
    QCOMPARE(rows->NextInexact(std::size_t(from)), std::size_t(expected));
}

// Wrapping piece by piece while lines come and go, as typing and pasting make them.
void tst_LineRows::answersAsAPlainListDoes()
{
    // A fixed seed makes the 4000 steps repeat, and each failure message names its step.
    QRandomGenerator random(1215);
    Model model;
    model.reset(*rows, 3000, [](std::size_t first, std::size_t end) {
        return std::uint64_t(end - first) * (1 + first % 4) + first % 3;
    });

    for (int step = 0; step < 4000; ++step) {
        const std::size_t lines = model.rows.size();
        const int operation = random.bounded(100);
        const std::size_t line = lines ? random.bounded(quint64(lines)) : 0;
        if (operation < 40 && lines) {
            // One set in 20 is between 30000 and 199999 rows, past two bytes. bounded's upper
            // limit is exclusive, so the other sets are 1 to 11.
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
            // `at` can equal the line count, which appends. New lines are modelled as one inexact
            // row each.
            const std::size_t at = random.bounded(quint64(lines + 1));
            const std::size_t count
                = random.bounded(10) == 0 ? random.bounded(1, 1500) : random.bounded(1, 3);
            rows->InsertLines(at, count);
            model.rows.insert(model.rows.begin() + std::ptrdiff_t(at), count, 1);
            model.exact.insert(model.exact.begin() + std::ptrdiff_t(at), count, false);
        } else if (operation < 95 && lines) {
            // The count is clamped to the lines left from `line`, so a removal never runs past the
            // end.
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
        QVERIFY2(rows->InexactCount()
                     == std::size_t(std::count(model.exact.begin(), model.exact.end(), false)),
                 where);
        for (int probe = 0; probe < 8; ++probe) {
            // Probe lines include the line count itself, and probe rows go up to total + 1, past
            // the last row.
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

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_LineRows)
#include "tst_linerows.moc"
