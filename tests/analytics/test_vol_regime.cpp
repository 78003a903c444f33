// The window a regime rank is taken over (from the series' own last date), the rank and word
// at the edges the board shows, and the nearest-rank band edges of a short window.
#include "analytics/vol_regime.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr double DAY = 86400.0;

// Daily points from day 0 with the given values.
Series daily(const std::vector<double>& ys)
{
    Series out;
    for (std::size_t i = 0; i < ys.size(); ++i) out.push_back({double(i) * DAY, ys[i]});
    return out;
}

}  // namespace

class VolRegimeTest : public QObject {
    Q_OBJECT
private slots:
    void rank_and_word_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("rank");
        QTest::addColumn<QString>("band");
        QTest::newRow("latest is the maximum") << std::vector<double>{3, 1, 2, 5} << 100.0 << "stress";
        QTest::newRow("latest below every other") << std::vector<double>{3, 4, 5, 6, 7, 8, 9, 10, 11, 1} << 10.0 << "subdued";
        QTest::newRow("ties count below") << std::vector<double>{2, 3, 1, 2} << 75.0 << "elevated";
        QTest::newRow("ninety is stress") << std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10, 9} << 90.0 << "stress";
        QTest::newRow("single point") << std::vector<double>{4} << 100.0 << "stress";
    }
    void rank_and_word()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, rank);
        QFETCH(QString, band);
        const vol::WindowRegime r = vol::window_regime(daily(values), std::nullopt);
        QCOMPARE(r.rank.value_or(-1), rank);
        QCOMPARE(r.band, band);
        QCOMPARE(r.values.size(), values.size());
    }

    void window_opens_at_the_series_last_date()
    {
        // Ten days of values; a five-day window keeps days 4..9 (the last x minus five days
        // is day 4), whatever today is.
        const Series s = daily({50, 40, 30, 20, 1, 2, 3, 4, 5, 3.5});
        const vol::WindowRegime full = vol::window_regime(s, std::nullopt);
        const vol::WindowRegime five = vol::window_regime(s, 5 * DAY);
        QCOMPARE(full.values.size(), std::size_t(10));
        QCOMPARE(five.values, (std::vector<double>{1, 2, 3, 4, 5, 3.5}));
        QCOMPARE(five.lo.value_or(0), 1.0);
        QCOMPARE(five.hi.value_or(0), 5.0);
        // The same print ranks differently with the window: the window is half the number.
        QCOMPARE(five.rank.value_or(0), 400.0 / 6.0);
        QCOMPARE(full.rank.value_or(0), 40.0);
        QCOMPARE(five.band, QStringLiteral("normal"));

        const vol::WindowRegime none = vol::window_regime({}, 5 * DAY);
        QVERIFY(!none.rank && !none.lo && none.values.empty());
        QCOMPARE(none.band, QStringLiteral("\u2014"));
    }

    void band_edges_of_nine()
    {
        const auto e = vol::band_edges({90, 10, 80, 20, 70, 30, 60, 40, 50});
        QVERIFY(e);
        QCOMPARE(e->p10, 10.0);
        QCOMPARE(e->p30, 30.0);
        QCOMPARE(e->p70, 70.0);
        QCOMPARE(e->p90, 90.0);
        QCOMPARE(e->median, 50.0);
        QVERIFY(!vol::band_edges({}));
        QCOMPARE(vol::mean_value(daily({1, 2, 6})).value_or(0), 3.0);
        QVERIFY(!vol::mean_value({}));
    }
};

QTEST_MAIN(VolRegimeTest)
#include "test_vol_regime.moc"
