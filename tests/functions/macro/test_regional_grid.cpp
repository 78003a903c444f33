// The regional datasets as the municipality browser reads them: the reference period of a
// grid (the newest period any region fills), the lookbacks that never slide to a neighbouring
// period, the 4-quarter sums that need all four quarters, the leading-zero trim of reform
// codes, the net of two flows, the labels, and the shapes an answer may come in.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "functions/macro/regional_grid.h"

using namespace functions::macro;

namespace {

using Obs = std::tuple<const char*, const char*, Json>;

// Builds an answer body from rows given in order; the order is kept, which the duplicate tests
// rely on. The value is a Json rather than a double so that a row can carry a number, a null or a
// number sent as text. The names table is fixed and has no entry for 0301, although tests use that
// region.
Json answer(const std::vector<Obs>& obs, const char* frequency = "Q")
{
    Json list = Json::array();
    for (const auto& [region, date, value] : obs) list.push_back({{"region", region}, {"date", date}, {"value", value}});
    return {{"regions", {{"0", "Norge"}, {"46", "Vestland"}, {"4601", "Bergen"}}}, {"frequency", frequency}, {"observations", list}};
}

// An unreadable date would stay in the list as an invalid QDate instead of being dropped, so
// callers must pass ISO dates.
HousingPoints points(const std::vector<std::pair<const char*, double>>& list)
{
    HousingPoints out;
    for (const auto& [d, v] : list) out.emplace_back(QDate::fromString(QString::fromLatin1(d), Qt::ISODate), v);
    return out;
}

// Keeps only year and month ("2024-10-01" gives "2024-10"), so a comparison through this helper
// doesn't check the day.
QStringList dates(const HousingPoints& p)
{
    QStringList out;
    for (const auto& [d, v] : p) out << d.toString(Qt::ISODate).left(7);
    return out;
}

QList<double> values(const HousingPoints& p)
{
    QList<double> out;
    for (const auto& [d, v] : p) out << v;
    return out;
}

}  // namespace


// Qt Test runs the private slots as tests; one whose name has a `_data` partner runs once for each
// row that partner adds. A failing QVERIFY or QCOMPARE returns from the slot, so the checks after
// it may rely on it.
class TestRegionalGrid : public QObject {
    Q_OBJECT
private slots:
    void reference_period_and_lookups()
    {
        // 2026K2 has a value for Bergen only; Oslo's older value does not stand in.
        const RegionalGrid g(answer({{"0301", "2025-04-01", 90}, {"0301", "2026-01-01", 95}, {"0301", "2026-04-01", nullptr},
                                     {"4601", "2025-01-01", 70}, {"4601", "2025-04-01", nullptr}, {"4601", "2025-07-01", 10},
                                     {"4601", "2025-10-01", 0},  {"4601", "2026-01-01", 5},      {"4601", "2026-04-01", "12.5"},
                                     {"4601", "2026-07-01", nullptr}, {"4601", "not a date", 999}}));
        // Bergen's July row is null and its 999 has no readable date, so neither moves the
        // reference period past April.
        QCOMPARE(g.ref_day(), std::optional<QDate>(QDate(2026, 4, 1)));
        QCOMPARE(g.regions().value(QStringLiteral("4601")), QStringLiteral("Bergen"));
        QCOMPARE(g.at_ref(QStringLiteral("4601")), std::optional<double>(12.5));
        QCOMPARE(g.at_ref(QStringLiteral("0301")), std::nullopt);
        QCOMPARE(g.at_ref(QStringLiteral("9999")), std::nullopt);
        // A year back is 2025-04-01 exactly: null there is missing although 2025-01-01 has one.
        QCOMPARE(g.year_ago(QStringLiteral("4601")), std::nullopt);
        // The lookback starts from the grid's reference period, not from the region's own newest
        // value, so Oslo has a year-ago figure even though its reference quarter is null.
        QCOMPARE(g.year_ago(QStringLiteral("0301")), std::optional<double>(90));
        // 2026-04 + 2026-01 + 2025-10 (a zero counts) + 2025-07.
        QCOMPARE(g.sum4_at_ref(QStringLiteral("4601")), std::optional<double>(27.5));
        // Oslo's reference quarter is null: no sum.
        QCOMPARE(g.sum4_at_ref(QStringLiteral("0301")), std::nullopt);
        // Null quarters and the unreadable date are left out, while the zero in 2025-10 stays.
        // Callers therefore can't assume that neighbouring points are one quarter apart.
        QCOMPARE(dates(g.series(QStringLiteral("4601"))), (QStringList{"2025-01", "2025-07", "2025-10", "2026-01", "2026-04"}));
        QCOMPARE(values(g.series(QStringLiteral("4601"))).last(), 12.5);
    }

    void regions_in_any_order()
    {
        // Regions interleaved, a region that is no text (read as the empty code) and one that
        // is missing: each observation lands in its own region's cells.
        Json a = answer({{"0301", "2026-01-01", 1}, {"4601", "2026-01-01", 2}, {"0301", "2026-04-01", 3},
                         {"4601", "2026-04-01", 4}, {"0301", "2026-07-01", 5}});
        // These rows are appended by hand because the helper can only write a text region. The
        // number 46 is not matched to the code "46"; it falls under the empty code, as does the
        // next row, which has no region. Both have the same date, so 7 replaces 6.
        a["observations"].push_back({{"region", 46}, {"date", "2026-07-01"}, {"value", 6}});
        a["observations"].push_back({{"date", "2026-07-01"}, {"value", 7}});
        a["observations"].push_back({{"region", "4601"}, {"date", "2026-07-01"}, {"value", 8}});
        const RegionalGrid g(a);
        QCOMPARE(values(g.series(QStringLiteral("0301"))), (QList<double>{1, 3, 5}));
        QCOMPARE(values(g.series(QStringLiteral("4601"))), (QList<double>{2, 4, 8}));
        QCOMPARE(values(g.series(QString())), (QList<double>{7}));  // the later of the two without a code
    }

    void later_duplicate_wins_and_annual_lookback()
    {
        // The two 2025 rows differ only in value, so list order alone makes 110 win over 7.
        const RegionalGrid a(answer({{"0", "2024-01-01", 100}, {"0", "2025-01-01", 7}, {"0", "2025-01-01", 110}}, "A"));
        QCOMPARE(a.frequency(), QStringLiteral("A"));
        QCOMPARE(a.at_ref(REGION_NATIONAL), std::optional<double>(110));
        // Annual data also looks back to the same date one year earlier: from 2025-01-01 to
        // 2024-01-01, giving 100. The rise to 110 is then 10 percent.
        QCOMPARE(a.year_ago(REGION_NATIONAL), std::optional<double>(100));
        QCOMPARE(regional_pct(a.at_ref(REGION_NATIONAL), a.year_ago(REGION_NATIONAL)).value(), 10.0);
        QCOMPARE(regional_period_label(a.ref_day(), a.frequency()), QStringLiteral("2025"));
    }

    // Bodies that are well shaped but hold no usable value. They must pass the shape check and
    // still give a grid whose lookups all come back missing.
    void empty_answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no observations") << QByteArray(R"({"regions": null})");
        QTest::newRow("only nulls") << QByteArray(R"({"observations": [{"region": "0301", "date": "2026-04-01", "value": null}]})");
        QTest::newRow("empty body") << QByteArray("null");
    }

    void empty_answers()
    {
        QFETCH(QByteArray, body);
        const Json j = Json::parse(body.toStdString());
        QVERIFY(regional_answer_shaped(j));
        const RegionalGrid g(j);
        QCOMPARE(g.ref_day(), std::nullopt);
        // None of these bodies names a frequency, so the grid falls back to quarterly.
        QCOMPARE(g.frequency(), QStringLiteral("Q"));
        QCOMPARE(g.at_ref(QStringLiteral("0301")), std::nullopt);
        QCOMPARE(g.year_ago(QStringLiteral("0301")), std::nullopt);
        QCOMPARE(g.sum4_at_ref(QStringLiteral("0301")), std::nullopt);
        QVERIFY(g.series(QStringLiteral("0301")).empty());
    }

    void answer_shapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shaped");
        QTest::newRow("a list") << QByteArray("[]") << false;
        QTest::newRow("observations not a list") << QByteArray(R"({"observations": 3})") << false;
        // A non-empty list in which no date can be read is rejected, while a single readable date
        // is enough to accept the next row's body, even with a broken row beside it.
        QTest::newRow("no date reads") << QByteArray(R"({"observations": [{"region": 0, "date": 0, "value": "x"}]})") << false;
        QTest::newRow("one date reads") << QByteArray(R"({"observations": [{"date": 0}, {"date": "2026-01-01"}]})") << true;
    }

    void answer_shapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, shaped);
        QCOMPARE(regional_answer_shaped(Json::parse(body.toStdString())), shaped);
    }

    void dataset_list()
    {
        // The third row has no key and is skipped without spoiling the other two. The first lacks
        // a frequency and reads as "Q"; the second lacks the stale flag and reads as not stale.
        const auto rows = read_regional_datasets(Json::parse(R"([{"key": "NO.KOM.SQM", "last_obs_date": "2026-07-01", "stale": true},
                                                                {"key": "NO.KOM.STOCK", "frequency": "A", "last_obs_date": "2026-01-01"},
                                                                {"frequency": "A"}])"));
        QVERIFY(rows);
        QCOMPARE(rows->size(), std::size_t(2));
        QCOMPARE(rows->at(0).frequency, QStringLiteral("Q"));
        QVERIFY(rows->at(0).stale);
        QVERIFY(!rows->at(1).stale);
        // An empty list is a valid answer with no datasets. A non-empty list without one usable
        // key, or a body that is not a list, gives no result at all.
        QVERIFY(read_regional_datasets(Json::array())->empty());
        QVERIFY(!read_regional_datasets(Json::parse(R"([{"key": 0}])")));
        QVERIFY(!read_regional_datasets(Json::object()));
    }

    void back_ym_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("back");
        QTest::addColumn<int>("to_year");
        QTest::addColumn<int>("to_month");
        QTest::newRow("across a year") << 2026 << 2 << 3 << 2025 << 11;
        QTest::newRow("a year") << 2026 << 4 << 12 << 2025 << 4;
        QTest::newRow("january back one") << 2026 << 1 << 1 << 2025 << 12;
        QTest::newRow("none") << 2026 << 7 << 0 << 2026 << 7;
        // The year has to round down here: C++ integer division truncates toward zero, so a plain
        // month count of -1 divided by 12 would give year 0 instead of -1.
        QTest::newRow("before year 0") << 0 << 1 << 1 << -1 << 12;
    }

    void back_ym()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, back);
        QFETCH(int, to_year);
        QFETCH(int, to_month);
        QCOMPARE(regional_back_ym(year, month, back), std::make_pair(to_year, to_month));
    }

    void sums_trims_and_nets()
    {
        // Only the zeros before the first non-zero value go; the one after the 4 is real data and
        // stays.
        QCOMPARE(values(regional_trim_leading_zeros(points({{"2024-01-01", 0}, {"2024-04-01", 0}, {"2024-07-01", 4}, {"2024-10-01", 0}, {"2025-01-01", 2}}))),
                 (QList<double>{4, 0, 2}));
        QVERIFY(regional_trim_leading_zeros(points({{"2024-01-01", 0}, {"2024-04-01", 0}})).empty());

        // Each sum is dated by its last quarter: 1+2+3+4 = 10 at 2024-10, then 2+3+4+5 = 14 at
        // 2025-01. The first three quarters get no point.
        const HousingPoints whole = regional_sum4q(points({{"2024-01-01", 1}, {"2024-04-01", 2}, {"2024-07-01", 3}, {"2024-10-01", 4}, {"2025-01-01", 5}}));
        QCOMPARE(dates(whole), (QStringList{"2024-10", "2025-01"}));
        QCOMPARE(values(whole), (QList<double>{10, 14}));
        // A gap drops every window it falls in; it never shortens one.
        const HousingPoints gap = regional_sum4q(points({{"2024-01-01", 1}, {"2024-04-01", 1}, {"2024-10-01", 1}, {"2025-01-01", 1}, {"2025-04-01", 1}, {"2025-07-01", 1}}));
        QCOMPARE(dates(gap), (QStringList{"2025-07"}));

        // Only dates present in both flows are netted: 12 - 5 = 7. The unmatched 2024-10 is
        // dropped, not treated as 10 - 0.
        const HousingPoints net = regional_net(points({{"2024-10-01", 10}, {"2025-01-01", 12}}), points({{"2025-01-01", 5}}));
        QCOMPARE(dates(net), (QStringList{"2025-01"}));
        QCOMPARE(values(net), (QList<double>{7}));
    }

    void net4_needs_both_windows()
    {
        const RegionalGrid in(answer({{"4601", "2025-07-01", 10}, {"4601", "2025-10-01", 10}, {"4601", "2026-01-01", 10}, {"4601", "2026-04-01", 10}}));
        const RegionalGrid out(answer({{"4601", "2025-07-01", 3}, {"4601", "2025-10-01", nullptr}, {"4601", "2026-01-01", 3}, {"4601", "2026-04-01", 3}}));
        const RegionalGrid out_whole(answer({{"4601", "2025-07-01", 3}, {"4601", "2025-10-01", 3}, {"4601", "2026-01-01", 3}, {"4601", "2026-04-01", 3}}));
        // The null 2025-10 outflow voids the result; summing what is there would give a misleading
        // 40 - 9 = 31. With all quarters present it is 40 - 12 = 28. A null grid pointer is
        // accepted and also gives no value.
        QCOMPARE(regional_net4(&in, &out, QStringLiteral("4601")), std::nullopt);
        QCOMPARE(regional_net4(&in, &out_whole, QStringLiteral("4601")), std::optional<double>(28));
        QCOMPARE(regional_net4(&in, nullptr, QStringLiteral("4601")), std::nullopt);
    }

    // The functions under test are called here, while the rows are built; the test slot only
    // compares the finished texts.
    void labels_and_percents_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quarter") << regional_quarter_label(QStringLiteral("2026-04-01")) << QStringLiteral("2026K2");
        QTest::newRow("quarter of nothing") << regional_quarter_label(QString()) << QStringLiteral("—");
        // Text that is no date is shown unchanged, whereas an empty string becomes a dash.
        QTest::newRow("quarter of text") << regional_quarter_label(QStringLiteral("n/a")) << QStringLiteral("n/a");
        QTest::newRow("year") << regional_period_label(QStringLiteral("2025-01-01"), QStringLiteral("A")) << QStringLiteral("2025");
        QTest::newRow("other cadence is a quarter") << regional_period_label(QStringLiteral("2025-10-01"), QStringLiteral("M")) << QStringLiteral("2025K4");
        QTest::newRow("pct up") << regional_pct1(2.345) << QStringLiteral("+2.3%");
        QTest::newRow("pct down") << regional_pct1(-0.4) << QStringLiteral("-0.4%");
        // Zero takes the plus sign too, so a dash is the only sign of a missing figure.
        QTest::newRow("pct zero") << regional_pct1(0.0) << QStringLiteral("+0.0%");
        QTest::newRow("pct missing") << regional_pct1(std::nullopt) << QStringLiteral("—");
        // A zero base has no percentage change, so the result is missing and shows as a dash
        // instead of an infinity.
        QTest::newRow("pct over a zero base") << regional_pct1(regional_pct(5, 0)) << QStringLiteral("—");
        QTest::newRow("pct of missing") << regional_pct1(regional_pct(std::nullopt, 4)) << QStringLiteral("—");
    }

    void labels_and_percents()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }
};

// Runs without an application object, which is enough because these tests use no widgets or event
// loop.
QTEST_APPLESS_MAIN(TestRegionalGrid)
#include "test_regional_grid.moc"
