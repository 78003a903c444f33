// CBQ against the real stand-in: the requests a market's wiring asks for, the rate and market
// blocks and the status from served shapes, whole loads of wired, partly wired and unknown
// markets, the picker (its generation and a country code for its market), a panel opened
// before the metadata, and the stand-in's faults on each part.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/cbq_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "widgets/blocks.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Builds a wiring without any served metadata. The market code also serves as the events country,
// and benchmark_index and currency keep their defaults, so a test that needs them sets them
// itself. An empty policy or curve models a market without that series.
MarketWiring wiring_of(const QString& market, const QString& policy, const QString& curve)
{
    MarketWiring w;
    w.exchange = QStringLiteral("EX");
    w.market = market;
    w.market_name = QStringLiteral("Testland");
    w.policy_rate_key = policy;
    w.curve_country = curve;
    w.events_country = market;
    return w;
}

// Parts from (part, answer) pairs; a part with an empty answer text stays pending.
CbqParts parts_of(const QList<std::pair<QString, QString>>& answers)
{
    CbqParts parts;
    for (const auto& [part, answer] : answers) {
        // The map holds three states: true is answered, false is asked for but pending, and a
        // missing key means the part was not requested. The rates rows tell the last two apart.
        parts.landed.insert(part, !answer.isEmpty());
        // QVERIFY leaves its function with a bare return, which a function returning CbqParts
        // can't contain, so the check runs inside a void lambda. A refused answer marks the test
        // failed, but the loop goes on with the next pair.
        if (!answer.isEmpty()) [&] { QVERIFY(parts.accept(part, Json::parse(answer.toStdString()))); }();
    }
    return parts;
}

// Keeps only the values, in display order, so the expected lists compare by position: adding or
// moving an entry in a block shifts them.
QStringList values_of(const KvEntries& entries)
{
    QStringList out;
    for (const KvEntry& e : entries) out << e.value.toString();
    return out;
}

// Reads the text that the value labels really show, where values_of reads the entries before they
// reach a widget. Positions match the block's entries, so index 0 of the rates block is the policy
// line.
QStringList labels_of(const KvPairs& pairs)
{
    QStringList out;
    for (const KvPair& p : pairs) out << p.second->text();
    return out;
}

// Whether every part of the panel's load has landed or failed: the status line counts them
// (it says "loading…" until then).
bool complete(const CbqPanel& cbq) { return load_landed(cbq.status_label()); }

// How many requests of the panel's generation `generation` have come back, answered or failed.
qsizetype answers_of(const QSignalSpy& answers, const Panel& panel, int generation)
{
    // Both the panel id and the generation must match: several panels can share one client, and a
    // load that was replaced still delivers its answers under its old generation.
    return std::count_if(answers.cbegin(), answers.cend(), [&](const QList<QVariant>& a) {
        return a.at(0).toString() == panel.panel_id() && a.at(1).toInt() == generation;
    });
}

}  // namespace

// QtTest runs these private slots in declaration order, between initTestCase and cleanupTestCase,
// and calls a test once for each row of its _data slot. The tests share one server, so a fault
// left set by one would reach the next.
class TestCbqPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt runs no test function when initTestCase fails, so the tests below can rely on a
        // started server and parsed metadata.
        QVERIFY(fx_.start());
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        // Panels opened through the fixture use this client and find their markets at once. Tests
        // of a panel without metadata have to make a client of their own.
        fx_.api().set_meta(meta_);
    }
    // A failed check leaves server_faults before its own clear_faults call, so the faults are
    // cleared here as well.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void requests_follow_the_wiring();
    void rates_block_data();
    void rates_block();
    void market_block_and_status();
    void loads_a_market_data();
    void loads_a_market();
    void picker_and_arguments();
    void before_the_metadata();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
    // Kept as a member because the wiring lookups take its address, and because the tests with
    // their own clients hand it over when they choose.
    Json meta_;
};

void TestCbqPanel::requests_follow_the_wiring()
{
    // A fixed day makes the date parameters exact: news starts one day earlier, on 2025-03-09, and
    // the decision window ends 183 days later, on 2025-09-09.
    const QDate today(2025, 3, 10);
    const auto parts = [](const QList<CbqRequest>& rs) {
        QStringList out;
        for (const CbqRequest& r : rs) out << r.part;
        return out;
    };
    const QList<CbqRequest> full = cbq_requests(market_wiring(&meta_, QStringLiteral("OL")), QStringLiteral("OL"), today);
    // The order is part of the check, since param below picks a request by its position: 2 is
    // active, 3 news, 4 rates_series, 5 macro and 7 decision.
    QCOMPARE(parts(full), (QStringList{"indices", "fx", "active", "news", "rates_series", "macro", "spreads", "decision"}));
    const auto param = [&](int i, const char* key) {
        for (const auto& [k, v] : full[i].params)
            if (k == QLatin1String(key)) return v.toString();
        // A parameter that is absent gives an empty string, so the comparison fails with a
        // readable message.
        return QString();
    };
    QCOMPARE(full[2].path, QStringLiteral("/v1/markets/OL/active"));
    QCOMPARE(param(2, "limit"), QStringLiteral("12"));
    QCOMPARE(param(3, "since"), QStringLiteral("2025-03-09"));
    // The policy rate and the monthly ten-year series travel in one request. The monthly one is
    // what the ten-year line falls back to when there is no curve.
    QCOMPARE(param(4, "keys"), QStringLiteral("NO.POLICY_RATE,NO.YIELD.10Y.M"));
    QCOMPARE(param(5, "country"), QStringLiteral("NO"));
    QCOMPARE(param(7, "country"), QStringLiteral("NO"));
    QCOMPARE(param(7, "to"), QStringLiteral("2025-09-09"));

    // A market with no policy series and no curve (Copenhagen), one the metadata lacks, and a
    // code that is no plain exchange code.
    QCOMPARE(parts(cbq_requests(market_wiring(&meta_, QStringLiteral("CPH")), QStringLiteral("CPH"), today)),
             (QStringList{"indices", "fx", "active", "news", "rates_series", "macro", "decision"}));
    // Without a wiring there is no country to ask about, so the rate, macro, spread and decision
    // parts drop out and the four that can do without one remain.
    QCOMPARE(parts(cbq_requests(market_wiring(&meta_, QStringLiteral("XX")), QStringLiteral("XX"), today)),
             (QStringList{"indices", "fx", "active", "news"}));
    // The code becomes a segment of the path /v1/markets/OL/active, where a slash or dots would
    // change which path is asked for. Such a code yields no requests at all, not just no active
    // part.
    QVERIFY(cbq_requests({}, QStringLiteral("O/L"), today).isEmpty());
    QVERIFY(cbq_requests({}, QStringLiteral(".."), today).isEmpty());
    QCOMPARE(exchange_of_country(&meta_, QStringLiteral("NO")), QStringLiteral("OL"));
    QCOMPARE(exchange_of_country(&meta_, QStringLiteral("ZZ")), QString());
}

void TestCbqPanel::rates_block_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("curve");
    QTest::addColumn<QString>("spreads");   // empty: pending; "-": not requested
    QTest::addColumn<QString>("decision");  // the same
    // The expected lines in block order: policy rate, spread, ten-year rate, next decision.
    QTest::addColumn<QStringList>("lines");
    // Numbers served as strings must read like plain ones. The spread is in percentage points, so
    // 0.42 shows as +42bp, and the interpolated long leg adds the asterisk in 3.90%*.
    const QString own = QStringLiteral(
        R"({"countries": [{"country": "NO", "date": "2025-03-07", "spread": "0.42",
            "long": {"rate": "3.9", "interpolated": true}}]})");
    // The curve belongs to SE while the row's market is DE, so the spread line has to name its
    // source. -0.157 points are -15.7bp, rounded to -16bp.
    const QString borrowed = QStringLiteral(
        R"({"countries": [{"country": "SE", "date": "2025-03-07", "spread": -0.157, "long": {"rate": 2.4}}]})");
    // The dates are out of order and one event has none: the block must pick the earliest date,
    // 2025-03-27, and not the first entry.
    const QString events = QStringLiteral(
        R"({"events": [{"event": "Rate decision", "date": "2025-05-08"}, {"event": "Rate decision", "date": "2025-03-27"},
            {"event": "Rate decision"}]})");
    QTest::newRow("own policy, interpolated long leg")
        << "NO" << "NO.POLICY_RATE" << "NO" << own << events
        << QStringList{"4.50%", "+42bp", "3.90%*", "2025-03-27"};
    // The policy key starts with EA and not with the market's own DE, which brings the shared
    // note. An event without a date counts as no scheduled decision.
    QTest::newRow("shared policy, borrowed curve")
        << "DE" << "EA.POLICY_RATE" << "SE" << borrowed << R"({"events": [{"event": "x"}]})"
        << QStringList{"2.00% (ECB, shared)", "-16bp (SE curve)", "2.40%", "none scheduled"};
    // With no curve wired the ten-year line takes NO.YIELD.10Y.M, so 3.871 becomes 3.87% marked
    // monthly. An answered but empty event list reads "none scheduled".
    QTest::newRow("no policy series, no curve: monthly ten-year")
        << "NO" << "" << "" << "-" << R"({"events": []})"
        << QStringList{"no policy series", "no ingested curve", "3.87% (monthly)", "none scheduled"};
    // A pending decision shows a dash, because "none scheduled" would claim something the server
    // has not answered yet.
    QTest::newRow("spreads and decision pending")
        << "NO" << "NO.POLICY_RATE" << "NO" << "" << ""
        << QStringList{"4.50%", "no ingested curve", "3.87% (monthly)", "—"};
    // A curve that is stored but holds nulls gives dashes, not "no ingested curve". The policy key
    // is missing from the served series, the monthly value "inf" is not accepted as a rate, and
    // the decision was not requested, so each line ends as a dash.
    QTest::newRow("stored curve without a spread, non-finite monthly series")
        << "DK" << "DK.POLICY_RATE" << "DK" << R"({"countries": [{"country": "DK", "spread": null, "long": null}]})" << "-"
        << QStringList{"—", "—", "—", "—"};
}

void TestCbqPanel::rates_block()
{
    QFETCH(QString, market);
    QFETCH(QString, policy);
    QFETCH(QString, curve);
    QFETCH(QString, spreads);
    QFETCH(QString, decision);
    QFETCH(QStringList, lines);
    // Each row gets this same series answer, with values both as text and as numbers; the wiring
    // alone decides which keys are looked up.
    QList<std::pair<QString, QString>> answers{
        {QStringLiteral("rates_series"),
         QStringLiteral(R"([{"key": "NO.POLICY_RATE", "value": "4.5"}, {"key": "EA.POLICY_RATE", "value": 2},
                            {"key": "NO.YIELD.10Y.M", "value": "3.871"}, {"key": "DK.YIELD.10Y.M", "value": "inf"}])")}};
    // A "-" keeps the part out of the landed map altogether, while an empty text passes through
    // parts_of and is recorded as pending.
    if (spreads != QLatin1String("-")) answers.push_back({QStringLiteral("spreads"), spreads});
    if (decision != QLatin1String("-")) answers.push_back({QStringLiteral("decision"), decision});
    const CbqParts parts = parts_of(answers);
    QCOMPARE(values_of(cbq_rates_entries(wiring_of(market, policy, curve), parts)), lines);
}

void TestCbqPanel::market_block_and_status()
{
    MarketWiring w = wiring_of(QStringLiteral("NO"), {}, {});
    w.benchmark_index = QStringLiteral("OSEBX");
    w.currency = QStringLiteral("NOK");
    QString macro = QStringLiteral("[");
    // Makes eleven dated series whose month is i % 9 + 1, so i = 8 gives September, while i = 9
    // and 10 give January and February a second time. With the undated one added below there are
    // twelve.
    for (int i = 0; i < 11; ++i)
        macro += QStringLiteral(R"(%1{"key": "NO.S%2", "title": "S%2", "value": %2, "date": "2025-0%3-01"})")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i)
                     .arg(i % 9 + 1);
    macro += QStringLiteral(R"(, {"key": "NO.NODATE", "value": "1.5"}])");
    CbqParts parts = parts_of(
        {{QStringLiteral("indices"),
          QStringLiteral(R"({"indices": [{"code": "OBX", "returns": {"1d": 9}},
                                          {"code": "OSEBX", "returns": {"1d": "0.5", "1m": "1e999", "ytd": -2.25}}]})")},
         {QStringLiteral("fx"), QStringLiteral(R"({"currencies": [{"currency": "NOK", "change_pct": {"1d": -0.1}}]})")},
         {QStringLiteral("active"), QStringLiteral(R"({"rows": [{"ticker": "EQNR", "last": 280}, {"ticker": "BAD TICKER"}]})")},
         {QStringLiteral("macro"), macro}});
    // OSEBX must be found by its code although OBX comes first. "0.5" reads as +0.50%, while
    // "1e999" overflows a double and becomes a dash instead of an infinite return.
    QCOMPARE(values_of(cbq_market_entries(w, parts)),
             (QStringList{"OSEBX", "+0.50%", "—", "-2.25%", "NOK", "-0.10%", "—"}));
    // An empty wiring names neither an index nor a currency to look up, so the whole block is
    // dashes even though both answers have landed.
    QCOMPARE(values_of(cbq_market_entries({}, parts)), (QStringList{"—", "—", "—", "—", "—", "—", "—"}));

    // The drill keeps the picked exchange; a ticker that is no symbol has none.
    const BoardEntries active = cbq_active_rows(parts, QStringLiteral("OL"));
    QCOMPARE(std::get<BoardRow>(active[0]).value(QStringLiteral("command")).toString(), QStringLiteral("EQNR:OL DES"));
    // The row itself stays on the board and in the status count, which is why two active lines are
    // reported further down.
    QVERIFY(!std::get<BoardRow>(active[1]).contains(QStringLiteral("command")));

    // Ten prints of twelve, newest first, the undated one left out at the end.
    const BoardEntries prints = cbq_print_rows(parts);
    QCOMPARE(prints.size(), 10);
    QCOMPARE(std::get<BoardRow>(prints[0]).value(QStringLiteral("date")).toString(), QStringLiteral("2025-09-01"));
    // Of the eleven dated prints one too many remains for ten rows: the second January entry drops
    // off, so the last row is still a January one.
    QCOMPARE(std::get<BoardRow>(prints[9]).value(QStringLiteral("date")).toString(), QStringLiteral("2025-01-01"));

    auto status = cbq_status(w, QStringLiteral("OL"), parts);
    QVERIFY(status);
    // The first figure counts the prints on the board and the second the series served, including
    // the undated one. Stories read 0 because no news was put into the parts.
    QCOMPARE(status->first, QStringLiteral("Testland: 2 active · 0 stories · 10 of 12 series"));
    QVERIFY(!status->second);
    // Errors follow the counts after a dash and are joined with semicolons, and they set the
    // second member, the error flag. With an empty wiring the exchange code stands in for the
    // market name.
    parts.errors = QStringList{QStringLiteral("news: 500: injected fault"), QStringLiteral("spreads: x")};
    status = cbq_status({}, QStringLiteral("OL"), parts);
    QCOMPARE(status->first, QStringLiteral("OL: 2 active · 0 stories · 10 of 12 series — news: 500: injected fault; spreads: x"));
    QVERIFY(status->second);
    // One pending part is enough to withhold the whole status, even while errors are already
    // listed.
    parts.landed.insert(QStringLiteral("news"), false);
    QVERIFY(!cbq_status(w, QStringLiteral("OL"), parts));  // a part is pending: no count yet
    // Nothing asked for yet: the board says so instead of counting nothing.
    QCOMPARE(cbq_status(w, QStringLiteral("OL"), CbqParts{})->first, QStringLiteral("reload to load OL"));
    QCOMPARE(cbq_status({}, QString(), CbqParts{})->first, QStringLiteral("no markets in /v1/meta yet — reload later"));

    // Answers of the wrong shape are refused; an empty answer is an empty part.
    CbqParts refused;
    // Three kinds of wrong shape are tried: a key that is a number, rows that are an object
    // instead of a list, and a list where an object is due.
    QVERIFY(!refused.accept(QStringLiteral("macro"), Json::parse(R"([{"key": 0, "value": "x"}])")));
    QVERIFY(!refused.accept(QStringLiteral("active"), Json::parse(R"({"rows": {"ticker": "A"}})")));
    QVERIFY(!refused.accept(QStringLiteral("news"), Json::parse(R"([])")));
    QVERIFY(refused.accept(QStringLiteral("news"), Json()));
}

void TestCbqPanel::loads_a_market_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("title");
    // Patterns are used because the figures come from the server's data. In the ten-year pattern
    // the optional asterisk allows both an exact and an interpolated leg.
    QTest::addColumn<QString>("policy");  // a regular expression for each rates line
    QTest::addColumn<QString>("spread");
    QTest::addColumn<QString>("ten");
    QTest::addColumn<bool>("listed");  // whether the stand-in lists lines there
    QTest::newRow("Oslo") << "OL" << "CBQ — Norway" << R"(^\d+\.\d\d%$)" << R"(^[+-]\d+bp$)" << R"(^\d+\.\d\d%\*?$)"
                          << true;
    QTest::newRow("Xetra: the euro area's rate") << "XETRA" << "CBQ — Germany" << R"(^\d+\.\d\d% \(ECB, shared\)$)"
                                                 << R"(^[+-]\d+bp$)" << R"(^\d+\.\d\d%\*?$)" << true;
    // The stand-in stores no Danish ten-year series either.
    QTest::newRow("Copenhagen: no policy series, no curve, no lines")
        << "CPH" << "CBQ — Denmark" << "^no policy series$" << "^no ingested curve$" << "^—$" << false;
}

void TestCbqPanel::loads_a_market()
{
    QFETCH(QString, market);
    QFETCH(QString, title);
    QFETCH(QString, policy);
    QFETCH(QString, spread);
    QFETCH(QString, ten);
    QFETCH(bool, listed);
    // The code is typed in lower case on purpose: the picker must still settle on the upper-case
    // market checked below.
    auto cbq = fx_.open<CbqPanel>(QString(), {.args = {market.toLower()}, .size = {1500, 900}});
    QVERIFY(cbq);
    BoardModel* active_model = find_named<BoardModel>(*cbq, "active_model");
    QVERIFY(fx_.wait_painted(*cbq, [&] { return complete(*cbq); }));
    QCOMPARE(find_named<QComboBox>(*cbq, "market_box")->currentText(), market);
    QCOMPARE(cbq->display_title(), title);
    const QString status = cbq->status_label()->text();
    // The pattern takes a one-word market name, so a row for a market such as United Kingdom would
    // need a wider one. "10 of" is optional because it depends on how many series are served.
    const QString counts = listed ? QStringLiteral(R"(^\w+: 12 active · \d+ stories · (10 of )?\d+ series$)")
                                  : QStringLiteral(R"(^\w+: 0 active · \d+ stories · (10 of )?\d+ series — active: 404: .+$)");
    QVERIFY2(QRegularExpression(counts).match(status).hasMatch(), qPrintable(status));
    QCOMPARE(PanelFixture::error_coloured(cbq->status_label()), !listed);
    QCOMPARE(active_model->rowCount(), listed ? CBQ_ACTIVE_ROWS : 0);
    // How many prints there are depends on the served data, so only the bounds are checked: at
    // least one, and no more than the board's limit.
    QVERIFY(find_named<BoardModel>(*cbq, "prints_model")->rowCount() > 0 && find_named<BoardModel>(*cbq, "prints_model")->rowCount() <= CBQ_MACRO_ROWS);
    QVERIFY(find_named<BoardModel>(*cbq, "news_model")->rowCount() <= CBQ_NEWS_ROWS);
    // A block without stories names its window instead of standing blank.
    const QString caption = find_named<SectionBox>(*cbq, "news_block")->caption_label()->text();
    // Checked both ways: the caption must name the window when there are no stories, and must not
    // when there are some.
    QCOMPARE(caption.startsWith(QLatin1String("none since ")), find_named<BoardModel>(*cbq, "news_model")->rowCount() == 0);

    const QStringList m = labels_of(kv_labels(*find_named<SectionBox>(*cbq, "market_block")));
    QCOMPARE(m[0], market_wiring(&meta_, market).benchmark_index);
    for (int i : {1, 2, 3}) QVERIFY2(m[i].contains(QRegularExpression(QStringLiteral(R"(^[+-]\d+\.\d\d%$)"))), qPrintable(m[i]));
    QCOMPARE(m[4], market_wiring(&meta_, market).currency);
    const QStringList r = labels_of(kv_labels(*find_named<SectionBox>(*cbq, "rates_block")));
    for (const auto& [line, pattern] : {std::pair{r[0], policy}, std::pair{r[1], spread}, std::pair{r[2], ten}})
        QVERIFY2(QRegularExpression(pattern).match(line).hasMatch(), qPrintable(line));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^(\d{4}-\d\d-\d\d|none scheduled)$)")).match(r[3]).hasMatch(), qPrintable(r[3]));

    // The drill below needs a first row to click, which a market without listed lines doesn't
    // have.
    if (!listed) return;
    QSignalSpy spy(cbq.get(), &Panel::command_requested);
    // Emitting the view's signal drives the panel's handler without mouse events. The command
    // joins the ticker in column 0 with the picked market, in the form EQNR:OL DES.
    emit find_named<QTableView>(*cbq, "active_view")->doubleClicked(active_model->index(0, 0));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(),
             active_model->index(0, 0).data().toString() + QLatin1Char(':') + market + QStringLiteral(" DES"));
    if (market == QLatin1String("OL")) QVERIFY(fx_.grab_to_artifact(*cbq, QStringLiteral("cbq_panel")));
}

void TestCbqPanel::picker_and_arguments()
{
    // A country code names its market; a code the metadata lacks stays and loads what it can.
    auto cbq = fx_.open<CbqPanel>(QString(), {.args = {QStringLiteral("no")}, .size = {1500, 900}});
    QVERIFY(cbq);
    QComboBox* market_box = find_named<QComboBox>(*cbq, "market_box");
    QCOMPARE(market_box->currentText(), QStringLiteral("OL"));
    QTRY_VERIFY_WITH_TIMEOUT(complete(*cbq), 15000);

    // A pick issues a new load; a second pick before the first lands drops the first.
    QSignalSpy titles(cbq.get(), &Panel::title_changed);
    const int generation = cbq->generation();
    market_box->setCurrentText(QStringLiteral("US"));
    market_box->setCurrentText(QStringLiteral("LSE"));
    // Both picks are made before the event loop runs again, so the first load can't land in
    // between, and each must raise the generation by exactly one.
    QCOMPARE(cbq->generation(), generation + 2);
    QTRY_VERIFY_WITH_TIMEOUT(complete(*cbq), 15000);
    QVERIFY2(cbq->status_label()->text().startsWith(QStringLiteral("United Kingdom: 12 active")),
             qPrintable(cbq->status_label()->text()));
    QCOMPARE(titles.last().at(0).toString(), QStringLiteral("CBQ — United Kingdom"));

    // The spy has to exist before the panel opens, or early answers would be missed. It also hears
    // other panels on the shared client, which answers_of filters out.
    QSignalSpy answers(&fx_.api(), &ApiClient::answered);
    auto unknown = fx_.open<CbqPanel>(QString(), {.args = {QStringLiteral("XX")}, .size = {1000, 700}});
    QVERIFY(unknown);
    // A code that the metadata lacks is appended after the known markets, so it is looked for in
    // the last place.
    QCOMPARE(find_named<QComboBox>(*unknown, "market_box")->itemText(find_named<QComboBox>(*unknown, "market_box")->count() - 1), QStringLiteral("XX"));
    QTRY_VERIFY_WITH_TIMEOUT(complete(*unknown), 15000);
    // Without its wiring only the four parts by exchange are asked for.
    QCOMPARE(answers_of(answers, *unknown, unknown->generation()), 4);
    QCOMPARE(labels_of(kv_labels(*find_named<SectionBox>(*unknown, "rates_block"))), (QStringList{"no policy series", "no ingested curve", "—", "—"}));
    QVERIFY2(unknown->status_label()->text().startsWith(QStringLiteral("XX: 0 active · ")) &&
                 unknown->status_label()->text().contains(QStringLiteral(" — active: 404: ")),
             qPrintable(unknown->status_label()->text()));
    QVERIFY(PanelFixture::error_coloured(unknown->status_label()));
    QCOMPARE(unknown->display_title(), QStringLiteral("CBQ — XX"));
}

void TestCbqPanel::before_the_metadata()
{
    // The fixture's client already holds the metadata, so a client of its own is needed to open a
    // panel without it.
    ApiClient bare(fx_.server().base_url(), fx_.token());
    QSignalSpy bare_answers(&bare, &ApiClient::answered);
    CbqPanel cbq(bare);
    cbq.set_context(std::nullopt, {});
    const int refused = cbq.generation();
    QCOMPARE(cbq.status_label()->text(), QStringLiteral("no markets in /v1/meta yet — reload later"));
    QVERIFY(!PanelFixture::error_coloured(cbq.status_label()));
    QCOMPARE(cbq.display_title(), QStringLiteral("CBQ — Country"));
    // The picker fills with the metadata and its first market loads.
    bare.set_meta(meta_);
    // Read straight after set_meta with no wait: the picker fills and the load starts within that
    // call.
    QCOMPARE(find_named<QComboBox>(cbq, "market_box")->currentText(), QStringLiteral("OL"));
    QCOMPARE(cbq.status_label()->text(), QStringLiteral("loading…"));
    QTRY_VERIFY_WITH_TIMEOUT(complete(cbq), 15000);
    QVERIFY2(cbq.status_label()->text().startsWith(QStringLiteral("Norway: 12 active")), qPrintable(cbq.status_label()->text()));
    // The refused context asked for nothing: every answer is of the load the metadata started.
    QVERIFY(cbq.generation() > refused);
    QCOMPARE(answers_of(bare_answers, cbq, cbq.generation()), bare_answers.size());

    // Opened on a market before the metadata: the wiring that arrives asks for the rate parts.
    ApiClient later(fx_.server().base_url(), fx_.token());
    QSignalSpy later_answers(&later, &ApiClient::answered);
    CbqPanel early(later);
    early.set_context(std::nullopt, {QStringLiteral("OL")});
    // Marks the first load, which had no wiring and so asked for four parts. The metadata must
    // start a newer load with all eight.
    const int before = early.generation();
    later.set_meta(meta_);
    QVERIFY(early.generation() > before);
    QTRY_VERIFY_WITH_TIMEOUT(complete(early), 15000);
    QCOMPARE(answers_of(later_answers, early, early.generation()), 8);
    // The replaced load's answers still come back, possibly after the new load is complete, so
    // they are waited for. The policy line checked next must end in a percent sign, which shows
    // they did not overwrite the newer rates.
    QTRY_COMPARE_WITH_TIMEOUT(answers_of(later_answers, early, before), 4, 15000);
    QVERIFY(labels_of(kv_labels(*find_named<SectionBox>(early, "rates_block")))[0].endsWith(QLatin1Char('%')));
}

void TestCbqPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("pieces");  // pieces of the status text
    QTest::newRow("active 500") << "/v1/markets/" << "500" << QStringList{" — active: 500: injected fault"};
    QTest::newRow("news stall") << "/v1/news" << "stall" << QStringList{" — news: network: timeout"};
    QTest::newRow("spreads truncated") << "/v1/curves/spreads" << "truncate"
                                       << QStringList{" — spreads: network: invalid JSON"};
    // The policy series and the macro prints are both served from /v1/macro/latest, so this one
    // fault fails two parts. The pieces leave out the leading dash, since only one of them can
    // come first.
    QTest::newRow("macro wrong types") << "/v1/macro/latest" << "wrong_types"
                                       << QStringList{"rates_series: malformed answer", "macro: malformed answer"};
    QTest::newRow("indices wrong types") << "/v1/indices/returns" << "wrong_types"
                                         << QStringList{" — indices: malformed answer"};
}

void TestCbqPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QStringList, pieces);
    // A separate client keeps the shortened timeouts away from the shared one. They let a stalled
    // request fail well within the 15 second wait.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    api.set_meta(meta_);
    CbqPanel cbq(api);
    cbq.resize(1500, 900);
    cbq.show();
    cbq.set_context(std::nullopt, {QStringLiteral("OL")});
    // A clean load comes first, so that the fault hits a panel already holding data and the checks
    // below can see that the failed part was emptied.
    QTRY_VERIFY_WITH_TIMEOUT(complete(cbq), 15000);

    QVERIFY(fx_.fault(path, kind));
    cbq.reload();
    // This relies on reload() putting the status back to loading at once; otherwise the wait would
    // end on the first load's status.
    QTRY_VERIFY_WITH_TIMEOUT(complete(cbq), 15000);
    for (const QString& piece : pieces)
        QVERIFY2(cbq.status_label()->text().contains(piece), qPrintable(cbq.status_label()->text()));
    QVERIFY(PanelFixture::error_coloured(cbq.status_label()));
    // The failed part is empty; the others keep their data.
    if (path == QLatin1String("/v1/markets/")) {
        QCOMPARE(find_named<BoardModel>(cbq, "active_model")->rowCount(), 0);
        QVERIFY(labels_of(kv_labels(*find_named<SectionBox>(cbq, "market_block")))[1] != MISSING_TEXT);
    } else {
        QCOMPARE(find_named<BoardModel>(cbq, "active_model")->rowCount(), CBQ_ACTIVE_ROWS);
    }
    if (path == QLatin1String("/v1/macro/latest")) QCOMPARE(find_named<BoardModel>(cbq, "prints_model")->rowCount(), 0);
    QVERIFY(find_named<QComboBox>(cbq, "market_box")->isEnabled());

    // Must come before the pick, or the new market's load would meet the same fault.
    QVERIFY(fx_.clear_faults());
    find_named<QComboBox>(cbq, "market_box")->setCurrentText(QStringLiteral("US"));  // a pick loads again
    QTRY_VERIFY_WITH_TIMEOUT(complete(cbq), 15000);
    QVERIFY2(cbq.status_label()->text().startsWith(QStringLiteral("United States: 12 active")) &&
                 !PanelFixture::error_coloured(cbq.status_label()),
             qPrintable(cbq.status_label()->text()));
}

// The .moc include after this line is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestCbqPanel)
#include "test_cbq_panel.moc"
