// NANL: monthly and quarterly rows on one board (the Per column by cadence, the three-month
// move that never slides to a neighbouring period), the stand-in rail with the policy rate's
// date as sent, the machinery-versus-diesel overlay without a common month, then against the
// stand-in: every row with its history, the rebased overlays, and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include "functions/macro/nanl_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::macro;

namespace {

// The status label carries its tone as a dynamic property, so the check compares that property's
// text and not a painted colour.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString note(const QWidget* p) { return find_named<ElidedLabel>(p, "chartNote")->text(); }

}  // namespace

// The first two cases push answers straight into the panel's arrival callbacks, which fixes dates
// and values and allows exact cell texts. The later cases load from the server and wait for
// settled(), so they check shapes such as a label pattern or a trailing percent sign.
class TestNanlPanel : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the test functions, so no case runs against a fixture that
    // did not start.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Qt Test calls this before each test function and each data row. The stall set in the diesel
    // case is not cleared there, so without this step it would carry over into the next load.
    void init() { QVERIFY(fx_.clear_faults()); }

    void rows_by_cadence()
    {
        auto p = housing_handed<NanlPanel>(fx_);
        // Three cadences in one answer: the first row is stale and dated April, the policy rate is
        // marked daily, and diesel monthly. The Per and As of texts below depend on that cadence
        // as well as on the date.
        p->_latest_arrived_cb(Json::array({latest_row("NO.RCI", 104, 103, "2026-04-01", true),
                                           latest_row("NO.POLICY_RATE", 4.25, 4.5, "2026-12-17", false, "D"),
                                           latest_row("NO.FUEL.DIESEL", 21.35, 21.1, "2026-11-01", false, "M")}));
        // April lies in the second quarter, hence K2. No history has been handed in yet, so the
        // label and the stale mark both come from the latest row.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Veganlegg, total"), QStringLiteral("Per")), QStringLiteral("2026K2 ⚠"));
        // Monthly: three months back exactly; the month before it does not stand in.
        p->_levels_arrived(QStringLiteral("NO.CPI"), history(QDate(2026, 11, 1), 1, {95, 100, 104, 104, 110}));
        // The points are September 95, October 104 and November 110. Three months back is August,
        // which is absent, so the quarter move must be a dash and not 110 over 95.
        p->_levels_arrived(QStringLiteral("NO.BKI"), history(QDate(2026, 11, 1), 1, {95, 104, 110}));
        // Quarterly: the previous quarter is three months back.
        p->_levels_arrived(QStringLiteral("NO.RCI.MACH"), history(QDate(2026, 7, 1), 3, {100, 101, 102, 103, 105}));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("CPI all items (2025=100)"), QStringLiteral("Per")), QStringLiteral("2026M11"));
        // November's 110 is set against August's 100, which gives +10.00%. October's 104 would
        // give +5.77%.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("CPI all items (2025=100)"), QStringLiteral("Δkv")), QStringLiteral("+10.00%"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("BKI residential (2015=100)"), QStringLiteral("Δkv")), QStringLiteral("—"));
        // 105 over the second quarter's 103 is 1.0194. The year move below goes back to the third
        // quarter of 2025, where the value is 100.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("— machinery (MEF proxy)"), QStringLiteral("Δkv")), QStringLiteral("+1.94%"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("— machinery (MEF proxy)"), QStringLiteral("Δår")), QStringLiteral("+5.00%"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("— machinery (MEF proxy)"), QStringLiteral("Per")), QStringLiteral("2026K3"));

        // No latest row was handed in for this series, so the side table takes both its value and
        // its date from the history's last point.
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Road machinery (proxy)"), QStringLiteral("Latest")), QStringLiteral("105.00"));
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Road machinery (proxy)"), QStringLiteral("As of")), QStringLiteral("2026K3"));
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Policy rate"), QStringLiteral("Latest")), QStringLiteral("4.25 %"));
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Policy rate"), QStringLiteral("As of")), QStringLiteral("2026-12-17"));
        // The latest row does carry a previous value, 4.5, but without a history it is not turned
        // into a year move.
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Policy rate"), QStringLiteral("Δår")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Diesel (pump)"), QStringLiteral("Latest")), QStringLiteral("21.35 NOK/l"));
        QCOMPARE(table_cell(p.get(), "mef", QStringLiteral("Diesel (pump)"), QStringLiteral("As of")), QStringLiteral("2026M11"));
        QCOMPARE(table_cell(p.get(), "scrap", QStringLiteral("US scrap PPI (world ref)"), QStringLiteral("As of")), QStringLiteral("—"));

        // The band stat averages the rows that have a twelve-month move.
        const auto* board = find_named<BoardModel>(p.get(), "board");
        // Machinery is the one series here whose points reach twelve months back, so the mean of
        // its band is its own +5.00%. The band at row 0 has no such row and says so in words.
        QCOMPARE(board->index(4, board->columnCount() - 1).data().toString(), QStringLiteral("+5.00%"));
        QCOMPARE(board->index(0, board->columnCount() - 1).data().toString(), QStringLiteral("no data"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("maskiner år"))->first, QStringLiteral("+5.00%"));
        // This series has a latest row but no history, so its year figure stays a dash.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("veganlegg år"))->first, QStringLiteral("—"));
    }

    void machinery_and_diesel_without_a_common_month()
    {
        // The stall is set before the overlay is chosen, so the server cannot deliver a diesel
        // history that would mix with the one handed in below.
        QVERIFY(fx_.fault(QStringLiteral("/v1/macro/series/NO.FUEL.DIESEL/"), QStringLiteral("stall")));
        auto p = housing_handed<NanlPanel>(fx_);
        find_named<QComboBox>(p.get(), "overlay_combo")->setCurrentIndex(3);
        QCOMPARE(note(p.get()), QStringLiteral("index vs NOK/l — both rebased to 100 at the first common month · loading…"));
        // Machinery has points in April and July 2026, diesel in January and February. No month is
        // shared, so there is no base to divide by.
        p->_levels_arrived(QStringLiteral("NO.RCI.MACH"), history(QDate(2026, 7, 1), 3, {100, 101}));
        p->_levels_arrived(QStringLiteral("NO.FUEL.DIESEL"), history(QDate(2026, 2, 1), 1, {20, 21}));
        QCOMPARE(note(p.get()), QStringLiteral("no overlapping months to rebase on"));
        // With no base month the chart stays empty, so the two units are not drawn unscaled on one
        // axis.
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 0);
    }

    void loads_and_rebases_from_the_stand_in()
    {
        auto p = fx_.open<NanlPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("18/18 board series with history")), qPrintable(p->status_label()->text()));
        // The served dates are not fixed, so a pattern checks the monthly form here and the
        // quarterly form on the next row.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}M\\d{2}$")).match(table_cell(p.get(), "board", QStringLiteral("BKI blocks (2015=100)"), QStringLiteral("Per"))).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}K[1-4]$")).match(table_cell(p.get(), "board", QStringLiteral("Long-haul"), QStringLiteral("Per"))).hasMatch());
        QVERIFY(table_cell(p.get(), "scrap", QStringLiteral("PPI basic metals"), QStringLiteral("Δår")).endsWith(QLatin1Char('%')));
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        QCOMPARE(chart->series_count(), 4);
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("nanl")));

        // The two rebased choices ask for their histories once and start every line at 100.
        auto* combo = find_named<QComboBox>(p.get(), "overlay_combo");
        for (const int choice : {3, 4}) {
            combo->setCurrentIndex(choice);
            // The expected number of lines is read from the panel's own recipe, so the loop
            // follows a change in the number of series in either overlay.
            QTRY_VERIFY_WITH_TIMEOUT(p->settled() && chart->series_count() == p->recipe().overlays[choice].series.size(), 15000);
            QVERIFY2(note(p.get()).startsWith(QStringLiteral("rebased = 100 at ")), qPrintable(note(p.get())));
            // Each curve has to begin at the base month itself. A point left in before that month
            // would come first and would normally differ from 100.
            for (const plot::Curve* line : chart->series_curves()) QCOMPARE(line->ys().front(), 100.0);
        }
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.TKI.LONG/observations");
        // The shared helper adds its set of fault kinds for one board history. The lead is the key
        // that opens the error text, so the status has to say which series failed.
        add_fault_rows("series", {.wrong_types = "NO.TKI.LONG: unexpected answer", .lead = "NO.TKI.LONG: ", .path = series}, series);
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
        QTest::newRow("year-on-year wrong types") << "/v1/macro/series/US.PPI.SCRAP/" << "wrong_types" << "US.PPI.SCRAP: unexpected answer";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        // The fault must be in place before the panel opens, because opening it starts the
        // requests.
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NanlPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // One failed part must not blank the others: a row with a different key still gets its
        // year move.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Rock tunnels"), QStringLiteral("Δår")) != QStringLiteral("—"));
        QVERIFY(find_named<QComboBox>(p.get(), "overlay_combo")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // The panel was already settled before the click, so the wait also asks for an empty error
        // list.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    }

private:
    // The fixture is shared by the cases and outlives each local panel, so a fault set in one case
    // stays until it is cleared.
    PanelFixture fx_;
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it or the program will not link.
QTEST_MAIN(TestNanlPanel)
#include "test_nanl_panel.moc"
