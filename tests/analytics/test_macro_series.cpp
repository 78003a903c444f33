/*
 * Checks the macro functions that combine, resample and summarise series of (x, y) points, where x
 * is either a small number or epoch seconds. Each slot passes literal series and compares the
 * result through expect_series, or checks a single value directly; table-driven slots get their
 * rows from the matching _data slot. Several inputs are deliberately unsorted or lack a partner
 * point, because the functions must order by x and drop what can't be computed.
 */
#include "analytics/macro_series.h"

#include <QtTest>

#include <cmath>

// Makes Series known to Qt's meta type system, through which addColumn and QFETCH pass table
// cells. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Series)

namespace {

// Seconds in a day, the same unit as the x values from day_x, so lookbacks and tolerances can be
// written in days.
constexpr double DAY = 86400.0;

// Text form of a series for failure messages. Twelve significant digits print a ten-digit epoch
// second in full, so two neighbouring days can be told apart.
QString describe(const Series& s)
{
    QStringList parts;
    for (const auto& [x, y] : s)
        parts << QStringLiteral("(%1, %2)").arg(x, 0, 'g', 12).arg(y, 0, 'g', 12);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Compares two series point by point, x exactly and y within eps. A size mismatch skips the loop,
// so neither series is read past its end, and a NaN in y counts as a difference. QFAIL records the
// failure and returns from this helper only; the calling slot carries on.
void expect_series(const Series& actual, const Series& expected, double eps = 1e-9)
{
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i) {
        same = actual[i].first == expected[i].first
               && std::abs(actual[i].second - expected[i].second) <= eps;
    }
    if (!same) {
        QFAIL(qPrintable(QStringLiteral("got %1, expected %2")
                             .arg(describe(actual), describe(expected))));
    }
}

// Midnight UTC of a calendar day, as iso_to_epoch gives it.
double day_x(int y, int m, int d)
{
    // UTC has no clock changes, so consecutive days are exactly DAY apart on any machine.
    return static_cast<double>(QDate(y, m, d).startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

class MacroSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void intersect_aligns_on_exact_x()
    {
        QVERIFY(macro::intersect({{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}).empty());

        // a unsorted; b holds x = 2 twice and its later value counts.
        const auto out = macro::intersect({{3, 30}, {2, 20}, {1, 10}}, {{2, 5}, {3, 6}, {2, 7}});
        // x = 1 has no partner in b and drops out; the rest comes back in ascending x.
        QCOMPARE(out.size(), size_t(2));
        QCOMPARE(out[0].x, 2.0);
        QCOMPARE(out[0].a, 20.0);
        QCOMPARE(out[0].b, 7.0);
        QCOMPARE(out[1].x, 3.0);
        QCOMPARE(out[1].b, 6.0);
    }

    void pairwise_maps()
    {
        const Series a{{1, 10}, {2, 20}, {3, 30}, {4, 40}};
        const Series b{{1, 5}, {2, 0}, {3, 60}};
        // x = 4 exists only in a, so it is missing from each result.
        expect_series(macro::spread(a, b), {{1, 5}, {2, 20}, {3, -30}});
        // b is 0 at x = 2, so the quotient is left out there instead of becoming infinite. The
        // real series below does the same and scales by 100: 10 / 5 × 100 = 200.
        expect_series(macro::ratio(a, b), {{1, 2}, {3, 0.5}});
        expect_series(macro::real_series(a, b), {{1, 200}, {3, 50}});
        // The gap is in percent of the second series, (102 − 100) / 100 × 100 = 2, and a zero
        // there drops the point.
        expect_series(macro::gdp_gap({{1, 102}, {2, 99}, {3, 5}}, {{1, 100}, {2, 100}, {3, 0}}),
                      {{1, 2}, {2, -1}});
        // Twice the first series minus the second: 2 × (4.5 − 4.0) = 1 and 2 × (4.5 − 5.5) = −2.
        expect_series(macro::okun_gap({{1, 4.5}, {2, 4.5}}, {{1, 4.0}, {2, 5.5}}), {{1, 1}, {2, -2}});
    }

    void step_carry_quarterly_onto_monthly()
    {
        // Given newest first, so the function has to sort before it carries values forward.
        const Series quarterly{{day_x(2024, 4, 1), 2.0}, {day_x(2024, 1, 1), 1.0}};
        std::vector<double> months;
        for (int m = 11; m <= 12; ++m)
            months.push_back(day_x(2023, m, 1));
        for (int m = 1; m <= 6; ++m)
            months.push_back(day_x(2024, m, 1));
        // November and December 2023 come before the first quarterly value and get no point. April
        // takes the new value on its own date.
        expect_series(macro::step_carry(quarterly, months),
                      {{day_x(2024, 1, 1), 1.0}, {day_x(2024, 2, 1), 1.0}, {day_x(2024, 3, 1), 1.0},
                       {day_x(2024, 4, 1), 2.0}, {day_x(2024, 5, 1), 2.0}, {day_x(2024, 6, 1), 2.0}});
        QVERIFY(macro::step_carry({}, months).empty());
    }

    void flag_spans_data()
    {
        QTest::addColumn<Series>("indicator");
        QTest::addColumn<Series>("spans");  // (start, end) pairs
        // A span closes at the x of the first off print, so 2 and 3 being on gives (2, 4). A span
        // still open at the end closes at the last x, which makes (6, 6) for a single print.
        QTest::newRow("ends at the first off print")
            << Series{{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 1}} << Series{{2, 4}, {6, 6}};
        QTest::newRow("on throughout") << Series{{10, 1}, {20, 1}} << Series{{10, 20}};
        QTest::newRow("empty") << Series{} << Series{};
        QTest::newRow("unsorted input") << Series{{3, 0}, {1, 1}, {2, 1}} << Series{{1, 3}};
        // The threshold is 0.5 and counts as on.
        QTest::newRow("below threshold is off") << Series{{1, 0.4}, {2, 0.5}, {3, 0.49}} << Series{{2, 3}};
    }
    void flag_spans()
    {
        QFETCH(Series, indicator);
        QFETCH(Series, spans);
        expect_series(macro::flag_spans(indicator), spans);
    }

    void anchored_value_data()
    {
        QTest::addColumn<Series>("series");
        QTest::addColumn<double>("x_back");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<std::optional<double>>("expected");

        // Thursday 2025-03-06, Friday 03-07, then Monday 03-10 after the weekend.
        const Series weekdays{{day_x(2025, 3, 6), 99.0}, {day_x(2025, 3, 7), 100.0},
                              {day_x(2025, 3, 10), 103.0}};
        // The target is Sunday 03-09. Friday lies two days before it, inside the four-day
        // tolerance but outside the one-day tolerance of the next row.
        QTest::newRow("Monday's one-day lookback is Friday, not Monday itself")
            << weekdays << DAY << 4 * DAY << std::optional<double>(100.0);
        QTest::newRow("Friday beyond the tolerance") << weekdays << DAY << DAY
                                                     << std::optional<double>();
        // A tolerance of zero still accepts a point lying exactly on the target.
        QTest::newRow("exact hit") << weekdays << 4 * DAY << 0.0 << std::optional<double>(99.0);
        // Target 5: points at 4 and 6 are equally far; only the one at or before counts.
        QTest::newRow("equal distance takes the earlier point")
            << Series{{4, 40}, {6, 60}, {10, 100}} << 5.0 << 1.0 << std::optional<double>(40.0);
        QTest::newRow("only a later point within reach")
            << Series{{1, 10}, {6, 60}, {10, 100}} << 5.0 << 2.0 << std::optional<double>();
        // The target is the newest point itself, which is excluded, so the answer comes from x =
        // 9.
        QTest::newRow("zero lookback never answers with the newest point")
            << Series{{9, 90}, {10, 100}} << 0.0 << 5.0 << std::optional<double>(90.0);
        QTest::newRow("one point") << Series{{10, 100}} << 0.0 << 5.0 << std::optional<double>();
        QTest::newRow("empty") << Series{} << 1.0 << 5.0 << std::optional<double>();
        QTest::newRow("unsorted input") << Series{{10, 100}, {4, 40}, {6, 60}} << 5.0 << 1.0
                                        << std::optional<double>(40.0);
    }
    void anchored_value()
    {
        QFETCH(Series, series);
        QFETCH(double, x_back);
        QFETCH(double, tolerance);
        QFETCH(std::optional<double>, expected);
        const std::optional<double> got = macro::anchored_value(series, x_back, tolerance);
        QCOMPARE(got.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*got, *expected);
    }

    void monday_change_is_not_zero()
    {
        const Series weekdays{{day_x(2025, 3, 7), 100.0}, {day_x(2025, 3, 10), 103.0}};
        // Monday is one day from the Sunday target and Friday two, so a nearest-point search would
        // return Monday and the change would be 0.
        const auto base = macro::anchored_value(weekdays, DAY, 4 * DAY);
        QVERIFY(base);
        QCOMPARE(weekdays.back().second - *base, 3.0);
    }

    void net_liquidity_on_shared_weeks()
    {
        const Series assets{{1, 100}, {2, 110}, {3, 120}};
        const Series tga{{1, 10}, {2, 20}, {3, 30}};
        const Series rrp{{2, 5}, {3, 15}, {4, 99}};
        // Only x = 2 and 3 are in all three series: 110 − 20 − 5 = 85 and 120 − 30 − 15 = 75.
        expect_series(macro::net_liquidity(assets, tga, rrp), {{2, 85}, {3, 75}});
    }

    void rebase_to()
    {
        // The base is the value at the smallest x, 50, and not the first one listed: 75 / 50 × 100
        // = 150.
        expect_series(macro::rebase_to({{2, 75}, {1, 50}}), {{1, 100}, {2, 150}});
        expect_series(macro::rebase_to({{1, 4}, {2, 5}}, 1.0), {{1, 1}, {2, 1.25}});
        // A first value of zero can't serve as a divisor, so the whole result is empty.
        QVERIFY(macro::rebase_to({{1, 0}, {2, 5}}).empty());
        QVERIFY(macro::rebase_to({}).empty());
    }

    void taylor_rate_data()
    {
        QTest::addColumn<double>("inflation");
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("r_star");
        QTest::addColumn<double>("expected");
        QTest::newRow("on target, no gap") << 2.0 << 0.0 << 2.0 << 4.0;
        // Neutral rate plus inflation plus half of each gap: 2 + 3 + 0.5 × (3 − 2) + 0.5 × (−1) =
        // 5.
        QTest::newRow("above target, negative gap") << 3.0 << -1.0 << 2.0 << 5.0;
        QTest::newRow("lower neutral rate") << 3.0 << -1.0 << 0.5 << 3.5;
    }
    void taylor_rate()
    {
        QFETCH(double, inflation);
        QFETCH(double, gap);
        QFETCH(double, r_star);
        QFETCH(double, expected);
        QCOMPARE(macro::taylor_rate(inflation, gap, {.r_star = r_star}), expected);
    }

    void taylor_series_carries_the_gap()
    {
        // Quarterly gap from x = 2; monthly inflation from x = 1: x = 1 has no gap yet.
        const Series inflation{{1, 2.0}, {2, 3.0}, {3, 3.0}, {4, 2.0}};
        const Series gap{{2, -1.0}, {4, 2.0}};
        // The gap of −1 at x = 2 is carried to x = 3, and the new one applies from x = 4: 2 + 2 +
        // 0 + 0.5 × 2 = 5.
        expect_series(macro::taylor_series(inflation, gap), {{2, 5.0}, {3, 5.0}, {4, 5.0}});
        // Only the weight on the output gap changes; the other parameters keep their defaults. At
        // x = 4 this gives 2 + 2 + 0 + 1 × 2 = 6.
        expect_series(macro::taylor_series(inflation, gap, {.a_gap = 1.0}), {{2, 4.5}, {3, 4.5}, {4, 6.0}});
    }
};

QTEST_MAIN(MacroSeriesTest)
#include "test_macro_series.moc"
