// HVG against the real stand-in: the window presets of the argument, one line per checked
// window with its newest value on the status line, the window and range buttons that redraw
// without a request, the short histories, the export of the visible range, and the error
// paths through the fault switch.
#include <QtTest>

#include <QButtonGroup>
#include <QLabel>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include "analytics/studies.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/charting/hvg_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot_items.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// `n` trading days of closes ending yesterday, wandering deterministically.
Json history_of(int n)
{
    Json bars = Json::array();
    // Days are collected backwards from yesterday, skipping Saturday and Sunday (6 and 7 in Qt),
    // until there are enough of them. Holidays are not considered, so exactly n weekdays come out.
    QDate d = app_clock::today().addDays(-1);
    std::vector<QDate> days;
    while (int(days.size()) < n) {
        if (d.dayOfWeek() < 6) days.push_back(d);
        d = d.addDays(-1);
    }
    // The bars go out oldest first, the order in which the studies read them.
    std::reverse(days.begin(), days.end());
    // A sine of height 5 on a slow rise: i = 0 gives 100 and i = 10 about 104.28. The daily
    // changes differ, so the volatility is not zero, and the closes stay above 95.
    for (int i = 0; i < n; ++i)
        bars.push_back({{"date", days[std::size_t(i)].toString(Qt::ISODate).toStdString()},
                        {"close", 100.0 + 5.0 * std::sin(i * 0.7) + 0.1 * i}});
    return Json{{"bars", bars}, {"currency", "USD"}, {"adjusted", "split"}};
}

int eod_reads(ServerProcess& server)
{
    // Matches one log line per end-of-day request, whatever the security id. The total covers the
    // server's whole run, so callers compare it with an earlier reading.
    static const QRegularExpression line(QStringLiteral("^GET /v1/securities/\\d+/eod "), QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(server.output()).count(line));
}

}  // namespace

// Cases about the loaded chart open the panel through the fixture and wait; those about special
// histories pass an answer straight to on_eod, which is handled before the call returns. Rows come
// from the functions ending in _data.
class TestHvgPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void argument_presets_data();
    void argument_presets();
    void lines_and_newest_values();
    void buttons_redraw_without_a_request();
    void short_histories_data();
    void short_histories();
    void export_of_the_visible_range();
    void missing_symbol_and_empty_history();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    std::unique_ptr<HvgPanel> open(const QStringList& args = {});
    // Shared by all the cases together with its server, which is why a fault set in one has to be
    // cleared before the next.
    PanelFixture fx_;
};

void TestHvgPanel::initTestCase() { QVERIFY(fx_.start()); }

void TestHvgPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// A failed case leaves no fault behind for the next one.
void TestHvgPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

std::unique_ptr<HvgPanel> TestHvgPanel::open(const QStringList& args)
{
    return fx_.open<HvgPanel>(QStringLiteral("EQNR:OL"), {.args = args, .size = {1300, 800}});
}

void TestHvgPanel::argument_presets_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::vector<int>>("windows");
    // Without an argument the 21-day window is checked. The rows below show when an argument
    // replaces that choice and when it leaves it alone.
    QTest::newRow("none: 21d") << QStringList{} << std::vector<int>{21};
    QTest::newRow("63") << QStringList{"63"} << std::vector<int>{63};
    QTest::newRow("63D") << QStringList{"63D"} << std::vector<int>{63};
    // More than one D behind the number is accepted as well.
    QTest::newRow("252DD") << QStringList{"252DD"} << std::vector<int>{252};
    // A number that is no preset still counts as a choice, so it unchecks the default and leaves
    // no window at all. A word, as in the next row, is no choice and keeps the default.
    QTest::newRow("30: none") << QStringList{"30"} << std::vector<int>{};
    QTest::newRow("word: unchanged") << QStringList{"MAX"} << std::vector<int>{21};
    // Too large for a double, so it does not give a finite number and is treated like a word.
    QTest::newRow("non-finite: unchanged") << QStringList{"1E999"} << std::vector<int>{21};
    // Too large for a 64-bit integer but finite as a double, so it is a number that matches no
    // preset, just like 30.
    QTest::newRow("huge digits: none") << QStringList{"99999999999999999999999"} << std::vector<int>{};
}

void TestHvgPanel::argument_presets()
{
    QFETCH(QStringList, args);
    QFETCH(std::vector<int>, windows);
    auto hvg = open(args);
    // Read before the history arrives: the argument sets the buttons while the panel opens, not
    // when the data comes in.
    QCOMPARE(hvg->checked_windows(), windows);
    // Waits for the closes and not for drawn lines, because the rows without a window load their
    // history but draw nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!hvg->points().empty(), 15000);
    QCOMPARE(find_named<QLabel>(hvg.get(), "panelTitle")->text(), QStringLiteral("EQNR.OL HVG"));
    if (windows.empty()) {
        QCOMPARE(hvg->status_label()->text(), QStringLiteral("check at least one window"));
        QVERIFY(PanelFixture::error_coloured(hvg->status_label()));
        QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_count(), 0);
    } else {
        QVERIFY(hvg->status_label()->text().startsWith(QStringLiteral("%1d ").arg(windows.front())));
        QVERIFY(!PanelFixture::error_coloured(hvg->status_label()));
    }
}

void TestHvgPanel::lines_and_newest_values()
{
    auto hvg = open();
    QTRY_VERIFY_WITH_TIMEOUT(!hvg->drawn().empty(), 15000);
    // The 21-day window is already checked, and a click would switch it off, so only the other two
    // are clicked.
    for (const QString& w : {QStringLiteral("10d"), QStringLiteral("252d")}) find_labelled<ElidedButton>(hvg.get(), "window_group", w)->click();
    QCOMPARE(hvg->checked_windows(), (std::vector<int>{10, 21, 252}));

    // Each line is the realised volatility of the whole history in percent; its newest value
    // prints on the status line with one decimal, in ascending window order.
    studies::Values c;
    // The study takes bare closes, so the dates are dropped; the order stays the same and an index
    // still refers to the same day.
    for (const auto& p : hvg->points()) c.push_back(p.second);
    QStringList pieces;
    QCOMPARE(int(hvg->drawn().size()), 3);
    for (const HvgLine& line : hvg->drawn()) {
        const studies::OptionalValues vol = studies::realized_vol(c, line.window);
        // The study returns a fraction and the panel shows percent, hence the factor 100.
        QCOMPARE(line.points.back().second, *vol.back() * 100.0);
        // A window of n needs n daily changes and so n + 1 closes. The first value therefore falls
        // on index n: for 21 days on the 22nd close.
        QCOMPARE(line.points.front().first, hvg->points()[std::size_t(line.window)].first);
        pieces << QStringLiteral("%1d %2").arg(line.window).arg(fmt_pct_direct(*vol.back() * 100.0, 1));
    }
    QCOMPARE(hvg->status_label()->text(), pieces.join(QStringLiteral(" · ")));
    QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_count(), 3);
    // The history is drawn whole; the window shows the last year.
    const double first_x = find_named<MultiLineChart>(hvg.get(), "chart")->series_curves().front()->xs().front();
    // The line begins left of the window, so a wider range can be shown without loading anything.
    QVERIFY(first_x < find_named<MultiLineChart>(hvg.get(), "chart")->applied_window()->first);

    // Unchecking every window clears the chart.
    for (const QString& w : {QStringLiteral("10d"), QStringLiteral("21d"), QStringLiteral("252d")}) find_labelled<ElidedButton>(hvg.get(), "window_group", w)->click();
    QCOMPARE(hvg->checked_windows(), std::vector<int>{});
    QCOMPARE(hvg->status_label()->text(), QStringLiteral("check at least one window"));
    QVERIFY(PanelFixture::error_coloured(hvg->status_label()));
    QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_count(), 0);
    // With no line drawn there is nothing to export, and the result is empty instead of a lone
    // header.
    QVERIFY(!hvg->export_content());
}

void TestHvgPanel::buttons_redraw_without_a_request()
{
    auto hvg = open({QStringLiteral("63")});
    QTRY_VERIFY_WITH_TIMEOUT(!hvg->drawn().empty(), 15000);
    // Taken once the first load is complete; the end of the case compares against it.
    const int reads = eod_reads(fx_.server());
    const QString status = hvg->status_label()->text();
    // A copy, so that the values before the range click can be compared with those after it.
    const std::vector<double> ys = find_named<MultiLineChart>(hvg.get(), "chart")->series_curves().front()->ys();

    // A range click moves only the view: same lines, same newest values.
    find_labelled<ElidedButton>(hvg.get(), "range_group", QStringLiteral("3Y"))->click();
    QCOMPARE(hvg->range_label(), QStringLiteral("3Y"));
    // The status line shows the newest values of the history, which do not depend on the range in
    // view.
    QCOMPARE(hvg->status_label()->text(), status);
    QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_curves().front()->ys(), ys);
    const QDate three_years = app_clock::today().addDays(-1096);
    // The axis counts seconds since 1970, so the date is turned into days since then times 86400.
    // A difference of up to six days is accepted.
    QVERIFY(std::abs(find_named<MultiLineChart>(hvg.get(), "chart")->applied_window()->first - double(QDate(1970, 1, 1).daysTo(three_years)) * 86400.0) <
            6 * 86400.0);
    find_labelled<ElidedButton>(hvg.get(), "window_group", QStringLiteral("126d"))->click();
    QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_count(), 2);
    QVERIFY(hvg->status_label()->text().startsWith(QStringLiteral("63d ")));
    QVERIFY(hvg->status_label()->text().contains(QStringLiteral(" · 126d ")));

    // The window states survive a reload.
    hvg->reload();
    // Checked right after the call, before the answer arrives: a reload does not go back to the
    // window given as the argument.
    QCOMPARE(hvg->checked_windows(), (std::vector<int>{63, 126}));
    // Exactly one more read than at the start proves two things at once: the reload asked once,
    // and the range and window clicks before it asked for nothing.
    QTRY_COMPARE_WITH_TIMEOUT(eod_reads(fx_.server()), reads + 1, 15000);
}

void TestHvgPanel::short_histories_data()
{
    QTest::addColumn<int>("closes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("points21");  // values of the 21d line
    // 200 closes give 200 - 21 = 179 values for 21 days. The 63-day line fits too, while 252 days
    // would need 253 closes and is left out of the status.
    QTest::newRow("200 closes: no 252d") << 200 << "21d · 63d" << 179;
    QTest::newRow("22 closes: one 21d value") << 22 << "21d" << 1;
    // 21 closes hold only 20 daily changes, one short of a single value.
    QTest::newRow("21 closes: insufficient") << 21 << "insufficient history" << 0;
}

void TestHvgPanel::short_histories()
{
    QFETCH(int, closes);
    QFETCH(QString, status);
    QFETCH(int, points21);
    HvgPanel hvg(fx_.api());
    // The 21-day window is on from the start, so three windows are checked in each row and the
    // length of the history alone decides which of them are drawn.
    for (const QString& w : {QStringLiteral("63d"), QStringLiteral("252d")}) find_labelled<ElidedButton>(&hvg, "window_group", w)->setChecked(true);
    hvg.on_eod(history_of(closes));
    // The status names the windows that have a value (figures left out here).
    QString shown = hvg.status_label()->text();
    // Removes each figure with the space before it, so a text like "21d 12.3% · 63d 14.0%" becomes
    // "21d · 63d".
    shown.remove(QRegularExpression(QStringLiteral(" [\\d.]+%")));
    QCOMPARE(shown, status);
    // Too few closes is an ordinary state, so even "insufficient history" is not coloured as an
    // error.
    QVERIFY(!PanelFixture::error_coloured(hvg.status_label()));
    const auto line = std::find_if(hvg.drawn().begin(), hvg.drawn().end(), [](const HvgLine& l) { return l.window == 21; });
    // A window without any value has no line, so the search reaches the end and counts as 0
    // points.
    QCOMPARE(line == hvg.drawn().end() ? 0 : int(line->points.size()), points21);
    // The condition also makes sure that a line was found before it is read.
    if (points21 == 1) QCOMPARE(line->points.front().first, hvg.points().back().first);  // at the newest day
    QCOMPARE(find_named<MultiLineChart>(&hvg, "chart")->series_count(), int(hvg.drawn().size()));
}

void TestHvgPanel::export_of_the_visible_range()
{
    auto hvg = open({QStringLiteral("21")});
    QTRY_VERIFY_WITH_TIMEOUT(!hvg->drawn().empty(), 15000);
    find_labelled<ElidedButton>(hvg.get(), "window_group", QStringLiteral("10d"))->click();
    find_labelled<ElidedButton>(hvg.get(), "range_group", QStringLiteral("6M"))->click();
    const QStringList rows = hvg->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The columns run by ascending window, although 21 was checked first and 10 added later.
    QCOMPARE(rows.front(), QStringLiteral("date,vol_10d_pct,vol_21d_pct"));
    const QString cut = app_clock::today().addDays(-183).toString(Qt::ISODate);
    QVERIFY(rows.at(1).left(10) >= cut);
    // The lower bound alone would also pass for an export that starts much too late. The second
    // one holds the first row within about two weeks of the cut.
    QVERIFY(rows.at(1).left(10) < app_clock::today().addDays(-170).toString(Qt::ISODate));
    QCOMPARE(rows.back().left(10), hvg->points().back().first);
    // Percent values, raw.
    const double v = rows.back().section(QLatin1Char(','), 2, 2).toDouble();
    // The lines are kept in the same ascending order, so the last one drawn is the 21-day line.
    QCOMPARE(v, hvg->drawn().back().points.back().second);
    // Wide limits that would catch a fraction such as 0.25 where 25 percent is meant.
    QVERIFY(v > 1 && v < 200);
}

void TestHvgPanel::missing_symbol_and_empty_history()
{
    auto bare = fx_.open<HvgPanel>(QString(), {});
    QCOMPARE(bare->status_label()->text(), QStringLiteral("HVG needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(bare->status_label()));

    auto hvg = open();
    QTRY_VERIFY_WITH_TIMEOUT(!hvg->drawn().empty(), 15000);
    // A valid answer whose only close is null: the bar has a date, so it is not malformed, but no
    // price is left to use.
    hvg->on_eod(Json{{"bars", Json::array({{{"date", "2024-01-02"}, {"close", nullptr}}})}});
    QCOMPARE(hvg->status_label()->text(), QStringLiteral("no price history for this security"));
    QVERIFY(PanelFixture::error_coloured(hvg->status_label()));
    QCOMPARE(find_named<MultiLineChart>(hvg.get(), "chart")->series_count(), 1);  // the chart keeps what it showed
}

void TestHvgPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");
    // The shared helper supplies the usual fault kinds with their messages; only the text for
    // wrong member types and the path belong to this panel.
    add_fault_rows<QByteArray>("",
                               {.wrong_types = "malformed price history: a bar without a date",
                                .path = "/v1/securities/"});
}

void TestHvgPanel::server_faults()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // Short limits on a client used by this case alone, so that a stalled answer turns into an
    // error well before the wait runs out.
    api.set_timeouts_for_testing(3.0, 1.0);
    HvgPanel hvg(api);
    hvg.resize(1200, 700);
    hvg.show();
    hvg.set_context(*fx_.security(QStringLiteral("AAPL")));
    // The fault is set only after a good load, so that there is a chart to keep.
    QTRY_VERIFY_WITH_TIMEOUT(!hvg.drawn().empty(), 15000);

    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/"), QString::fromLatin1(kind)));
    hvg.reload();
    QTRY_VERIFY_WITH_TIMEOUT(hvg.status_label()->text().startsWith(status), 15000);
    QVERIFY(PanelFixture::error_coloured(hvg.status_label()));
    QCOMPARE(find_named<MultiLineChart>(&hvg, "chart")->series_count(), 1);
    QVERIFY(find_labelled<ElidedButton>(&hvg, "window_group", "63d")->isEnabled() && find_labelled<ElidedButton>(&hvg, "range_group", "5Y")->isEnabled());

    QVERIFY(fx_.clear_faults());
    hvg.reload();
    // Waits on the status text because the chart kept its line during the fault, so a drawn line
    // would not show that the new answer has arrived. "21d " can only come back once the error is
    // replaced.
    QTRY_VERIFY_WITH_TIMEOUT(hvg.status_label()->text().startsWith(QStringLiteral("21d ")), 15000);
    QVERIFY(!PanelFixture::error_coloured(hvg.status_label()));
}

void TestHvgPanel::grabs()
{
    auto hvg = fx_.open<HvgPanel>(QStringLiteral("AAPL"), {.args = {}, .size = {1300, 800}});
    QVERIFY(fx_.wait_painted(*hvg, [&] { return !hvg->drawn().empty(); }));
    // Clicked after the first painting, so that the picture shows two lines.
    find_labelled<ElidedButton>(hvg.get(), "window_group", QStringLiteral("63d"))->click();
    QVERIFY(fx_.grab_to_artifact(*hvg, QStringLiteral("hvg_aapl")));
}

// Provides main for this test program; the generated moc file follows because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestHvgPanel)
#include "test_hvg_panel.moc"
