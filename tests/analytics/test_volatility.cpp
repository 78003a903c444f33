/*
 * Checks the volatility functions on small inputs whose answers can be worked out by hand: where a
 * value ranks, the nearest-rank cuts, the word for a rank, and the series made from closes.
 * Table-driven slots read their rows from the matching _data slot, while the others build their
 * input inline. The close-based tests take expected values from other functions rather than
 * literals: trailing_vol is held against studies::realized_vol, and forward_vol against
 * trailing_vol. No state passes from one slot to the next.
 */
#include "analytics/volatility.h"

#include "analytics/studies.h"

#include <QtTest>

#include <cmath>

namespace {

// The sine makes the day-to-day changes vary, so the volatilities are not flat, and the closes
// stay at 95 or above, so ratios and logarithms are defined. A shorter series is a prefix of a
// longer one.
Series closes_series(int n)
{
    Series out;
    for (int i = 0; i < n; ++i)
        out.push_back({1000.0 + i * 86400.0, 100.0 + 5.0 * std::sin(i * 0.9) + 0.2 * i});
    return out;
}

} // namespace

class VolatilityTest : public QObject {
    Q_OBJECT
private slots:
    void percentile_rank_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("x");
        QTest::addColumn<std::optional<double>>("expected");
        const std::vector<double> five{3, 1, 4, 5, 2};
        QTest::newRow("maximum") << five << 5.0 << std::optional<double>(100.0);
        // The value itself counts, so the lowest of five ranks at 1/5 = 20, not 0. Only a value
        // below the whole window gets 0.
        QTest::newRow("minimum of distinct values") << five << 1.0 << std::optional<double>(20.0);
        QTest::newRow("ties count at or below") << std::vector<double>{1, 2, 2, 3} << 2.0
                                                << std::optional<double>(75.0);
        QTest::newRow("below every value") << five << 0.5 << std::optional<double>(0.0);
        // An empty window has no rank at all, which differs from the 0 of a value below
        // everything.
        QTest::newRow("empty") << std::vector<double>{} << 1.0 << std::optional<double>();
    }
    void percentile_rank()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, x);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(vol::percentile_rank(values, x), expected);
    }

    void quantiles_nearest_rank()
    {
        const std::vector<double> ten{10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        // The input is in descending order, so the function has to order it: the results are the
        // 1st, 3rd, 7th and 9th smallest of ten.
        QCOMPARE(vol::quantiles(ten), (std::vector<double>{1, 3, 7, 9}));
        QCOMPARE(vol::quantiles({4.2}), (std::vector<double>{4.2, 4.2, 4.2, 4.2}));
        QVERIFY(vol::quantiles({}).empty());
        // Cuts at the ends clamp to the first and last values.
        QCOMPARE(vol::quantiles({1, 2, 3}, {0, 50, 100}), (std::vector<double>{1, 2, 3}));
    }

    void band_label_data()
    {
        QTest::addColumn<std::optional<double>>("rank");
        QTest::addColumn<QString>("label");
        // A rank equal to a cut belongs to the band above it: 9.99 is still calm, 10 is subdued.
        QTest::newRow("9.99") << std::optional<double>(9.99) << "calm";
        QTest::newRow("10") << std::optional<double>(10.0) << "subdued";
        QTest::newRow("30") << std::optional<double>(30.0) << "normal";
        QTest::newRow("70") << std::optional<double>(70.0) << "elevated";
        QTest::newRow("89.9") << std::optional<double>(89.9) << "elevated";
        QTest::newRow("90") << std::optional<double>(90.0) << "stress";
        QTest::newRow("100") << std::optional<double>(100.0) << "stress";
        QTest::newRow("missing") << std::optional<double>() << "\u2014";
    }
    void band_label()
    {
        QFETCH(std::optional<double>, rank);
        QFETCH(QString, label);
        QCOMPARE(vol::band_label(rank), label);
    }

    void band_label_custom_cuts()
    {
        // The word follows from how many cuts the rank reaches. With the single cut 50, 60 reaches
        // one and takes the second word, 40 reaches none and takes the first.
        QCOMPARE(vol::band_label(60.0, {50}), QStringLiteral("subdued"));
        QCOMPARE(vol::band_label(40.0, {50}), QStringLiteral("calm"));
        // More than four cuts: only the first four are read.
        QCOMPARE(vol::band_label(99.0, {10, 20, 30, 40, 50}), QStringLiteral("stress"));
    }

    void window_values()
    {
        const Series s{{10, 1}, {20, 2}, {30, 3}};
        QCOMPARE(vol::window_values(s, 15.0), (std::vector<double>{2, 3}));
        // The start is inclusive: a point exactly at 20 stays in the window.
        QCOMPARE(vol::window_values(s, 20.0), (std::vector<double>{2, 3}));
        QCOMPARE(vol::window_values(s, std::nullopt), (std::vector<double>{1, 2, 3}));
        QVERIFY(vol::window_values(s, 31.0).empty());
        QVERIFY(vol::window_values({}, 1.0).empty());
    }

    void trailing_vol_lengths()
    {
        const int window = 5;
        // A change needs two closes, so five changes need six closes; five closes give no point.
        QVERIFY(vol::trailing_vol(closes_series(window), window).empty());
        const Series one = vol::trailing_vol(closes_series(window + 1), window);
        QCOMPARE(one.size(), size_t(1));
        QCOMPARE(one[0].first, closes_series(window + 1).back().first);

        // Percentage points of the fractional realised volatility, stamped where it ends.
        const Series closes = closes_series(12);
        std::vector<double> ys;
        for (const auto& p : closes)
            ys.push_back(p.second);
        const auto fractions = studies::realized_vol(ys, window);
        const Series out = vol::trailing_vol(closes, window);
        QCOMPARE(out.size(), size_t(12 - window));
        for (size_t k = 0; k < out.size(); ++k) {
            // The fractions line up with the closes and the first usable one is at index 5, so the
            // 7 points of out map to indexes 5 to 11.
            QCOMPARE(out[k].first, closes[k + window].first);
            QCOMPARE(out[k].second, *fractions[k + window] * 100.0);
        }
    }

    void forward_vol_stops_window_short()
    {
        const int window = 4;
        // At least 2 * window + 1 closes are required: 8 give nothing, and 9 give 5 points,
        // stamped on closes 0 to 4.
        QVERIFY(vol::forward_vol(closes_series(2 * window), window).empty());

        const Series closes = closes_series(2 * window + 1);
        const Series trailing = vol::trailing_vol(closes, window);
        const Series out = vol::forward_vol(closes, window);
        QCOMPARE(out.size(), size_t(window + 1));
        QCOMPARE(out.front().first, closes.front().first);
        QCOMPARE(out.back().first, closes[closes.size() - 1 - window].first);
        // Each point carries the volatility of the window that followed it.
        for (size_t i = 0; i < out.size(); ++i)
            QCOMPARE(out[i].second, trailing[i].second);
    }

    void premium_on_shared_days()
    {
        const Series implied{{1, 20}, {2, 22}, {3, 25}};
        const Series realized{{2, 15}, {3, 26}, {4, 10}};
        // Implied minus realised: 22 - 15 = 7 and 25 - 26 = -1. Days 1 and 4 exist on one side
        // only and drop out.
        QCOMPARE(vol::premium(implied, realized), (Series{{2, 7}, {3, -1}}));
    }

    void inversion_flags_and_stats()
    {
        const double year = 365.0;
        // Front above back (inverted) at x = 100 and 500; the newest shared x is 500.
        const Series front{{100, 30}, {200, 18}, {450, 20}, {500, 25}, {600, 1}};
        const Series back{{100, 25}, {200, 20}, {450, 20}, {500, 22}};
        QCOMPARE(vol::inversion_flags(front, back), (Series{{100, 1}, {200, 0}, {450, 0}, {500, 1}}));

        const auto stats = vol::inversion_stats(front, back, year);
        QVERIFY(stats);
        QCOMPARE(stats->x, 500.0);
        // The spread is back minus front, 22 - 25, so an inverted pair is negative.
        QCOMPARE(stats->spread, -3.0);
        QVERIFY(stats->inverted);
        QCOMPARE(stats->sessions, 4);
        QCOMPARE(stats->inverted_sessions, 2);
        QCOMPARE(stats->inverted_pct, 50.0);
        QCOMPARE(stats->last_inversion, std::optional<double>(500.0));
        QCOMPARE(stats->inversions_1y, 1);  // x = 100 is 400 before the last x

        const auto calm = vol::inversion_stats({{1, 10}, {2, 10}}, {{1, 12}, {2, 10}}, year);
        QVERIFY(calm);
        QVERIFY(!calm->inverted);  // equal is not inverted
        QCOMPARE(calm->inverted_sessions, 0);
        QVERIFY(!calm->last_inversion);

        QVERIFY(!vol::inversion_stats({{1, 10}}, {{2, 10}}, year));
    }
};

QTEST_MAIN(VolatilityTest)
#include "test_volatility.moc"
