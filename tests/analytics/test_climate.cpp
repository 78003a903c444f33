/*
 * Checks the climate calculations on small synthetic archives whose answers can be worked out by
 * hand. Most archives come from daily, which fills a date range with constant values that a
 * callback can override, or from day, which sets just a date and a precipitation. The cases cover
 * date parsing, base-period normals and anomalies, dry runs, records, yearly and decade figures,
 * and reading rows from JSON. Many of them sit right at a threshold or a gap, so changing a limit
 * in the calculations shows up here.
 */
#include <QtTest>

#include "analytics/climate.h"
#include "payloads/climate_archive.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using namespace climate;

namespace {

// One row per calendar day from `from` to `to`, every value filled by `fill`.
Archive daily(const QDate& from, const QDate& to,
              const std::function<void(const QDate&, ArchiveDay&)>& fill = {})
{
    // The constants are set before the callback runs, so a callback only has to assign the fields
    // its test cares about. Expected values elsewhere lean on them, such as a mean of 5 and 1 mm
    // of rain a day.
    Archive out;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        ArchiveDay row;
        row.date = d.toString(Qt::ISODate);
        row.temp_max = 10;
        row.temp_mean = 5;
        row.temp_min = 0;
        row.precipitation_mm = 1;
        row.snowfall_cm = 0;
        row.wind_gusts_max = 20;
        if (fill)
            fill(d, row);
        out.push_back(row);
    }
    return out;
}

// An empty `precip` stands for a reading that is missing or could not be read, which is not the
// same as 0 mm.
ArchiveDay day(const char* date, std::optional<double> precip)
{
    ArchiveDay row;
    row.date = QString::fromLatin1(date);
    row.precipitation_mm = precip;
    return row;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it supplies the rows for the slot of the same name without the suffix, which then runs
// once per row.
class ClimateTest : public QObject {
    Q_OBJECT
private slots:
    void to_day_data();
    void to_day();
    void normals_need_twenty_base_years();
    void normal_window_pools_neighbours_data();
    void normal_window_pools_neighbours();
    void normal_lookup_and_anomaly();
    void day_mean();
    void longest_dry_run_data();
    void longest_dry_run();
    void archive_records();
    void archive_span();
    void annual_values_drop_short_years();
    void rolling_mean_breaks_on_gaps();
    void decade_rows();
    void archive_from_json_reads_text_numbers();
};

// An invalid QDate in the expected column means that the text must be refused.
void ClimateTest::to_day_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("extended") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("basic") << "20240229" << QDate(2024, 2, 29);
    // ISO week years differ from calendar years around New Year. Week 53 of 2020 starts on Monday
    // 2020-12-28, so its fifth day is 2021-01-01; the next row goes the other way, with week 1 of
    // 2025 starting in December 2024.
    QTest::newRow("week with day") << "2020-W53-5" << QDate(2021, 1, 1);
    QTest::newRow("basic week") << "2025W011" << QDate(2024, 12, 30);
    // Without a day number the week stands for its Monday.
    QTest::newRow("week without day") << "2024-W10" << QDate(2024, 3, 4);
    QTest::newRow("date-time") << "2024-02-29T00:00:00" << QDate();
    QTest::newRow("date with space time") << "2024-02-29 12:00" << QDate();
    QTest::newRow("no such day") << "2023-02-29" << QDate();
    // 2021 has only 52 ISO weeks, so this must not roll over into 2022.
    QTest::newRow("no week 53") << "2021-W53-1" << QDate();
    QTest::newRow("mixed form") << "2024-0229" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("text") << "yesterday" << QDate();
}

void ClimateTest::to_day()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto got = climate::to_day(WireValue(text));
    // value_or turns a missing result into an invalid date, which lets one comparison serve both
    // accepted and refused texts.
    QCOMPARE(got.value_or(QDate()), expected);
    const Json null_value;
    QVERIFY(!climate::to_day(WireValue(null_value)));
}

// The long archive covers 26 years of the 1991-2020 base period (1995 to 2020) and gets normals.
// The short one spans twenty years in total, but only 16 of them (2005 to 2020) lie in the base
// period, so it must get none.
void ClimateTest::normals_need_twenty_base_years()
{
    const Archive long_archive = daily(QDate(1995, 1, 1), QDate(2024, 12, 31));
    const NormalTable table = normal_table(long_archive);
    // One entry per calendar day, February 29 included.
    QCOMPARE(table.size(), size_t(366));
    QCOMPARE(normal_on(table, QDate(2023, 7, 1)), std::optional(5.0));
    QCOMPARE(base_period_mean(long_archive), std::optional(5.0));

    const Archive short_archive = daily(QDate(2005, 1, 1), QDate(2024, 12, 31));
    QVERIFY(normal_table(short_archive).empty());
    QVERIFY(!base_period_mean(short_archive));
    // Without a base mean the decades still report their own mean temperature, but there is
    // nothing to take an anomaly from.
    const auto rows = climate::decade_rows(short_archive);
    QCOMPARE(rows.size(), size_t(3)); // 2000s, 2010s, 2020s
    for (const DecadeRow& r : rows) {
        QVERIFY(r.tmean);
        QVERIFY(!r.anomaly);
    }
    QVERIFY(normal_table({}).empty());
}

// Each day's normal pools the seven calendar days from three before it to three after. Around
// February 29 that is six days with 30 values each plus 8 leap-day values, 188 in all, so marking
// the leap day gives 8 / 188 and marking an ordinary day in the window gives 30 / 188.
void ClimateTest::normal_window_pools_neighbours_data()
{
    QTest::addColumn<int>("marked_month");
    QTest::addColumn<int>("marked_day");
    QTest::addColumn<QDate>("lookup");
    QTest::addColumn<double>("expected");
    // 1991-2020 holds 30 years, 8 of them leap years. A value of 1 on the marked day of every
    // year, 0 elsewhere.
    QTest::newRow("feb 29 itself") << 2 << 29 << QDate(2024, 2, 29) << 8.0 / (30 * 6 + 8);
    QTest::newRow("mar 3 sees feb 29") << 2 << 29 << QDate(2023, 3, 3) << 8.0 / (30 * 6 + 8);
    // The window of March 4 starts on March 1, one day too late to take in the leap day.
    QTest::newRow("mar 4 does not") << 2 << 29 << QDate(2023, 3, 4) << 0.0;
    QTest::newRow("feb 29 pools feb 26") << 2 << 26 << QDate(2024, 2, 29) << 30.0 / (30 * 6 + 8);
    QTest::newRow("feb 29 pools mar 3") << 3 << 3 << QDate(2024, 2, 29) << 30.0 / (30 * 6 + 8);
    QTest::newRow("feb 25 not pooled") << 2 << 25 << QDate(2024, 2, 29) << 0.0;
    // The window wraps round the year end: January 1 pools December 29 to January 4, where 30 of
    // 210 values are marked.
    QTest::newRow("jan 1 wraps to dec 29") << 12 << 29 << QDate(2023, 1, 1) << 1.0 / 7;
    QTest::newRow("dec 31 wraps to jan 3") << 1 << 3 << QDate(2023, 12, 31) << 1.0 / 7;
}

void ClimateTest::normal_window_pools_neighbours()
{
    QFETCH(int, marked_month);
    QFETCH(int, marked_day);
    QFETCH(QDate, lookup);
    QFETCH(double, expected);
    const Archive archive = daily(QDate(1985, 1, 1), QDate(2024, 12, 31), [&](const QDate& d, ArchiveDay& r) {
        // Outside the base period every day is marked: it must not leak into the normals.
        const bool outside = d.year() < 1991 || d.year() > 2020;
        // A leaked outside year would add ones and lift the result, most plainly in the rows that
        // expect exactly 0.
        r.temp_mean = (outside || (d.month() == marked_month && d.day() == marked_day)) ? 1.0 : 0.0;
    });
    const NormalTable table = normal_table(archive);
    const auto got = normal_on(table, lookup);
    QVERIFY(got);
    QVERIFY2(std::abs(*got - expected) < 1e-12, qPrintable(QString::number(*got, 'g', 17)));
}

// The table holds March 1 alone, so a lookup on March 2 shows that a missing normal gives no value
// and no anomaly, rather than zero. An anomaly is the value minus the normal: 1.5 - 4.0 = -2.5.
void ClimateTest::normal_lookup_and_anomaly()
{
    const NormalTable table{{{3, 1}, 4.0}};
    QCOMPARE(normal_on(table, QStringLiteral("2025-03-01")), std::optional(4.0));
    QVERIFY(!normal_on(table, QStringLiteral("2025-03-02")));
    // A date text with a time part is refused here as well, although its day is in the table.
    QVERIFY(!normal_on(table, QStringLiteral("2025-03-01T10:00")));
    QCOMPARE(anomaly(table, QDate(2025, 3, 1), WireValue(1.5)), std::optional(-2.5));
    const QString text = QStringLiteral("6.25");
    QCOMPARE(anomaly(table, QStringLiteral("2025-03-01"), WireValue(text)), std::optional(2.25));
    QVERIFY(!anomaly(table, QDate(2025, 3, 1), WireValue()));
    QVERIFY(!anomaly(table, QDate(2025, 3, 2), WireValue(1.0)));
}

// The mean is the midpoint of the day's extremes, (12 + 3) / 2 = 7.5, and a number given as text
// counts. If either extreme is null or absent there is no mean, and JSON that is not an object
// gives none rather than an error.
void ClimateTest::day_mean()
{
    QCOMPARE(climate::day_mean(Json::parse(R"({"temp_max": 12, "temp_min": "3"})")), std::optional(7.5));
    QVERIFY(!climate::day_mean(Json::parse(R"({"temp_max": 12, "temp_min": null})")));
    QVERIFY(!climate::day_mean(Json::parse(R"({"temp_max": 12})")));
    QVERIFY(!climate::day_mean(Json::parse("[]")));
}

void ClimateTest::longest_dry_run_data()
{
    QTest::addColumn<Archive>("archive");
    QTest::addColumn<int>("days"); // 0 for missing
    QTest::addColumn<QString>("end");
    // The rows are out of order on purpose: May 1 and 2 form the run only once dates are compared.
    // 0.05 mm still counts as dry, while 0.1 mm in the next case is wet. May 3 is absent, so May 4
    // cannot extend the run.
    QTest::newRow("hole breaks the run")
        << Archive{day("2024-05-04", 0), day("2024-05-01", 0), day("2024-05-02", 0.05)} << 2
        << "2024-05-02";
    QTest::newRow("wet day breaks the run")
        << Archive{day("2024-05-01", 0), day("2024-05-02", 0.1), day("2024-05-03", 0),
                   day("2024-05-04", 0), day("2024-05-05", 0)}
        << 3 << "2024-05-05";
    // An unknown day is not assumed dry. That leaves two runs of one day each, and the earlier one
    // is reported.
    QTest::newRow("unreadable precipitation breaks the run")
        << Archive{day("2024-05-01", 0), day("2024-05-02", std::nullopt), day("2024-05-03", 0)} << 1
        << "2024-05-01";
    QTest::newRow("first run wins a tie")
        << Archive{day("2024-06-01", 0), day("2024-06-02", 0), day("2024-06-03", 5),
                   day("2024-06-04", 0), day("2024-06-05", 0)}
        << 2 << "2024-06-02";
    QTest::newRow("across a month end")
        << Archive{day("2024-02-28", 0), day("2024-02-29", 0), day("2024-03-01", 0)} << 3
        << "2024-03-01";
    // The row with an unreadable date is ignored although its precipitation is 0.
    QTest::newRow("no dry day") << Archive{day("2024-05-01", 3), day("bad", 0)} << 0 << "";
    QTest::newRow("empty") << Archive{} << 0 << "";
}

void ClimateTest::longest_dry_run()
{
    QFETCH(Archive, archive);
    QFETCH(int, days);
    QFETCH(QString, end);
    const DryRun run = climate::longest_dry_run(archive);
    // With no dry day both fields must be unset; a run of length 0 would fail here.
    if (days == 0) {
        QVERIFY(!run.days && !run.end);
        return;
    }
    QCOMPARE(run.days, std::optional(days));
    QCOMPARE(run.end, std::optional(end));
}

void ClimateTest::archive_records()
{
    // Index i holds January i + 1, so a[2] is January 3. The first four days are dry, which fixes
    // the longest dry run at 4 days ending on January 4.
    Archive a = daily(QDate(2020, 1, 1), QDate(2020, 1, 10), [](const QDate& d, ArchiveDay& r) {
        r.precipitation_mm = d.day() <= 4 ? 0.0 : 2.0;
        r.snowfall_cm = 0.02;
    });
    a[2].temp_max = 31;
    a[7].temp_max = 31; // the same record later in the list does not replace it
    a[5].temp_min = -12;
    a[6].precipitation_mm = 40;
    a[8].wind_gusts_max = 90;
    // Clearing the maximum on the day of the strongest gust checks that a missing field affects
    // only its own record.
    a[8].temp_max.reset();
    const auto records = climate::archive_records(a);
    QCOMPARE(records.size(), size_t(6));

    const QStringList labels{"warmest day", "coldest day", "wettest day", "deepest snow",
                             "longest dry run", "strongest gust"};
    const QStringList units{"\u00b0C", "\u00b0C", "mm", "cm", "days", "km/h"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(records[i].label, labels[i]);
        QCOMPARE(records[i].unit, units[i]);
    }
    QCOMPARE(records[0].value, std::optional(31.0));
    QCOMPARE(records[0].day, QStringLiteral("2020-01-03"));
    QCOMPARE(records[1].value, std::optional(-12.0));
    QCOMPARE(records[1].day, QStringLiteral("2020-01-06"));
    QCOMPARE(records[2].value, std::optional(40.0));
    QVERIFY(!records[3].value); // below the snow floor: none recorded
    // Snowfall was measured but stayed under the floor, so the day reads as text. When nothing was
    // measured at all, as in the archive further down, the day is empty instead.
    QCOMPARE(records[3].day, QStringLiteral("none recorded"));
    QCOMPARE(records[4].value, std::optional(4.0));
    QCOMPARE(records[4].day, QStringLiteral("2020-01-04"));
    QCOMPARE(records[5].value, std::optional(90.0));

    // Nothing behind a record: the row stays, with no value and no day.
    const auto empty = climate::archive_records(Archive{day("2020-01-01", std::nullopt)});
    QCOMPARE(empty.size(), size_t(6));
    for (const ArchiveRecord& r : empty) {
        QVERIFY(!r.value);
        QVERIFY(r.day.isEmpty());
    }

    // 0.05 cm is enough to count as a record, while the 0.02 cm used above is not.
    a[9].snowfall_cm = 0.05;
    QCOMPARE(climate::archive_records(a)[3].value, std::optional(0.05));
}

// The span runs from the earliest to the latest readable date, whatever the row order. Unreadable
// dates are skipped, and if none is readable there is no span.
void ClimateTest::archive_span()
{
    QVERIFY(!climate::archive_span({}));
    QVERIFY(!climate::archive_span(Archive{day("n/a", 0)}));
    const auto span = climate::archive_span(
        Archive{day("2010-05-01", 0), day("1999-12-31", 0), day("garbage", 0), day("2012-01-01", 0)});
    QVERIFY(span);
    QCOMPARE(span->first, QDate(1999, 12, 31));
    QCOMPARE(span->second, QDate(2012, 1, 1));
}

void ClimateTest::annual_values_drop_short_years()
{
    // 2001 and 2002 whole; 2003 with 299 days.
    Archive a = daily(QDate(2001, 1, 1), QDate(2003, 10, 26), [](const QDate& d, ArchiveDay& r) {
        r.temp_mean = d.year() - 2000;
        r.precipitation_mm = 0.5;
    });
    // Guards the fixture itself: the checks below depend on 2003 having exactly 299 days.
    QCOMPARE(QDate(2003, 1, 1).daysTo(QDate(2003, 10, 26)) + 1, 299);
    const auto means = annual_values(a);
    QCOMPARE(means, (std::vector<std::pair<int, double>>{{2001, 1.0}, {2002, 2.0}}));
    // The last argument asks for yearly sums instead of means: 365 days of 0.5 mm make 182.5.
    const auto totals = annual_values(a, QStringLiteral("precipitation_mm"), true);
    QCOMPARE(totals, (std::vector<std::pair<int, double>>{{2001, 182.5}, {2002, 182.5}}));
    // Lowering the required day count to 299 lets 2003 back in, so the limit is inclusive.
    QCOMPARE(annual_values(a, NORMAL_FIELD, false, 299).size(), size_t(3));
}

// The default window needs ten consecutive years. 2001 to 2010 average (1 + ... + 10) / 10 = 5.5;
// 2011 is missing, so the next full window is 2012 to 2021, and none may bridge the gap. A window
// of 0 gives nothing, and a window of 1 keeps every year.
void ClimateTest::rolling_mean_breaks_on_gaps()
{
    std::vector<std::pair<int, double>> values;
    for (int y = 2001; y <= 2010; ++y)
        values.emplace_back(y, y - 2000);
    for (int y = 2012; y <= 2021; ++y)
        values.emplace_back(y, 100);
    const auto trend = rolling_mean(values);
    QCOMPARE(trend, (std::vector<std::pair<int, double>>{{2010, 5.5}, {2021, 100.0}}));
    QVERIFY(rolling_mean(values, 0).empty());
    QCOMPARE(rolling_mean(values, 1).size(), values.size());
}

void ClimateTest::decade_rows()
{
    // 1990s: 1991-2020 base at 5 °C. 2000s: whole decade at 6 °C with hot and frost days.
    // 2010s: 299 days only.
    Archive a = daily(QDate(1990, 1, 1), QDate(2009, 12, 31), [](const QDate& d, ArchiveDay& r) {
        if (d.year() >= 2000) {
            r.temp_mean = 6;
            // One hot day and one frost day in each month make 120 of each over the decade.
            r.temp_max = d.day() == 1 ? 26.0 : 25.0; // 25.0 itself is not hot
            r.temp_min = d.day() == 2 ? -0.5 : 0.0;  // 0.0 itself is not frost
            r.snowfall_cm = 0.1;
        }
    });
    const Archive tail = daily(QDate(2010, 1, 1), QDate(2010, 10, 26));
    a.insert(a.end(), tail.begin(), tail.end());
    // The base period is 1991-2020: 1991-2009 at 5 and 6 plus ten months of 2010 at 5.
    const auto rows = climate::decade_rows(a);
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].decade, 1990);
    QCOMPARE(rows[1].decade, 2000);
    QCOMPARE(rows[2].decade, 2010);
    // The 1990s contain two leap years and the 2000s three, hence 3652 and 3653 days.
    QCOMPARE(rows[0].days, 3652);
    QCOMPARE(rows[1].days, 3653);
    QCOMPARE(rows[2].days, 299);

    const auto base = base_period_mean(a);
    QVERIFY(base);
    // The base mean mixes years at 5 and at 6 degrees, so it must fall strictly between them.
    // Nineteen full base years and ten months of 2010 are enough to have one.
    QVERIFY(*base > 5.0 && *base < 6.0);
    QVERIFY(std::abs(*rows[1].anomaly - (6.0 - *base)) < 1e-12);

    // Rates are per year of 365.25 days, counted from the days present: 3653 days are about 10.001
    // years, so 120 hot days come to just under 12 a year.
    const double years = 3653 / 365.25;
    QVERIFY(std::abs(*rows[1].hot - 120.0 / years) < 1e-9);
    QVERIFY(std::abs(*rows[1].frost - 120.0 / years) < 1e-9);
    QVERIFY(std::abs(*rows[1].precip - 3653.0 / years) < 1e-9);
    QVERIFY(std::abs(*rows[1].snow - 365.3 / years) < 1e-9);
    // The 1990s have readings but no hot day, so the rate is a real 0 and not a missing value.
    QCOMPARE(rows[0].hot, std::optional(0.0));

    // A 299-day decade keeps its means but has no rates.
    QCOMPARE(rows[2].tmean, std::optional(5.0));
    QCOMPARE(rows[2].tmax, std::optional(10.0));
    QVERIFY(rows[2].anomaly);
    QVERIFY(!rows[2].precip && !rows[2].snow && !rows[2].hot && !rows[2].frost);
}

// Numbers written as text are read as numbers, while null and absent keys both become missing
// values. A row without a date is kept with an empty one, so the row count still matches the
// input, and JSON that is not an array gives an empty archive.
void ClimateTest::archive_from_json_reads_text_numbers()
{
    const Json rows = Json::parse(R"([
        {"date": "2020-01-01", "temp_max": "12.5", "temp_mean": 7, "temp_min": null,
         "precipitation_mm": "0.0"},
        {"temp_max": 3}
    ])");
    const Archive a = archive_from_json(rows);
    QCOMPARE(a.size(), size_t(2));
    QCOMPARE(a[0].date, QStringLiteral("2020-01-01"));
    QCOMPARE(a[0].temp_max, std::optional(12.5));
    QCOMPARE(a[0].temp_mean, std::optional(7.0));
    QVERIFY(!a[0].temp_min);
    QCOMPARE(a[0].precipitation_mm, std::optional(0.0));
    QVERIFY(!a[0].wind_gusts_max);
    QVERIFY(a[1].date.isEmpty());
    QVERIFY(archive_from_json(Json::parse("{}")).empty());
}

// The .moc include that follows is needed because a Q_OBJECT class is defined in this source file
// rather than in a header.
QTEST_MAIN(ClimateTest)
#include "test_climate.moc"
