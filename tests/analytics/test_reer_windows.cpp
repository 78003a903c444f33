/*
 * Checks the summary that reer::window_stats builds from a list of values, the wording chosen for
 * a z-score and the flat line drawn at the mean. Each slot passes small literal inputs, with the
 * last value taken as the newest, and expects results that can be worked out by hand.
 */
#include "analytics/reer_windows.h"

#include <QtTest>

#include <cmath>

class ReerWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void too_few_values_are_missing()
    {
        QVERIFY(!reer::window_stats({}));
        // Three values are the smallest window that yields statistics.
        QVERIFY(!reer::window_stats({100, 101}));
    }

    void flat_window_has_no_z()
    {
        const auto s = reer::window_stats({100, 100, 100});
        QVERIFY(s);
        QCOMPARE(s->n, 3);
        QCOMPARE(s->sd, 0.0);
        // A zero deviation cannot divide, so z is missing while the other figures still exist.
        QVERIFY(!s->zscore);
        QCOMPARE(s->gap_pct, 0.0);
        QCOMPARE(s->percentile, 100.0);
    }

    void reference_window()
    {
        const auto s = reer::window_stats({90, 100, 110});
        QVERIFY(s);
        QCOMPARE(s->mean, 100.0);
        // The deviation divides by n - 1: sqrt((100 + 0 + 100) / 2) = 10.
        QCOMPARE(s->sd, 10.0);
        QCOMPARE(s->low, 90.0);
        QCOMPARE(s->high, 110.0);
        QCOMPARE(s->last, 110.0);
        QCOMPARE(*s->zscore, 1.0);
        QCOMPARE(s->gap_pct, 10.0);
        QCOMPARE(s->percentile, 100.0);
    }

    void falling_series_rank_and_z_disagree()
    {
        const auto s = reer::window_stats({105, 104, 103, 102, 101});
        QVERIFY(s);
        QCOMPARE(s->percentile, 20.0);  // the newest value is the minimum: 100 / n
        QCOMPARE(s->mean, 103.0);
        const double sd = std::sqrt(10.0 / 4.0);
        QVERIFY(std::abs(s->sd - sd) < 1e-12);
        QVERIFY(std::abs(*s->zscore - (-2.0 / sd)) < 1e-12);
        QCOMPARE(reer::valuation_label(s->zscore), QStringLiteral("weak"));
    }

    void zero_mean_gap_is_zero()
    {
        const auto s = reer::window_stats({-1, 1, 0});
        QVERIFY(s);
        // A zero mean cannot be a divisor, so the gap is reported as 0.
        QCOMPARE(s->gap_pct, 0.0);
        QCOMPARE(*s->zscore, 0.0);
    }

    void summation_is_exact()
    {
        // Naive left-to-right summation loses the small terms entirely.
        const auto s = reer::window_stats({1e16, 1.0, -1e16, 1.0});
        QVERIFY(s);
        // The exact sum is 2 over four values. A plain running sum would end at 1, since 1e16 + 1
        // rounds back to 1e16, and give 0.25.
        QCOMPARE(s->mean, 0.5);
    }

    void valuation_label_data()
    {
        QTest::addColumn<std::optional<double>>("z");
        QTest::addColumn<QString>("label");
        // The limits belong to the outer label: 1 is already strong, 2 is very strong and -1 is
        // weak.
        QTest::newRow("2") << std::optional<double>(2.0) << "very strong";
        QTest::newRow("1") << std::optional<double>(1.0) << "strong";
        QTest::newRow("0.99") << std::optional<double>(0.99) << "near mean";
        QTest::newRow("0") << std::optional<double>(0.0) << "near mean";
        QTest::newRow("-0.99") << std::optional<double>(-0.99) << "near mean";
        QTest::newRow("-1") << std::optional<double>(-1.0) << "weak";
        QTest::newRow("-2.5") << std::optional<double>(-2.5) << "very weak";
        QTest::newRow("missing") << std::optional<double>() << "\u2014";
    }
    void valuation_label()
    {
        QFETCH(std::optional<double>, z);
        QFETCH(QString, label);
        QCOMPARE(reer::valuation_label(z), label);
    }

    void mean_line()
    {
        QVERIFY(reer::mean_line({}, 100.0).empty());
        // A single point is doubled so that the line has two ends; longer input keeps just its
        // first and last x.
        QCOMPARE(reer::mean_line({{5, 90}}, 100.0), (Series{{5, 100}, {5, 100}}));
        QCOMPARE(reer::mean_line({{1, 90}, {2, 95}, {3, 120}}, 101.5), (Series{{1, 101.5}, {3, 101.5}}));
    }
};

QTEST_MAIN(ReerWindowsTest)
#include "test_reer_windows.moc"
