/*
 * Drives chart panels, daily and intraday, against the fixture's server and reads back what a user
 * would see: the status line, the drawn window, the studies, the rail and the export. Small
 * readers at the top fetch these from the panel's named children, so the tests do not reach into
 * its internals. Each test opens a panel, waits for its bars, acts on a control and checks the
 * outcome, often with a count of answered requests to tell a local change from a new load. Server,
 * client and settings are shared by all tests, so several of them undo what they change there.
 */
#include <QtTest>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <memory>

#include "analytics/ranges.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/charting/chart_panel.h"
#include "functions/charting/chart_rail.h"
#include "functions/charting/register_charting.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_text.h"
#include "support/client/panel_fixture.h"
#include "support/event_loop.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;

namespace {

// The colour a widget's text is painted in, once the application stylesheet has styled it.
QColor text_colour(QWidget* widget)
{
    // Qt applies a stylesheet when a widget is polished, normally on first show. Without this call
    // a panel not yet shown would still report its default colour.
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// The bars the chart draws.
int bar_count(const ChartPanel& p) { return find_named<PriceChart>(p, "chart")->bar_count(); }

// The fields of every loaded bar as the export writes them (date, open, high, low, close,
// volume), oldest first.
QList<QStringList> exported_bars(const ChartPanel& p)
{
    // Without an export, or with the header line alone, the list stays empty. Lookups through
    // value() then give empty texts instead of failing.
    QList<QStringList> out;
    const std::optional<QString> csv = p.export_content();
    if (!csv) return out;
    QStringList lines = csv->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The first line holds the column names, not a bar.
    if (!lines.isEmpty()) lines.removeFirst();
    for (const QString& line : lines) out << line.split(QLatin1Char(','));
    return out;
}

// The date (or time) label of the loaded bar at `i`.
QString bar_label(const ChartPanel& p, int i) { return exported_bars(p).value(i).value(0); }

// The window the chart shows.
std::pair<int, int> shown_window(const ChartPanel& p) { return find_named<PriceChart>(p, "chart")->visible_window(); }

// Whether a range button is checked: the window shown is one the panel applied, not one
// the user panned to.
bool range_checked(const ChartPanel& p) { return find_named<QButtonGroup>(p, "range_group")->checkedButton() != nullptr; }

// The bar the session VWAP is anchored at, as the chart draws it.
std::optional<int> vwap_anchor(const ChartPanel& p)
{
    // An absent anchor gives an invalid QVariant, which toInt would turn into bar 0; the validity
    // check keeps "no anchor" apart from "anchored at the first bar".
    const QVariant anchor = find_named<PriceChart>(p, "chart")->studies().value("vwap_anchor");
    return anchor.isValid() ? std::optional<int>(anchor.toInt()) : std::nullopt;
}

// Whether a click on a bar sets the anchor, as the status line asks for one.
bool anchor_armed(const ChartPanel& p) { return p.status_label()->text().contains(QStringLiteral("click a bar to anchor VWAP")); }

// The studies menu's entry labelled `text`, or nullptr.
QAction* study_action(const ChartPanel* p, const QString& text)
{
    // The match is on the full visible text, so a renamed entry is no longer found.
    for (QAction* a : find_named<QMenu>(p, "studies_menu")->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

using Json = nlohmann::ordered_json;

// One fixture serves all tests. Request counts, stored settings and the client's meta carry over
// from test to test, so tests compare differences in counts and do not assume a fresh client.
class TestChartPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void range_start_index_data();
    void range_start_index();

    void gp_windows_the_loaded_history();
    void gp_pan_unchecks_ranges();
    void chart_type_is_remembered_per_function();
    void auto_switches_at_the_candle_limit();
    void study_menus_per_function();
    void intraday_status_and_anchor();
    void failures_and_missing_symbol();
    void server_faults_data();
    void server_faults();
    void rail_faults_stay_off_the_status_line();
    void rail_fills_and_index_rows_follow_meta();
    void registry_rows_build_their_mode();
    void grabs();

private:
    // A chart panel on the security of "TICKER:EXCHANGE", shown at 1300 × 800.
    std::unique_ptr<ChartPanel> open(const QString& symbol, const QString& mode,
                                     std::optional<QString> mnemonic = std::nullopt,
                                     std::optional<QString> type = std::nullopt, bool vwap = false);
    // Counts answered requests for exactly this path since the server started, so a test takes the
    // number beforehand and compares the difference.
    int requests(const QString& path) { return fx_.server().answered("GET", path); }
    AccountSettings* settings() { return &fx_.settings(); }
    // Everything a grab shows has arrived: the bars and, for a daily chart, the rail's reads
    // (the bars, the metrics and the index returns, answered or failed).
    bool has_data(const ChartPanel& p) const { return bar_count(p) > 0 && (p.intraday() || answers_->of(p) == 3); }

    // Declared before answers_, so it is destroyed after it; answers_ is built on this fixture's
    // client.
    PanelFixture fx_;
    // A pointer, because it can be built only once the fixture has started.
    std::unique_ptr<LoadAnswers> answers_;
};

void TestChartPanel::initTestCase()
{
    // Comes first: the next line takes the client of the started fixture.
    QVERIFY(fx_.start());
    answers_ = std::make_unique<LoadAnswers>(fx_.api());
}

std::unique_ptr<ChartPanel> TestChartPanel::open(const QString& symbol, const QString& mode,
                                                 std::optional<QString> mnemonic, std::optional<QString> type, bool vwap)
{
    // Every panel opened here uses the fixture's settings, so a chart type stored by one test is
    // visible to the next until it is removed.
    return fx_.open<ChartPanel>(symbol, {}, mode, mnemonic, type, vwap, settings());
}

void TestChartPanel::range_start_index_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("index");
    // Five daily labels with gaps between them, so that a cut-off often falls on a day without a
    // bar.
    const QStringList days{"2023-12-29", "2024-01-02", "2024-03-01", "2024-03-04", "2024-06-28"};
    // An empty history gives 0, so callers must not take the result as proof that a bar exists.
    QTest::newRow("no labels") << QStringList{} << "1M" << QDate(2024, 7, 1) << 0;
    QTest::newRow("max") << days << "MAX" << QDate(2024, 7, 1) << 0;
    // 92 days before 1 June is 1 March, which has a bar of its own at index 2.
    QTest::newRow("3M") << days << "3M" << QDate(2024, 6, 1) << 2;  // cut-off 2024-03-01 inside
    // The bar of 29 December belongs to the year before, so the window starts at 2 January, index
    // 1.
    QTest::newRow("ytd") << days << "YTD" << QDate(2024, 7, 1) << 1;
    // No bar of 2025 exists yet. The answer is the newest bar, index 4, and not 5, which would lie
    // past the end.
    QTest::newRow("ytd on 1 January, none yet") << days << "YTD" << QDate(2025, 1, 1) << 4;
    QTest::newRow("all before the cut-off") << days << "1M" << QDate(2025, 6, 1) << 4;
    // Labels may carry a time. The cut-off is 28 June, and the 09:30 bar of that day already
    // counts as inside it, so the answer is 1 and not 2.
    QTest::newRow("time on the cut-off day")
        << QStringList{"2024-06-27 16:00", "2024-06-28 09:30", "2024-06-28 09:35"} << "1M" << QDate(2024, 7, 29) << 1;
}

void TestChartPanel::range_start_index()
{
    QFETCH(QStringList, labels);
    QFETCH(QString, range);
    QFETCH(QDate, today);
    QFETCH(int, index);
    // The leading :: reaches the function under test; without it the name would mean this slot.
    // The span is dereferenced unchecked, so a row may only name a range that daily_range_span
    // knows.
    QCOMPARE(::range_start_index(labels, *daily_range_span(range), today), index);
}

void TestChartPanel::gp_windows_the_loaded_history()
{
    const auto aapl = fx_.security(QStringLiteral("AAPL:US"));
    QVERIFY(aapl && aapl->id());
    const QString path = QStringLiteral("/v1/securities/%1/eod").arg(*aapl->id());
    // Taken before the panel opens, so that its first load counts as the one expected request.
    const int before = requests(path);
    auto gp = fx_.open_on<ChartPanel>(aapl, {}, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings());
    QTRY_VERIFY_WITH_TIMEOUT(bar_count(*gp) > 0, 15000);
    QCOMPARE(find_named<QLabel>(gp.get(), "panelTitle")->text(), QStringLiteral("AAPL GP"));
    // A new daily panel starts on 1Y.
    QCOMPARE(find_named<QButtonGroup>(gp.get(), "range_group")->checkedButton(), find_labelled<ElidedButton>(gp.get(), "range_group", "1Y"));
    const QString status = gp->status_label()->text();
    QVERIFY2(status.contains(QStringLiteral(" bars · ")) && status.endsWith(QStringLiteral("USD · split-adjusted")),
             qPrintable(status));
    // ISO dates sort as text in calendar order, so the comparisons below need no parsing.
    const QString cut1y = app_clock::today().addDays(-366).toString(Qt::ISODate);
    QVERIFY(bar_label(*gp, shown_window(*gp).first) >= cut1y);
    // The bar just before the window must be older than the cut-off; together with the line above
    // this pins the start exactly. If the window began at bar 0 the label would be empty, and an
    // empty text sorts before any date.
    QVERIFY(bar_label(*gp, shown_window(*gp).first - 1) < cut1y);

    // 3M: no request; the window runs from today minus 92 days to the newest bar.
    find_labelled<ElidedButton>(gp.get(), "range_group", "3M")->click();
    // The button has to stay checked, as the window was set by the panel itself and not by a pan.
    QVERIFY(range_checked(*gp));
    const auto [start, end] = shown_window(*gp);
    const QString cut = app_clock::today().addDays(-92).toString(Qt::ISODate);
    QVERIFY(bar_label(*gp, start) >= cut);
    QVERIFY(bar_label(*gp, start - 1) < cut);
    // The window reaches the newest bar, whose index is the count less one.
    QCOMPARE(end, bar_count(*gp) - 1);
    // A request sent at the click would have been answered before a later probe.
    QVERIFY(probe_answered(fx_.api()));
    // Still only the first load: choosing 3M moved the window over bars already held.
    QCOMPARE(requests(path), before + 1);

    // A new adjustment reloads and keeps the chosen range.
    find_named<QComboBox>(gp.get(), "adjustment_box")->setCurrentText(QStringLiteral("total"));
    QTRY_VERIFY_WITH_TIMEOUT(gp->status_label()->text().endsWith(QStringLiteral("total-adjusted")), 15000);
    // An adjustment, unlike a range, costs one new request.
    QCOMPARE(requests(path), before + 2);
    QVERIFY(range_checked(*gp));
    // The same bars in the same window as before the reload, down to both indexes.
    QCOMPARE(shown_window(*gp), std::make_pair(start, end));

    // Export: every loaded bar, raw numbers.
    const QString csv = *gp->export_content();
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("date,open,high,low,close,volume"));
    // One line per loaded bar plus the header, not just the bars in the 3M window.
    QCOMPARE(lines.size(), bar_count(*gp) + 1);
    // Oldest first: the last line is the newest bar, inside the 3M window.
    QVERIFY(lines.at(1).section(QLatin1Char(','), 0, 0) < lines.last().section(QLatin1Char(','), 0, 0));
    QVERIFY(lines.last().section(QLatin1Char(','), 0, 0) >= cut);
    QVERIFY(lines.last().section(QLatin1Char(','), 0, 0) <= app_clock::today().toString(Qt::ISODate));
    QVERIFY(!lines.last().endsWith(QStringLiteral(".0")));  // volumes as whole numbers
}

void TestChartPanel::gp_pan_unchecks_ranges()
{
    auto gp = open(QStringLiteral("MSFT:US"), ChartPanel::EOD);
    QVERIFY(gp);
    // The bars, a settled status line and a checked range are all awaited, because the pan below
    // starts from the window the panel applied last.
    QTRY_VERIFY_WITH_TIMEOUT(bar_count(*gp) > 0 && load_settled(gp->status_label()) && range_checked(*gp), 15000);
    const auto [s, e] = shown_window(*gp);
    // A shift of one bar is tolerated and leaves the range checked; the shift of two bars further
    // down unchecks it.
    find_named<PriceChart>(gp.get(), "chart")->set_visible_window(s - 1, e - 1);
    // The chart reports a changed window a little later; flushing delivers the report now, so the
    // next check sees its effect.
    find_named<PriceChart>(gp.get(), "chart")->flush_range_change();
    QVERIFY(find_named<QButtonGroup>(gp.get(), "range_group")->checkedButton() != nullptr);
    find_named<PriceChart>(gp.get(), "chart")->set_visible_window(s - 2, e - 2);
    find_named<PriceChart>(gp.get(), "chart")->flush_range_change();
    QVERIFY(find_named<QButtonGroup>(gp.get(), "range_group")->checkedButton() == nullptr);
    // With no button checked a reload applies the last chosen range again.
    gp->reload();
    // The reload has to unsettle the line at once, otherwise the wait below would be met by the
    // old text.
    QVERIFY(!load_settled(gp->status_label()));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(gp->status_label()), 15000);
    // The window is back at the range's own start, although the button remains unchecked.
    QCOMPARE(shown_window(*gp).first, s);
    QVERIFY(find_named<QButtonGroup>(gp.get(), "range_group")->checkedButton() == nullptr);
}

void TestChartPanel::chart_type_is_remembered_per_function()
{
    AccountSettings& store = fx_.settings();
    // A stored type the panel does not know; it falls back to auto instead of failing.
    store.setValue(ChartPanel::type_key("GP"), QStringLiteral("spline"));
    ChartPanel fresh(fx_.api(), ChartPanel::EOD, std::nullopt, std::nullopt, false, &store);
    QCOMPARE(fresh.chart_type(), QStringLiteral("auto"));
    // Choosing in the box both stores the type under the function's key and switches the chart, as
    // the next two checks show.
    find_named<QComboBox>(&fresh, "type_box")->setCurrentText(QStringLiteral("line"));
    QCOMPARE(store.value(ChartPanel::type_key("GP")).toString(), QStringLiteral("line"));
    QCOMPARE(find_named<PriceChart>(&fresh, "chart")->render_mode(), QStringLiteral("line"));

    // A second panel on the same settings picks up the stored choice.
    ChartPanel again(fx_.api(), ChartPanel::EOD, std::nullopt, std::nullopt, false, &store);
    QCOMPARE(again.chart_type(), QStringLiteral("line"));
    // CNDL comes with its type given, so the "area" stored under its key is not used.
    store.setValue(ChartPanel::type_key("CNDL"), QStringLiteral("area"));
    ChartPanel cndl(fx_.api(), ChartPanel::EOD, QStringLiteral("CNDL"), QStringLiteral("candle"), false, &store);
    QCOMPARE(cndl.chart_type(), QStringLiteral("candle"));
    QCOMPARE(cndl.MNEMONIC(), QStringLiteral("CNDL"));
    // The settings are shared with the other tests, whose panels would otherwise open with these
    // types.
    store.remove(ChartPanel::type_key("GP"));
    store.remove(ChartPanel::type_key("CNDL"));
}

void TestChartPanel::auto_switches_at_the_candle_limit()
{
    auto gp = open(QStringLiteral("EQNR:OL"), ChartPanel::EOD);
    QVERIFY(gp);
    QTRY_VERIFY_WITH_TIMEOUT(bar_count(*gp) > 0 && load_settled(gp->status_label()), 15000);
    // Windows are given by first and last index, both included.
    const int last = bar_count(*gp) - 1;
    // From last - 400 to last is 401 bars, one more than auto still draws as candles.
    find_named<PriceChart>(gp.get(), "chart")->set_visible_window(last - 400, last);
    find_named<PriceChart>(gp.get(), "chart")->flush_range_change();
    QCOMPARE(find_named<PriceChart>(gp.get(), "chart")->visible_bar_count(), 401);
    QVERIFY2(gp->status_label()->text().startsWith(QStringLiteral("auto → line · ")), qPrintable(gp->status_label()->text()));
    // 400 bars are within the limit, so auto goes back to candles.
    find_named<PriceChart>(gp.get(), "chart")->set_visible_window(last - 399, last);
    find_named<PriceChart>(gp.get(), "chart")->flush_range_change();
    QVERIFY(gp->status_label()->text().startsWith(QStringLiteral("auto → candle · ")));
    // The count in the status line is that of the visible bars, not of the loaded ones.
    QVERIFY(gp->status_label()->text().contains(QStringLiteral(" · 400 visible · NOK · ")));
}

void TestChartPanel::study_menus_per_function()
{
    // None of the three panels is given a security: menus, buttons and studies are there without
    // any data.
    ChartPanel gp(fx_.api(), ChartPanel::EOD, std::nullopt, std::nullopt, false, settings());
    ChartPanel gip(fx_.api(), ChartPanel::INTRADAY, std::nullopt, std::nullopt, false, settings());
    ChartPanel vwap(fx_.api(), ChartPanel::INTRADAY, QStringLiteral("VWAP"), std::nullopt, true, settings());
    QCOMPARE(find_named<QMenu>(&gp, "studies_menu")->actions().size(), 9);
    QVERIFY(!study_action(&gp, QStringLiteral("VWAP session")));
    // The anchor button belongs to the intraday panels; find_named gives nullptr on the daily one.
    QVERIFY(!find_named<ElidedButton>(&gp, "anchor_button"));
    QCOMPARE(gip.MNEMONIC(), QStringLiteral("GIP"));
    QVERIFY(!study_action(&gip, QStringLiteral("VWAP session"))->isChecked());
    // The same entry as in the GIP panel, but checked from the start, because this panel was built
    // with its last flag set.
    QVERIFY(study_action(&vwap, QStringLiteral("VWAP session"))->isChecked());
    QCOMPARE(vwap.studies_config().value("vwap").toBool(), true);
    QCOMPARE(find_named<QButtonGroup>(&gip, "range_group")->checkedButton(), find_labelled<ElidedButton>(&gip, "range_group", "1D"));

    // Checked in the order 200, 20; the configuration below lists them as 20, 200, so it does not
    // depend on the order of clicks.
    study_action(&gp, QStringLiteral("SMA 200"))->setChecked(true);
    study_action(&gp, QStringLiteral("SMA 20"))->setChecked(true);
    study_action(&gp, QStringLiteral("BOLL 20,2σ"))->setChecked(true);
    study_action(&gp, QStringLiteral("volume"))->setChecked(false);
    const StudyConfig c = gp.studies_config();
    QCOMPARE(c.value("sma").toList(), (QVariantList{20, 200}));
    QCOMPARE(c.value("boll").toList(), (QVariantList{20, 2.0}));
    // A study that is not checked has no value at all, whereas volume, when off, is present as
    // false.
    QVERIFY(!c.value("rsi").isValid());
    QCOMPARE(c.value("volume").toBool(), false);
    // The chart holds the same list as the panel's configuration, so the menu's change has reached
    // it.
    QCOMPARE(find_named<PriceChart>(&gp, "chart")->studies().value("sma").toList(), (QVariantList{20, 200}));
}

void TestChartPanel::intraday_status_and_anchor()
{
    // The id is needed below for the path whose requests are counted.
    const auto eqnr = fx_.security(QStringLiteral("EQNR:OL"));
    QVERIFY(eqnr && eqnr->id());
    auto gip = fx_.open_on<ChartPanel>(eqnr, {}, ChartPanel::INTRADAY, std::nullopt, std::nullopt, false, settings());
    QTRY_VERIFY_WITH_TIMEOUT(bar_count(*gip) > 0, 15000);
    QString status = gip->status_label()->text();
    QVERIFY2(status.startsWith(QStringLiteral("1m → 5m · auto → candle · ")), qPrintable(status));
    QVERIFY(status.endsWith(QStringLiteral(" · 5m · 1 session · NOK")));
    // A date of ten characters, a space and a time of five make 16; cutting at 10 on the next line
    // leaves " 09:00".
    QCOMPARE(bar_label(*gip, 0).size(), 16);
    QCOMPARE(bar_label(*gip, 0).mid(10), QStringLiteral(" 09:00"));
    QCOMPARE(gip->rail()->table_model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));

    // A range button is a new request for that many sessions.
    const QString path = QStringLiteral("/v1/securities/%1/intraday").arg(*eqnr->id());
    // Taken after the first load, so only the request caused by the click counts.
    const int before = requests(path);
    find_labelled<ElidedButton>(gip.get(), "range_group", "5D")->click();
    QTRY_VERIFY_WITH_TIMEOUT(gip->status_label()->text().contains(QStringLiteral("5 sessions")), 15000);
    QCOMPARE(requests(path), before + 1);

    // The first click only arms the chart: the anchor is set by the next click on a bar.
    find_named<ElidedButton>(gip.get(), "anchor_button")->click();
    QVERIFY(anchor_armed(*gip));
    QVERIFY(gip->status_label()->text().contains(QStringLiteral("click a bar to anchor VWAP")));
    // The chart's signal is emitted by hand in place of a mouse click, so the test does not depend
    // on where bar 7 is drawn.
    emit find_named<PriceChart>(gip.get(), "chart")->bar_clicked(7);
    QCOMPARE(vwap_anchor(*gip), std::optional<int>(7));
    // One bar click uses up the arming, while the button stays checked to show that an anchor is
    // set.
    QVERIFY(!anchor_armed(*gip) && find_named<ElidedButton>(gip.get(), "anchor_button")->isChecked());
    QVERIFY(gip->status_label()->text().contains(QStringLiteral("VWAP anchored %1").arg(bar_label(*gip, 7))));
    QCOMPARE(find_named<PriceChart>(gip.get(), "chart")->studies().value("vwap_anchor").toInt(), 7);
    emit find_named<PriceChart>(gip.get(), "chart")->bar_clicked(9);  // not armed: nothing
    QCOMPARE(vwap_anchor(*gip), std::optional<int>(7));
    // With an anchor set, the button's next click removes it instead of arming again.
    find_named<ElidedButton>(gip.get(), "anchor_button")->click();
    QVERIFY(!vwap_anchor(*gip));
    QVERIFY(!find_named<PriceChart>(gip.get(), "chart")->studies().value("vwap_anchor").isValid());

    // A reload clears a set anchor and unchecks the button.
    find_named<ElidedButton>(gip.get(), "anchor_button")->click();
    emit find_named<PriceChart>(gip.get(), "chart")->bar_clicked(3);
    gip->reload();
    // Checked right after the call and before new bars can come: the anchor is a bar index and
    // would mean another bar in new data.
    QVERIFY(!vwap_anchor(*gip) && !find_named<ElidedButton>(gip.get(), "anchor_button")->isChecked());
    QVERIFY(!gip->status_label()->text().contains(QStringLiteral("VWAP anchored")));
}

void TestChartPanel::failures_and_missing_symbol()
{
    ChartPanel none(fx_.api(), ChartPanel::EOD, std::nullopt, std::nullopt, false, settings());
    // No security at all: the message is there at once, without a request to wait for.
    none.set_context(std::nullopt);
    QCOMPARE(none.status_label()->text(), QStringLiteral("GP needs a symbol"));
    QCOMPARE(text_colour(none.status_label()), QColor(DOWN_RED));
    QVERIFY(!none.export_content());

    // A well-formed security whose id the server does not know, so the failure comes from the
    // server's answer and not from the panel.
    Json ghost = Json::parse(R"({"id": 999999, "ticker": "GHOST", "exchange": "US", "symbol": "GHOST"})");
    for (const QString& mode : {ChartPanel::EOD, ChartPanel::INTRADAY}) {
        ChartPanel p(fx_.api(), mode, std::nullopt, std::nullopt, false, settings());
        // A new panel for each mode, so the message of the first cannot satisfy the wait of the
        // second.
        p.set_context(SecuritySummary(ghost));
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("404: no such security"), 15000);
        QCOMPARE(text_colour(p.status_label()), QColor(DOWN_RED));
    }
}

void TestChartPanel::rail_fills_and_index_rows_follow_meta()
{
    auto gp = open(QStringLiteral("AAPL:US"), ChartPanel::EOD);
    QVERIFY(gp);
    // Waits for the rail's three reads as well as the bars, since the rail's rows are checked
    // right below.
    QTRY_VERIFY_WITH_TIMEOUT(has_data(*gp), 15000);
    ChartRail* rail = gp->rail();
    const auto session = ChartRail::shown(rail->session_labels());
    // Field 4 of an exported bar is the close (date, open, high, low, close), so the rail must
    // show the newest bar's price.
    QCOMPARE(session.at(3), qMakePair(QStringLiteral("Close"), fmt_price(exported_bars(*gp).last().value(4).toDouble())));
    QVERIFY(!ChartRail::shown(rail->range_labels()).at(0).second.contains(QStringLiteral("—")));  // 52w high
    // The rail's table holds the 12 most recent bars, however long the loaded history is.
    QCOMPARE(rail->table_model()->rowCount(), 12);
    // The status line never reports the rail's own reads.
    QVERIFY(!gp->status_label()->text().contains(QStringLiteral("404")));
    // Looks at the visible keys anew on each call, so it reflects the rail as it stands then.
    auto has_vs = [&] {
        for (const auto& kv : ChartRail::shown(rail->returns_labels()))
            if (kv.first.startsWith(QStringLiteral("vs "))) return true;
        return false;
    };
    // The client is shared and may already hold a meta, in which case the index rows can be there
    // from the start.
    if (!fx_.api().meta()) QVERIFY(!has_vs());
    // The meta ties the exchange to its market. The rows are checked directly afterwards, so they
    // have to follow from the set_meta call itself, without a reload.
    fx_.api().set_meta(Json::parse(R"({"markets": [{"exchange": "US", "market": "US"}]})"));
    const auto returns = ChartRail::shown(rail->returns_labels());
    // The two index rows come at places 6 and 7, ahead of the dividend yield at 8.
    QCOMPARE(returns.at(6).first, QStringLiteral("vs GSPC YTD"));
    QCOMPARE(returns.at(7).first, QStringLiteral("vs NDX YTD"));
    QCOMPARE(returns.at(8).first, QStringLiteral("Div yield"));
}

void TestChartPanel::registry_rows_build_their_mode()
{
    // What a registry row must build: the function's name, its mode, the chart type if one is
    // forced, and whether the session VWAP is on.
    struct Want {
        const char* mnemonic;
        bool intraday;
        const char* type;  // nullptr: not forced
        bool vwap;
    };
    for (const Want& w : {Want{"GP", false, nullptr, false}, Want{"GIP", true, nullptr, false},
                          Want{"CNDL", false, "candle", false}, Want{"VWAP", true, nullptr, true}}) {
        PanelBuilders builders;
        register_charting(builders);
        // Looked up by mnemonic, so the order in which the functions are registered does not
        // matter.
        const auto it = std::find_if(builders.begin(), builders.end(), [&](const PanelBuilder& b) {
            return b.mnemonic == QLatin1String(w.mnemonic);
        });
        // A row must exist and also carry a factory; an empty one could not be called below.
        QVERIFY2(it != builders.end() && it->factory, w.mnemonic);
        const PanelFactory factory = it->factory;
        std::unique_ptr<Panel> panel(factory(fx_.api(), nullptr));
        // Gives nullptr if the factory built some other kind of panel.
        auto* chart = qobject_cast<ChartPanel*>(panel.get());
        QVERIFY(chart);
        QCOMPARE(chart->MNEMONIC(), QString::fromLatin1(w.mnemonic));
        QCOMPARE(chart->intraday(), w.intraday);
        // Compared only where a type is forced; elsewhere it may come from the user's stored
        // choice.
        if (w.type) QCOMPARE(chart->chart_type(), QString::fromLatin1(w.type));
        // The entry exists only in the intraday menu; for a daily panel study_action would give
        // nullptr.
        if (w.intraday)
            QCOMPARE(study_action(chart, QStringLiteral("VWAP session"))->isChecked(), w.vwap);
        panel->detach();
    }
}

void TestChartPanel::server_faults_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // "{path}": the faulted path
    // The path contains the security's id, which is looked up in the test itself, so the rows
    // carry a placeholder that the test fills in.
    add_fault_rows("daily", {.wrong_types = "no price history for this security", .path = "{path}"}, ChartPanel::EOD);
    QTest::newRow("intraday, 500") << ChartPanel::INTRADAY << "500" << "500: injected fault";
    QTest::newRow("intraday, truncated") << ChartPanel::INTRADAY << "truncate" << "network: invalid JSON from {path}";
}

// The bar history failing on the real server, each way a broken one fails: the status line
// says so in the error look and there is nothing to export.
void TestChartPanel::server_faults()
{
    QFETCH(QString, mode);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    const auto eqnr = fx_.security(QStringLiteral("EQNR:OL"));
    QVERIFY(eqnr && eqnr->id());
    // The same ending as the mode's own request, so the fault strikes the bars and not the rail's
    // reads.
    const QString path = QStringLiteral("/v1/securities/%1/%2").arg(*eqnr->id()).arg(mode == ChartPanel::EOD ? "eod" : "intraday");
    if (!fx_.fault(path, kind)) QSKIP("the stand-in has no fault switch");
    // A failing check returns from the test at once; the guard still clears the fault and restores
    // the timeouts of the shared client.
    const auto cleanup = qScopeGuard([this] {
        fx_.clear_faults();
        fx_.api().set_timeouts_for_testing(ApiClient::CONNECT_TIMEOUT_S, ApiClient::READ_TIMEOUT_S);
    });
    // One second instead of the usual read timeout, and only for the stalled row: there the client
    // has to give up by itself before the status line can change.
    if (kind == QLatin1String("stall")) fx_.api().set_timeouts_for_testing(ApiClient::CONNECT_TIMEOUT_S, 1);

    // Taken after the fault is set and before the panel opens, so any increase is the faulted
    // answer.
    const int asked = requests(path);
    auto p = fx_.open_on<ChartPanel>(eqnr, {}, mode, std::nullopt, std::nullopt, false, settings());
    // The faulted answer has come (a stalled one: the client gave up), and has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(requests(path) > asked || kind == QLatin1String("stall"), 15000);
    // The probe goes through the same client after the faulted request, which gives that request's
    // outcome time to be handled.
    QVERIFY(probe_answered(fx_.api()));
    if (kind == QLatin1String("stall"))
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("network: ")), 15000);
    // Puts the real path where a row has the placeholder; rows without one stay as they are.
    const QString expected = QString(status).replace(QStringLiteral("{path}"), path);
    // The probe can overtake a large answer still being read on another worker: wait for the
    // faulted answer's own outcome.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), expected, 15000);
    QCOMPARE(text_colour(p->status_label()), QColor(DOWN_RED));
    QVERIFY(bar_count(*p) == 0);
    // A failed load leaves no export at all, rather than a header without bars.
    QVERIFY(!p->export_content());

    // Once the server is well again, a reload shows the chart.
    fx_.clear_faults();
    // A plain reload has to be enough: the panel keeps its security through the failure.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!bar_count(*p) == 0, 15000);
    QVERIFY(text_colour(p->status_label()) != QColor(DOWN_RED));
}

// The rail's own reads failing (fundamentals, index board) leave the chart and its status
// line alone: the rail rows read as empty. The fundamentals fail last, once the client gives
// up on their stalled answer, after the bars have written the status line.
void TestChartPanel::rail_faults_stay_off_the_status_line()
{
    // The metrics path needs the id, so the security is looked up before the faults are set.
    const auto aapl = fx_.security(QStringLiteral("AAPL:US"));
    QVERIFY(aapl && aapl->id());
    // The two reads fail in different ways: the metrics by a stall that ends in a timeout, the
    // index returns by an error answer. The bars are left alone.
    if (!fx_.fault(QStringLiteral("/v1/securities/%1/metrics").arg(*aapl->id()), QStringLiteral("stall")) ||
        !fx_.fault(QStringLiteral("/v1/indices/returns"), QStringLiteral("500")))
        QSKIP("the stand-in has no fault switch");
    // Restores the shared client on every way out, failed checks included.
    const auto cleanup = qScopeGuard([this] {
        fx_.clear_faults();
        fx_.api().set_timeouts_for_testing(ApiClient::CONNECT_TIMEOUT_S, ApiClient::READ_TIMEOUT_S);
    });
    fx_.api().set_timeouts_for_testing(ApiClient::CONNECT_TIMEOUT_S, 1);
    auto gp = fx_.open_on<ChartPanel>(aapl, {}, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings());
    // Failed reads count as done here, so this wait ends only after the stalled metrics have been
    // given up.
    QTRY_VERIFY_WITH_TIMEOUT(has_data(*gp), 15000);
    // Looked at after both failures, so neither has overwritten the line that the bars wrote.
    QVERIFY(gp->status_label()->text().contains(QStringLiteral(" bars · ")));
    QVERIFY(text_colour(gp->status_label()) != QColor(DOWN_RED));
    QCOMPARE(gp->rail()->table_model()->rowCount(), 12);  // the recent bars still fill
}

void TestChartPanel::grabs()
{
    // Gives the client the markets of both exchanges pictured below, so the charts do not depend
    // on whether an earlier test has set a meta.
    fx_.api().set_meta(
        Json::parse(R"({"markets": [{"exchange": "US", "market": "US"}, {"exchange": "OL", "market": "NO"}]})"));
    // The arguments that open() takes, and the name under which the image is saved.
    struct Shot {
        QString mode;
        std::optional<QString> mnemonic;
        std::optional<QString> type;
        bool vwap;
        QString symbol, name;
    };
    const QList<Shot> shots = {
        {ChartPanel::EOD, std::nullopt, std::nullopt, false, "AAPL:US", "gp_aapl"},
        {ChartPanel::EOD, QStringLiteral("CNDL"), QStringLiteral("candle"), false, "EQNR:OL", "cndl_eqnr"},
        {ChartPanel::INTRADAY, QStringLiteral("VWAP"), std::nullopt, true, "MSFT:US", "vwap_msft"},
    };
    for (const Shot& s : shots) {
        auto p = open(s.symbol, s.mode, s.mnemonic, s.type, s.vwap);
        QVERIFY(p);
        // Comparing an empty optional with a text is simply false, so shots without a mnemonic go
        // on to the next branch.
        if (s.mnemonic == QStringLiteral("CNDL")) {
            // The range button moves the window over bars already loaded, so the bars have to be
            // there before the click.
            QTRY_VERIFY_WITH_TIMEOUT(!bar_count(*p) == 0, 15000);
            find_labelled<ElidedButton>(p.get(), "range_group", "3M")->click();
            study_action(p.get(), QStringLiteral("SMA 20"))->setChecked(true);
            study_action(p.get(), QStringLiteral("BOLL 20,2σ"))->setChecked(true);
        } else if (s.mode == ChartPanel::EOD) {
            // Only the daily GP shot gets these; the intraday one has its VWAP and an anchor
            // instead.
            study_action(p.get(), QStringLiteral("SMA 50"))->setChecked(true);
            study_action(p.get(), QStringLiteral("SMA 200"))->setChecked(true);
            study_action(p.get(), QStringLiteral("RSI 14"))->setChecked(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(has_data(*p), 15000);
        if (s.mode == ChartPanel::INTRADAY) {
            // Arms the chart first, as a bar click without it is ignored. The anchor goes a third
            // of the way along: of 90 bars, bar 30.
            find_named<ElidedButton>(p.get(), "anchor_button")->click();
            emit find_named<PriceChart>(p.get(), "chart")->bar_clicked(bar_count(*p) / 3);
        }
        // Waits until the panel has its data and is painted, so the image does not catch it half
        // drawn.
        QVERIFY(fx_.wait_painted(*p, [&] { return has_data(*p); }));
        // The range update the last resize would run a moment later, run now, and once more
        // after the replot it causes, whose axis geometry the tick caption reads.
        QVERIFY(fx_.grab_to_artifact(*p, s.name, [&] {
            find_named<PriceChart>(p.get(), "chart")->flush_range_change();
            // Runs the replot that the first flush has put off. Inside this callback a failed
            // check leaves only the callback, but it still fails the test.
            QVERIFY(run_deferred_work());
            find_named<PriceChart>(p.get(), "chart")->flush_range_change();
        }));
    }
}

// Charts, menus and palettes need a full QApplication, so the guiless main would not do.
QTEST_MAIN(TestChartPanel)
#include "test_chart_panel.moc"
