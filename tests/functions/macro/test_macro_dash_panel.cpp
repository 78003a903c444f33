// The preset dashboards ILBE, FCON, IFMO and LEAD: each preset against the stand-in (its
// checked series drawn under their units, the server's yoy transform asked for, the stale
// marks in the strip and the list, the reference line), checking and unchecking a series,
// the curve rows on one shared date, ILBE's curve view, and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/macro/macro_dash_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

using namespace functions::macro;
using Json = nlohmann::ordered_json;

namespace {

// An unknown mnemonic is a mistake in the test itself, so it ends the run: qFatal aborts, and the
// return after it is never reached. The result refers into the preset list and is not a copy.
const MacroDashPanel::Options& preset(const QString& mnemonic)
{
    for (const auto& o : MacroDashPanel::FUNCTIONS())
        if (o.mnemonic == mnemonic) return o;
    qFatal("no preset %s", qPrintable(mnemonic));
    return MacroDashPanel::FUNCTIONS().front();
}

// Finds the first horizontal line among the plot's items; vertical ones are passed over. An empty
// result means that the chart has no reference line, which is different from a line at 0.
std::optional<double> reference_line(MultiLineChart* chart)
{
    for (plot::PlotItem* item : chart->view_box()->items())
        if (auto* line = dynamic_cast<plot::InfiniteLine*>(item); line && line->orientation() == Qt::Horizontal)
            return line->pos();
    return std::nullopt;
}

QStringList legend(MultiLineChart* chart)
{
    return chart->plot()->legend()->names();
}

// Looks at the tone property alone, not at the colour of the label.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Daily values from 2026-01-05 on, one per day; a key's points as a {date: value} list.
Series days(const std::vector<std::pair<int, double>>& points)
{
    Series s;
    // Points are keyed in seconds since 1970, and day 20458 is 5 January 2026. So {1, 4.2} becomes
    // 4.2 at 20459 × 86400 = 1767657600, midnight UTC on 6 January.
    for (const auto& [day, v] : points) s.push_back({(20458.0 + day) * 86400.0, v});
    return s;
}

}  // namespace

class TestMacroDashPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before each test and each data row, so a fault left on by a row that failed midway
    // cannot spoil the next one.
    void init() { QVERIFY(fx_.clear_faults()); }
    void presets_from_the_stand_in_data();
    void presets_from_the_stand_in();
    void checking_a_series();
    void curve_rows_data();
    void curve_rows();
    void curve_view_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestMacroDashPanel::presets_from_the_stand_in_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("stale_item");  // a list item's text, or empty
    QTest::addColumn<double>("reference");    // NaN: none
    // Only the checked series are drawn, so ILBE lists seven but names three lines. The legend is
    // compared in order, unit included.
    QTest::newRow("ILBE") << "ILBE" << QStringList{"US.BREAKEVEN.5Y (%)", "US.BREAKEVEN.10Y (%)", "US.BREAKEVEN.5Y5Y (%)"} << 7
                          << "Michigan inflation expectations  \u26a0 STALE" << qQNaN();
    QTest::newRow("FCON") << "FCON" << QStringList{"US.FCI.NFCI (index)", "US.FCI.ANFCI (index)"} << 2 << "" << 0.0;
    // The five lines with the year-on-year transform carry "% y/y", while the expectation series
    // is already a rate and keeps its plain "%".
    QTest::newRow("IFMO") << "IFMO"
                          << QStringList{"US.CPI (% y/y)", "US.CPI.CORE (% y/y)", "US.PCE.CORE (% y/y)", "US.PPI (% y/y)",
                                         "US.WAGES.AHE (% y/y)", "US.EXPINF.1Y (%)"}
                          << 6 << "" << qQNaN();
    QTest::newRow("LEAD") << "LEAD" << QStringList{"US.CLI (index)", "GB.CLI (index)", "KR.CLI (index)", "CA.CLI (index)"} << 4
                          << "Composite leading indicator, Korea  \u26a0 STALE" << 100.0;
}

void TestMacroDashPanel::presets_from_the_stand_in()
{
    QFETCH(QString, mnemonic);
    QFETCH(QStringList, lines);
    QFETCH(int, listed);
    QFETCH(QString, stale_item);
    QFETCH(double, reference);
    auto p = fx_.open<MacroDashPanel>(QString(), {.args = {}, .size = {1500, 900}}, preset(mnemonic));
    QVERIFY(p);
    QCOMPARE(p->MNEMONIC(), mnemonic);
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    auto* list = find_named<QListWidget>(p.get(), "series_list");
    // The lines and the list fill from different answers and may arrive in either order, so both
    // are waited for.
    QVERIFY(fx_.wait_painted(*p, [&] { return chart->series_count() == lines.size() && list->count() == listed; }, 30000));
    QCOMPARE(legend(chart), lines);
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 series plotted").arg(lines.size()));
    // NaN in the data row stands for "no reference line". It needs its own test, since NaN equals
    // nothing, itself included.
    QCOMPARE(reference_line(chart).has_value(), !qIsNaN(reference));
    if (!qIsNaN(reference)) QCOMPARE(*reference_line(chart), reference);
    int checked = 0;
    for (int i = 0; i < list->count(); ++i) checked += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // The ticks in the list must agree with what is drawn.
    QCOMPARE(checked, lines.size());
    const QString strip = find_named<QLabel>(p.get(), "strip")->text();
    if (mnemonic == QLatin1String("IFMO")) {
        // The server's transform is asked for and named in the strip and the list.
        QVERIFY(strip.contains(QStringLiteral("US.CPI (yoy)")));
        // The bracket after a key holds the transform, so the expectation series, which asks for
        // none, must appear without one.
        QVERIFY(!strip.contains(QStringLiteral("US.EXPINF.1Y (")));
        QVERIFY(list->item(0)->text().endsWith(QStringLiteral(" (yoy)")));
    }
    // Starts as true when the row expects no stale item, so the final check passes for such
    // presets. It does not prove that nothing in their list is stale.
    bool found = stale_item.isEmpty();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == stale_item) {
            found = true;
            QCOMPARE(list->item(i)->foreground().color(), QColor(DOWN_RED));
        }
    QVERIFY2(found, qPrintable(stale_item));
    if (!stale_item.isEmpty()) QVERIFY(strip.contains(QStringLiteral(" \u26a0</span>")));
    // Every series unchecked: no line, the reference line stays.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
    // Read without waiting: unchecking has to redraw at once, from what is already in memory.
    QCOMPARE(chart->series_count(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 series plotted"));
    // The reference belongs to the preset and not to a series, so it has to outlast the last line.
    QCOMPARE(reference_line(chart).has_value(), !qIsNaN(reference));
    // Nothing to export but ILBE's curve table once filled.
    QVERIFY(!p->export_content());
}

void TestMacroDashPanel::checking_a_series()
{
    auto p = fx_.open<MacroDashPanel>(QString(), {}, preset(QStringLiteral("ILBE")));
    auto* list = find_named<QListWidget>(p.get(), "series_list");
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    QTRY_VERIFY_WITH_TIMEOUT(list->count() == 7 && chart->series_count() == 3, 30000);
    // A series that starts unchecked is not fetched on opening. Checking it is what sends the
    // request, at once, and its line follows when the answer arrives.
    QVERIFY(!p->requested(QStringLiteral("US.EXPINF.MICH")));
    list->item(5)->setCheckState(Qt::Checked);
    QVERIFY(p->requested(QStringLiteral("US.EXPINF.MICH")));
    QTRY_COMPARE_WITH_TIMEOUT(chart->series_count(), 4, 15000);
    QCOMPARE(legend(chart).last(), QStringLiteral("US.EXPINF.MICH (%)"));
    // The checked keys stand in the order they were checked, newest last, and the legend follows
    // that order.
    QCOMPARE(p->checked().last(), QStringLiteral("US.EXPINF.MICH"));
    // Unchecking replots without it; checking again draws from what is loaded.
    list->item(0)->setCheckState(Qt::Unchecked);
    // Neither count is waited for, so no round trip can be involved. The series checked again also
    // goes to the end of the legend instead of back to its old first place.
    QCOMPARE(chart->series_count(), 3);
    list->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(chart->series_count(), 4);
    QCOMPARE(legend(chart).last(), QStringLiteral("US.BREAKEVEN.5Y (%)"));
}

void TestMacroDashPanel::curve_rows_data()
{
    QTest::addColumn<QString>("legs");  // which legs hold the days
    QTest::addColumn<QString>("date");  // the curve date, "" for none
    QTest::addColumn<int>("priced");
    // The curve date is the newest day on which the loaded legs agree, here the second of the two.
    QTest::newRow("every leg on both days") << "all" << "2026-01-06" << 5;
    // Legs that are not loaded do not hold the date back; they only leave their own tenor without
    // a breakeven, hence four of five.
    QTest::newRow("the 30-year legs not loaded") << "no 30y" << "2026-01-06" << 4;
    // A single leg that lags pulls the whole curve back to 5 January, because legs from different
    // days must not be subtracted from each other.
    QTest::newRow("the 5-year real leg a day behind") << "5y real behind" << "2026-01-05" << 5;
    QTest::newRow("nothing loaded") << "none" << "" << 0;
    // With no day in common there is no curve at all, not a curve with gaps.
    QTest::newRow("real and nominal never on one day") << "disjoint" << "" << 0;
}

void TestMacroDashPanel::curve_rows()
{
    QFETCH(QString, legs);
    QFETCH(QString, date);
    QFETCH(int, priced);
    const CurveView view = *preset(QStringLiteral("ILBE")).curve_view;
    QHash<QString, Series> loaded;
    if (legs != QLatin1String("none"))
        for (const QString& key : curve_keys(view)) {
            if (legs == QLatin1String("no 30y") && key.endsWith(QLatin1String("30Y"))) continue;
            const bool real = key.startsWith(QLatin1String("US.REAL."));
            // Real legs get the first day only and the others the second only, so no real leg ever
            // meets a nominal one.
            if (legs == QLatin1String("disjoint")) loaded.insert(key, days({{real ? 0 : 1, 1.0}}));
            else if (legs == QLatin1String("5y real behind") && key == QLatin1String("US.REAL.5Y")) loaded.insert(key, days({{0, 1.5}}));
            else loaded.insert(key, days({{0, real ? 1.5 : 4.0}, {1, real ? 1.6 : 4.2}}));
        }
    // The qualified name is needed: inside this slot, a plain curve_rows would find the slot
    // itself and not the function under test.
    const CurveRows curve = functions::macro::curve_rows(view, loaded);
    QCOMPARE(curve.date.value_or(QString()), date);
    if (date.isEmpty()) {
        QVERIFY(curve.rows.isEmpty());
        return;
    }
    // There is a row for each tenor even when its legs are missing, so the five stays fixed and
    // the number priced is counted separately.
    QCOMPARE(curve.rows.size(), 5);
    int with_breakeven = 0;
    for (const CurveRow& r : curve.rows) with_breakeven += r.breakeven ? 1 : 0;
    QCOMPARE(with_breakeven, priced);
    // The cataloged breakeven and the check only where a tenor has one; every leg read off
    // the curve date, never at its own newest print.
    QCOMPARE(curve.rows[0].months, 60);
    QCOMPARE(curve.rows[1].cataloged.has_value(), false);
    QCOMPARE(curve.rows[1].check.has_value(), false);
    const double nominal = date == QLatin1String("2026-01-05") ? 4.0 : 4.2;
    const double real = date == QLatin1String("2026-01-05") ? 1.5 : 1.6;
    // On 6 January this is 4.2 − 1.6 = 2.6, and on 5 January 4.0 − 1.5 = 2.5. Using each leg's
    // newest print in the lagging case would mix 4.2 with 1.5.
    QCOMPARE(*curve.rows[2].breakeven, nominal - real);
    // The check is the computed breakeven minus the cataloged one. The test data gives the
    // cataloged leg the same values as the nominal legs, since its key does not begin with
    // US.REAL., so 6 January yields 2.6 − 4.2 = −1.6.
    QCOMPARE(*curve.rows[2].check, nominal - real - nominal);
    // Whole years are written in years, 360 / 12 = 30, and other maturities stay in months.
    QCOMPARE(tenor_label(360), QStringLiteral("30Y"));
    QCOMPARE(tenor_label(18), QStringLiteral("18M"));
}

void TestMacroDashPanel::curve_view_from_the_stand_in()
{
    auto p = fx_.open<MacroDashPanel>(QString(), {.args = {}, .size = {1500, 900}}, preset(QStringLiteral("ILBE")));
    auto* view = find_named<QComboBox>(p.get(), "view_box");
    // The ordinary chart is allowed to finish first, so that the later status can only come from
    // the switch to the curve.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<MultiLineChart>(p.get(), "chart")->series_count() == 3, 30000);
    view->setCurrentIndex(1);
    QVERIFY(p->curve_showing());
    QVERIFY(fx_.wait_painted(*p, [&] { return p->status_label()->text().startsWith(QStringLiteral("5/5 tenors decomposed")); }, 30000));
    // The curve date depends on the server's data, so it is read from the panel and put into the
    // expected status instead of being written out.
    const CurveRows curve = p->current_curve();
    QVERIFY(curve.date);
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("5/5 tenors decomposed \u00b7 %1 \u00b7 no 2y/3y TIPS leg exists").arg(*curve.date));
    const BoardModel* table = find_named<BoardModel>(p.get(), "curve_table");
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->index(1, 4).data().toString(), QStringLiteral("\u2014"));  // no 7-year cataloged breakeven
    QCOMPARE(table->command_at(0), QStringLiteral("ECWB US.REAL.5Y"));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "curve_chart")->series_count(), 3);
    // The filled curve table is what gives this panel something to export.
    QVERIFY(p->export_content());
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("ilbe_curve")));
    // A reload while the curve shows asks for the curve legs again.
    p->reload();
    // Checked straight after the reload, without waiting: the request for a curve leg has to go
    // out with it, although no series in the list needs that leg.
    QVERIFY(p->requested(QStringLiteral("US.REAL.30Y")));
    view->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text() == QStringLiteral("3 series plotted"), 15000);
}

void TestMacroDashPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("lines");  // drawn while the fault is on
    QTest::addColumn<int>("listed");
    const char* series = "/v1/macro/series/US.FCI.ANFCI/observations";
    // A failed latest answer empties the list but leaves both lines, as observations are fetched
    // separately. A failed series is the reverse: the list is full and the other line is still
    // drawn.
    QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault" << 2 << 0;
    QTest::newRow("latest wrong types") << "/v1/macro/latest" << "wrong_types" << "latest: malformed answer" << 2 << 0;
    QTest::newRow("series 500") << series << "500" << "US.FCI.ANFCI: 500: injected fault" << 1 << 2;
    // A stalled answer never completes, so this row ends through the client's timeout, which
    // initTestCase shortened to keep the wait brief.
    QTest::newRow("series stalled") << series << "stall" << "US.FCI.ANFCI: network: timeout on" << 1 << 2;
    QTest::newRow("series truncated") << series << "truncate" << "US.FCI.ANFCI: network: invalid JSON from" << 1 << 2;
    QTest::newRow("series wrong types") << series << "wrong_types" << "US.FCI.ANFCI: malformed answer" << 1 << 2;
}

void TestMacroDashPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    QFETCH(int, lines);
    QFETCH(int, listed);
    // Set before the panel opens, so that its very first requests meet the fault.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<MacroDashPanel>(QString(), {}, preset(QStringLiteral("FCON")));
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    auto* list = find_named<QListWidget>(p.get(), "series_list");
    // All four conditions must hold together: the good part is drawn, the status has the error
    // tone, and its text names the piece that failed and why.
    QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == lines && list->count() == listed && error_tone(*p) &&
                                 p->status_label()->text().contains(piece),
                             30000);
    QVERIFY(fx_.clear_faults());
    p->reload();
    // Once the fault is gone, a reload alone must bring back the missing part and the normal
    // status, without reopening the panel.
    QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == 2 && list->count() == 2 &&
                                 p->status_label()->text() == QStringLiteral("2 series plotted"),
                             30000);
    // The tone is checked on its own, because a correct text could still be left in the error
    // colour.
    QVERIFY(!error_tone(*p));
}

QTEST_MAIN(TestMacroDashPanel)
#include "test_macro_dash_panel.moc"
