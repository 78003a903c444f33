// HS against the real stand-in: the ratio and the spread of two legs on their shared days, the
// cross-currency warning, range buttons that only move the window, the adjustment that
// reloads both legs, the arguments and their failures, the edge cases of the shared days,
// the export of the window, and the error paths through the fault switch.
#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/charting/chart_controls.h"
#include "functions/charting/hs_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// Chart x values are in seconds, so a shift by whole days is a multiple of this.
constexpr double DAY = 86400.0;

// An end-of-day answer with one bar per (day, close); a null close for a missing value.
Json eod(const std::vector<std::pair<QString, std::optional<double>>>& bars, const QString& currency = "NOK")
{
    Json out = Json::object();
    Json list = Json::array();
    for (const auto& [day, close] : bars) {
        Json b = Json::object();
        b["date"] = day.toStdString();
        // Both branches are wrapped in Json because the conditional operator needs one common
        // type; a missing close becomes a JSON null and the bar keeps its date.
        b["close"] = close ? Json(*close) : Json(nullptr);
        list.push_back(std::move(b));
    }
    out["bars"] = std::move(list);
    out["currency"] = currency.toStdString();
    out["adjusted"] = "split";
    return out;
}

// End-of-day reads the stand-in has answered so far, whatever the security.
int eod_reads(ServerProcess& server)
{
    // The pattern runs over the server's whole output, so the multiline option is needed for ^ to
    // match at the start of each log line. The count grows for as long as the server runs, across
    // cases too, so a case compares two readings and never an absolute number.
    static const QRegularExpression line(QStringLiteral("^GET /v1/securities/\\d+/eod "), QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(server.output()).count(line));
}

// Offsets count calendar days from the application clock's today, so -1 is yesterday even when
// that is a weekend. ISO dates sort as text in date order, which is why the cases may compare them
// with >= as plain strings.
QString day(int offset) { return app_clock::today().addDays(offset).toString(Qt::ISODate); }

}  // namespace

// Drives the panel in two ways: most cases open it through the fixture and wait for the server's
// answers, while shared_day_edges hands it made-up answers through on_leg and needs no waiting. Qt
// Test runs a case once per row of the function with the same name plus _data, and calls cleanup
// after each row.
class TestHsPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void leg_text();
    void ratio_and_spread_data();
    void ratio_and_spread();
    void range_moves_the_window_only();
    void adjustment_reloads_both_legs();
    void arguments_data();
    void arguments();
    void shared_day_edges_data();
    void shared_day_edges();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    // The caller owns the panel, so it goes away at the end of the case while the fixture and its
    // server live on.
    std::unique_ptr<HsPanel> open(const QString& symbol, const QStringList& args);
    // The plotted value is empty until both legs have arrived and share a usable day, so this is
    // what the cases wait on after opening a panel.
    static bool drawn(HsPanel& hs) { return hs.plotted().has_value(); }

    // One server serves all the cases. Faults and request counts therefore outlive a single case:
    // the faults are cleared in cleanup, the counts are compared as differences.
    PanelFixture fx_;
};

// A failure here makes Qt Test skip the cases, since none can run without the server.
void TestHsPanel::initTestCase() { QVERIFY(fx_.start()); }

void TestHsPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// A failed case leaves no fault behind for the next one.
void TestHsPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

std::unique_ptr<HsPanel> TestHsPanel::open(const QString& symbol, const QStringList& args)
{
    return fx_.open<HsPanel>(symbol, {.args = args, .size = {1300, 800}});
}

void TestHsPanel::leg_text()
{
    // Only the exchange separator splits; a "." stays in the ticker.
    QCOMPARE(split_leg(QStringLiteral("BRK.B:US")), (std::pair<QString, std::optional<QString>>{"BRK.B", "US"}));
    // A trailing separator with nothing behind it yields no exchange at all, not an empty one.
    QCOMPARE(split_leg(QStringLiteral("AKRBP:")), (std::pair<QString, std::optional<QString>>{"AKRBP", std::nullopt}));
    QVERIFY(is_leg_text(QStringLiteral("BRK.B")));
    QVERIFY(is_leg_text(QStringLiteral("AKRBP:OL")));
    // Refused are a space, a semicolon, a second separator, empty text and an exchange without a
    // ticker. QVERIFY2 prints the offending text, which a plain QVERIFY in a loop would not show.
    for (const char* bad : {"A B", "A;GP", "A:B:C", "", ":OL"}) QVERIFY2(!is_leg_text(QString::fromLatin1(bad)), bad);
}

void TestHsPanel::ratio_and_spread_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    // True where the status line must carry the currency warning and the line must turn red. Of
    // the four rows only the spread of NOK against USD expects it; the ratio of the same pair does
    // not.
    QTest::addColumn<bool>("warning");
    QTest::newRow("EQNR:OL HS AKRBP:OL ratio") << "EQNR:OL" << "AKRBP:OL" << "ratio" << "EQNR.OL / AKRBP.OL" << false;
    QTest::newRow("same currency spread") << "EQNR:OL" << "AKRBP:OL" << "spread" << "EQNR.OL \u2212 AKRBP.OL" << false;
    QTest::newRow("NOK against USD ratio") << "EQNR:OL" << "AAPL" << "ratio" << "EQNR.OL / AAPL" << false;
    QTest::newRow("NOK against USD spread") << "EQNR:OL" << "AAPL" << "spread" << "EQNR.OL \u2212 AAPL" << true;
}

void TestHsPanel::ratio_and_spread()
{
    QFETCH(QString, symbol);
    QFETCH(QString, argument);
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(bool, warning);
    auto hs = open(symbol, {argument});
    QVERIFY(hs);
    QTRY_VERIFY_WITH_TIMEOUT(drawn(*hs), 15000);
    // The title shows the first leg by its resolved symbol but the second as it was typed, so the
    // result reads "EQNR.OL HS AKRBP:OL" with a dot in one and a colon in the other.
    QCOMPARE(find_named<QLabel>(hs.get(), "panelTitle")->text(), QStringLiteral("%1 HS %2").arg(hs->security()->symbol(), argument));
    QCOMPARE(hs->selected_mode(), QStringLiteral("ratio"));
    // Ratio is the mode a new panel starts in, as the line above checks, so only the spread rows
    // need a click. The next lines read the result without waiting, so the click has to redraw at
    // once from the legs already loaded.
    if (mode == QLatin1String("spread")) find_labelled<ElidedButton>(hs.get(), "mode_group", mode)->click();
    QCOMPARE(hs->selected_mode(), mode);

    // The newest value is a over b (or a − b) on the newest day both traded.
    const auto& [plotted_name, rows] = *hs->plotted();
    QCOMPARE(plotted_name, name);
    // The starting range is a year, roughly 250 trading days, so 200 leaves room for days on which
    // only one leg traded. Stopping here on a short result also keeps the search below from
    // running without a shared day.
    QVERIFY(rows.size() > 200);
    // The expected value is worked out independently of the panel: the second leg is indexed by
    // date, then the first leg is walked from its newest day backwards until a date is found in
    // that index. The newest day of either leg alone would be wrong when the other did not trade
    // on it.
    QHash<QString, double> b;
    for (const auto& p : hs->leg_b()->points) b.insert(p.first, p.second);
    const auto& a_last = *std::find_if(hs->leg_a()->points.rbegin(), hs->leg_a()->points.rend(),
                                       [&](const auto& p) { return b.contains(p.first); });
    QCOMPARE(rows.back().date, a_last.first);
    const double expect = mode == QLatin1String("ratio") ? a_last.second / b.value(a_last.first) : a_last.second - b.value(a_last.first);
    // QCOMPARE on doubles allows a tiny relative difference, so the order of the arithmetic in the
    // panel does not matter here.
    QCOMPARE(rows.back().value, expect);

    // The pieces come in a fixed order: day count, mode, the warning if there is one, then the
    // last value with four decimals. The whole text is compared, so a warning that shows up in a
    // row without one fails too.
    QString status = QStringLiteral("%1 shared days · %2").arg(rows.size()).arg(mode);
    if (warning) status += QStringLiteral(" · cross-currency spread (NOK \u2212 USD) \u2014 ratio recommended");
    status += QStringLiteral(" · last ") + fmt_fixed(expect, 4);
    QCOMPARE(hs->status_label()->text(), status);
    QCOMPARE(PanelFixture::error_coloured(hs->status_label()), warning);
    QCOMPARE(find_named<MultiLineChart>(hs.get(), "chart")->series_count(), 1);
    QCOMPARE(find_named<MultiLineChart>(hs.get(), "chart")->series_curves().front()->pen().color(), QColor(warning ? DOWN_RED : WHITE));
}

void TestHsPanel::range_moves_the_window_only()
{
    auto hs = open(QStringLiteral("EQNR:OL"), {QStringLiteral("AKRBP:OL")});
    QTRY_VERIFY_WITH_TIMEOUT(drawn(*hs), 15000);
    // Read after both legs are drawn, so the panel's own loading is already counted and any later
    // increase would come from the range click.
    const int requests = eod_reads(fx_.server());
    const std::size_t year = hs->plotted()->second.size();
    // Copied by value, so the comparison after the click is against the old coordinates and not
    // against whatever the chart holds by then.
    const std::vector<double> line = find_named<MultiLineChart>(hs.get(), "chart")->series_curves().front()->xs();

    find_labelled<ElidedButton>(hs.get(), "range_group", QStringLiteral("3Y"))->click();
    QCOMPARE(hs->range_label(), QStringLiteral("3Y"));
    const std::vector<HsRow>& rows = hs->plotted()->second;
    // Three years hold about three times the days of one; twice is a bound that holidays and
    // unmatched days cannot break.
    QVERIFY(rows.size() > 2 * year);
    // Three years with one leap day: 3 * 365 + 1 = 1096.
    const QString cut = day(-1096);
    QVERIFY(rows.front().date >= cut);
    QVERIFY(hs->status_label()->text().startsWith(QStringLiteral("%1 shared days · ratio").arg(rows.size())));
    // The same line; only the window moved.
    QCOMPARE(find_named<MultiLineChart>(hs.get(), "chart")->series_curves().front()->xs(), line);
    // The line begins before the window does, so it carries the whole shared history and a wider
    // range needs no new data.
    QVERIFY(line.front() < find_named<MultiLineChart>(hs.get(), "chart")->applied_window()->first);
    // The export holds the window's days alone.
    const QStringList csv = hs->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.front(), QStringLiteral("date,EQNR.OL / AKRBP.OL"));
    // The first line of the export is the header, hence one less than the number of lines.
    QCOMPARE(csv.size() - 1, qsizetype(rows.size()));
    // The first ten characters of a row are its ISO date.
    QCOMPARE(csv.at(1).left(10), rows.front().date);
    QCOMPARE(eod_reads(fx_.server()), requests);

    // A pan away from the window unchecks the buttons.
    plot::ViewBox* vb = find_named<MultiLineChart>(hs.get(), "chart")->view_box();
    const plot::Range r = vb->x_range();
    // The spy must exist before the range is moved, or a signal sent during the call would be
    // missed.
    QSignalSpy diverged(find_named<MultiLineChart>(hs.get(), "chart"), &MultiLineChart::window_diverged);
    // Both ends move by the same 90 days, so the span stays as it was and only the position
    // differs from the preset window.
    vb->set_x_range(r.lo - 90 * DAY, r.hi - 90 * DAY);
    QTRY_COMPARE_WITH_TIMEOUT(diverged.count(), 1, 2000);
    QVERIFY(!find_named<QButtonGroup>(hs.get(), "range_group")->checkedButton());
    // The pan changes the view only; the plotted rows remain those of the last range chosen by a
    // button.
    QCOMPARE(hs->plotted()->second.size(), rows.size());
}

void TestHsPanel::adjustment_reloads_both_legs()
{
    auto hs = open(QStringLiteral("EQNR:OL"), {QStringLiteral("AKRBP:OL")});
    QTRY_VERIFY_WITH_TIMEOUT(drawn(*hs), 15000);
    // The oldest close is the one to compare, because an adjustment for later payouts adds up most
    // at the far end of the history. The panel starts with split adjustment.
    const double split_first = hs->leg_a()->points.front().second;
    const int generation = hs->generation();
    find_named<QComboBox>(hs.get(), "adjustment_box")->setCurrentText(QStringLiteral("total"));
    // One change of the box raises the generation by exactly one although two legs are fetched, so
    // both belong to the same load.
    QCOMPARE(hs->generation(), generation + 1);
    QCOMPARE(hs->selected_adjustment(), QStringLiteral("total"));
    // The old result has to be gone at once. If it stayed, the wait on the next line would succeed
    // immediately and the check after it would read the split-adjusted leg.
    QVERIFY(!hs->plotted());
    QTRY_VERIFY_WITH_TIMEOUT(drawn(*hs), 15000);
    // A dividend payer's total-return history starts lower: the dividends since are reinvested.
    QVERIFY(hs->leg_a()->points.front().second < split_first);
}

void TestHsPanel::arguments_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("status");
    // True where the first leg is still expected to load beside the error; false where the panel
    // must stop before it asks for any bars.
    QTest::addColumn<bool>("requests");
    QTest::newRow("no argument") << "EQNR:OL" << QStringList{} << "usage: SYMBOL HS SYMBOL2" << false;
    QTest::newRow("no symbol") << "" << QStringList{"AKRBP:OL"} << "HS needs a symbol" << false;
    QTest::newRow("unknown second leg") << "EQNR:OL" << QStringList{"QQQQQQ"} << "no security matches 'QQQQQQ'" << true;
    // This text fails the symbol check, yet the user gets the same message as for an unknown
    // ticker. The case below tells the two apart by the number of searches.
    QTest::newRow("not a symbol") << "EQNR:OL" << QStringList{"A;GP"} << "no security matches 'A;GP'" << true;
    QTest::newRow("unknown exchange") << "EQNR:OL" << QStringList{"AKRBP:QQ"} << "no security matches 'AKRBP:QQ'" << true;
}

void TestHsPanel::arguments()
{
    QFETCH(QString, symbol);
    QFETCH(QStringList, args);
    QFETCH(QString, status);
    QFETCH(bool, requests);
    // Taken before the panel opens, so for the rows without requests even a read started during
    // opening would show up.
    const int bars = eod_reads(fx_.server());
    auto hs = open(symbol, args);  // resolves the panel's own security first
    QVERIFY(hs);
    const int searches = fx_.server().answered("GET", QStringLiteral("/v1/securities"));
    QTRY_COMPARE_WITH_TIMEOUT(hs->status_label()->text(), status, 15000);
    QVERIFY(PanelFixture::error_coloured(hs->status_label()));
    if (requests) {
        // The first leg still loads, and the failure stays on the status line.
        QTRY_VERIFY_WITH_TIMEOUT(hs->leg_a().has_value(), 15000);
        // Checked again after the first leg has arrived, because a successful load could otherwise
        // replace the error with a status of its own.
        QCOMPARE(hs->status_label()->text(), status);
        QVERIFY(!hs->leg_b() && !hs->plotted());
    } else {
        // Without a usable pair of arguments not even the first leg may be fetched.
        QCOMPARE(eod_reads(fx_.server()), bars);
    }
    // Text that is no symbol never reaches the search.
    if (status.contains(QLatin1Char(';'))) QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/securities")), searches);

    // Arguments after the second leg are ignored.
    if (args == QStringList{"AKRBP:OL"}) {
        // Only the row "no symbol" has exactly this argument list, so the extra panel is opened
        // once and not for each row.
        auto more = open(QStringLiteral("EQNR:OL"), {QStringLiteral("AKRBP:OL"), QStringLiteral("AAPL")});
        QTRY_VERIFY_WITH_TIMEOUT(drawn(*more), 15000);
        QCOMPARE(find_named<QLabel>(more.get(), "panelTitle")->text(), QStringLiteral("EQNR.OL HS AKRBP:OL"));
        QCOMPARE(more->leg_b()->symbol, QStringLiteral("AKRBP.OL"));
    }
}

void TestHsPanel::shared_day_edges_data()
{
    using Bars = std::vector<std::pair<QString, std::optional<double>>>;
    // The alias is needed for QFETCH in the case itself: a macro would split the full type at its
    // commas.
    QTest::addColumn<Bars>("a");
    QTest::addColumn<Bars>("b");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    // The first leg trades on days -3 and -1, the second on day -2, so no date matches although
    // the periods overlap.
    QTest::newRow("no common day") << Bars{{day(-3), 10.0}, {day(-1), 11.0}} << Bars{{day(-2), 5.0}} << "ratio"
                                   << "no overlapping trading days";
    // Both days are shared, but a ratio drops a day whose divisor is 0 or below, which leaves
    // nothing to draw.
    QTest::newRow("second leg never above 0") << Bars{{day(-2), 10.0}, {day(-1), 11.0}}
                                              << Bars{{day(-2), 0.0}, {day(-1), -1.0}} << "ratio"
                                              << "no overlapping trading days";
    // The same bars as in the row above; subtraction has no trouble with 0 or a negative close, so
    // both days stay and the last value is 11 - (-1) = 12.
    QTest::newRow("spread keeps every shared day") << Bars{{day(-2), 10.0}, {day(-1), 11.0}}
                                                   << Bars{{day(-2), 0.0}, {day(-1), -1.0}} << "spread"
                                                   << "2 shared days · spread · last 12.0000";
    // Day -1 has no close in the first leg, which leaves day -2 alone with 10 / 4 = 2.5.
    QTest::newRow("a null close is no day") << Bars{{day(-2), 10.0}, {day(-1), std::nullopt}}
                                            << Bars{{day(-2), 4.0}, {day(-1), 5.0}} << "ratio"
                                            << "1 shared days · ratio · last 2.5000";
    // Both bars lie far before a window that ends today, so the window is placed on the newest
    // shared day. Of the two days only the second is counted, with 2469 - 2 = 2467.
    QTest::newRow("an old history windows its newest day") << Bars{{"2001-03-01", 1234.5}, {"2001-03-02", 2469.0}}
                                                           << Bars{{"2001-03-01", 1.0}, {"2001-03-02", 2.0}} << "spread"
                                                           << "1 shared days · spread · last 2,467.0000";
}

void TestHsPanel::shared_day_edges()
{
    using Bars = std::vector<std::pair<QString, std::optional<double>>>;
    QFETCH(Bars, a);
    QFETCH(Bars, b);
    QFETCH(QString, mode);
    QFETCH(QString, status);
    // No context is set, so the panel has no security to load and sees only the answers handed to
    // on_leg.
    HsPanel hs(fx_.api());
    // The mode is set before any leg is there, so the first drawing already uses it.
    find_labelled<ElidedButton>(&hs, "mode_group", mode)->setChecked(true);
    // The flag says which leg the answer is for: true is the first, false the second. Both carry
    // NOK, which keeps the currency warning out of the expected texts.
    hs.on_leg(true, QStringLiteral("A"), QStringLiteral("NOK"), eod(a));
    QVERIFY(!hs.plotted());  // nothing is drawn with one leg
    hs.on_leg(false, QStringLiteral("B"), QStringLiteral("NOK"), eod(b));
    QCOMPARE(hs.status_label()->text(), status);
    const bool empty = status.startsWith(QLatin1String("no overlapping"));
    QCOMPARE(PanelFixture::error_coloured(hs.status_label()), empty);
    QCOMPARE(find_named<MultiLineChart>(&hs, "chart")->series_count(), empty ? 0 : 1);
    QCOMPARE(hs.export_content().has_value(), !empty);

    // A leg whose bars hold no readable close leaves its slot empty.
    hs.on_leg(false, QStringLiteral("C"), QStringLiteral("NOK"), eod({{day(-1), std::nullopt}}));
    QCOMPARE(hs.status_label()->text(), QStringLiteral("no price history for C"));
    QVERIFY(PanelFixture::error_coloured(hs.status_label()));
    // The failed answer for C does not overwrite the second leg already held, so B remains in
    // place while the status line reports C.
    QCOMPARE(hs.leg_b()->symbol, QStringLiteral("B"));
}

void TestHsPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("status");  // a piece of the status text
    // The part shared by the end-of-day rows. Each row adds its kind and the outer braces, which
    // together form the JSON body that is posted to the fault switch.
    const QByteArray eod = R"("path": "/v1/securities/<arg>/eod")";
    QTest::newRow("500") << "{" + eod + R"(, "kind": "500"})" << ": 500: injected fault";
    QTest::newRow("stall") << "{" + eod + R"(, "kind": "stall"})" << ": network: timeout on /v1/securities/";
    QTest::newRow("truncated JSON") << "{" + eod + R"(, "kind": "truncate"})" << ": network: invalid JSON from";
    QTest::newRow("wrong member types") << "{" + eod + R"(, "kind": "wrong_types"})" << ": malformed price history: a bar without a date";
    // The fault sits on the search, not on the bars: a reload resolves the text of the second leg
    // again, and the error then names the resolver instead of a leg.
    QTest::newRow("search fails") << QByteArray(R"({"path": "/v1/securities", "kind": "500"})") << "resolver: 500: injected fault";
}

void TestHsPanel::server_faults()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, status);
    // This case has a client of its own with short timeouts, so the stall row ends well inside the
    // 15 second wait and the fixture's shared client keeps its usual limits.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 1.0);
    HsPanel hs(api);
    hs.resize(1200, 700);
    hs.show();
    const SecuritySummary eqnr = *fx_.security(QStringLiteral("EQNR:OL"));
    hs.set_context(eqnr, {QStringLiteral("AKRBP:OL")});
    // A healthy load has to come first, since the case checks that an error leaves the earlier
    // chart standing.
    QTRY_VERIFY_WITH_TIMEOUT(drawn(hs), 15000);
    const std::size_t rows = hs.plotted()->second.size();

    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), fault).status, 201);
    hs.reload();
    // The expected text is only a piece of the message, because what comes before it depends on
    // the leg that failed.
    QTRY_VERIFY_WITH_TIMEOUT(hs.status_label()->text().contains(status), 15000);
    QVERIFY(PanelFixture::error_coloured(hs.status_label()));
    QCOMPARE(find_named<MultiLineChart>(&hs, "chart")->series_count(), 1);  // the chart keeps what it showed
    // The element type is spelled out because the list mixes buttons and a combo box, from which
    // no common pointer type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{find_labelled<ElidedButton>(&hs, "mode_group", "spread"), find_labelled<ElidedButton>(&hs, "range_group", "3M"), find_named<QComboBox>(&hs, "adjustment_box")})
        QVERIFY(w->isEnabled());

    QVERIFY(fx_.clear_faults());
    hs.reload();
    QTRY_VERIFY_WITH_TIMEOUT(drawn(hs), 15000);
    // After the faults are cleared a plain reload must bring back the same number of days, without
    // a new panel or context.
    QCOMPARE(hs.plotted()->second.size(), rows);
    QVERIFY(!PanelFixture::error_coloured(hs.status_label()));
}

void TestHsPanel::grabs()
{
    auto hs = open(QStringLiteral("EQNR:OL"), {QStringLiteral("AKRBP:OL")});
    // Data alone is not enough for a picture; the fixture also waits until the panel has been
    // painted.
    QVERIFY(fx_.wait_painted(*hs, [&] { return drawn(*hs); }));
    QVERIFY(fx_.grab_to_artifact(*hs, QStringLiteral("hs_eqnr_akrbp")));
}

// The macro supplies main with an application object. The moc file is included below because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestHsPanel)
#include "test_hs_panel.moc"
