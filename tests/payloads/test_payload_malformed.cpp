// Every shared payload reader over malformed and mistyped answers: the reader never throws
// or crashes, and a number or id that arrives with the wrong type, as null or as a
// non-finite value reads as missing (never as 0).
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>

#include "payloads/board_payloads.h"
#include "payloads/commodity_board.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/price_payloads.h"
#include "payloads/security_profile.h"

namespace {

using Json = nlohmann::ordered_json;

// These overloads count whether a value is present, not what it is. A null misread as 0 therefore
// counts as 1 and fails the tests that expect nothing to be read.
int count(const std::optional<double>& v) { return v ? 1 : 0; }
int count(const std::optional<qint64>& v) { return v ? 1 : 0; }
int count(const std::optional<bool>& v) { return v ? 1 : 0; }

// A key whose value is missing adds nothing, so a reader may keep the key or drop it.
int count(const NumberMap& m)
{
    int n = 0;
    for (const auto& v : m) n += count(v);
    return n;
}
// A plain double has no missing state, so each element counts. A reader has to leave an unreadable
// element out of the vector.
int count(const std::vector<double>& v) { return int(v.size()); }
int count(const DatedValues& v) { return int(v.size()); }
// A leg that is present but has no rate counts as 0. Its interpolation details are not counted.
int count(const std::optional<curves::CurveLeg>& leg) { return leg ? count(leg->rate) : 0; }

// A reader and the number of numeric values (ids and counts included) it read.
struct Reader {
    const char* name;
    const char* sample;  // a well-formed answer holding numbers in every numeric member
    // Must give more than 0 for the sample and exactly 0 once the values are mistyped, so count
    // only what a reader drops or marks as missing.
    std::function<int(const Json&)> numbers_read;
};

const std::vector<Reader>& readers()
{
    // Built on the first call and then shared by the tests. A new entry is picked up by all of
    // them, including the malformed documents, which name the members that hold lists or objects.
    static const std::vector<Reader> all = {
        {"metrics_history",
         R"({"periods":[{"period_end":"2024-12-31","values":{"nopat":5.5e9,"roic":"0.12"}}],"annualized":true,"factor":4})",
         [](const Json& j) {
             const MetricsHistory h = read_metrics_history(j);
             int n = count(h.factor);
             for (const auto& p : h.periods) n += count(p.values);
             return n;
         }},
        {"fundamentals",
         R"({"period":"ttm","reporting_profile":"us_gaap","periods":[{"period_end":"2024-12-31","fiscal_period":"FY","fiscal_year":2024,"currency":"USD","values":{"revenue":"391035000000","net_income":93736000000},"components":[{},{},{},{}]}]})",
         [](const Json& j) {
             // Counts the values of each period and leaves out the fiscal year, so a misread year
             // would not show here.
             const FundamentalsHistory f = read_fundamentals(j);
             int n = 0;
             for (const auto& p : f.periods) n += count(p.values);
             return n;
         }},
        {"ratios", R"({"dates":["2024-01-02","2024-01-03"],"series":{"pe_ttm":[28.1,"28.4"]}})",
         [](const Json& j) { return count(read_ratios(j).points(QStringLiteral("pe_ttm"))); }},
        {"eod", R"({"bars":[{"date":"2024-01-02","open":1,"high":2,"low":0.5,"close":"1.5","volume":10}],"currency":"USD","adjusted":"split"})",
         [](const Json& j) { return int(read_eod(j).bars.size()); }},
        {"metrics", R"({"metrics":{"market_cap":"3e12","beta":1.2},"price":190.5})",
         [](const Json& j) {
             const MetricsSnapshot m = read_metrics(j);
             return count(m.metrics) + count(m.price);
         }},
        {"index_board", R"({"indices":[{"code":"GSPC","name":"S&P 500","security_id":9001}]})",
         [](const Json& j) { return int(read_index_board(j).indices.size()); }},
        {"watchlists", R"({"watchlists":[{"id":3,"name":"Oslo"}]})",
         [](const Json& j) { return int(read_watchlists(j).watchlists.size()); }},
        {"watchlist", R"({"items":[{"security_id":1001,"ticker":"EQNR","exchange":"OL"}]})",
         [](const Json& j) {
             // Items are counted by their id, not by number, so an item that survives without a
             // readable id adds nothing.
             int n = 0;
             for (const auto& i : read_watchlist(j).items) n += count(i.security_id);
             return n;
         }},
        {"portfolios", R"({"portfolios":[{"id":7,"name":"Main","base_currency":"NOK","benchmark":{"id":9004},"trade_count":12}]})",
         [](const Json& j) {
             int n = 0;
             // The 1 stands for the portfolio itself: one that reaches the list counts even when
             // its other members are missing. A reader therefore has to drop a portfolio whose id
             // it cannot read. The sample can give 3: itself, the benchmark and the trade count.
             for (const auto& p : read_portfolios(j).portfolios) n += 1 + count(p.benchmark_id) + (p.trade_count ? 1 : 0);
             return n;
         }},
        {"positions",
         R"({"name":"Main","base_currency":"NOK","asof":"2024-05-02","positions":[{"id":1001,"security_id":1001,"symbol":"EQNR.OL","ticker":"EQNR","exchange":"OL","name":"Equinor","quantity":"100","last_close":280.5,"day_change_pct":0.01,"value":28050,"cost_basis":25000,"weight":1,"unrealized_pnl":3050,"unrealized_pnl_pct":0.122,"dividends_received":500,"fx_rate":1}],"totals":{"value":28050,"day_change_pct":0.01,"unrealized_pnl":3050,"realized_pnl":0,"dividends_received":500},"coverage":{"positions":1,"priced":1}})",
         [](const Json& j) {
             const PositionsPayload p = read_positions(j);
             // The realized profit in the sample is 0 and still counts, because presence is what
             // is measured. Read in full, the sample gives 7 values from totals and coverage and
             // 12 from its one position.
             int n = count(p.totals.value) + count(p.totals.day_change_pct) + count(p.totals.unrealized_pnl) +
                     count(p.totals.realized_pnl) + count(p.totals.dividends_received) + count(p.coverage.positions) +
                     count(p.coverage.priced);
             for (const auto& r : p.positions)
                 n += count(r.id) + count(r.security_id) + count(r.quantity) + count(r.last_close) +
                      count(r.day_change_pct) + count(r.value) + count(r.cost_basis) + count(r.weight) +
                      count(r.unrealized_pnl) + count(r.unrealized_pnl_pct) + count(r.dividends_received) +
                      count(r.fx_rate);
             return n;
         }},
        {"peers",
         R"({"metrics":["market_cap","pe_ttm"],"security":{"ticker":"AAPL","exchange":"US","name":"Apple","values":{"market_cap":3e12},"industry":"Hardware","sector":"Technology"},"peers":[{"id":2002,"ticker":"MSFT","exchange":"US","name":"Microsoft","values":{"market_cap":"2.9e12","pe_ttm":35}}],"scope":"industry"})",
         [](const Json& j) {
             const PeerSet p = read_peers(j);
             int n = count(p.security.values);
             // A peer without a readable id may stay in the list; its id and values are counted
             // separately.
             for (const auto& peer : p.peers) n += count(peer.id) + count(peer.values);
             return n;
         }},
        {"index_returns",
         R"({"asof":"2024-05-02","indices":[{"code":"GSPC","name":"S&P 500","currency":"USD","region":"Americas","country":"US","last":5000,"date":"2024-05-02","security_id":9001,"returns":{"1d":0.5,"ytd":"4.2"}}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& e : read_index_returns(j).indices) n += count(e.last) + count(e.security_id) + count(e.returns);
             return n;
         }},
        {"index_closes", R"({"indices":[{"code":"GSPC","closes":[4990,"5000.5",5010]}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& i : read_index_closes(j).indices) n += count(i.closes);
             return n;
         }},
        {"fx_returns",
         R"({"base":"USD","date":"2024-05-02","currencies":[{"currency":"NOK","spot":"0.0921","change_pct":{"1d":0.2,"ytd":-3.1},"closes":[0.092,0.0921]}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& r : read_fx_returns(j).currencies) n += count(r.spot) + count(r.change_pct) + count(r.closes);
             return n;
         }},
        {"commodity_returns",
         R"({"start":"2024-04-01","end":"2024-05-02","coverage":{"with_data":1,"entries":1},"returns":[{"code":"BRENT","name":"Brent","currency":"USD","group":"Energy","unit":"bbl","last":"83.1","change_pct":2.5,"date":"2024-05-02","security_id":9503,"closes":[80,83.1]}]})",
         [](const Json& j) {
             const CommodityReturns c = read_commodity_returns(j);
             // These two are tested for truth, so keep the sample's coverage numbers above 0.
             int n = (c.with_data ? 1 : 0) + (c.entries ? 1 : 0);
             for (const auto& r : c.returns) n += count(r.last) + count(r.change_pct) + count(r.security_id) + count(r.closes);
             return n;
         }},
        {"quotes", R"({"quotes":[{"id":1001,"price":"280.5","change_pct":0.4,"volume":120000,"mode":"delayed","stale":false}]})",
         [](const Json& j) {
             int n = 0;
             // As with portfolios, a quote counts by being in the list, so one with an id of null
             // or 1e19 has to be left out.
             for (const auto& q : read_quotes(j).quotes) n += 1 + count(q.price) + count(q.change_pct) + count(q.volume);
             return n;
         }},
        {"market_status", R"({"markets":[{"exchange":"OL","is_open":true}]})",
         [](const Json& j) {
             int n = 0;
             // A market may stay in the map with its state unknown. The word "yes" must leave it
             // unknown and not turn into open.
             for (const auto& v : read_market_status(j).markets) n += v.has_value() ? 1 : 0;
             return n;
         }},
        {"news", R"({"articles":[{"published_at":"2024-05-02T09:30:00Z","title":"t","symbols":["EQNR.OL"],"polarity":0.4,"url":"https://example.com/a"}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& a : read_news(j)) n += count(a.polarity);
             return n;
         }},
        {"economic_events",
         R"({"events":[{"ts":"2024-05-02T12:30:00Z","date":"2024-05-02","country":"US","event":"CPI","comparison":"yoy","period":"Apr","actual":"3.4%","forecast":"3.3%","previous":"3.5%"}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& e : read_economic_events(j))
                 n += count(economic_figure_value(e.actual)) + count(economic_figure_value(e.forecast)) +
                      count(economic_figure_value(e.previous)) + (e.release_time().isValid() ? 1 : 0);
             return n;
         }},
        {"commodity_board",
         R"({"commodities":[{"code":"XAUUSD","name":"Gold Spot","currency":"USD","unit":"troy oz","group":"Precious metals","last":"2301.5","change":12.5,"change_pct":0.55,"date":"2024-05-02","security_id":9501}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& e : read_commodity_board(j).commodities)
                 n += count(e.last) + count(e.change) + count(e.change_pct) + count(e.security_id);
             return n;
         }},
        {"security_profile",
         R"({"profile":{"description":"d","officers":[{"title":"CEO","name":"A","year_born":1970}],"employees":164000},"currency":"USD","restatement_count":2,"has_fundamentals":true})",
         [](const Json& j) {
             const SecurityProfile p = read_security_profile(j);
             // Employees and officers' birth years are not counted here, although the sample holds
             // them.
             return count(p.restatement_count) + count(p.has_fundamentals);
         }},
        {"estimates",
         R"({"horizons":{"0q":{"period_end":"2024-06-30","eps_avg":"1.52","eps_analysts":28,"revenue_avg":9.1e10}},"analyst":{"rating":"4.1","strong_buy":12,"buy":"9","hold":6,"sell":1,"strong_sell":0,"target_price":210.5,"wall_street_target":"205","forward_pe":28.4}})",
         [](const Json& j) {
             const EstimatesPayload e = read_estimates(j);
             int n = 0;
             for (const auto& h : e.horizons) n += count(h.second.values);
             // The analyst block can be missing as a whole, so it is checked before its members
             // are touched.
             if (e.analyst)
                 for (const auto& v : {e.analyst->rating, e.analyst->strong_buy, e.analyst->buy, e.analyst->hold,
                                       e.analyst->sell, e.analyst->strong_sell, e.analyst->target_price,
                                       e.analyst->wall_street_target, e.analyst->forward_pe})
                     n += count(v);
             return n;
         }},
        {"curve_spreads",
         R"({"countries":[{"country":"US","date":"2024-05-02","short":{"rate":4.9,"interpolated":false},"long":{"rate":"4.5","interpolated":true,"tenor_low":84,"tenor_high":120},"spread":-0.4,"history":[{"date":"2024-05-01","spread":-0.41}]}]})",
         [](const Json& j) {
             int n = 0;
             for (const auto& c : read_curve_spreads(j).countries)
                 n += count(c.short_) + count(c.long_) + count(c.spread) + count(c.history);
             return n;
         }},
    };
    return all;
}

// Replaces every scalar of the value (object members and list elements, at any depth).
Json map_scalars(const Json& v, const std::function<Json(const Json&)>& f)
{
    if (v.is_object()) {
        Json out = Json::object();
        // Keys and nesting stay as they were, so a reader still finds the member it looks for and
        // meets the wrong value exactly there.
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = map_scalars(it.value(), f);
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const Json& e : v) out.push_back(map_scalars(e, f));
        return out;
    }
    // Null is a scalar too and is passed on. Empty objects and lists hold no scalar and come back
    // unchanged.
    return f(v);
}

// Swaps objects and lists at every depth below the top (a list becomes an object of its
// elements, an object a list of its values); the top level's own scalars become null.
Json swap_containers(const Json& v, bool top = true)
{
    if (v.is_object()) {
        // The outermost object stays an object; otherwise a reader would find none of its members
        // and the wrong shapes below would never be reached.
        Json out = top ? Json::object() : Json::array();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (top)
                out[it.key()] = it.value().is_structured() ? swap_containers(it.value(), false) : Json(nullptr);
            else
                out.push_back(swap_containers(it.value(), false));
        }
        return out;
    }
    if (v.is_array()) {
        Json out = Json::object();
        int i = 0;
        // The index becomes the key. In the index_closes sample, "indices" turns into {"0":
        // ["GSPC", {"0": 4990, "1": "5000.5", "2": 5010}]}.
        for (const Json& e : v) out[std::to_string(i++)] = swap_containers(e, false);
        return out;
    }
    // Nested scalars keep their right type, so a reader that walks an object as if it were a list
    // would pick up real numbers and be caught.
    return v;
}

}  // namespace

// The three tests lean on each other. The last two expect 0 values, which a reader that finds
// nothing at all would also give; the first rules that out by requiring numbers from the intact
// samples.
class TestPayloadMalformed : public QObject {
    Q_OBJECT
private slots:
    void samples_read_their_numbers();
    void mistyped_members_read_missing_data();
    void mistyped_members_read_missing();
    void malformed_documents_data();
    void malformed_documents();
};

void TestPayloadMalformed::samples_read_their_numbers()
{
    for (const Reader& r : readers()) {
        const Json sample = Json::parse(r.sample);
        // This proves that at least one number is read, not that each one in the sample is.
        QVERIFY2(r.numbers_read(sample) > 0, r.name);
    }
}

void TestPayloadMalformed::mistyped_members_read_missing_data()
{
    QTest::addColumn<int>("mutation");
    // The number selects a case of the switch in the test below, so rows and cases must be changed
    // together.
    QTest::newRow("wrong types (numbers and truths as words, text as objects)") << 0;
    QTest::newRow("every scalar null") << 1;
    QTest::newRow("every scalar the text inf") << 2;
    QTest::newRow("every scalar the text 1e999") << 3;
    QTest::newRow("every scalar the text nan") << 4;
    QTest::newRow("every scalar a float infinity") << 5;
}

void TestPayloadMalformed::mistyped_members_read_missing()
{
    QFETCH(int, mutation);
    // The return type is spelled out because the branches return text, null and a double, which
    // have no common type to deduce.
    const std::function<Json(const Json&)> mutate = [mutation](const Json& v) -> Json {
        switch (mutation) {
        case 0:
            // Wrapping text in an object also covers numbers sent as text: "0.12" becomes {"text":
            // "0.12"}. Dates and codes are wrapped as well, so a reader may reach 0 by dropping
            // the whole entry.
            if (v.is_string()) return Json{{"text", v}};
            if (v.is_number()) return "n/a";
            if (v.is_boolean()) return "yes";
            return v;
        case 1: return nullptr;
        case 2: return "inf";
        // Correct number syntax, but too large for a double, so a conversion that overflows must
        // count as missing and not as infinity.
        case 3: return "1e999";
        case 4: return "nan";
        // JSON text cannot express infinity, so it is placed in the value directly. It has a
        // numeric type, so a type check alone does not stop it; the reader has to test for a
        // finite number.
        default: return std::numeric_limits<double>::infinity();
        }
    };
    for (const Reader& r : readers()) {
        const Json answer = map_scalars(Json::parse(r.sample), mutate);
        // Starts at a count that no reader returns, so 0 can only come from a finished read.
        int read = -1;
        try {
            read = r.numbers_read(answer);
        } catch (...) {
            // Catching here lets the message name the reader. QFAIL leaves the function, so the
            // readers after it are not tried for this row.
            QFAIL(qPrintable(QStringLiteral("%1 threw").arg(QLatin1String(r.name))));
        }
        QVERIFY2(read == 0, qPrintable(QStringLiteral("%1 read %2 values").arg(QLatin1String(r.name)).arg(read)));
    }
}

void TestPayloadMalformed::malformed_documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("a list") << QByteArray("[]");
    QTest::newRow("a list of objects") << QByteArray(R"([{"periods":[]}])");
    QTest::newRow("a number") << QByteArray("42");
    QTest::newRow("text") << QByteArray(R"("periods")");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("empty object") << QByteArray("{}");
    // Members that should hold a list or an object are the number 5, which a reader must not try
    // to iterate or index.
    QTest::newRow("lists as numbers")
        << QByteArray(R"({"periods":5,"bars":5,"indices":5,"watchlists":5,"items":5,"portfolios":5,"positions":5,"peers":5,"currencies":5,"returns":5,"quotes":5,"markets":5,"articles":5,"events":5,"countries":5,"dates":5,"series":5,"metrics":5,"totals":5,"coverage":5,"security":5,"commodities":5,"horizons":5,"analyst":5,"profile":5})");
    // The outer lists are right, but their elements are null, scalars, lists or empty objects, so
    // each element has to be checked before its members are read.
    QTest::newRow("list elements of every kind")
        << QByteArray(R"({"periods":[null,1,"x",[],{}],"bars":[null,1,"x",[],{}],"indices":[null,1,"x",[],{}],"watchlists":[null,1,[],{}],"items":[null,1,[],{}],"portfolios":[null,2,[]],"positions":[null,3,[]],"peers":[null,4,[]],"currencies":[null,"x"],"returns":[null,[]],"quotes":[null,{"id":null}],"markets":[null,{"exchange":5}],"articles":[null,{}],"events":[null,{}],"countries":[null,{}],"dates":[null,1,{}],"series":{"pe_ttm":{"a":1},"pb":null},"metrics":[null,1,"x"]})");
    // The signed 64-bit limit is about 9.22e18, so 1e19 and 9.3e18 are just beyond it.
    // 18446744073709551615 fits an unsigned 64-bit integer and would become -1 if simply cast. A
    // fraction such as -1.5 and text with trailing letters such as "7x" are not ids either.
    QTest::newRow("ids beyond 64 bits")
        << QByteArray(R"({"indices":[{"code":"X","security_id":1e300},{"code":"Y","security_id":18446744073709551615},{"code":"Z","security_id":"99999999999999999999"}],"watchlists":[{"id":-1.5},{"id":"7x"}],"quotes":[{"id":1e19}],"portfolios":[{"id":9.3e18,"trade_count":"1e400"}]})");
}

void TestPayloadMalformed::malformed_documents()
{
    QFETCH(QByteArray, document);
    // With exceptions turned off, a syntax error gives a discarded value. The check below shows
    // that each document is valid JSON, so what the readers face is a wrong shape and not broken
    // text.
    const Json answer = Json::parse(document.toStdString(), nullptr, false);
    QVERIFY(!answer.is_discarded());
    for (const Reader& r : readers()) {
        try {
            // Each document goes to all readers, including those whose members it does not
            // mention; they must find nothing and not throw.
            QVERIFY2(r.numbers_read(answer) == 0, r.name);
            // This check uses the reader's own sample and not the document, so it gives the same
            // result for each row.
            QVERIFY2(r.numbers_read(swap_containers(Json::parse(r.sample))) == 0, r.name);
        } catch (...) {
            QFAIL(qPrintable(QStringLiteral("%1 threw").arg(QLatin1String(r.name))));
        }
    }
}

// The readers work on JSON in memory and wait for nothing, so this test runs without an
// application object or event loop.
QTEST_APPLESS_MAIN(TestPayloadMalformed)
#include "test_payload_malformed.moc"
