/*
 * Checks the dividend arithmetic: reading rows, totals per year, growth, trailing and announced
 * payments, payment frequency, projections and a discounted dividend value. Dates are ISO text,
 * and the day that counts as today is passed in, so results do not depend on the clock. Growth and
 * discount inputs are in percent, while computed growth and yields come back as fractions. Cases
 * that have no answer must give an empty optional or an empty list, not 0.
 */
#include "analytics/dividends.h"
#include "payloads/dividend_rows.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <cmath>

using dividends::DividendRow;
using dividends::YearlyTotal;

namespace {

// Absolute tolerance, which suits the small per-share amounts compared here.
bool near(double a, double b, double eps = 1e-9)
{
    return std::abs(a - b) <= eps;
}

// Seven consecutive years with four payments each. The 2021 total is a parameter because it is the
// base year of the three-year growth test, where 0 must be refused. The 9.9 for 2025 is far from
// the rest, so a result that wrongly used the unfinished year would stand out.
std::vector<YearlyTotal> totals_2019_to_2025(double total_2021)
{
    std::vector<YearlyTotal> out;
    const double totals[] = {1.0, 1.1, total_2021, 1.3, 1.4, 1.6, 9.9};
    for (int i = 0; i < 7; ++i)
        out.push_back({2019 + i, 4, totals[i]});
    return out;
}

} // namespace

class DividendsTest : public QObject {
    Q_OBJECT
private slots:
    void reads_wire_rows()
    {
        const Json rows = Json::parse(
            R"([{"ex_date":"2023-05-02","amount_adj":"1.25"},{"ex_date":"2023-11-02","amount_adj":null},)"
            R"({"amount_adj":2},"junk"])");
        const auto parsed = dividends::dividend_rows(rows);
        // Every array element gives one row, even the plain string, so positions still match the
        // source. Fields that can't be read stay empty.
        QCOMPARE(parsed.size(), size_t(4));
        QCOMPARE(parsed[0].ex_date, QStringLiteral("2023-05-02"));
        QCOMPARE(parsed[0].amount_adj, std::optional<double>(1.25));
        QVERIFY(!parsed[1].amount_adj);
        QVERIFY(parsed[2].ex_date.isEmpty());
        QVERIFY(!parsed[3].amount_adj);
        // Anything but an array, here an object, reads as no rows.
        QVERIFY(dividends::dividend_rows(Json::object()).empty());
    }

    void yearly_totals_count_rows_without_amounts()
    {
        // The rows are out of order on purpose of the check: years must come out ascending. In
        // 2023 three rows count but two have amounts, 0.5 + 1.25 = 1.75. Rows without a readable
        // date belong to no year and are dropped.
        const std::vector<DividendRow> rows{
            {"2023-11-02", 0.5}, {"2022-05-02", 1.0}, {"2023-05-02", 1.25},
            {"2023-08-02", std::nullopt}, {"", 3.0}, {"n/a", 3.0}};
        const auto totals = dividends::yearly_totals(rows);
        QCOMPARE(totals.size(), size_t(2));
        QCOMPARE(totals[0].year, 2022);
        QCOMPARE(totals[0].count, 1);
        QCOMPARE(totals[1].year, 2023);
        QCOMPARE(totals[1].count, 3);
        QCOMPARE(totals[1].total, 1.75);
    }

    void dps_cagr_uses_complete_years()
    {
        const QDate today(2025, 6, 1);
        // 2025 is not complete: 3 years compares 2024 (1.6) with 2021 (1.2).
        const auto three = dividends::dps_cagr(totals_2019_to_2025(1.2), 3, today);
        QVERIFY(three);
        // The cube root of 1.6 / 1.2, less 1, is about 0.1006: a fraction, not 10.06 percent.
        QVERIFY(near(*three, std::pow(1.6 / 1.2, 1.0 / 3.0) - 1.0));
        QVERIFY(near(*dividends::dps_cagr(totals_2019_to_2025(1.2), 1, today), 1.6 / 1.4 - 1.0));
        // A base year total of 0 allows no growth ratio.
        QVERIFY(!dividends::dps_cagr(totals_2019_to_2025(0.0), 3, today));
        QVERIFY(!dividends::dps_cagr(totals_2019_to_2025(1.2), 6, today));  // 2018 absent
        // In mid-2019 the last complete year is 2018, which the totals do not contain.
        QVERIFY(!dividends::dps_cagr(totals_2019_to_2025(1.2), 3, QDate(2019, 6, 1)));
        // A span of 0 years would need the root of order zero.
        QVERIFY(!dividends::dps_cagr(totals_2019_to_2025(1.2), 0, today));
    }

    void trailing_dps_is_strictly_after_the_cutoff()
    {
        const QDate today(2025, 3, 10);
        // The cutoff is the same day one year earlier, and the row on that day is left out: 0.5 +
        // 0.25 = 0.75. This way a yearly payment on a fixed date is not counted twice.
        QCOMPARE(dividends::trailing_dps({{"2024-03-10", 1.0}, {"2024-03-11", 0.5}, {"2025-01-05", 0.25}}, today),
                 std::optional<double>(0.75));
        // Only a row on the cutoff day, or only a row without an amount, gives no figure rather
        // than 0.
        QVERIFY(!dividends::trailing_dps({{"2024-03-10", 1.0}}, today));
        QVERIFY(!dividends::trailing_dps({{"2024-09-10", std::nullopt}}, today));
        // Text that is no date never counts.
        QVERIFY(!dividends::trailing_dps({{"pending", 1.0}}, today));
    }

    // Four paid and one announced (ex-date ahead): the trailing figure is the four paid, one
    // going ex today among them; the announced one is listed apart, soonest first.
    void announced_dividend_is_not_trailing()
    {
        const QDate today(2026, 12, 27);
        const std::vector<dividends::DividendRow> rows{{"2026-02-09", 1.0102}, {"2026-05-11", 1.0102},
                                                       {"2026-08-10", 1.0102}, {"2026-12-27", 1.0102},
                                                       {"2027-03-08", std::nullopt}, {"2027-01-11", 1.0759}};
        const std::optional<double> dps = dividends::trailing_dps(rows, today);
        QVERIFY(dps);
        // QCOMPARE allows doubles a small relative difference, so adding four times and
        // multiplying by four may round differently.
        QCOMPARE(*dps, 4 * 1.0102);
        const std::vector<dividends::DividendRow> announced = dividends::announced_dividends(rows, today);
        // The input has March before January, so the order here proves the sort. The March row is
        // listed although its amount is unknown.
        QCOMPARE(announced.size(), size_t(2));
        QCOMPARE(announced[0].ex_date, QStringLiteral("2027-01-11"));
        QCOMPARE(announced[0].amount_adj, std::optional<double>(1.0759));
        QCOMPARE(announced[1].ex_date, QStringLiteral("2027-03-08"));
        QVERIFY(!dividends::trailing_dps({{"2027-01-11", 1.0759}}, today));
    }

    void infer_frequency_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("expected");  // empty: missing
        // Builds n dates at a fixed distance. The index is widened to qint64, the type addDays
        // takes.
        auto every = [](int n, int gap) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << QDate(2020, 1, 15).addDays(qint64(i) * gap).toString(Qt::ISODate);
            return out;
        };
        // Builds one date more than there are gaps, each gap counted from the date before it.
        auto from_gaps = [](std::initializer_list<int> gaps) {
            QDate day(2022, 1, 3);
            QStringList out{day.toString(Qt::ISODate)};
            for (int g : gaps) {
                day = day.addDays(g);
                out << day.toString(Qt::ISODate);
            }
            return out;
        };
        QTest::newRow("every 91 days") << every(8, 91) << "quarterly";
        QTest::newRow("every 30 days") << every(8, 30) << "monthly";
        QTest::newRow("every 182 days") << every(5, 182) << "semiannual";
        QTest::newRow("every 365 days") << every(5, 365) << "annual";
        // The median gap is 30 days, as in the monthly row, yet one gap of 90 spoils the pattern.
        // The median alone therefore does not decide the label.
        QTest::newRow("30, 30, 90 is irregular") << from_gaps({30, 30, 90}) << "irregular";
        QTest::newRow("two dates") << every(2, 91) << "";
        // Three separate dates are enough for a label, as the unsorted row below shows, so
        // payments on the same day must count as one date.
        QTest::newRow("three dates, two on one day")
            << QStringList{"2024-01-02", "2024-01-02", "2024-04-02"} << "";
        QTest::newRow("missing and short entries passed over")
            << QStringList{"2024-01-02", "", "2024", "garbage-text-here", "2024-04-02"} << "";
        // Sorting has to come before the gaps are measured, and the time part is ignored. In order
        // the dates are 91 and 91 days apart.
        QTest::newRow("unsorted, datetime text") << QStringList{"2024-07-01T00:00:00", "2024-01-01",
                                                                "2024-04-01"} << "quarterly";
        // Only the last six gaps: an old 400-day pause no longer makes it irregular.
        QTest::newRow("only recent gaps") << from_gaps({400, 91, 91, 91, 91, 91, 91}) << "quarterly";
        // Median of an even count is the mean of the middle two: (120 + 150) / 2 = 135.
        QTest::newRow("even median") << from_gaps({120, 120, 150, 150}) << "quarterly";
    }
    void infer_frequency()
    {
        QFETCH(QStringList, dates);
        QFETCH(QString, expected);
        const auto got = dividends::infer_frequency(std::vector<QString>(dates.begin(), dates.end()));
        // No label becomes an empty string, which is how the table writes a missing result.
        QCOMPARE(got.value_or(QString()), expected);
    }

    void infer_frequency_skips_missing_entries()
    {
        // The empty entry is skipped rather than breaking the series: the other three dates are 91
        // days apart each.
        const std::vector<std::optional<QString>> dates{
            QStringLiteral("2024-01-02"), std::nullopt, QStringLiteral("2024-04-02"),
            QStringLiteral("2024-07-02")};
        QCOMPARE(dividends::infer_frequency(dates), std::optional<QString>(QStringLiteral("quarterly")));
        QCOMPARE(dividends::PAYMENTS_PER_YEAR.at(QStringLiteral("quarterly")), 4);
        // An irregular payer has no number of payments per year, so code that looks one up must be
        // ready for a label without an entry.
        QVERIFY(!dividends::PAYMENTS_PER_YEAR.count(QStringLiteral("irregular")));
    }

    void project_dividends_reference()
    {
        // 10 percent growth on 1.00 gives 1.10, then 1.21. Four payments make 1.10 / 4 = 0.275
        // each, and the price of 50 makes the yield 1.10 / 50 = 0.022. The running total is per
        // 100 shares: 110, then 110 + 121 = 231.
        const auto rows = dividends::project_dividends(1.00, 10.0, 2, 4, 50.0);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].year, 1);
        QVERIFY(near(rows[0].dps, 1.10));
        QVERIFY(near(rows[0].per_payment, 0.275));
        QVERIFY(near(*rows[0].yield, 0.022));
        QVERIFY(near(rows[0].cumulative_per_100, 110.0));
        QVERIFY(near(rows[1].dps, 1.21));
        QVERIFY(near(rows[1].cumulative_per_100, 231.0));

        // An absent price or a price of 0 costs only the yield. The row itself must still exist,
        // or the index would be out of range.
        QVERIFY(!dividends::project_dividends(1.0, 5.0, 1, 1, std::nullopt)[0].yield);
        QVERIFY(!dividends::project_dividends(1.0, 5.0, 1, 1, 0.0)[0].yield);
    }

    void project_dividends_degenerate_data()
    {
        QTest::addColumn<std::optional<double>>("dps");
        QTest::addColumn<std::optional<double>>("growth");
        QTest::addColumn<int>("years");
        QTest::addColumn<int>("payments");
        // Each row breaks a single input while the price stays valid, and the whole projection
        // must then be empty, with no partial rows.
        QTest::newRow("no dps") << std::optional<double>() << std::optional<double>(5.0) << 3 << 4;
        QTest::newRow("negative dps") << std::optional<double>(-1.0) << std::optional<double>(5.0) << 3 << 4;
        QTest::newRow("no growth") << std::optional<double>(1.0) << std::optional<double>() << 3 << 4;
        QTest::newRow("no years") << std::optional<double>(1.0) << std::optional<double>(5.0) << 0 << 4;
        QTest::newRow("no payments") << std::optional<double>(1.0) << std::optional<double>(5.0) << 3 << 0;
    }
    void project_dividends_degenerate()
    {
        QFETCH(std::optional<double>, dps);
        QFETCH(std::optional<double>, growth);
        QFETCH(int, years);
        QFETCH(int, payments);
        QVERIFY(dividends::project_dividends(dps, growth, years, payments, 50.0).empty());
    }

    void growth_path()
    {
        // Two years at 8, then five fade steps of (8 - 3) / 5 = 1, so the last fade year lands
        // exactly on the terminal rate.
        QCOMPARE(dividends::growth_path(8.0, 3.0, 2, 5), (std::vector<double>{8, 8, 7, 6, 5, 4, 3}));
        // Without a fade the terminal rate does not appear in the path at all.
        QCOMPARE(dividends::growth_path(8.0, 3.0, 2, 0), (std::vector<double>{8, 8}));
        // A negative first stage counts as 0 years, and a single fade step goes straight to 3.
        QCOMPARE(dividends::growth_path(8.0, 3.0, -2, 1), (std::vector<double>{3}));
        QVERIFY(dividends::growth_path(std::nullopt, 3.0, 2, 5).empty());
        QVERIFY(dividends::growth_path(8.0, std::nullopt, 2, 5).empty());
    }

    void ddm_value_reference()
    {
        const auto r = dividends::ddm_value({.dps = 1.0, .discount_pct = 10.0, .growth_pct = 5.0,
                                             .terminal_pct = 2.0, .stage1_years = 2, .fade_years = 0});
        QCOMPARE(r.rows.size(), size_t(2));
        QCOMPARE(r.rows[1].year, 2);
        // The growth in a row stays in percent, as it was passed in.
        QCOMPARE(r.rows[1].growth, 5.0);
        QVERIFY(near(r.rows[0].dps, 1.05));
        // The factor is a divisor: present value is the dividend over 1.1 in year one and over
        // 1.21 in year two.
        QVERIFY(near(r.rows[0].discount_factor, 1.1));
        QVERIFY(near(r.rows[1].pv, 1.1025 / 1.21));
        QVERIFY(near(r.rows[1].cumulative_pv, 1.05 / 1.1 + 1.1025 / 1.21));
        QVERIFY(near(*r.pv_explicit, 1.05 / 1.1 + 1.1025 / 1.21));
        QVERIFY(near(*r.final_dps, 1.1025));
        QVERIFY(r.terminal_defined);
        // The last dividend grows once more at the terminal rate and is divided by the spread, 10
        // - 2 percent: 1.1025 * 1.02 / 0.08, about 14.057. It is worth that at the end of year
        // two, so it is discounted by 1.21 to about 11.617. With the explicit 1.866 the value is
        // about 13.483.
        QVERIFY(near(*r.terminal_value, 1.1025 * 1.02 / 0.08));
        QVERIFY(near(*r.pv_terminal, 1.1025 * 1.02 / 0.08 / 1.21));
        QVERIFY(near(*r.value, *r.pv_explicit + *r.pv_terminal));
    }

    void ddm_value_without_terminal()
    {
        // Discount equal to terminal growth: the Gordon sum diverges.
        const auto r = dividends::ddm_value({.dps = 2.0, .discount_pct = 3.0, .growth_pct = 6.0,
                                             .terminal_pct = 3.0, .stage1_years = 3, .fade_years = 2});
        // Three first-stage years and two fade years are still computed. The total stays empty,
        // since the explicit part alone would pass for a full value.
        QCOMPARE(r.rows.size(), size_t(5));
        QVERIFY(r.pv_explicit);
        QVERIFY(r.final_dps);
        QVERIFY(!r.terminal_value);
        QVERIFY(!r.pv_terminal);
        QVERIFY(!r.value);
        QVERIFY(!r.terminal_defined);
    }

    void ddm_value_empty_data()
    {
        QTest::addColumn<std::optional<double>>("dps");
        QTest::addColumn<std::optional<double>>("discount");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("fade");
        QTest::newRow("stage 0, fade 0") << std::optional<double>(1.0) << std::optional<double>(8.0) << 0 << 0;
        QTest::newRow("no dps") << std::optional<double>() << std::optional<double>(8.0) << 3 << 0;
        QTest::newRow("negative dps") << std::optional<double>(-1.0) << std::optional<double>(8.0) << 3 << 0;
        QTest::newRow("no discount rate") << std::optional<double>(1.0) << std::optional<double>() << 3 << 0;
        // A rate of -100 percent makes the discount factor 1 - 1 = 0, and dividing by it is
        // impossible.
        QTest::newRow("discount at -100") << std::optional<double>(1.0) << std::optional<double>(-100.0) << 3 << 0;
    }
    void ddm_value_empty()
    {
        QFETCH(std::optional<double>, dps);
        QFETCH(std::optional<double>, discount);
        QFETCH(int, stage);
        QFETCH(int, fade);
        const auto r = dividends::ddm_value({.dps = dps, .discount_pct = discount, .growth_pct = 5.0,
                                             .terminal_pct = 2.0, .stage1_years = stage, .fade_years = fade});
        QVERIFY(r.rows.empty());
        QVERIFY(!r.pv_explicit);
        QVERIFY(!r.value);
        QVERIFY(!r.final_dps);
        // The terminal part also counts as undefined here, even in rows where the discount rate of
        // 8 lies above the terminal 2, because there is no last dividend to grow.
        QVERIFY(!r.terminal_defined);
    }
};

// Supplies main and runs the slots. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(DividendsTest)
#include "test_dividends.moc"
