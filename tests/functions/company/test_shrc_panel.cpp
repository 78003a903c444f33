// SHRC: the board newest first with the reversed dilution colours, blanks that are not zeros,
// the chart in time order, the rail and the status span on answers handed to it; then against
// the real stand-in on AAPL: the board and chart, the grab, both combos, and every fault of
// the switch (the board and chart emptied, rail and ribbon marked stale, controls working).
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/shrc_panel.h"
#include "functions/company/stale_marks.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "widgets/plot/plot_items.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// The board and the rail both show this em dash for a missing value: the null buyback of 2024 and
// the null "dilution_5y" are compared with it, while a stored zero must print as a number.
const QString DASH = QStringLiteral("\u2014");

// Reads the tone name stored as a property on the label, not the colour painted. A label without
// the property gives an empty string.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// Builds one period of the history. The figures are Json so that a caller can pass a number, a
// numeric string or nullptr, which becomes a JSON null. "change_pct" is a fraction: -0.02 stands
// for -2 %. "fiscal_year" is 2023 whatever the end date.
Json point(const char* end, Json shares, Json change, Json pct, Json buyback)
{
    // A null buyback takes its yield with it, while a buyback of 0 keeps the yield 0.03. That lets
    // the board test tell a missing line from a zero one.
    return {{"period_end", end},  {"fiscal_year", 2023},       {"fiscal_period", "FY"}, {"shares", shares},
            {"change", change},   {"change_pct", pct},         {"close", 180.5},        {"market_cap", 2.9e12},
            {"buyback_cash", buyback}, {"dividend_cash", 1.5e10}, {"buyback_yield", buyback.is_null() ? Json(nullptr) : Json(0.03)},
            {"dividend_yield", 0.005}, {"total_yield", 0.035}};
}

// Wraps the points in a whole answer. The summary is fixed and does not follow from the points, so
// what the rail shows can be traced to the summary alone. It mixes a number, a numeric string and
// a null among the dilutions on purpose of covering all three readings.
Json answer(Json points, const char* grid = "shares_outstanding_bs")
{
    return {{"symbol", "AAPL"}, {"currency", "USD"}, {"quote_currency", "USD"}, {"period_type", "annual"}, {"grid", grid},
            {"points", points},
            {"summary", {{"shares", 1.5e10}, {"period_end", "2025-09-30"}, {"buyback_yield", 0.03}, {"dividend_yield", 0.005},
                         {"total_yield", 0.035}, {"dilution_1y", -0.02}, {"dilution_3y", "-0.015"}, {"dilution_5y", nullptr}}},
            {"notes", Json::array()}};
}

// The x of the points the chart draws, in drawing order (epoch seconds).
std::vector<double> chart_x(const ShrcPanel& p)
{
    // A chart without curves gives an empty vector, as front() on an empty list is undefined. The
    // fault test relies on this to see that the chart was emptied. Otherwise the first curve
    // speaks for the chart.
    const std::vector<plot::Curve*>& curves = find_named<MultiLineChart>(p, "chart")->series_curves();
    return curves.empty() ? std::vector<double>{} : curves.front()->xs();
}

}  // namespace

// The tests run in two ways: board_chart_and_rail and single_point_and_empty hand JSON straight to
// on_answer(), while the AAPL and fault tests open the panel through the fixture and wait for its
// requests. All share one fixture, so a fault set in one test would reach the next if init() did
// not clear it. Qt Test finds the private slots by name and pairs server_faults with its _data
// table.
class TestShrcPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void board_chart_and_rail();
    void single_point_and_empty();
    void needs_a_symbol();
    void loads_aapl_and_both_combos();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<ShrcPanel> detached() { return detached_panel<ShrcPanel>(fx_, QStringLiteral("AAPL:US")); }
    PanelFixture fx_;
};

// Runs once before the tests. If it fails, Qt Test runs none of them, so no test meets a fixture
// that did not start.
void TestShrcPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

// Qt Test calls this before each test function and again before each data row, so every fault row
// starts with a server that answers normally.
void TestShrcPanel::init() { QVERIFY(fx_.clear_faults()); }

// Hands over four periods, oldest first, that differ in their change: missing, a fall as a number,
// a rise as a string, and zero. The board turns the order round, so row 0 is 2026 and row 3 is
// 2023.
void TestShrcPanel::board_chart_and_rail()
{
    auto p = detached();
    p->on_answer(answer(Json::array({point("2023-09-30", 1.6e10, nullptr, nullptr, 9e10),
                                     point("2024-09-30", 1.568e10, -3.2e8, -0.02, nullptr),
                                     point("2025-09-30", 1.6e10, 3.2e8, "0.0204", 0),
                                     point("2026-09-30", 1.6e10, 0, 0, 1e9)})));
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    QCOMPARE(m->rowCount(), 4);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("2026-09-30"));  // newest first
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("2023 FY"));
    // Row 2 is 2024: 1.6e10 shares fell by 3.2e8, the fraction -0.02, printed as -2.00. Fewer
    // shares are good for a holder, so the fall is green and the rise in row 1 is red.
    QCOMPARE(m->index(2, 4).data().toString(), QStringLiteral("-2.00"));
    QCOMPARE(m->index(2, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    // The change came as the string "0.0204", so numeric strings must be read like numbers. The
    // plus sign is printed for a rise and for zero as well.
    QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("+2.04"));
    QCOMPARE(m->index(1, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m->index(0, 4).data().toString(), QStringLiteral("+0.00"));
    QCOMPARE(m->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    // The oldest period has no earlier one to compare with and its change is null. It is muted,
    // which keeps it apart from the white of a true zero in row 0.
    QCOMPARE(m->index(3, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    // No buyback line: blanks, never 0; a buyback of 0 is a zero.
    QCOMPARE(m->index(2, 7).data().toString(), DASH);
    // The yield is null because point() drops it along with the buyback.
    QCOMPARE(m->index(2, 9).data().toString(), DASH);
    QCOMPARE(m->index(1, 7).data().toString(), QStringLiteral("0.0"));
    // The chart runs in time order, the status span oldest to newest.
    const std::vector<double> xs = chart_x(*p);
    // All four points must be there before the order is checked, since an empty or one-point
    // vector would count as sorted too.
    QCOMPARE(xs.size(), std::size_t(4));
    QVERIFY(std::is_sorted(xs.begin(), xs.end()));
    QVERIFY(!find_named<MultiLineChart>(p.get(), "chart")->isHidden());
    QCOMPARE(p->status_label()->text(), QStringLiteral("4 annual periods, 2023-09-30 \u2192 2026-09-30"));
    QVERIFY(!error_tone(*p));
    // The figure comes from the summary, 1.5e10 shares, shown in millions as 15,000. The newest
    // point holds 1.6e10 and would read 16,000 m.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "latest_box")), QStringLiteral("Shares")), QStringLiteral("15,000 m"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "latest_box")), QStringLiteral("Total yield")), QStringLiteral("3.50%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "dilution_box")), QStringLiteral("1 year")), QStringLiteral("-2.00%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "dilution_box")), QStringLiteral("3 years")), QStringLiteral("-1.50%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "dilution_box")), QStringLiteral("5 years")), DASH);
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "basis_box")), QStringLiteral("Grid")), QStringLiteral("balance sheet"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "basis_box")), QStringLiteral("Periods")), QStringLiteral("4 annual"));
    const auto cells = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    // value() gives a default entry when the index is past the end, so a ribbon with too few cells
    // fails the comparison instead of reading out of range.
    QCOMPARE(cells.value(3).second, QStringLiteral("-2.00%"));
    // The ribbon follows the same reversed colours as the board: a dilution of -2.00% is green.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(3), UP_GREEN);
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(6), UP_GREEN);
    QCOMPARE(cells.value(8).second, QStringLiteral("1 of 4"));
}

// Uses one panel for both answers, so the second, with no points, must also take away the row and
// the curve that the first one left.
void TestShrcPanel::single_point_and_empty()
{
    auto p = detached();
    p->on_answer(answer(Json::array({point("2025-09-30", 1.6e10, nullptr, nullptr, 1e9)}), "section_shares"));
    // A single period takes the singular "period", and its date stands at both ends of the span.
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 annual period, 2025-09-30 \u2192 2025-09-30"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "basis_box")), QStringLiteral("Grid")), QStringLiteral("section"));
    // An answer without points is not a failed request, yet the panel reports it in the error
    // tone, hides the chart and has nothing to export.
    p->on_answer(answer(Json::array()));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->isHidden());
    QCOMPARE(p->status_label()->text(), QStringLiteral("no normalized statements for this name"));
    QVERIFY(error_tone(*p));
    QVERIFY(!p->export_content());
}

// Without a security the panel must explain itself on the status line, and its title is the bare
// function name with no ticker behind it.
void TestShrcPanel::needs_a_symbol()
{
    ShrcPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("SHRC needs a symbol \u2014 try \u201cEQNR:OL SHRC\u201d"));
    QVERIFY(error_tone(p));
    QCOMPARE(p.display_title(), QStringLiteral("SHRC"));
}

void TestShrcPanel::loads_aapl_and_both_combos()
{
    auto p = fx_.open<ShrcPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // The status can be free of error while the board is empty, so the lower bound matters as much
    // as the limit of 12 rows.
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() > 0 && find_named<BoardModel>(p.get(), "model")->rowCount() <= 12);
    QVERIFY(!chart_x(*p).empty());
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" annual period")));
    QCOMPARE(p->display_title(), QStringLiteral("SHRC AAPL"));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("shrc_aapl")));

    // setCurrentText() selects the matching entry and makes the combo emit its change signal, so
    // this drives the panel as a user's choice would.
    find_named<QComboBox>(p.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    // A landed load is not enough, because the annual status still on the label could satisfy it.
    // The word "quarterly" ties the wait to the new answer. Leaving off the plural accepts one
    // period or several.
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()) && p->status_label()->text().contains(QStringLiteral(" quarterly period")), 15000);
    find_named<QComboBox>(p.get(), "count_box")->setCurrentText(QStringLiteral("8"));
    // The status keeps its wording when only the count changes, so the wait looks at the rows:
    // some, at most 8, with the loading text gone.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<BoardModel>(p.get(), "model")->rowCount() <= 8 && find_named<BoardModel>(p.get(), "model")->rowCount() > 0 &&
                                 !p->status_label()->text().startsWith(QStringLiteral("loading")),
                             15000);
}

// "status" is the beginning of the expected text, as server_faults compares with startsWith().
// Only the wrong-types case is given its full wording here; the other rows are built from the
// lead, path and close.
void TestShrcPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("",
                   {.wrong_types = "share history unavailable (malformed answer)",
                    .lead = "share history unavailable (",
                    .path = "/v1/",
                    .close = ")"});
}

// Goes through a good load, a failed one and a recovery on the same panel.
void TestShrcPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<ShrcPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // The panel must be filled first. Otherwise an empty board after the fault would prove
    // nothing, and security() is needed for the id in the faulted path.
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()) && !error_tone(*p), 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/share-history").arg(*p->security()->id()), kind));
    // The fault is in place before the count changes, so the request this change causes is the one
    // that meets it.
    find_named<QComboBox>(p.get(), "count_box")->setCurrentText(QStringLiteral("20"));
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // Board and chart are emptied, but the rail keeps its box and is marked by the stale caption
    // instead.
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QVERIFY(chart_x(*p).empty());
    QCOMPARE(find_named<SectionBox>(p.get(), "latest_box")->caption_label()->text(), STALE_CAPTION);
    // The controls must stay usable after a failure, since changing a combo or reloading is how
    // the user tries again.
    QVERIFY(find_named<QComboBox>(p.get(), "period_box")->isEnabled() && find_named<QComboBox>(p.get(), "count_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    // The fault has to go before the click, or the reload would fail again. A good answer then
    // clears the tone and the stale caption and brings the rows back.
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()), 15000);
    QVERIFY(!error_tone(*p));
    QVERIFY(find_named<SectionBox>(p.get(), "latest_box")->caption_label()->text().isEmpty());
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() > 0);
}

// Supplies main() with the application object that widgets need. The moc include below it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestShrcPanel)
#include "test_shrc_panel.moc"
