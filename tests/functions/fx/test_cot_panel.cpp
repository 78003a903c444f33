// COT: the catalogue link's drill (one token or none), the argument match; the board, the
// rail, the ribbon, the caption and the status line on small answers handed over (a withheld
// week, a single print, a flat net, open interest of 0, three reconciliation sentences, a
// repeated failure); then against the real stand-in, and the fault switch on both paths.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/fx/cot_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::fx;
using Json = nlohmann::ordered_json;

namespace {

// Reads the tone stored as a property on the label, so the check does not depend on an actual
// colour value.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString cell(const QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }

// Ten weekly reports from Tuesday 3 January 2023.
QString week(int i) { return QDate(2023, 1, 3).addDays(7 * i).toString(Qt::ISODate); }

// Builds one history answer: a list of dates and, for each category, a list of the same length.
// The callback is asked once per category and week and returns Json, so a test can place a number,
// a numeral in quotes or a null at a chosen week.
Json series(int weeks, const std::function<Json(const std::string& category, int week)>& value,
            const std::vector<std::string>& categories)
{
    Json dates = Json::array();
    for (int i = 0; i < weeks; ++i) dates.push_back(week(i).toStdString());
    Json s = Json::object();
    for (const std::string& c : categories) {
        Json list = Json::array();
        for (int i = 0; i < weeks; ++i) list.push_back(value(c, i));
        s[c] = list;
    }
    return Json{{"dates", dates}, {"series", s}};
}

// A null label or group leaves the member out entirely, while a null link is written as null, so
// both forms of "not there" reach the panel. The name is always set and differs from the labels,
// which makes a fallback to it visible.
Json market(const char* report, const char* code, const Json& label, const Json& group, const Json& link, const Json& values)
{
    Json m{{"report", report}, {"code", code}, {"name", std::string("CFTC NAME ") + code}};
    if (!label.is_null()) m["label"] = label;
    if (!group.is_null()) m["board_group"] = group;
    m["contract_units"] = "(CONTRACTS OF 100 TROY OUNCES)";
    m["link"] = link;
    m["values"] = values;
    return m;
}

// The latest answer: four featured markets of three families, and one of a family the panel
// does not show.
Json latest()
{
    // Gold's five nets cancel out: -200 + 50 + 90 + 20 + 40 = 0. One spread is the text "20", and
    // some spread and trader columns are absent, to separate missing from zero in the breakdown.
    const Json gold{{"open_interest", 1000},      {"prod_merc_long", 500}, {"prod_merc_short", 700}, {"swap_long", 100},
                    {"swap_short", 50},           {"swap_spread", 30},     {"m_money_long", 140},    {"m_money_short", 50},
                    {"m_money_spread", "20"},     {"other_rept_long", 60}, {"other_rept_short", 40}, {"nonrept_long", 90},
                    {"nonrept_short", 50},        {"traders_m_money_long", 12}, {"traders_total", 140}};
    // Only the first pair differs, 100 - 104 = -4, so Silver's nets do not sum to zero.
    const Json silver{{"open_interest", 1000}, {"prod_merc_long", 100}, {"prod_merc_short", 104}, {"swap_long", 0},
                      {"swap_short", 0},       {"m_money_long", 0},     {"m_money_short", 0},     {"other_rept_long", 0},
                      {"other_rept_short", 0}, {"nonrept_long", 0},     {"nonrept_short", 0}};
    // The null short leg means that the last net cannot be worked out, and neither can the sum
    // over the categories.
    const Json corn{{"open_interest", 2000}, {"comm_long", 1000}, {"comm_short", 1202}, {"noncomm_long", 300},
                    {"noncomm_short", 100},  {"noncomm_spread", 50}, {"nonrept_long", 104}, {"nonrept_short", nullptr},
                    {"traders_nonrept_short", 7}};
    Json markets = Json::array();
    markets.push_back(market("disaggregated", "088691", "Gold", "Metals", "commodity:XAUUSD", gold));
    markets.push_back(market("disaggregated", "084691", "Silver", "Metals", "commodity:XAG USD", silver));
    // Corn has no board_group, only a "group", which the board must fall back to for its band.
    Json c = market("legacy", "002602", "Corn", nullptr, nullptr, corn);
    c["group"] = "Grains";
    markets.push_back(c);
    // Neither label nor group is given: the row takes the market's name and goes under the band
    // OTHER.
    markets.push_back(market("tff", "13874A", nullptr, nullptr, "index:GSPC", Json::object()));
    markets.push_back(market("supplemental", "999999", "Cattle", "Meats", nullptr, Json::object()));
    return Json{{"report_date", week(9).toStdString()}, {"markets", markets}};
}

}  // namespace

// Most slots hand small answers straight to a panel cut off from the server, where each figure can
// be worked out by hand. The last two go through the server and its faults. All share one fixture.
class TestCotPanel : public QObject {
    Q_OBJECT
private slots:
    // The short timeouts let a stalled request fail within the waits used by the fault rows.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void link_commands_data();
    void link_commands();
    void argument_match_data();
    void argument_match();
    void board_rail_and_chart();
    void loads_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<CotPanel> handed(const QStringList& args = {});
    PanelFixture fx_;
};

// Returns a shown panel that has its arguments but no data. The arguments go in before the panel
// is detached, so any request they start cannot later bring the server's markets in among the
// test's own. The caller owns the panel.
std::unique_ptr<CotPanel> TestCotPanel::handed(const QStringList& args)
{
    auto p = std::make_unique<CotPanel>(fx_.api());
    p->resize(1500, 900);
    p->show();
    p->set_context(std::nullopt, args);
    p->detach();  // only what the test hands over reaches it
    return p;
}

// A link is a namespace, a colon and a value, and gives a command only if the value is a single
// plain token. An empty expectation means no command.
void TestCotPanel::link_commands_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("command");
    QTest::newRow("macro") << "macro:US.DGS10" << "ECWB US.DGS10";
    // Blanks around the value are trimmed, whereas a blank inside it refuses the link.
    QTest::newRow("macro, blanks around the value") << "macro:  US.DGS10 " << "ECWB US.DGS10";
    QTest::newRow("commodity") << "commodity:XAUUSD" << "XAUUSD:COMM GP";
    // The part after the dot becomes the exchange. If there is none, as in the next two rows, INDX
    // is used.
    QTest::newRow("index with exchange") << "index:NDX.INDX" << "NDX:INDX GP";
    QTest::newRow("index alone") << "index:GSPC" << "GSPC:INDX GP";
    QTest::newRow("index, nothing after the dot") << "index:OSEBX." << "OSEBX:INDX GP";
    QTest::newRow("a blank inside the value") << "commodity:GC X" << "";
    // A semicolon would let one link carry a second command, so it is refused instead of being cut
    // off.
    QTest::newRow("a second command") << "macro:US.DGS10;HOME" << "";
    QTest::newRow("a colon in the value") << "index:GSPC:US" << "";
    QTest::newRow("index without a code") << "index:.INDX" << "";
    QTest::newRow("namespace case matters") << "Macro:US.DGS10" << "";
    QTest::newRow("unknown namespace") << "isin:US0378331005" << "";
    QTest::newRow("blanks only") << "macro:   " << "";
    QTest::newRow("no colon") << "US.DGS10" << "";
    QTest::newRow("empty") << "" << "";
}

void TestCotPanel::link_commands()
{
    QFETCH(QString, link);
    QFETCH(QString, command);
    // No command is turned into an empty string, which lets the refusals share the comparison with
    // the accepted links.
    QCOMPARE(cot_link_command(link).value_or(QString()), command);
    QVERIFY(!cot_link_command(std::nullopt));
}

// The keys refer to three markets in this order: GCM "Gold mini GC", GC "Gold" and TY "Ten year
// note".
void TestCotPanel::argument_match_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    QTest::newRow("none: the first market") << QStringList{} << "disaggregated:GCM";
    // GCM comes first and its label contains "GC", yet the market whose code is exactly GC must
    // win.
    QTest::newRow("a code wins over a label that holds it") << QStringList{"gc"} << "disaggregated:GC";
    // Both gold labels contain the word, and the earlier market is taken, even though the later
    // one's label is nothing but "Gold".
    QTest::newRow("a label, any case") << QStringList{"GOLD"} << "disaggregated:GCM";
    QTest::newRow("several words") << QStringList{"ten", "year"} << "tff:TY";
    // All three names begin with "CFTC NAME", so none of them may count as a match; the result is
    // the default market.
    QTest::newRow("the source's name is never matched") << QStringList{"cftc"} << "disaggregated:GCM";
    QTest::newRow("no match: the first market") << QStringList{"lumber"} << "disaggregated:GCM";
}

void TestCotPanel::argument_match()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    auto p = handed(args);
    Json markets = Json::array();
    markets.push_back(market("disaggregated", "GCM", "Gold mini GC", "Metals", nullptr, Json::object()));
    markets.push_back(market("disaggregated", "GC", "Gold", "Metals", nullptr, Json::object()));
    markets.push_back(market("tff", "TY", "Ten year note", "Rates", nullptr, Json::object()));
    p->_latest_ok(Json{{"report_date", "2023-03-07"}, {"markets", markets}});
    // Checked first because selected() is a pointer that is followed on the next line.
    QVERIFY(p->selected());
    QCOMPARE(p->selected()->key(), key);
    // Reloads keep the selection whatever the arguments say.
    p->_latest_ok(Json{{"report_date", "2023-03-14"}, {"markets", markets}});
    QCOMPARE(p->selected()->key(), key);
}

// Loads the latest answer first and then each market's history, and checks the board, rails,
// ribbon, breakdown and chart against figures worked out from them. The steps build on one
// another: later clicks and the status line use the state reached before.
void TestCotPanel::board_rail_and_chart()
{
    auto p = handed();
    p->_latest_ok(latest());
    // Five markets were sent.
    QCOMPARE(p->markets().size(), 4);  // the unknown family is dropped
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    // Before any history: names, empty figures, the bands in first-appearance order.
    QCOMPARE(m->rowCount(), 7);
    QCOMPARE(cell(m, 0, 0), QStringLiteral("METALS"));
    QCOMPARE(cell(m, 3, 0), QStringLiteral("GRAINS"));
    QCOMPARE(cell(m, 5, 0), QStringLiteral("OTHER"));
    QCOMPARE(cell(m, 6, 0), QStringLiteral("CFTC NAME 13874A"));  // no label: the name
    QCOMPARE(cell(m, 6, 1), QStringLiteral("leveraged funds"));
    QCOMPARE(cell(m, 1, 4), QStringLiteral("\u2014"));

    const std::vector<std::string> disagg{"open_interest", "m_money_long", "m_money_short"};
    // Gold: the net climbs to a fresh high. Silver: it falls to a fresh low, and the short leg
    // is withheld on the ninth week.
    p->_series_ok(QStringLiteral("disaggregated:088691"), series(10, [](const std::string& c, int i) -> Json {
        // Gold's net goes from 100 - 50 = 50 to 190 - 50 = 140 in the tenth week, up 10 on the
        // week before. The latest answer gives 140 - 50 = 90 instead, so the +140 on the board
        // shows that its figures come from the history.
        if (c == "open_interest") return 1000;
        return c == "m_money_long" ? 100 + 10 * i : 50;
    }, disagg));
    p->_series_ok(QStringLiteral("disaggregated:084691"), series(10, [](const std::string& c, int i) -> Json {
        // Open interest comes as text here, and must still be read as a number.
        if (c == "open_interest") return "1000";
        // With the ninth week withheld, the weekly change is taken from the last week that has a
        // net: 110 - 50 = 60 against 130 - 50 = 80 in the eighth, so -20.
        if (c == "m_money_short") return i == 8 ? Json(nullptr) : Json(50);
        return 200 - 10 * i;
    }, disagg));
    // Corn: one print. The index future: a flat net on an open interest of 0.
    p->_series_ok(QStringLiteral("legacy:002602"), series(1, [](const std::string& c, int) -> Json {
        // One report gives a net of 300 - 100 = 200 and a share of 200 / 2000 = 10%, but no
        // earlier week to compare with. Changes, index and spark therefore stay empty.
        return c == "open_interest" ? 2000 : c == "noncomm_long" ? 300 : 100;
    }, {"open_interest", "noncomm_long", "noncomm_short"}));
    p->_series_ok(QStringLiteral("tff:13874A"), series(3, [](const std::string& c, int) -> Json {
        // An open interest of 0 leaves the share undefined, and a net that never moves has no
        // range to place it in. Both show a dash, not 0%.
        return c == "open_interest" ? 0 : 100;
    }, {"open_interest", "lev_money_long", "lev_money_short"}));

    // Market, spec, OI, ΔOI, net, Δwk, net %OI, index, spark.
    const QStringList gold{"Gold", "managed money", "1,000", "+0", "+140", "+10", "+14.00%", "100.00%"};
    // The index places the latest net between the lowest and highest of the window: 60 is Silver's
    // lowest, so 0%, just as 140 is Gold's highest, so 100%.
    const QStringList silver{"Silver", "managed money", "1,000", "+0", "+60", "-20", "+6.00%", "0.00%"};
    const QStringList corn{"Corn", "non-commercial", "2,000", "\u2014", "+200", "\u2014", "+10.00%", "\u2014", "\u2014"};
    const QStringList index{"CFTC NAME 13874A", "leveraged funds", "0", "+0", "+0", "+0", "\u2014", "\u2014"};
    // Only the columns listed for a row are compared, so the lists for Gold, Silver and the index
    // future stop before the spark.
    for (const auto& [row, expected] : {std::pair{1, gold}, {2, silver}, {4, corn}, {6, index}})
        for (int c = 0; c < expected.size(); ++c) QCOMPARE(cell(m, row, c), expected[c]);
    // Gold's +14% and Silver's +6% on equal open interest give the band +10%: (140 + 60) / (1000 +
    // 1000).
    QCOMPARE(cell(m, 0, 8), QStringLiteral("+10.00%"));
    QCOMPARE(cell(m, 0, 8 - 0), QStringLiteral("+10.00%"));
    // The only market in this band has no share, so the band has none either.
    QCOMPARE(cell(m, 5, 8), QStringLiteral("no data"));

    // Swings by share of open interest, extremes by index, both with their drills.
    BoardModel* movers = find_named<BoardModel>(p.get(), "movers");
    // Corn has no weekly change and the index future no share, which leaves two. Silver's -20 /
    // 1000 = -2% comes ahead of Gold's +1% because size counts, not sign.
    QCOMPARE(movers->rowCount(), 2);
    QCOMPARE(cell(movers, 0, 0), QStringLiteral("Silver"));
    QCOMPARE(cell(movers, 0, 2), QStringLiteral("-2.00%"));
    QCOMPARE(movers->command_at(1), QStringLiteral("XAUUSD:COMM GP"));
    BoardModel* extremes = find_named<BoardModel>(p.get(), "extremes");
    QCOMPARE(extremes->rowCount(), 2);
    QCOMPARE(cell(extremes, 0, 0), QStringLiteral("Gold"));
    QCOMPARE(cell(extremes, 1, 2), QStringLiteral("0.00%"));

    const QList<QPair<QString, QString>> ribbon = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    // value() returns an empty pair when the position is out of range, so a ribbon that is too
    // short fails the comparison instead of stopping the program.
    QCOMPARE(ribbon.value(0), (QPair<QString, QString>{"REPORT WEEK", "2023-03-07"}));
    QCOMPARE(ribbon.value(1), (QPair<QString, QString>{"METALS \u2014 GOLD", "+14.00%"}));
    QCOMPARE(ribbon.value(3), (QPair<QString, QString>{"OTHER \u2014 CFTC NAME 13874A", "\u2014"}));
    // Gold at 100% and Silver at 0% are the two at an extreme; the count is out of all four
    // markets shown.
    QCOMPARE(ribbon.value(4), (QPair<QString, QString>{"AT A 3Y EXTREME", "2/4"}));
    QCOMPARE(p->status_label()->text(), QStringLiteral("report week 2023-03-07 \u00b7 4/4 markets loaded \u00b7 2 with a 3-year index"));
    QVERIFY(!error_tone(*p));

    // The breakdown of the newest week: a missing spread column against a spread of 0, the
    // larger trader count, the open interest row summing the spreads present.
    BoardModel* legs = find_named<BoardModel>(p.get(), "legs");
    // Five trader categories and the open interest row. These figures come from the latest answer,
    // not from the history.
    QCOMPARE(legs->rowCount(), 6);
    QCOMPARE(find_named<SectionBox>(p.get(), "legs_box")->title_text(), QStringLiteral("GOLD \u2014 2023-03-07"));
    QCOMPARE(cell(legs, 0, 3), QStringLiteral("\u2014"));
    // 500 long - 700 short = -200, which is -20% of an open interest of 1000.
    QCOMPARE(cell(legs, 0, 4), QStringLiteral("-200"));
    QCOMPARE(cell(legs, 0, 5), QStringLiteral("-20.00%"));
    QCOMPARE(cell(legs, 0, 6), QStringLiteral("\u2014"));
    // Only the long count of 12 was sent, so it stands as the larger one.
    QCOMPARE(cell(legs, 2, 6), QStringLiteral("12"));
    QCOMPARE(cell(legs, 5, 0), QStringLiteral("Open interest"));
    // 30 + 20, the second of which was sent as text. Categories without a spread column add
    // nothing.
    QCOMPARE(cell(legs, 5, 3), QStringLiteral("50"));
    // A net has no meaning for open interest, so the cell is blank rather than a dash, which
    // stands for a missing figure.
    QCOMPARE(cell(legs, 5, 4), QString());
    QCOMPARE(cell(legs, 5, 6), QStringLiteral("140"));

    // Gold's chart: its one stored category and the zero rule.
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    // The history handed over holds just the managed money legs, so there is one line to draw
    // although the family has five categories.
    QCOMPARE(p->plotted(), QStringList{QStringLiteral("Managed money")});
    QCOMPARE(chart->series_count(), 2);
    QVERIFY2(find_named<QLabel>(p.get(), "chartNote")->text() ==
                 QStringLiteral("CFTC disaggregated report \u00b7 CFTC NAME 088691 \u00b7 contracts of 100 troy ounces \u00b7 "
                                "10 weeks from 2023-01-03 \u2014 the 3-year window the COT index is measured in \u00b7 "
                                "category nets sum to zero, as a futures market must"),
             qPrintable(find_named<QLabel>(p.get(), "chartNote")->text()));

    // A click selects another market: the breakdown and the chart follow at once; the
    // reconciliation sentence names what the legs leave over.
    auto* view = find_named<QTableView>(p.get(), "board_view");
    // Emits the view's signal with an index, so no row has to be located on screen.
    const auto click = [&](int row) { emit view->clicked(m->index(row, 0)); };
    click(4);
    // The legacy report has three categories, plus open interest.
    QCOMPARE(legs->rowCount(), 4);
    QCOMPARE(cell(legs, 2, 4), QStringLiteral("\u2014"));  // a withheld short leaves the net missing
    QCOMPARE(cell(legs, 2, 6), QStringLiteral("7"));
    QCOMPARE(p->plotted(), QStringList{QStringLiteral("Non-commercial")});
    // With one net missing the sum is unknown, so the sentence is left out rather than claiming a
    // mismatch.
    QVERIFY(!find_named<QLabel>(p.get(), "chartNote")->text().contains(QStringLiteral("category nets")));
    // Silver's -4 is the whole of the remainder, as its other legs are all 0.
    click(2);
    QVERIFY(find_named<QLabel>(p.get(), "chartNote")->text().endsWith(
        QStringLiteral("category nets sum to -4 \u2014 more than a Consolidated rounding, so this week does NOT reconcile")));
    click(3);  // a band selects nothing
    QCOMPARE(p->selected()->label, QStringLiteral("Silver"));

    // Drills: a link of one token; never a link with a blank, a band or a market without one.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    // The rows are a band, Gold, Silver, Corn and the index future. Silver's link has a blank in
    // its value and Corn has no link, so two commands remain.
    for (int row : {0, 1, 2, 4, 6}) emit view->doubleClicked(m->index(row, 0));
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("XAUUSD:COMM GP"));
    QCOMPARE(commands.at(1).at(0).toString(), QStringLiteral("GSPC:INDX GP"));

    // The same failure twice is named once, in the down colour.
    const ApiError timeout{std::nullopt, QStringLiteral("timeout")};
    // Reported twice on purpose: a status line that appended each failure would grow with every
    // retry. The loaded count stays at 4/4.
    p->_part_failed(QStringLiteral("Corn"), timeout);
    p->_part_failed(QStringLiteral("Corn"), timeout);
    QCOMPARE(p->status_label()->text(), QStringLiteral("report week 2023-03-07 \u00b7 4/4 markets loaded \u00b7 2 with a "
                                                       "3-year index \u00b7 Corn: network: timeout"));
    QVERIFY(error_tone(*p));
}

// Opens the panel on the server with the argument "gold" and expects a complete load: all the
// markets with their history and an index, and no failure in the status line.
void TestCotPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<CotPanel>(QString(), {.args = {QStringLiteral("gold")}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // The suite's clock reads a Wednesday: the newest report is the Tuesday of the week before.
    const QDate now = fx_.server().now().date();
    // The date below depends on this weekday, so a changed server clock fails here with a clear
    // cause. Positions as of a Tuesday are published on the Friday after, so on a Wednesday
    // yesterday's report is not out yet and the newest is 8 days old.
    QCOMPARE(now.dayOfWeek(), int(Qt::Wednesday));
    QCOMPARE(p->report_date(), now.addDays(-8));
    const int n = int(p->markets().size());
    // The first arg() fills %1 with the date and the second puts n in all the %2 places, so
    // loaded, total and indexed must be the same number.
    QVERIFY2(p->status_label()->text().startsWith(
                 QStringLiteral("report week %1 \u00b7 %2/%2 markets loaded \u00b7 %2 with a 3-year index")
                     .arg(now.addDays(-8).toString(Qt::ISODate))
                     .arg(n)),
             qPrintable(p->status_label()->text()));
    QCOMPARE(p->selected()->label, QStringLiteral("Gold"));
    // Unlike the small answers above, the server's history covers all five categories of this
    // report.
    QCOMPARE(p->plotted().size(), 5);
    const QString note = find_named<QLabel>(p.get(), "chartNote")->text();
    QVERIFY2(note.contains(QStringLiteral(" weeks from ")) && note.endsWith(QStringLiteral("as a futures market must")),
             qPrintable(note));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("cot")));
}

// The helper adds the rows for the kinds of fault, with the lead naming the piece that failed. A
// series fault is reported under WTI crude, the market selected when there are no arguments.
void TestCotPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    add_fault_rows("latest", {.wrong_types = "latest: unexpected answer", .lead = "latest: "}, "/v1/cot/latest");
    add_fault_rows("series", {.wrong_types = "WTI crude: unexpected answer", .lead = "WTI crude: "}, "/v1/cot/series");
}

void TestCotPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    // Set before the panel opens, so its very first load meets the fault and nothing earlier is on
    // display.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<CotPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    const QString status = p->status_label()->text();
    QVERIFY2(status.contains(piece), qPrintable(status));
    // A failed part must also end the loading state, or the panel would appear to wait forever.
    QVERIFY(!status.contains(QStringLiteral("loading")));
    QVERIFY(error_tone(*p));
    // Here the latest answer still arrives, so the markets are listed, but none has a history. The
    // chart's note says that it failed instead of leaving an empty chart unexplained.
    if (path.endsWith(QLatin1String("series"))) {
        QVERIFY2(status.contains(QStringLiteral(" 0/%1 markets loaded").arg(p->markets().size())), qPrintable(status));
        QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(), QStringLiteral("WTI crude \u2014 history failed"));
    }
    // The button must be usable again after a failure, since the next step recovers through it.
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // The panel already counted as settled before the click, so after a failed latest answer the
    // markets must be present too before the reload counts as done.
    QTRY_VERIFY_WITH_TIMEOUT(p->settled() && !p->markets().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!error_tone(*p), 5000);
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" markets loaded")));
}

// Supplies main() with an application object for the widgets; the .moc include follows because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestCotPanel)
#include "test_cot_panel.moc"
