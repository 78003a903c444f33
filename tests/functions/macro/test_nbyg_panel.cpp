// NBYG: flow rows read as trailing twelve-month sums that never shorten or slide over a gap,
// stock rows as levels, the non-residential all-types row in m² while its chart stays in
// thousands, the summed bankruptcies that leave out a quarter one branch lacks, the annual
// turnover change, the SA permits step, the latest request with its repeated keys, then
// against the stand-in: every row with its history, the rebased preset, and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include "functions/macro/nbyg_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::macro;

namespace {

// The tone is kept as a dynamic property on the status label. Comparing its text avoids any
// dependence on the palette.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString note(const QWidget* p) { return find_named<ElidedLabel>(p, "chartNote")->text(); }

// Monthly points from `first`, one a month, leaving out the months listed in `gaps`.
Json months(const QDate& first, const std::vector<double>& values, const QList<QDate>& gaps = {})
{
    // Starting from an explicit array means that an empty list of values still gives an array of
    // observations and not a null.
    Json list = Json::array();
    QDate d = first;
    for (const double v : values) {
        while (gaps.contains(d)) d = d.addMonths(1);
        // A gap moves the later values along and drops none of them. With 23 values from December
        // 2024 and May 2026 left out, the last value lands on November 2026 instead of October.
        list.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"value", v}});
        d = d.addMonths(1);
    }
    return {{"unit", "count"}, {"observations", list}};
}

// The row is found by its label, so this text has to match the one on the board. Its figures come
// from NO.BYGG.PIPE.START.
const QString PERMITTED = QStringLiteral("Dwellings permitted");

}  // namespace

// Most of these cases hand small histories to the arrival callbacks, so that each sum or change
// can be worked out by hand. The last two load from the server and check that the same cells fill
// in.
class TestNbygPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // This runs before each test function and each data row, so a fault left by a case that
    // stopped early cannot reach the next one.
    void init() { QVERIFY(fx_.clear_faults()); }

    void flow_rows_sum_whole_calendar_windows_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("sum12");
        QTest::addColumn<QString>("yy");
        QTest::addColumn<QString>("month");
        // Twelve tens cover December 2024 to November 2025, and twelve elevens the year after. The
        // sums are 120 and 132, so the change is +10.00%.
        std::vector<double> two_years(12, 10.0);
        two_years.insert(two_years.end(), 12, 11.0);
        QTest::newRow("two whole years") << months(QDate(2024, 12, 1), two_years) << "11" << "132" << "+10.00%" << "2026M11";
        // 2026-05 missing: no window that covers it gets a sum; the last sum is April's, and
        // April a year before has no whole window.
        QTest::newRow("a missing month") << months(QDate(2024, 12, 1), std::vector<double>(23, 10.0), {QDate(2026, 5, 1)})
                                         << "10" << "120" << "—" << "2026M11";
        // Five points from July to November give a latest value of 9, but cannot fill a window.
        // Both derived columns therefore stay empty, and no partial sum of 35 is shown.
        QTest::newRow("under twelve months") << months(QDate(2026, 7, 1), {5, 6, 7, 8, 9}) << "9" << "—" << "—" << "2026M11";
    }

    void flow_rows_sum_whole_calendar_windows()
    {
        QFETCH(Json, answer);
        QFETCH(QString, latest);
        QFETCH(QString, sum12);
        QFETCH(QString, yy);
        QFETCH(QString, month);
        auto p = housing_handed<NbygPanel>(fx_);
        // No latest answer is handed in, so the value, the sum, the change and the month all come
        // from this one history.
        p->_levels_arrived(QStringLiteral("NO.BYGG.PIPE.START"), answer);
        QCOMPARE(table_cell(p.get(), "board", PERMITTED, QStringLiteral("Latest")), latest);
        QCOMPARE(table_cell(p.get(), "board", PERMITTED, QStringLiteral("12M sum")), sum12);
        QCOMPARE(table_cell(p.get(), "board", PERMITTED, QStringLiteral("%Y/Y")), yy);
        QCOMPARE(table_cell(p.get(), "board", PERMITTED, QStringLiteral("Month")), month);
        // The ribbon must agree with the board in each row of the table, including the rows where
        // there is no change to show.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("permits 12m y/y"))->first, yy);
    }

    void sums_helper_never_shortens_a_window()
    {
        const HousingPoints points = {{QDate(2025, 1, 1), 1}, {QDate(2025, 2, 1), 1}};
        // Two months give an empty result, not a short sum of 2.
        QVERIFY(housing_sum12(points).empty());
        HousingPoints year;
        // Each month's value is its own number, so January to December add up to 78 and a wrong
        // window would show in the total.
        for (int m = 1; m <= 12; ++m) year.emplace_back(QDate(2025, m, 1), m);
        year.emplace_back(QDate(2025, 12, 15), 100);  // the later point of a month counts
        const HousingPoints sums = housing_sum12(year);
        // Two sums come out, because both December points close a full window. The count is
        // written as size_t so that both sides of the comparison have the same type.
        QCOMPARE(sums.size(), size_t(2));
        // January to November add up to 66, and the later December value of 100 makes 166.
        // Counting both December points would give 178.
        QCOMPARE(sums.back().second, 166.0);
    }

    void stocks_thousands_and_stale_marks()
    {
        auto p = housing_handed<NbygPanel>(fx_);
        // Two of the three rows are flagged stale, and the status further down counts them. The
        // second value in each row is the previous one.
        p->_latest_arrived_cb(Json::array({latest_row("NO.BYGG.PIPE.START", 2100, 2000, "2026-11-01", true, "M"),
                                           latest_row("NO.BYGG.NONRES", 250.5, 240, "2026-11-01", false, "M"),
                                           latest_row("NO.REGNET.CONSTR", 1.5, 0.5, "2026-10-01", true, "Q")}));
        QCOMPARE(table_cell(p.get(), "board", PERMITTED, QStringLiteral("Month")), QStringLiteral("2026M11 ⚠"));
        // The ribbon's date carries the same mark as the board, so a stale answer is visible in
        // both places.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("as of"))->first, QStringLiteral("2026M11 ⚠"));
        // The series is in thousands, so 250.5 is shown as 250,500.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("All types (from 1000 m²)"), QStringLiteral("Latest")), QStringLiteral("250,500"));
        QCOMPARE(table_cell(p.get(), "outlook", QStringLiteral("REGNET expected output"), QStringLiteral("Latest")), QStringLiteral("+1.50% q/q"));
        QVERIFY2(p->status_label()->text().contains(QStringLiteral("2 stale")), qPrintable(p->status_label()->text()));

        // A stock without the same month a year earlier has no %Y/Y.
        p->_levels_arrived(QStringLiteral("NO.BYGG.PIPE.UNDER"), months(QDate(2026, 3, 1), {33000, 33100, 33300}));
        // The points run from March to May 2026, and the last of them is the level shown.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Under construction (stock)"), QStringLiteral("Latest")), QStringLiteral("33,300"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Under construction (stock)"), QStringLiteral("12M sum")), QStringLiteral("—"));
        // The last point is May 2026 and there is no May 2025, so no nearby month is used in its
        // place.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Under construction (stock)"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("under constr"))->first, QStringLiteral("33,300"));

        // The all-types history is read in m² on the board and plotted in thousands.
        p->_levels_arrived(QStringLiteral("NO.BYGG.NONRES"), months(QDate(2026, 10, 1), {240, 250.5}));
        // The scale applies to a value from the history just as it did to the value from the
        // latest row.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("All types (from 1000 m²)"), QStringLiteral("Latest")), QStringLiteral("250,500"));
        // Both series of the overlay are handed in before it is chosen, so the chart can be
        // checked without waiting for a request.
        p->_levels_arrived(QStringLiteral("NO.BYGG.NONRES.SA"), months(QDate(2026, 10, 1), {245, 248}));
        find_named<QComboBox>(p.get(), "overlay_combo")->setCurrentIndex(5);
        const auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        QCOMPARE(chart->series_count(), 2);
        // The last curve is the unadjusted series, since the adjusted one ends at 248. Its value
        // stays at 250.5, which shows that the board's factor of 1000 does not reach the chart.
        QCOMPARE(chart->series_curves().back()->ys().back(), 250.5);
    }

    void bankruptcies_turnover_and_permits_step()
    {
        auto p = housing_handed<NbygPanel>(fx_);
        // The six quarters run from the second quarter of 2025 to the third of 2026, so the second
        // point is the year-earlier one for the last.
        p->_levels_arrived(QStringLiteral("NO.BANKR.BLDG"), history(QDate(2026, 7, 1), 3, {10, 11, 12, 13, 14, 15}));
        p->_levels_arrived(QStringLiteral("NO.BANKR.CIVIL"), history(QDate(2026, 7, 1), 3, {1, 1, 1, 1, 1, 2}));
        // Two of the three branches are in. The row must not show their sum of 17, which would
        // look like a complete total.
        QCOMPARE(table_cell(p.get(), "bankr", QStringLiteral("Construction, summed"), QStringLiteral("Qtr")), QStringLiteral("<none>"));
        // Specialised lacks 2025K3, so that quarter drops out of the sum and 2026K3 has no
        // year-earlier sum.
        Json spec = history(QDate(2026, 7, 1), 3, {20, 20, 20, 20, 20, 25});
        // The second observation is the third quarter of 2025, exactly the one the year change
        // needs.
        spec["observations"].erase(spec["observations"].begin() + 1);
        p->_levels_arrived(QStringLiteral("NO.BANKR.SPEC"), spec);
        // The last quarter adds up to 15 + 2 + 25 = 42.
        QCOMPARE(table_cell(p.get(), "bankr", QStringLiteral("Construction, summed"), QStringLiteral("Qtr")), QStringLiteral("42"));
        QCOMPARE(table_cell(p.get(), "bankr", QStringLiteral("Construction, summed"), QStringLiteral("As of")), QStringLiteral("2026K3"));
        // The other two branches have 11 + 1 = 12 in that quarter. Setting 42 against it would
        // give a huge false rise, so the cell is a dash.
        QCOMPARE(table_cell(p.get(), "bankr", QStringLiteral("Construction, summed"), QStringLiteral("%Y/Y")), QStringLiteral("—"));

        // Turnover: the previous calendar year, or nothing.
        p->_latest_arrived_cb(Json::array({latest_row("NO.CONSTR.TURNOVER", 700000, 650000, "2025-01-01", false, "A")}));
        // A step of 24 months puts the points in 2023 and 2025. There is no 2024, so neither the
        // 2023 figure nor the 650000 in the latest row is used for the change.
        p->_levels_arrived(QStringLiteral("NO.CONSTR.TURNOVER"), history(QDate(2025, 1, 1), 24, {600000, 700000}));
        QCOMPARE(table_cell(p.get(), "health", QStringLiteral("Turnover (NOK bn, annual)"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        // The value of 700000 is divided by 1000 to match the billions in the row's label.
        QCOMPARE(table_cell(p.get(), "health", QStringLiteral("Turnover (NOK bn, annual)"), QStringLiteral("Latest")), QStringLiteral("700.00"));
        p->_levels_arrived(QStringLiteral("NO.CONSTR.TURNOVER"), history(QDate(2025, 1, 1), 12, {640000, 700000}));
        // Now 2024 is present, and 700000 over 640000 is 1.09375, shown as +9.38%.
        QCOMPARE(table_cell(p.get(), "health", QStringLiteral("Turnover (NOK bn, annual)"), QStringLiteral("%Y/Y")), QStringLiteral("+9.38%"));

        // SA permits: one point gives no step; after a gap the step is over the point before.
        p->_levels_arrived(QStringLiteral("NO.BYGG.PERMITS.SA"), months(QDate(2026, 11, 1), {2000}));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("permits SA m/m"))->first, QStringLiteral("—"));
        p->_levels_arrived(QStringLiteral("NO.BYGG.PERMITS.SA"), months(QDate(2026, 8, 1), {2000, 2100}, {QDate(2026, 9, 1), QDate(2026, 10, 1)}));
        // The points are August and November, and 2100 over 2000 is +5.00%. Unlike the year
        // changes above, this step does not need the neighbouring month to exist.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("permits SA m/m"))->first, QStringLiteral("+5.00%"));
    }

    void latest_request_repeats_keys_of_two_lists()
    {
        auto p = housing_handed<NbygPanel>(fx_);
        const QStringList keys = p->latest_keys();
        // The difference between 39 and 34 is five repeats. With the loop below finding each of
        // its five keys twice, no other key can be repeated.
        QCOMPARE(keys.size(), 39);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 34);
        for (const char* key : {"NO.BANKR.BLDG", "NO.BANKR.CIVIL", "NO.BANKR.SPEC", "NO.INV.HOUSING", "NO.CONSTR.PROD"})
            QCOMPARE(keys.count(QString::fromLatin1(key)), 2);
    }

    void loads_and_rebases_from_the_stand_in()
    {
        auto p = fx_.open<NbygPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("11/11 board series with history")), qPrintable(p->status_label()->text()));
        QVERIFY(table_cell(p.get(), "board", PERMITTED, QStringLiteral("%Y/Y")).endsWith(QLatin1Char('%')));
        // This change needs the three branches in both quarters, so a percent sign shows that all
        // of them arrived with enough history.
        QVERIFY(table_cell(p.get(), "bankr", QStringLiteral("Construction, summed"), QStringLiteral("%Y/Y")).endsWith(QLatin1Char('%')));
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        QCOMPARE(chart->series_count(), 2);

        auto* combo = find_named<QComboBox>(p.get(), "overlay_combo");
        combo->setCurrentIndex(3);
        // The opening overlay also has two lines, so the count alone cannot show the switch. The
        // note checked next is what proves that the rebased view is on.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && chart->series_count() == 2, 15000);
        QVERIFY2(note(p.get()).startsWith(QStringLiteral("rebased = 100 at ")), qPrintable(note(p.get())));
        // Both lines must begin at the shared base month, where each is 100 by definition.
        for (const plot::Curve* line : chart->series_curves()) QCOMPARE(line->ys().front(), 100.0);
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.BYGG.OFFICE/observations");
        // The chosen key is one of the board's histories, and the lead checks that its name opens
        // the error text.
        add_fault_rows("series", {.wrong_types = "NO.BYGG.OFFICE: unexpected answer", .lead = "NO.BYGG.OFFICE: ", .path = series}, series);
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        // The fault is set first, because opening the panel already sends the requests.
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NbygPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // A failure in one series or in the latest answer must leave the other rows with their
        // sums.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Warehouses"), QStringLiteral("12M sum")) != QStringLiteral("—"));
        QVERIFY(find_named<QComboBox>(p.get(), "overlay_combo")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // Settled was already true before the click, so the empty error list is what shows that
        // the reload has replaced the failed part.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    }

private:
    // One fixture serves the whole class and outlives the local panels. Faults are set on it, so
    // they last across cases until cleared.
    PanelFixture fx_;
};

// The moc output is included after this because the Q_OBJECT class is defined in the source file
// itself.
QTEST_MAIN(TestNbygPanel)
#include "test_nbyg_panel.moc"
