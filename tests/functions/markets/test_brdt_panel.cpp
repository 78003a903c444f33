// BRDT against the real stand-in: the breadth routes (counts that add up, a cumulative A/D
// line, the ranges and their refusals), the scope list, board, ribbon and rails on answers
// given to them, the scope picked from the command's argument, the rail withdrawn on an index
// or ALL, the range reaching the archive start, one entry per failed part, and the faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/markets/brdt_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/event_loop.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Each item becomes "key=value|colour", so comparing one list checks order, text and colour
// together. An item without a colour ends in a bare bar. The three-argument arg() substitutes in
// one pass, so a percent sign in a value is not taken for a marker.
QStringList ribbon_cells(const StatItems& items)
{
    QStringList out;
    for (const StatItem& i : items) out << QStringLiteral("%1=%2|%3").arg(i.key, i.value.toString(), i.colour);
    return out;
}

}  // namespace

namespace {

// The history's reading on the status line, "{count} of {stored} stored sessions", which the
// panel shows once every part of a read has arrived or failed; none before.
std::optional<std::pair<qint64, qint64>> sessions_shown(const BrdtPanel& brdt)
{
    // The pattern is anchored at the start, so a line that leads with a failed part gives no match
    // even if a session count follows later. It is static so that the polling waits do not compile
    // it on every call.
    static const QRegularExpression shown(QStringLiteral(R"(^(\d+) of (\d+) stored sessions)"));
    const QRegularExpressionMatch m = shown.match(brdt.status_label()->text());
    if (!m.hasMatch()) return std::nullopt;
    // The first number is what the chosen range returned, the second what the archive holds for
    // the scope.
    return std::pair(m.captured(1).toLongLong(), m.captured(2).toLongLong());
}

// isHidden reports whether the widget itself was hidden, whereas isVisible is also false while a
// parent is not shown.
bool rail_shown(const BrdtPanel& brdt) { return !find_named<QWidget>(brdt, "railScroll")->isHidden(); }

// Entries come in display order, which lets the callers check the front one.
QStringList scope_entries(const BrdtPanel& brdt)
{
    const QComboBox* box = find_named<QComboBox>(brdt, "scope_box");
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace

// The fixture's server serves every test here, so faults set by one would reach the next. The
// first tests use it for plain HTTP calls or not at all; the later ones put panels on top.
class TestBrdtPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // QtTest runs this before every data row as well. A failing row returns before its own
    // clean-up, and without this its fault would spoil the rows after it.
    void init() { QVERIFY(fx_.clear_faults()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void routes_data();
    void routes();
    void scopes_board_and_rails();
    void ribbon_data();
    void ribbon();
    void part_errors();
    void exchange_scope_and_range();
    void scope_from_argument_data();
    void scope_from_argument();
    void server_faults_data();
    void server_faults();

private:
    // Tuesday 10 November 2026, 15:00 UTC: a day with new 52-week closing lows on Oslo, so the
    // rails have rows for a fault to mistype.
    PanelFixture fx_{{QStringLiteral("--clock"), QStringLiteral("2026-11-10T15:00:00Z")}};
};

void TestBrdtPanel::routes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("days");
    QTest::newRow("OL 6M") << "/v1/markets/OL/breadth?kind=exchange&days=126" << 200 << 126;
    QTest::newRow("ALL 2Y") << "/v1/markets/ALL/breadth?kind=exchange&days=504" << 200 << 504;
    QTest::newRow("index 3M") << "/v1/markets/GSPC/breadth?kind=index&days=63" << 200 << 63;
    // The kind is part of the lookup: GSPC exists as an index but not as an exchange, so the
    // answer is 404 although the code is known.
    QTest::newRow("index as exchange") << "/v1/markets/GSPC/breadth?kind=exchange&days=63" << 404 << 0;
    QTest::newRow("unknown") << "/v1/markets/XX/breadth?kind=exchange&days=63" << 404 << 0;
    // The ranges form a fixed set, so 100 is refused as invalid input instead of being rounded to
    // a neighbour.
    QTest::newRow("bad days") << "/v1/markets/OL/breadth?kind=exchange&days=100" << 422 << 0;
    QTest::newRow("bad kind") << "/v1/markets/OL/breadth?kind=sector&days=63" << 422 << 0;
    // A code of the wrong form is 422, while a well-formed code that nobody stores, such as XX
    // above, is 404.
    QTest::newRow("lower case") << "/v1/markets/ol/breadth?days=63" << 422 << 0;
    QTest::newRow("quote in code") << "/v1/markets/O%27L/breadth?days=63" << 422 << 0;
}

void TestBrdtPanel::routes()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, days);
    // Each path is first called without a token. The rows for bad input also expect 401 here, so
    // authorisation must come before validation and lookup, and an anonymous caller cannot learn
    // which scopes exist.
    QCOMPARE(fx_.server().call("GET", path).status, 401);
    const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
    QCOMPARE(reply.status, status);
    const Json a = Json::parse(reply.body.toStdString());
    // Refusals carry a "detail" member and no rows, so the checks below do not apply to them.
    if (status != 200) {
        QVERIFY(a.contains("detail"));
        return;
    }
    const BreadthPayload p = read_breadth(a);
    QVERIFY(!p.rows.isEmpty());
    QCOMPARE(*p.count, qint64(p.rows.size()));
    // A range longer than the archive is cut to what is stored: with 300 stored sessions, days=504
    // would give 300 rows.
    QCOMPARE(*p.count, std::min<qint64>(days, *p.stored_sessions));
    qint64 highs = 0;
    for (int i = 0; i < p.rows.size(); ++i) {
        const BreadthRow& r = p.rows[i];
        // Each name falls into exactly one of the three groups, so the groups must add up to the
        // total.
        QCOMPARE(*r.advancing + *r.declining + *r.unchanged, *r.names);
        QCOMPARE(*r.net_advances, *r.advancing - *r.declining);
        // The base of the 200-day percentage is a subset of the day's names, since a name may have
        // no such average.
        QVERIFY(*r.with_sma200 <= *r.names);
        if (r.pct_above_sma200) QVERIFY(*r.pct_above_sma200 >= 0 && *r.pct_above_sma200 <= 100);
        // TRIN divides the ratio of advancing to declining names by the ratio of their volumes. A
        // zero in any of the four leaves it undefined or zero, so it may be missing just on such
        // days, and a served value is above zero.
        if (r.trin) QVERIFY(*r.trin > 0);
        else QVERIFY(*r.advancing == 0 || *r.declining == 0 || *r.advancing_volume == 0 || *r.declining_volume == 0);
        // The sum is checked after the loop: a history without a single new high would satisfy the
        // other rules while leaving that column untested.
        highs += *r.new_high_52w;
        // The first row has no predecessor to compare with. Days rise strictly, which rules out
        // duplicates as well as wrong order.
        if (i > 0) {
            QVERIFY(p.rows[i - 1].date < r.date);
            QCOMPARE(*r.ad_line, *p.rows[i - 1].ad_line + *r.net_advances);  // cumulative
        }
    }
    QVERIFY(highs > 0);
    // The same scope over a shorter range: the A/D line does not restart.
    const ServerProcess::Reply shorter =
        fx_.server().call("GET", path.section(QLatin1String("days="), 0, 0) + QStringLiteral("days=63"), {}, fx_.token());
    const BreadthPayload s = read_breadth(Json::parse(shorter.body.toStdString()));
    // The line runs from the start of the archive, so its last value does not depend on the range
    // asked for. Summing within the range would make the 63-day and 504-day answers end on
    // different values.
    QCOMPARE(*s.rows.back().ad_line, *p.rows.back().ad_line);
    QCOMPARE(s.stored_from, p.stored_from);
}

void TestBrdtPanel::scopes_board_and_rails()
{
    // The scopes are out of order on purpose, and the last two are malformed: an unknown kind and
    // a numeric code. Seven go in and five come out.
    const QList<BreadthScope> scopes = read_breadth_scopes(Json::parse(R"({"scopes": [
        {"code": "US", "kind": "exchange"}, {"code": "OMXS30", "kind": "index"}, {"code": "ALL", "kind": "exchange"},
        {"code": "GSPC", "kind": "index"}, {"code": "OL", "kind": "exchange"}, {"code": "X", "kind": "sector"},
        {"code": 5, "kind": "exchange"}]})"));
    // ALL leads, then the exchanges by code, then the indices by code with their suffix.
    QCOMPARE(breadth_scope_entries(scopes), (QStringList{"ALL", "OL", "US", "GSPC (index)", "OMXS30 (index)"}));
    // This undoes the entry text: the suffix decides the kind and is stripped from the code, so a
    // combo entry is enough to build a request.
    QCOMPARE(breadth_scope_of(QStringLiteral("GSPC (index)")), (std::pair<QString, QString>{"index", "GSPC"}));
    QCOMPARE(breadth_scope_of(QStringLiteral("OL")), (std::pair<QString, QString>{"exchange", "OL"}));

    // Numbers may arrive as JSON numbers or as strings, so "2" and "1.0" are read. The text "x" is
    // no number, and "1e999" overflows a double.
    const BreadthPayload p = read_breadth(Json::parse(R"({"count": 2, "stored_sessions": "2", "stored_from": "2025-01-02",
        "rows": [{"date": "2025-01-02", "advancing": 3, "trin": "1.0", "ad_line": "x"},
                 {"date": "2025-01-03", "advancing": 1, "trin": "0.99", "ad_line": 2, "pct_above_sma50": "1e999"}]})"));
    // The payload runs oldest first and the board newest first, so row 0 is the later day.
    const BoardEntries rows = brdt_rows(p);
    QCOMPARE(std::get<BoardRow>(rows[0]).value(QStringLiteral("date")).toString(), QStringLiteral("2025-01-03"));
    QVERIFY(!std::get<BoardRow>(rows[0]).value(QStringLiteral("pct_above_sma50")).isValid());  // non-finite: missing
    QVERIFY(!std::get<BoardRow>(rows[1]).value(QStringLiteral("ad_line")).isValid());

    // The two tickers differ in form: a dot is part of a valid ticker, a blank is not. The price
    // comes as a string to exercise the same lenient reading as in the history.
    const ScreenResult screen = read_screen_result(Json::parse(R"({"fields": ["pct_from_52w_high"], "results": [
        {"ticker": "BRK.B", "exchange": "US", "name": "Berkshire", "values": {"last_close": "412.5", "pct_from_52w_low": 0.3125}},
        {"ticker": "BAD ONE", "exchange": "US", "values": {"last_close": 1}}]})"));
    const BoardEntries rail = brdt_rail_rows(screen, QStringLiteral("pct_from_52w_low"));
    // The row with the unusable ticker stays on the rail and loses just its drill.
    QCOMPARE(rail.size(), 2);
    QCOMPARE(std::get<BoardRow>(rail[0]).value(QStringLiteral("command")).toString(), QStringLiteral("BRK.B:US DES"));
    QVERIFY(!std::get<BoardRow>(rail[1]).contains(QStringLiteral("command")));  // a blank never becomes a command
    // The field named in the call is copied to "other_end", so both rails share one column. It
    // holds a fraction, 0.3125, which the formatter turns into +31.25%.
    QCOMPARE(fmt_signed_pct(std::get<BoardRow>(rail[0]).value(QStringLiteral("other_end")), 2), QStringLiteral("+31.25%"));

    // For the highs rail the filter takes names at zero or more from their high, and the extra
    // column is the distance from the low, the other end.
    const Json highs = screen_request_json(brdt_rail_request(QStringLiteral("OL"), true));
    // Comparing the dumped text works because ordered_json keeps members in insertion order; with
    // a sorted object the same request would print differently.
    QCOMPARE(QString::fromStdString(highs.dump()),
             QStringLiteral(R"({"filters":[{"field":"pct_from_52w_high","op":"gte","value":0.0}],"exchanges":["OL"],)"
                            R"("columns":["last_close","pct_from_52w_low"],"sort":{"field":"market_cap","desc":true},"limit":25})"));
}

void TestBrdtPanel::ribbon_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("cells");
    // The start of the archive belongs to the answer and not to a row, so it is shown even when
    // there are no sessions.
    QTest::newRow("no rows") << R"({"rows": [], "stored_from": "2024-06-03"})"
                             << QStringList{"scope=OL|", "session=—|", "names=—|", "adv/dec=—|", "net=—|", "TRIN=—|",
                                            "52w hi/lo=—|", "above 50d/200d=—|", "A/D line=—|", "counting from=2024-06-03|"};
    // The limit itself belongs to the red side: 1.0 is red and 0.99 in the next row is green. The
    // shares are already percentages and are rounded to whole numbers, 41.6 to 42% and 55.4 to
    // 55%. The low count is absent and shows as 0.
    QTest::newRow("TRIN at 1.0 is red")
        << R"({"rows": [{"date": "2025-03-03", "names": 1200, "advancing": 500, "declining": 650, "net_advances": -150,
               "trin": "1.0", "new_high_52w": 4, "pct_above_sma50": "41.6", "pct_above_sma200": 55.4, "with_sma200": 900,
               "ad_line": -12345}]})"
        << QStringList{"scope=OL|", "session=2025-03-03|", "names=1200|", "adv/dec=500/650|" + DOWN_RED,
                       "net=-150|" + DOWN_RED, "TRIN=1.00|" + DOWN_RED, "52w hi/lo=4/0|", "above 50d/200d=42% / 55% of 900|",
                       "A/D line=-12,345|", "counting from=—|"};
    // Absent counts such as names read as 0, while absent percentages stay dashes, since 0% would
    // be a statement about the market. Net is 2000 - 100 = +1,900, and adv/dec shares its green.
    QTest::newRow("TRIN below 1 is green, null plain")
        << R"({"rows": [{"date": "2025-03-04", "advancing": 2000, "declining": 100, "net_advances": 1900, "trin": 0.99}]})"
        << QStringList{"scope=OL|", "session=2025-03-04|", "names=0|", "adv/dec=2000/100|" + UP_GREEN, "net=+1,900|" + UP_GREEN,
                       "TRIN=0.99|" + UP_GREEN, "52w hi/lo=0/0|", "above 50d/200d=— / — of 0|", "A/D line=+0|",
                       "counting from=—|"};
    // Without a net figure there is no direction to colour, so both adv/dec and net go without
    // one, and a null TRIN is treated like an absent one.
    QTest::newRow("missing net is white")
        << R"({"rows": [{"date": "2025-03-05", "trin": null}]})"
        << QStringList{"scope=OL|", "session=2025-03-05|", "names=0|", "adv/dec=—/—|", "net=—|", "TRIN=—|", "52w hi/lo=0/0|",
                       "above 50d/200d=— / — of 0|", "A/D line=+0|", "counting from=—|"};
}

void TestBrdtPanel::ribbon()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, cells);
    const BreadthPayload p = read_breadth(Json::parse(answer.toStdString()));
    QCOMPARE(ribbon_cells(brdt_ribbon(&p, QStringLiteral("OL"))), cells);
}

void TestBrdtPanel::part_errors()
{
    // Each part once by its name, even when another entry's text holds that name.
    PartErrors errors;
    record_part_error(errors, QStringLiteral("breadth"), QStringLiteral("404: no breadth stored for names"));
    record_part_error(errors, QStringLiteral("names"), QStringLiteral("500: injected fault"));
    record_part_error(errors, QStringLiteral("names"), QStringLiteral("network: timeout"));
    record_part_error(errors, QStringLiteral("breadth"), QStringLiteral("500: injected fault"));
    // The first reason of a part is kept: the later "network: timeout" does not replace the 500 of
    // the names. Parts appear in the order in which they first failed.
    QCOMPARE(brdt_status(nullptr, true, errors),
             QStringLiteral("breadth: 404: no breadth stored for names · names: 500: injected fault"));
    // The count equals the stored sessions, which is what marks the archive start as reached; the
    // empty row list plays no part in it.
    const BreadthPayload p = read_breadth(Json::parse(R"({"count": 10, "stored_sessions": 10, "rows": []})"));
    // With no exchange scope the line explains the absent rails. Its pieces keep a fixed order,
    // with the session count in front, where sessions_shown looks for it.
    QCOMPARE(brdt_status(&p, false, {}),
             QStringLiteral("10 of 10 stored sessions · new-high/low names need an exchange scope (the screener filters by "
                            "exchange, not by membership) · archive start reached"));
}

void TestBrdtPanel::exchange_scope_and_range()
{
    // The argument is lower case on purpose; the combo and the title checked below must show the
    // upper-case code.
    auto brdt = fx_.open<BrdtPanel>(QString(), {.args = {QStringLiteral("us")}, .size = {1500, 900}});
    QVERIFY(brdt);
    BoardModel* board_model = find_named<BoardModel>(*brdt, "board_model");
    BoardModel* highs_model = find_named<BoardModel>(*brdt, "highs_model");
    QVERIFY(fx_.wait_painted(*brdt, [&] { return sessions_shown(*brdt).has_value(); }));
    QCOMPARE(find_named<QComboBox>(*brdt, "scope_box")->currentText(), QStringLiteral("US"));
    QCOMPARE(brdt->display_title(), QStringLiteral("BRDT US"));
    QVERIFY(rail_shown(*brdt));
    QCOMPARE(scope_entries(*brdt).front(), QStringLiteral("ALL"));
    QVERIFY(scope_entries(*brdt).contains(QStringLiteral("GSPC (index)")));
    const qint64 stored = sessions_shown(*brdt)->second;
    QVERIFY(stored > 0);
    // Comparing the whole text also shows that nothing was added: no failed part, no hint about
    // the scope and no note on the archive start.
    QCOMPARE(brdt->status_label()->text(), QStringLiteral("126 of %1 stored sessions").arg(stored));
    QVERIFY(!PanelFixture::error_coloured(brdt->status_label()));
    QCOMPARE(board_model->rowCount(), 126);
    // Session days are ISO text, so comparing the strings compares the dates; the newest is on
    // top.
    QVERIFY(board_model->index(0, 0).data().toString() > board_model->index(1, 0).data().toString());
    QCOMPARE(find_named<MultiLineChart>(*brdt, "chart")->series_count(), 1);
    QCOMPARE(find_named<StatRibbon>(*brdt, "statRibbon")->cells().size(), 10);
    // The rail rows drill to the listing's DES.
    if (highs_model->rowCount() > 0) {
        QSignalSpy spy(brdt.get(), &Panel::command_requested);
        // The stored command is sent as it is. Its ending ties the row to the US listing, while
        // the ticker in front depends on the day's data.
        emit find_named<QTableView>(*brdt, "highs_view")->doubleClicked(highs_model->index(0, 0));
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.at(0).at(0).toString().endsWith(QLatin1String(":US DES")));
    }
    QVERIFY(fx_.grab_to_artifact(*brdt, QStringLiteral("brdt_panel")));

    // 2Y reads only the history and the rails, keeps the generation, and may reach the archive start.
    const int generation = brdt->generation();
    find_named<QComboBox>(*brdt, "range_box")->setCurrentText(QStringLiteral("2Y"));
    // The line may still show the old reading while the request runs, so the wait is for a count
    // other than the 126 of the 6M range.
    QTRY_VERIFY_WITH_TIMEOUT(sessions_shown(*brdt) && sessions_shown(*brdt)->first != 126, 15000);
    // The generation rises with the scope, not the range, so a range change leaves it as it was.
    QCOMPARE(brdt->generation(), generation);
    const qint64 count = sessions_shown(*brdt)->first;
    // The archive's size belongs to the scope and must not move with the range.
    QCOMPARE(sessions_shown(*brdt)->second, stored);
    QCOMPARE(board_model->rowCount(), count);
    QCOMPARE(count, std::min<qint64>(504, stored));
    // This checks both directions: the note appears when the range covers the whole archive and
    // stays away when it does not.
    QCOMPARE(brdt->status_label()->text().contains(QLatin1String("archive start reached")), count >= stored);

    // ALL withdraws the rail and says why.
    find_named<QComboBox>(*brdt, "scope_box")->setCurrentText(QStringLiteral("ALL"));
    // The generation is raised within the call, before any answer arrives.
    QCOMPARE(brdt->generation(), generation + 1);
    QTRY_VERIFY_WITH_TIMEOUT(brdt->status_label()->text().contains(QLatin1String("need an exchange scope")), 15000);
    QVERIFY(!rail_shown(*brdt));
    // Hiding the rail is not enough: its rows must go too, or the names of US would remain under
    // the scope ALL.
    QCOMPARE(highs_model->rowCount(), 0);
    QCOMPARE(brdt->display_title(), QStringLiteral("BRDT ALL"));
    // Without rows the export has nothing; with them it is the sessions board.
    QVERIFY(brdt->export_content()->startsWith(QStringLiteral("Date,Adv,Dec,Unch,Net")));
}

void TestBrdtPanel::scope_from_argument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("rail");
    QTest::newRow("exchange") << QStringList{"OL"} << "OL" << true;
    // A bare code in lower case finds the index entry, although the combo shows it with a suffix.
    // An index has no rail, as the screener filters by exchange.
    QTest::newRow("index by its code") << QStringList{"gspc"} << "GSPC (index)" << false;
    // An argument that matches no scope gives the same panel as no argument, the first entry being
    // ALL.
    QTest::newRow("unknown falls to the first") << QStringList{"NOPE"} << "ALL" << false;
    QTest::newRow("none") << QStringList{} << "ALL" << false;
}

void TestBrdtPanel::scope_from_argument()
{
    QFETCH(QStringList, args);
    QFETCH(QString, scope);
    QFETCH(bool, rail);
    auto brdt = fx_.open<BrdtPanel>(QString(), {.args = args, .size = {1300, 800}});
    QVERIFY(brdt);
    QTRY_VERIFY_WITH_TIMEOUT(sessions_shown(*brdt), 15000);
    QCOMPARE(find_named<QComboBox>(*brdt, "scope_box")->currentText(), scope);
    QCOMPARE(rail_shown(*brdt), rail);
    // The hint and the rail exclude each other: exactly one of them is shown for any scope.
    QCOMPARE(brdt->status_label()->text().contains(QLatin1String("need an exchange scope")), !rail);
}

void TestBrdtPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // a piece of the status text
    const QString scopes = QStringLiteral("/v1/markets/breadth/scopes");
    // The fault is tied to the OL history, so the panel below has to be opened on OL for it to be
    // hit.
    const QString history = QStringLiteral("/v1/markets/OL/breadth");
    const QString screen = QStringLiteral("/v1/screener");
    QTest::newRow("scopes 500") << scopes << QByteArray("GET") << "500" << "500: injected fault";
    QTest::newRow("scopes truncated") << scopes << QByteArray("GET") << "truncate" << "network: invalid JSON";
    QTest::newRow("scopes wrong types") << scopes << QByteArray("GET") << "wrong_types" << "malformed scope list";
    QTest::newRow("history 500") << history << QByteArray("GET") << "500" << "breadth: 500: injected fault";
    // The server holds the answer back, so the client's own timeout has to end the request.
    QTest::newRow("history stall") << history << QByteArray("GET") << "stall" << "breadth: network: timeout";
    QTest::newRow("history wrong types") << history << QByteArray("GET") << "wrong_types" << "breadth: malformed breadth history";
    QTest::newRow("rails 500") << screen << QByteArray("POST") << "500" << "names: 500: injected fault";
    QTest::newRow("rails truncated") << screen << QByteArray("POST") << "truncate" << "names: network: invalid JSON";
    QTest::newRow("rails wrong types") << screen << QByteArray("POST") << "wrong_types" << "names: malformed screen result";
}

void TestBrdtPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // This test has its own client so that it can shorten the timeouts without affecting the
    // fixture's; the stalled row must fail well within the 15-second wait. The client is declared
    // before the panel that refers to it and is therefore destroyed after it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    BrdtPanel brdt(api);
    QComboBox* range_box = find_named<QComboBox>(brdt, "range_box");
    brdt.resize(1300, 800);
    brdt.show();
    brdt.set_context(std::nullopt, {QStringLiteral("OL")});
    QTRY_VERIFY_WITH_TIMEOUT(sessions_shown(brdt), 15000);
    // Mistyped members show only in rows: the fixture's day has new closing lows to mistype.
    if (kind == QLatin1String("wrong_types") && path.endsWith(QLatin1String("/screener")))
        QVERIFY(find_named<BoardModel>(brdt, "highs_model")->rowCount() + find_named<BoardModel>(brdt, "lows_model")->rowCount() > 0);

    // The method is part of the fault because the screener is asked by POST and the two breadth
    // routes by GET.
    QVERIFY(fx_.fault(path, kind, method));
    brdt.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(brdt.status_label()->text().contains(status), qPrintable(brdt.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(brdt.status_label()));
    // A failed scope list must not empty or lock the combos, or the panel could not be steered any
    // more.
    QVERIFY(find_named<QComboBox>(brdt, "scope_box")->isEnabled() && range_box->isEnabled() && find_named<QComboBox>(brdt, "scope_box")->count() > 0);
    QVERIFY(find_named<BoardModel>(brdt, "board_model")->rowCount() > 0);  // the earlier answer stays
    // A change of range does not read the scope list again, so a fault on that route would not be
    // met a second time here.
    if (path != QLatin1String("/v1/markets/breadth/scopes")) {
        // Failures again on range changes leave one entry of the part: both reads' three parts
        // (history and the two rail screens) come back, the later read's rendered last.
        QSignalSpy answers(&api, &ApiClient::answered);
        // The second change follows at once, while the first read may still be under way, so
        // failures of both reads can meet in the error list.
        range_box->setCurrentText(QStringLiteral("3M"));
        range_box->setCurrentText(QStringLiteral("1Y"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 6, 15000);
        // The panel may render after the answer signal has been delivered, so pending work has to
        // run before the text is counted.
        QVERIFY(run_deferred_work());
        // The part's name is the text before the first colon: "names: network: invalid JSON" gives
        // "names: ". With the colon kept, the plain word inside another message is not counted.
        const QString part = status.section(QLatin1Char(':'), 0, 0) + QStringLiteral(": ");
        QCOMPARE(brdt.status_label()->text().count(part), 1);
    }

    QVERIFY(fx_.clear_faults());
    brdt.reload();
    // A session count at the front and the normal colour together show that the list of failed
    // parts was emptied by the reload and not merely added to.
    QTRY_VERIFY2_WITH_TIMEOUT(sessions_shown(brdt) &&
                                  !PanelFixture::error_coloured(brdt.status_label()),
                              qPrintable(brdt.status_label()->text()), 15000);
}

// The moc output is included below because the class with Q_OBJECT lives in this .cpp file and no
// header exists for it.
QTEST_MAIN(TestBrdtPanel)
#include "test_brdt_panel.moc"
