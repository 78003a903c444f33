// WB: the board's legs from the three spread calls with their stars and tips, the stats and
// the rail, and the panel against the stand-in: the board of every configured curve, the
// range buttons over the loaded history, the drill, and a failed spread call.
#include <QtTest>

#include <QButtonGroup>
#include <QSignalSpy>
#include <QTableView>

#include "functions/curve_panel_harness.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "support/client/shown_pairs.h"
#include "functions/macro/wb_panel.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"
#include "widgets/stat_ribbon.h"

using namespace functions::macro;

namespace {

CurveSpreadCountry entry(const QString& country, std::optional<curves::CurveLeg> s, std::optional<curves::CurveLeg> l,
                         std::optional<double> spread, DatedValues history = {})
{
    CurveSpreadCountry c;
    c.country = country;
    c.date = QStringLiteral("2025-03-14");
    c.short_ = s;
    c.long_ = l;
    c.spread = spread;
    c.history = std::move(history);
    return c;
}

curves::CurveLeg leg(double rate) { return curves::CurveLeg{rate, false, {}, {}}; }

QString kv(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return e.value.isValid() ? e.value.toString() : QStringLiteral("—");
    return QStringLiteral("?");
}

}  // namespace

class TestWbPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void board_rows_from_three_calls();
    void stats_rank_and_break_ties_by_order();
    void zero_prints_unsigned();
    void loads_every_curve();
    void range_buttons_window_the_loaded_history();
    void drill_and_export();
    void a_failed_call_leaves_the_others();

private:
    CurvePanelHarness harness_;
};

void TestWbPanel::board_rows_from_three_calls()
{
    WbLegs legs;
    // NO stores no 2-year point: the primary call interpolates it between 12 and 36 months.
    legs[{24, 120}] = {entry("NO", curves::CurveLeg{3.92, true, "12", "36"}, leg(3.88), -0.04,
                             {{"2025-03-13", -0.06}, {"2025-03-14", -0.04}}),
                       entry("KR", std::nullopt, leg(2.95), std::nullopt, {{"2025-03-14", 0.1}})};
    legs[{3, 60}] = {entry("NO", leg(4.25), leg(3.81), -0.44), entry("KR", std::nullopt, std::nullopt, std::nullopt)};
    // The 30-year call has not answered.
    const BoardRow no = wb_board_row(legs, legs[{24, 120}][0]);
    QCOMPARE(no.value("2y").toString(), QStringLiteral("3.92*"));
    QCOMPARE(no.value("2y_tip").toString(), QStringLiteral("interpolated between the stored 12m and 36m tenors"));
    QCOMPARE(no.value("3m").toString(), QStringLiteral("4.25"));
    QCOMPARE(no.value("30y").toString(), QStringLiteral("—"));
    QCOMPARE(no.value("30y_tip").toString(), QStringLiteral("outside this curve's stored tenor range"));
    QVERIFY(std::abs(no.value("spread").toDouble() + 4.0) < 1e-9);
    QVERIFY(std::abs(no.value("d1").toDouble() - 2.0) < 1e-9);
    QCOMPARE(no.value("d1_sign").toDouble(), 2.0);  // the printed change colours the cell
    QCOMPARE(no.value("command").toString(), QStringLiteral("YC NO"));
    // A curve of one stored tenor: every other leg "—", no spread, one history row gives no
    // changes and no sparkline.
    const BoardRow kr = wb_board_row(legs, legs[{24, 120}][1]);
    for (const char* key : {"3m", "2y", "5y", "30y"}) QCOMPARE(kr.value(QLatin1String(key)).toString(), QStringLiteral("—"));
    QCOMPARE(kr.value("10y").toString(), QStringLiteral("2.95"));
    QVERIFY(!kr.value("spread").isValid() && !kr.value("d1").isValid() && !kr.value("d30").isValid());
    QCOMPARE(kr.value("spark").toList().size(), 1);
    const StatItems ribbon = wb_ribbon_items(legs, {no, kr});
    QCOMPARE(ribbon.size(), 9);
    QCOMPARE(ribbon.last().value.toString(), QStringLiteral("1 of 10"));
    QCOMPARE(ribbon.at(1).value.toString(), QStringLiteral("2 of 2 with data"));
    QCOMPARE(ribbon.at(2).value.toString(), QStringLiteral("—"));  // no US entry
}

// A change or spread that rounds to zero prints unsigned (the ribbon and the stats here; the
// board's cells go through the same formatting); one that does not keeps its sign.
void TestWbPanel::zero_prints_unsigned()
{
    const BoardEntries board{BoardRow{{QStringLiteral("country"), QStringLiteral("AA")},
                                      {QStringLiteral("spread"), -0.4},
                                      {QStringLiteral("d1"), -0.3},
                                      {QStringLiteral("d30"), 0.2}},
                             BoardRow{{QStringLiteral("country"), QStringLiteral("BB")},
                                      {QStringLiteral("spread"), -0.45},
                                      {QStringLiteral("d1"), 0.1},
                                      {QStringLiteral("d30"), -2.6}}};
    const KvEntries stats = wb_stats(board, {});
    QCOMPARE(kv(stats, "Steepest 2s10s"), QStringLiteral("AA 0 bp"));
    QCOMPARE(kv(stats, "Widest Δ1M"), QStringLiteral("BB -3 bp"));
    QString avg, colour;
    for (const StatItem& item : wb_ribbon_items({}, board))
        if (item.key == QStringLiteral("avg Δ1D")) {
            avg = item.value.toString();
            colour = item.colour;
        }
    QCOMPARE(avg, QStringLiteral("0 bp"));
    QVERIFY(colour != DOWN_RED);  // no fall is printed, none is coloured
}

void TestWbPanel::stats_rank_and_break_ties_by_order()
{
    BoardEntries board;
    for (const auto& [c, s, m] : std::vector<std::tuple<QString, double, double>>{
             {"AA", -12, 4}, {"BB", 5, -9}, {"CC", -3, 9}, {"DD", 5, 1}}) {
        board.push_back(BoardRow{{QStringLiteral("country"), c}, {QStringLiteral("spread"), s}, {QStringLiteral("d30"), m}});
    }
    const KvEntries stats = wb_stats(board, {{"NO", {{"2025-02-14", 4.40}, {"2025-03-14", 4.45}}},
                                             {"US", {{"2025-02-14", 4.45}, {"2025-03-14", std::nullopt}}},
                                             {"JP", {{"2025-03-14", std::nullopt}}}});
    QCOMPARE(kv(stats, "Steepest 2s10s"), QStringLiteral("BB +5 bp"));
    QCOMPARE(kv(stats, "Flattest 2s10s"), QStringLiteral("AA -12 bp"));
    QCOMPARE(kv(stats, "Widest Δ1M"), QStringLiteral("BB -9 bp"));
    QCOMPARE(kv(stats, "Inverted curves"), QStringLiteral("AA, CC"));
    QCOMPARE(kv(stats, "10Y high 1M"), QStringLiteral("NO 4.45"));
    QCOMPARE(kv(stats, "10Y low 1M"), QStringLiteral("NO 4.40"));
    const KvEntries empty = wb_stats({}, {});
    QCOMPARE(kv(empty, "Steepest 2s10s"), QStringLiteral("—"));
    QCOMPARE(kv(empty, "Inverted curves"), QStringLiteral("none"));
}

namespace {

// What the status line says of the three tenor-leg calls: "k/3 tenor legs loaded" once they
// have all come back, each failure after it as a piece of its own.
bool legs_loaded(const WbPanel& wb, int legs)
{
    return wb.status_label()->text().contains(QStringLiteral("%1/3 tenor legs loaded").arg(legs));
}

int failures_shown(const WbPanel& wb)
{
    // "N curves · k/3 tenor legs loaded · spread in bp · * = interpolated", then the failures.
    return int(wb.status_label()->text().split(QStringLiteral(" · ")).size()) - 4;
}

QString last_stat(const WbPanel& wb)
{
    const KvPairs pairs = shown_pairs(find_named<QWidget>(&wb, "stats_box"));
    return pairs.isEmpty() ? QString() : pairs.last().second->text();
}

}  // namespace

void TestWbPanel::loads_every_curve()
{
    auto wb = harness_.open<WbPanel>({QStringLiteral("IGNORED")});
    auto* rail = find_named<BoardModel>(*wb, "rail_model");
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 3) && rail->rowCount() > 0 && !last_stat(*wb).isEmpty() &&
                                 last_stat(*wb) != QStringLiteral("—"),
                             15000);
    const int curves = int((*harness_.api().meta())["curve_countries"].size());
    QCOMPARE(find_named<BoardModel>(*wb, "board_model")->rowCount(), curves);
    QCOMPARE(find_named<BoardModel>(*wb, "rail_model")->rowCount(), curves - 1);  // every country but the US
    QCOMPARE(wb->status_label()->text(),
             QStringLiteral("%1 curves · 3/3 tenor legs loaded · spread in bp · * = interpolated").arg(curves));
    QVERIFY(!CurvePanelHarness::is_error(wb->status_label()));
    QCOMPARE(find_named<MultiLineChart>(*wb, "chart")->series_count(), curves - 1);  // KR has no spread history
    // Every line its own look: no two share a colour.
    QSet<QString> colours;
    for (const plot::Curve* curve : find_named<MultiLineChart>(*wb, "chart")->series_curves()) colours.insert(curve->pen().color().name());
    QCOMPARE(int(colours.size()), curves - 1);
    const auto cells = wb->findChild<const StatRibbon*>()->cells();
    QCOMPARE(cells.size(), 9);
    QCOMPARE(cells.at(1).second, QStringLiteral("%1 of %1 with data").arg(curves));
    QCOMPARE(cells.last().second, QStringLiteral("1 of %1").arg(curves * 5));  // NO's 2Y
    QVERIFY(find_named<BoardModel>(*wb, "rail_model")->entry_at(0)->value("pair").toString().endsWith(QStringLiteral(" \u2212 US")));
}

void TestWbPanel::range_buttons_window_the_loaded_history()
{
    auto wb = harness_.open<WbPanel>();
    auto* chart = find_named<MultiLineChart>(*wb, "chart");
    QTRY_VERIFY_WITH_TIMEOUT(chart->data_extents().x_max.has_value() && chart->applied_window().has_value(), 15000);
    // The loaded history spans the chart's data, first point to last.
    const double first = *chart->data_extents().x_min;
    const double last = *chart->data_extents().x_max;
    // The chart pads the window it shows by a couple of days either side.
    const auto starts_at = [&](double x) { return std::abs(find_named<MultiLineChart>(*wb, "chart")->applied_window()->first - x) < 3 * 86400.0; };
    QCOMPARE(find_named<QButtonGroup>(*wb, "range_group")->checkedButton(), find_button(*wb, QStringLiteral("2Y")));
    QVERIFY(starts_at(last - 731 * 86400.0));
    // 5Y reaches back past the loaded history: the window starts at its first point.
    find_button(*wb, QStringLiteral("5Y"))->click();
    QVERIFY(starts_at(first));
    // A manual pan unchecks the buttons; 1Y checks its button again and sets a year.
    plot::ViewBox* vb = find_named<MultiLineChart>(*wb, "chart")->view_box();
    const plot::Range r = vb->x_range();
    vb->set_x_range(r.lo - 200 * 86400.0, r.hi - 200 * 86400.0);
    QTRY_COMPARE_WITH_TIMEOUT(find_named<QButtonGroup>(*wb, "range_group")->checkedButton(), static_cast<QAbstractButton*>(nullptr), 5000);
    find_button(*wb, QStringLiteral("1Y"))->click();
    QCOMPARE(find_named<QButtonGroup>(*wb, "range_group")->checkedButton(), find_button(*wb, QStringLiteral("1Y")));
    QVERIFY(starts_at(last - 366 * 86400.0));
}

void TestWbPanel::drill_and_export()
{
    auto wb = harness_.open<WbPanel>();
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 3) && find_named<BoardModel>(*wb, "board_model")->rowCount() > 0, 15000);
    QSignalSpy commands(wb.get(), &Panel::command_requested);
    emit find_named<QTableView>(*wb, "board_view")->doubleClicked(find_named<BoardModel>(*wb, "board_model")->index(1, 0));
    emit find_named<QTableView>(*wb, "rail_view")->doubleClicked(find_named<BoardModel>(*wb, "rail_model")->index(0, 0));
    QCOMPARE(commands.count(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("YC %1").arg(find_named<BoardModel>(*wb, "board_model")->entry_at(1)->value("country").toString()));
    const QStringList lines = wb->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Country,3M,2Y,5Y,10Y,30Y,2s10s,Δ1D,Δ1W,Δ1M,2s10s 30D,Date"));
    QCOMPARE(lines.size(), find_named<BoardModel>(*wb, "board_model")->rowCount() + 1);
    // The sparkline exports empty, and a missing leg as an empty cell.
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("KR,"))) QVERIFY2(line.startsWith(QStringLiteral("KR,,,,")), qPrintable(line));
}

void TestWbPanel::a_failed_call_leaves_the_others()
{
    auto wb = harness_.open<WbPanel>();
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 3), 15000);
    // One of the three calls fails, whichever reaches the stand-in first.
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/spreads"), QStringLiteral("500"), 1, true));
    wb->reload();
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 2) && failures_shown(*wb) == 1, 15000);
    QVERIFY(wb->status_label()->text().contains(QStringLiteral("2/3 tenor legs loaded")));
    QVERIFY(wb->status_label()->text().contains(QStringLiteral(": 500: injected fault")));
    QVERIFY(CurvePanelHarness::is_error(wb->status_label()));
    for (QAbstractButton* b : {find_button(*wb, QStringLiteral("6M")), find_button(*wb, QStringLiteral("5Y"))}) QVERIFY(b->isEnabled());
    // Every call failing: nothing to export, and the next load is whole again.
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/spreads"), QStringLiteral("truncate"), 0, true));
    wb->reload();
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 0) && failures_shown(*wb) == 3, 15000);
    QCOMPARE(find_named<BoardModel>(*wb, "board_model")->rowCount(), 0);
    QVERIFY(!wb->export_content());
    QVERIFY(harness_.clear_faults());
    wb->reload();
    QTRY_VERIFY_WITH_TIMEOUT(legs_loaded(*wb, 3) && !CurvePanelHarness::is_error(wb->status_label()), 15000);
}

QTEST_MAIN(TestWbPanel)
#include "test_wb_panel.moc"
