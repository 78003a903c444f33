/*
 * Drives the positioning functions with synthetic weekly series and hand-built legs, then compares
 * the results with figures worked out by hand. weekly() and gapped() supply the dated points for
 * the join, window, index and change checks, while leg() supplies the long and short pairs for the
 * reconciliation checks. A slot whose name ends in _data fills a table, and Qt Test runs the slot
 * of the same name once per row. The slots share no state, so they can run in any order.
 */
#include <QtTest>

#include "analytics/positioning.h"

#include <cmath>

using namespace positioning;

namespace {

// Weekly prints on Tuesdays from `from`, `count` of them, valued from `first` up by `step`.
std::vector<Point> weekly(const QDate& from, int count, double first, double step = 1.0)
{
    std::vector<Point> out;
    for (int i = 0; i < count; ++i)
        out.push_back({from.addDays(7 * i), first + step * i});
    return out;
}

// A history with a nine-year hole: 2005-2006, then two years from 2015-06 onwards.
std::vector<Point> gapped()
{
    // The old block holds 1000 to 1990 and ends on 2006-11-28; the new one holds 50 to 154 and
    // ends on 2017-05-30. The levels are far apart, so an old row leaking into a window shows up
    // in the result.
    auto pts = weekly(QDate(2005, 1, 4), 100, 1000.0, 10.0);
    const auto after = weekly(QDate(2015, 6, 2), 105, 50.0, 1.0);
    pts.insert(pts.end(), after.begin(), after.end());
    return pts;
}

Leg leg(std::optional<double> l, std::optional<double> s)
{
    return {QStringLiteral("x"), QStringLiteral("X"), l, s, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

class PositioningTest : public QObject {
    Q_OBJECT
private slots:
    void tables();
    void net_series_joins_on_date();
    void window_is_time_not_rows();
    void cot_index_data();
    void cot_index();
    void change_counts_rows();
    void share_of();
    void legs_and_reconciliation_data();
    void legs_and_reconciliation();
};

void PositioningTest::tables()
{
    QCOMPARE(INDEX_DAYS, 1095);
    QCOMPARE(SPEC.at(QStringLiteral("tff")).key, QStringLiteral("lev_money"));
    QCOMPARE(SPEC.at(QStringLiteral("legacy")).label, QStringLiteral("non-commercial"));
    QCOMPARE(NET_CATEGORIES.at(QStringLiteral("disaggregated")).size(), size_t(5));
    QCOMPARE(NET_CATEGORIES.at(QStringLiteral("legacy")).size(), size_t(3));
    // The speculative category is one of its family's partition.
    for (const auto& [family, spec] : SPEC) {
        const auto& cats = NET_CATEGORIES.at(family);
        QVERIFY(std::any_of(cats.begin(), cats.end(), [&](const Category& c) { return c.key == spec.key; }));
    }
}

void PositioningTest::net_series_joins_on_date()
{
    const auto longs = weekly(QDate(2024, 1, 2), 4, 100.0, 10.0);
    auto shorts = weekly(QDate(2024, 1, 2), 4, 40.0, 1.0);
    shorts.erase(shorts.begin() + 2); // week 3 suppressed
    // The weeks left on both sides are 2, 9 and 23 January. Pairing by row would give 120 - 43 =
    // 77 for the third value instead of 87.
    const auto net = net_series(longs, shorts);
    QCOMPARE(net.size(), size_t(3));
    QCOMPARE(net[0].value, 60.0);
    QCOMPARE(net[1].value, 69.0);
    QCOMPARE(net[2].date, QDate(2024, 1, 23));
    QCOMPARE(net[2].value, 130.0 - 43.0);

    // Equal lengths are not assumed to be the same weeks.
    const auto shifted = weekly(QDate(2024, 1, 9), 4, 0.0);
    QCOMPARE(net_series(longs, shifted).size(), size_t(3));
}

void PositioningTest::window_is_time_not_rows()
{
    const auto pts = gapped();
    const auto inside = window(pts);
    QCOMPARE(inside.size(), size_t(105));
    QCOMPARE(inside.front().date, QDate(2015, 6, 2));
    QVERIFY(window({}).empty());
    // The bound is inclusive: exactly `days` before the newest point is inside.
    const std::vector<Point> two{{QDate(2020, 1, 1), 1.0}, {QDate(2020, 1, 11), 2.0}};
    QCOMPARE(window(two, 10).size(), size_t(2));
    QCOMPARE(window(two, 9).size(), size_t(1));
}

void PositioningTest::cot_index_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("present");
    QTest::newRow("newest is the maximum") << 0 << 100.0 << true;
    QTest::newRow("newest is the minimum") << 1 << 0.0 << true;
    // With no range between low and high there is nothing to scale by, so the result is missing
    // and the expected number is ignored.
    QTest::newRow("flat") << 2 << 0.0 << false;
    QTest::newRow("one point") << 3 << 0.0 << false;
    // The newest value 154 tops its window of 50 to 154. With the old 1990 included the result
    // would be about 5.4.
    QTest::newRow("old extreme outside the window") << 4 << 100.0 << true;
    QTest::newRow("middle") << 5 << 25.0 << true;
}

void PositioningTest::cot_index()
{
    QFETCH(int, variant);
    QFETCH(double, expected);
    QFETCH(bool, present);
    std::vector<Point> pts;
    switch (variant) {
    case 0: pts = weekly(QDate(2023, 1, 3), 20, 0.0, 5.0); break;
    case 1: pts = weekly(QDate(2023, 1, 3), 20, 0.0, -5.0); break;
    case 2: pts = weekly(QDate(2023, 1, 3), 20, 7.0, 0.0); break;
    case 3: pts = weekly(QDate(2023, 1, 3), 1, 7.0); break;
    case 4: pts = gapped(); break; // the pre-gap 1000s are outside the window
    case 5:
        pts = weekly(QDate(2023, 1, 3), 3, 0.0);
        pts[0].value = 0;
        pts[1].value = 100;
        pts[2].value = 25;
        break;
    }
    // The qualifier is needed because the slot of the same name hides the function inside the
    // class.
    const auto got = positioning::cot_index(pts);
    QCOMPARE(got.has_value(), present);
    if (present)
        QVERIFY(std::abs(*got - expected) < 1e-9);
}

void PositioningTest::change_counts_rows()
{
    auto pts = gapped();
    // The first row after the gap, one row back, is the last row before the gap.
    const std::vector<Point> across(pts.begin(), pts.begin() + 101);
    // One row back is the default, whatever the time between the rows.
    QCOMPARE(change(across), std::optional(50.0 - 1990.0));
    QCOMPARE(change(pts, 4), std::optional(4.0));
    QVERIFY(!change(weekly(QDate(2024, 1, 2), 1, 5.0)));
    // Looking three rows back takes at least four points. The next line has just enough: 11 - 5 =
    // 6.
    QVERIFY(!change(weekly(QDate(2024, 1, 2), 3, 5.0), 3));
    QCOMPARE(change(weekly(QDate(2024, 1, 2), 4, 5.0, 2.0), 3), std::optional(6.0));
}

void PositioningTest::share_of()
{
    // The sign of the first argument carries through to the result, and a divisor that is zero,
    // negative or missing yields no result.
    QCOMPARE(positioning::share_of(-5000.0, 50000.0), std::optional(-10.0));
    QVERIFY(!positioning::share_of(5000.0, 0.0));
    QVERIFY(!positioning::share_of(5000.0, -1.0));
    QVERIFY(!positioning::share_of(std::nullopt, 100.0));
    QVERIFY(!positioning::share_of(5.0, std::nullopt));
}

void PositioningTest::legs_and_reconciliation_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("residual"); // -1 for missing
    QTest::addColumn<int>("reconciles"); // -1 missing, 0 false, 1 true
    // The rows put the limit between 3 and 4 for an open interest of 5000, and the sign of the
    // residual does not matter.
    QTest::newRow("nets to 2") << 0 << 2 << 1;
    QTest::newRow("nets to 4") << 1 << 4 << 0;
    QTest::newRow("nets to -3") << 2 << 3 << 1;
    QTest::newRow("one short missing") << 3 << -1 << -1;
    QTest::newRow("no legs") << 4 << -1 << -1;
    QTest::newRow("no open interest") << 5 << 0 << -1;
}

void PositioningTest::legs_and_reconciliation()
{
    QFETCH(int, variant);
    QFETCH(int, residual);
    QFETCH(int, reconciles);
    // These three nets cancel to 0, so the leg added below sets the residual by itself.
    std::vector<Leg> legs{leg(1000, 400), leg(300, 700), leg(50, 250)}; // nets 600, -400, -200
    std::optional<double> oi = 5000;
    switch (variant) {
    case 0: legs.push_back(leg(2, 0)); break;
    case 1: legs.push_back(leg(4, 0)); break;
    case 2: legs.push_back(leg(0, 3)); break;
    // One unknown side makes the whole residual unknown; it is not counted as zero.
    case 3: legs[1].short_.reset(); break;
    case 4: legs.clear(); break;
    // The residual does not depend on open interest and stays 0, but the check against it has no
    // answer.
    case 5: oi = 0.0; break;
    }
    const auto r = net_residual(legs);
    if (residual < 0)
        QVERIFY(!r);
    else
        QCOMPARE(std::abs(r.value_or(-99)), double(residual));
    const auto ok = positioning::reconciles(legs, oi);
    if (reconciles < 0)
        QVERIFY(!ok);
    else
        QCOMPARE(ok, std::optional(reconciles == 1));
    QVERIFY(!positioning::reconciles(legs, std::nullopt));
    QVERIFY(!leg(10, std::nullopt).net());
    QCOMPARE(leg(10, 4).net(), std::optional(6.0));
}

QTEST_MAIN(PositioningTest)
#include "test_positioning.moc"
