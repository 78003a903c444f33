/*
 * Checks how daily closes are reduced to one close per week and how rrg_series turns a symbol and
 * a benchmark into a trail of ratio and momentum points. fridays() makes both inputs from a
 * formula, so the expected behaviour follows from the shape of the curves. The trail tests depend
 * on how many weeks the two series share, because too few shared weeks leave the trail empty.
 */
#include <QtTest>

#include "analytics/rotation.h"

#include <QDate>

#include <cmath>

using namespace rotation;

namespace {

// One close per Friday from 2023-01-06 (ISO week 1 of 2023), `count` weeks, from f(i).
template <typename F>
std::vector<Point> fridays(int count, F f, QDate start = QDate(2023, 1, 6))
{
    // The labels carry a time after the date and sort as text in date order.
    std::vector<Point> out;
    for (int i = 0; i < count; ++i)
        out.push_back({start.addDays(7 * i).toString(Qt::ISODate) + QStringLiteral("T00:00:00Z"), f(i)});
    return out;
}

} // namespace

class RotationTest : public QObject {
    Q_OBJECT
private slots:
    void weekly_closes_keeps_last_of_week();
    void weekly_closes_uses_iso_weeks();
    void trail_length_data();
    void trail_length();
    void missing_benchmark_weeks_close_up();
    void constant_strength_is_centred();
    void leader_is_above_100();
};

void RotationTest::weekly_closes_keeps_last_of_week()
{
    std::vector<Point> daily;
    for (int d = 0; d < 5; ++d) // Monday 2024-03-04 to Friday 2024-03-08
        daily.push_back({QDate(2024, 3, 4).addDays(d).toString(Qt::ISODate), 10.0 + d});
    daily.push_back({QStringLiteral("not a date"), 99.0});
    daily.push_back({QStringLiteral("2024-03-13"), 20.0}); // a week with only a Wednesday
    const auto weeks = weekly_closes(daily);
    // The unreadable label adds no week, and each kept week takes the label and close of its last
    // day.
    QCOMPARE(weeks.size(), size_t(2));
    QCOMPARE(weeks[0].label, QStringLiteral("2024-03-08"));
    QCOMPARE(weeks[0].close, 14.0);
    QCOMPARE(weeks[1].label, QStringLiteral("2024-03-13"));
    QCOMPARE(weeks[1].close, 20.0);
}

void RotationTest::weekly_closes_uses_iso_weeks()
{
    // 2024-12-30 and 2024-12-31 are in ISO week 1 of 2025, with 2025-01-02.
    const std::vector<Point> pts{{"2024-12-27", 1.0}, {"2024-12-30", 2.0}, {"2024-12-31", 3.0},
                                 {"2025-01-02", 4.0}};
    const auto weeks = weekly_closes(pts);
    // Grouping by calendar year would split the last three points; as one ISO week they leave
    // 2025-01-02 as the closing day.
    QCOMPARE(weeks.size(), size_t(2));
    QCOMPARE(weeks[1].label, QStringLiteral("2025-01-02"));
    QCOMPARE(weeks[1].close, 4.0);
}

void RotationTest::trail_length_data()
{
    QTest::addColumn<int>("weeks");
    QTest::addColumn<int>("points");
    // Each week beyond 18 adds a point until the default limit of 10 is reached: 19 gives 1, 28
    // gives 10 and 30 still gives 10.
    QTest::newRow("18 shared weeks") << 18 << 0;
    QTest::newRow("19 shared weeks") << 19 << 1;
    QTest::newRow("28 shared weeks") << 28 << 10;
    QTest::newRow("30 shared weeks") << 30 << 10;
}

void RotationTest::trail_length()
{
    QFETCH(int, weeks);
    QFETCH(int, points);
    const auto sym = fridays(weeks, [](int i) { return 100.0 + i + std::sin(i); });
    const auto bench = fridays(weeks, [](int i) { return 50.0 + 0.5 * i; });
    const auto trail = rrg_series(sym, bench);
    QCOMPARE(int(trail.size()), points);
    if (points > 0) // the trail ends on the newest shared week
        QCOMPARE(trail.back().label, sym.back().label);
}

void RotationTest::missing_benchmark_weeks_close_up()
{
    const auto sym = fridays(21, [](int i) { return 100.0 + i; });
    auto bench = fridays(21, [](int) { return 50.0; });
    bench[3].close = 0.0;          // a zero close drops the week
    bench.erase(bench.begin() + 7); // an absent week drops it too
    // 19 shared weeks remain: exactly one trail point.
    QCOMPARE(rrg_series(sym, bench).size(), size_t(1));
    // Another lost week leaves 18, one short of the first point. Index 10 is the twelfth Friday
    // here, because the erase shifted the rest down.
    bench[10].close = 0.0;
    QVERIFY(rrg_series(sym, bench).empty());
}

void RotationTest::constant_strength_is_centred()
{
    const auto sym = fridays(40, [](int i) { return 20.0 * std::pow(1.01, i); });
    const auto bench = fridays(40, [](int i) { return 10.0 * std::pow(1.01, i); });
    const auto trail = rrg_series(sym, bench);
    QCOMPARE(trail.size(), size_t(10));
    for (const TrailPoint& p : trail) {
        // Both series grow by 1 percent a week, so their ratio stays at 2 and neither coordinate
        // leaves the centre.
        QVERIFY(std::abs(p.rs_ratio - 100.0) < 1e-9);
        QVERIFY(std::abs(p.rs_momentum - 100.0) < 1e-9);
    }
    // Oldest first.
    QVERIFY(trail.front().label < trail.back().label);
}

void RotationTest::leader_is_above_100()
{
    // Outperforming with accelerating strength: both coordinates above 100.
    const auto sym = fridays(30, [](int i) { return 100.0 * std::pow(1.0 + 0.001 * i, i); });
    // A level benchmark makes the ratio follow the symbol alone, which climbs from 100 to about
    // 229.
    const auto bench = fridays(30, [](int) { return 100.0; });
    const auto trail = rrg_series(sym, bench, 10, 3);
    QCOMPARE(trail.size(), size_t(3));
    QVERIFY(trail.back().rs_ratio > 100.0);
    QVERIFY(trail.back().rs_momentum > 100.0);
}

QTEST_MAIN(RotationTest)
#include "test_rotation.moc"
