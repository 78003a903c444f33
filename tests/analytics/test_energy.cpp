/*
 * Runs Qt Test checks on the energy functions that turn dated prints into seasonal bands: ISO week
 * keys, reference years, the low, mean and high per week, one year's path, lookups by date,
 * position in a range and week-to-week change. Longer histories come from fridays(), whose values
 * encode ISO year and week, so an expected number can be traced back to its print. Slots ending in
 * _data fill a table, and Qt Test then runs the slot of the same stem once per row. The slots
 * share no state.
 */
#include <QtTest>

#include "analytics/energy.h"

#include <cmath>

using namespace energy;

namespace {

// One print every Friday from `from` to `to`, valued ISO year × 100 + ISO week, so a band's
// low, mean and high tell which years went into it.
std::vector<Point> fridays(QDate from, const QDate& to)
{
    // Moves the start forward to the first Friday: 2014-01-01, a Wednesday, becomes 2014-01-03.
    // Steps of seven days then stay on Fridays, so each ISO week gets exactly one print.
    while (from.dayOfWeek() != Qt::Friday)
        from = from.addDays(1);
    std::vector<Point> out;
    for (QDate d = from; d <= to; d = d.addDays(7)) {
        const auto [y, w] = iso_key(d);
        // The year is the ISO one and not d.year(): Friday 2021-01-01 is worth 202053, and
        // 2021-01-08 is worth 202101.
        out.push_back({d, y * 100.0 + w});
    }
    return out;
}

// Builds a band entry by hand, one either side of the mean, so that normal_change can be checked
// against means chosen by the caller.
WeekBand week_band(int week, double mean)
{
    return {week, mean - 1, mean, mean + 1, {2020, 2021, 2022, 2023, 2024}};
}

} // namespace

class EnergyTest : public QObject {
    Q_OBJECT
private slots:
    void iso_key_data();
    void iso_key();
    void reference_years_data();
    void reference_years();
    void band_needs_every_year();
    void band_values_and_replacement();
    void band_of_short_history_is_empty();
    void year_path_uses_iso_year();
    void value_at_or_before();
    void position_in_range_data();
    void position_in_range();
    void normal_change();
};

void EnergyTest::iso_key_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("week");
    QTest::newRow("2025-01-03") << QDate(2025, 1, 3) << 2025 << 1;
    QTest::newRow("2021-01-01 in 2020 w53") << QDate(2021, 1, 1) << 2020 << 53;
    // An ISO week belongs to the year that holds its Thursday. This Monday's Thursday is
    // 2025-01-02, so the week counts for 2025.
    QTest::newRow("2024-12-30 in 2025 w1") << QDate(2024, 12, 30) << 2025 << 1;
    QTest::newRow("mid year") << QDate(2023, 6, 16) << 2023 << 24;
}

void EnergyTest::iso_key()
{
    QFETCH(QDate, day);
    QFETCH(int, year);
    QFETCH(int, week);
    // The qualifier is needed: inside the class a bare iso_key finds this slot, which takes no
    // arguments. The other slots named after the function they test do the same.
    QCOMPARE(energy::iso_key(day), std::make_pair(year, week));
}

void EnergyTest::reference_years_data()
{
    QTest::addColumn<QDate>("newest");
    QTest::addColumn<QDate>("through");
    QTest::addColumn<int>("first");
    QTest::newRow("newest in iso week 1 of 2025") << QDate(2025, 1, 3) << QDate() << 2020;
    // The five years end just before the newest print's ISO year, here 2020, giving 2015 to 2019.
    // Going by the calendar year 2021 would start at 2016.
    QTest::newRow("newest in iso week 53 of 2020") << QDate(2021, 1, 1) << QDate() << 2015;
    QTest::newRow("through overrides the newest") << QDate(2025, 1, 3) << QDate(2019, 7, 1) << 2014;
}

void EnergyTest::reference_years()
{
    QFETCH(QDate, newest);
    QFETCH(QDate, through);
    QFETCH(int, first);
    // The years count back from the newest date, so the 2010 point must not pull them earlier, and
    // years without any print are still listed.
    const std::vector<Point> pts{{QDate(2010, 1, 8), 1.0}, {newest, 2.0}};
    const auto years = energy::reference_years(
        pts, BAND_SPAN, through.isValid() ? std::optional(through) : std::nullopt);
    QCOMPARE(years, (std::vector<int>{first, first + 1, first + 2, first + 3, first + 4}));
    QVERIFY(energy::reference_years({}).empty());
}

void EnergyTest::band_needs_every_year()
{
    // Reference years 2016 to 2020: only 2020 has an ISO week 53.
    const auto pts = fridays(QDate(2014, 1, 1), QDate(2021, 6, 4));
    // The newest print is in ISO year 2021, so 2014, 2015 and the unfinished 2021 stay out of the
    // band.
    const Band band = seasonal_band(pts);
    QCOMPARE(band.size(), size_t(52));
    QVERIFY(!band.count(53));
    QCOMPARE(band.begin()->first, 1);
    QCOMPARE(band.rbegin()->first, 52);
    for (const auto& [week, b] : band) {
        QCOMPARE(b.week, week);
        QCOMPARE(b.years, (std::vector<int>{2016, 2017, 2018, 2019, 2020}));
    }

    // Dropping one year's week 10 drops that week from the band and nothing else.
    std::vector<Point> holed;
    for (const Point& p : pts)
        if (energy::iso_key(p.date) != std::make_pair(2018, 10))
            holed.push_back(p);
    const Band gap = seasonal_band(holed);
    QVERIFY(!gap.count(10));
    QCOMPARE(gap.size(), size_t(51));
}

void EnergyTest::band_values_and_replacement()
{
    auto pts = fridays(QDate(2019, 1, 1), QDate(2025, 3, 7));
    // A revised print later in the same ISO week replaces the first one.
    const QDate revised(2022, 3, 12); // Saturday of ISO week 10 of 2022
    pts.push_back({revised, 999999.0});
    // The revised print was appended after the 2025 ones, so sorting puts the series back in date
    // order, with the revision right after the Friday it replaces.
    std::sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.date < b.date; });

    const Band band = seasonal_band(pts);
    QVERIFY(band.count(20));
    const WeekBand& b = band.at(20);
    // The 2019 and 2025 prints must not count: with 2019 the low would be 201920.
    QCOMPARE(b.low, 202020.0);
    QCOMPARE(b.high, 202420.0);
    QCOMPARE(b.mean, 202220.0);
    // If the first print of the week had been kept, the high would be 202410.
    QCOMPARE(band.at(10).high, 999999.0);
    QCOMPARE(band.at(10).low, 202010.0);
}

void EnergyTest::band_of_short_history_is_empty()
{
    const auto pts = fridays(QDate(2022, 1, 1), QDate(2025, 5, 2));
    // The reference years ignore coverage. 2020 and 2021 have no prints here, so no week has all
    // five years and the band below is empty.
    QCOMPARE(energy::reference_years(pts), (std::vector<int>{2020, 2021, 2022, 2023, 2024}));
    QVERIFY(seasonal_band(pts).empty());
}

void EnergyTest::year_path_uses_iso_year()
{
    const auto pts = fridays(QDate(2020, 12, 1), QDate(2021, 1, 22));
    const auto path2020 = year_path(pts, 2020);
    QCOMPARE(path2020.back().first, 53); // Friday 2021-01-01
    QCOMPARE(path2020.back().second, 202053.0);
    const auto path2021 = year_path(pts, 2021);
    // Only the Fridays 8, 15 and 22 January belong to ISO 2021, as weeks 1 to 3; 1 January went to
    // the 2020 path.
    QCOMPARE(path2021.size(), size_t(3));
    QCOMPARE(path2021.front().first, 1);
    QVERIFY(std::is_sorted(path2021.begin(), path2021.end()));
}

void EnergyTest::value_at_or_before()
{
    const std::vector<Point> pts{{QDate(2024, 1, 5), 1.0}, {QDate(2024, 1, 12), 2.0},
                                 {QDate(2024, 3, 1), 3.0}};
    QVERIFY(!energy::value_at_or_before(pts, QDate(2024, 1, 4)));
    QCOMPARE(energy::value_at_or_before(pts, QDate(2024, 1, 5)), std::optional(1.0));
    QCOMPARE(energy::value_at_or_before(pts, QDate(2024, 2, 15)), std::optional(2.0)); // in the gap
    QCOMPARE(energy::value_at_or_before(pts, QDate(2030, 1, 1)), std::optional(3.0));
    QVERIFY(!energy::value_at_or_before({}, QDate(2024, 1, 1)));
}

void EnergyTest::position_in_range_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("has_value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("present");
    // The result is a percentage of the range and isn't clamped: (110 − 90) / (100 − 90) × 100 =
    // 200.
    QTest::newRow("above the range") << 110.0 << true << 90.0 << 100.0 << 200.0 << true;
    QTest::newRow("below the range") << 85.0 << true << 90.0 << 100.0 << -50.0 << true;
    QTest::newRow("inside") << 92.5 << true << 90.0 << 100.0 << 25.0 << true;
    // A range of zero width would mean dividing by zero, so there is no answer.
    QTest::newRow("flat range") << 95.0 << true << 100.0 << 100.0 << 0.0 << false;
    QTest::newRow("value missing") << 0.0 << false << 90.0 << 100.0 << 0.0 << false;
}

void EnergyTest::position_in_range()
{
    QFETCH(double, value);
    QFETCH(bool, has_value);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, expected);
    QFETCH(bool, present);
    const auto got = energy::position_in_range(has_value ? std::optional(value) : std::nullopt, low, high);
    QCOMPARE(got.has_value(), present);
    if (present)
        QVERIFY(std::abs(*got - expected) < 1e-9);
}

void EnergyTest::normal_change()
{
    Band band;
    // Squares make each step between neighbouring weeks different, so using the wrong predecessor
    // shows. Week 30 is left out to make a hole.
    for (int w = 1; w <= 52; ++w)
        if (w != 30)
            band.emplace(w, week_band(w, 100.0 + w * w));
    // Week 1 wraps to the band's highest week.
    QCOMPARE(energy::normal_change(band, 1), std::optional(101.0 - (100.0 + 52 * 52)));
    QCOMPARE(energy::normal_change(band, 5), std::optional(25.0 - 16.0));
    QVERIFY(!energy::normal_change(band, 30));
    QVERIFY(!energy::normal_change(band, 31)); // predecessor without a band
    QVERIFY(!energy::normal_change(band, 53));
    QVERIFY(!energy::normal_change(Band{}, 1));

    // From a real band the normal change equals the mean of the year-by-year changes.
    const auto pts = fridays(QDate(2014, 1, 1), QDate(2021, 6, 4));
    const Band real = seasonal_band(pts);
    // Within each year week 2 is one above week 1, as 201802 is above 201801, so the means differ
    // by 1 too.
    QCOMPARE(energy::normal_change(real, 2), std::optional(1.0));
}

// Supplies main(). The moc output has to be included below because the Q_OBJECT class is defined
// in this .cpp and not in a header.
QTEST_MAIN(EnergyTest)
#include "test_energy.moc"
