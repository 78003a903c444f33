// A stock's peer set and its valuation ratios over time: the group and its ranking, dollar
// amounts, the ratios' pairing with the days and their agreement with the snapshot.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A value that to_float can't turn into a number becomes -1e300, far below real figures. In the
// ranking check such a market value counts as smallest, so it passes only at the end of the peer
// list. Two unreadable values compare equal.
double num(const Json& v) { return to_float(v).value_or(-1e300); }

}  // namespace

// One server and one demo token serve all the tests here. Qt Test runs the private slots in the
// order declared, with initTestCase first and cleanupTestCase last, and calls rejects_data to fill
// the table before it runs rejects once for each row.
class TestValuationRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void peers_share_the_industry_in_dollars();
    void a_lone_industry_widens_to_the_sector();
    void ratios_pair_days_and_meet_the_snapshot();
    void rejects_data();
    void rejects();
    void need_a_token();

private:
    // Stands outside the slots section, so Qt Test does not take it for a test.
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestValuationRoutes::initTestCase()
{
    // If a check in this slot fails, Qt Test runs none of the test functions, so they can rely on
    // a started server and a token that is not empty.
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestValuationRoutes::cleanupTestCase() { server_.reset(); }

// Sends the GET with the demo token, records a failure if the status is not the expected one, and
// returns the parsed body. Refusal tests pass their own status and read the error body the same
// way.
Json TestValuationRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE leaves its function with a bare return, which does not compile in one that returns
    // Json. The lambda takes that return, so a wrong status is recorded as a failure but the code
    // goes on to the parse.
    [&] { QCOMPARE(r.status, expect); }();
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestValuationRoutes::peers_share_the_industry_in_dollars()
{
    const Json p = get_json(QStringLiteral("/v1/securities/1001/peers"));  // EQNR
    QCOMPARE(p["security"]["ticker"], "EQNR");
    QCOMPARE(p["security"]["exchange"], "OL");
    QVERIFY(p["metrics"].size() >= 6);
    QCOMPARE(p["metrics"][0], "market_cap");
    const std::string scope = p["scope"].get<std::string>();
    // Either scope will do here. The fallback from industry to sector has its own test, with a
    // security that has no industry peers.
    QVERIFY(scope == "industry" || scope == "sector");
    QVERIFY(p["peers"].size() >= 3);
    // Starts above any market value, so the first peer passes. Each later one may equal the one
    // before it but not exceed it.
    double previous = 1e300;
    for (const Json& peer : p["peers"]) {
        // The security asked about must not be listed as its own peer.
        QVERIFY(peer["id"].is_number_integer() && peer["id"] != 1001);
        QVERIFY(peer["ticker"].is_string() && peer["exchange"].is_string());
        const double cap = num(peer["values"]["market_cap"]);
        QVERIFY(cap <= previous);  // ranked by market value
        previous = cap;
        // The metrics array names the columns, and each peer must carry a key for every one of
        // them, even if the value can't be read.
        for (const Json& m : p["metrics"]) QVERIFY(peer["values"].contains(m.get<std::string>()));
    }
    // Money in dollars: a US peer's market value is its own snapshot's; a Norwegian one is
    // converted (about a tenth of its krone figure).
    for (const Json& peer : p["peers"]) {
        // The peer's own snapshot is fetched as the reference, so each peer costs one more
        // request.
        const Json own = get_json(QStringLiteral("/v1/securities/%1/metrics").arg(peer["id"].get<qint64>()));
        const double local = num(own["metrics"]["market_cap"]), usd = num(peer["values"]["market_cap"]);
        if (peer["exchange"] == "US") QVERIFY(std::abs(local - usd) <= 1.0);
        // The band is wide so that the test does not depend on one exchange rate: a krone figure
        // of 1000 must come out between 60 and 140 dollars. An unconverted 1000 fails.
        if (peer["exchange"] == "OL") QVERIFY(usd > local * 0.06 && usd < local * 0.14);
        // Ratios are not converted.
        QCOMPARE(num(peer["values"]["pb"]), num(own["metrics"]["pb"]));
    }
    QVERIFY(get_json(QStringLiteral("/v1/securities/1001/metrics"))["metrics"].is_object());
}

void TestValuationRoutes::a_lone_industry_widens_to_the_sector()
{
    // Norwegian Air Shuttle is the only passenger airline: its peers come from its sector.
    const Json p = get_json(QStringLiteral("/v1/securities/1011/peers"));
    QCOMPARE(p["scope"], "sector");
    QCOMPARE(p["security"]["sector"], "Industrials");
    QVERIFY(p["peers"].size() >= 3);
}

void TestValuationRoutes::ratios_pair_days_and_meet_the_snapshot()
{
    const Json r = get_json(QStringLiteral("/v1/securities/2001/ratios?keys=pe_ttm,pb,dividend_yield"));
    const Json& dates = r["dates"];
    // At about 250 trading days a year this asks for roughly four years of history.
    QVERIFY(dates.size() > 1000);
    // Strictly less, so a repeated day fails as well as one out of order. The dates are compared
    // as text, which follows time as long as they are written year first with fixed width.
    for (std::size_t i = 1; i < dates.size(); ++i) QVERIFY(dates[i - 1].get<std::string>() < dates[i].get<std::string>());
    QCOMPARE(r["series"].size(), std::size_t(3));
    // Values pair with days by index, so a series shorter or longer than the dates would shift
    // ratios onto the wrong days.
    for (const char* k : {"pe_ttm", "pb", "dividend_yield"}) QCOMPARE(r["series"][k].size(), dates.size());
    QVERIFY(!r["series"].contains("ev_ebit"));  // only the keys asked for
    // The newest day is the snapshot's day, and the ratios are the snapshot's.
    const Json snap = get_json(QStringLiteral("/v1/securities/2001/metrics"));
    QCOMPARE(dates.back(), snap["price_date"]);
    // The tolerance is 0.1 % of the snapshot's ratio plus a small absolute part for ratios near
    // zero. A ratio of 30 may differ by about 0.03, one of 0.005 by about 0.000006. If just one
    // side is unreadable, its -1e300 makes the check fail.
    for (const char* k : {"pe_ttm", "pb", "dividend_yield"})
        QVERIFY2(std::abs(num(r["series"][k].back()) - num(snap["metrics"][k])) <= 1e-3 * std::abs(num(snap["metrics"][k])) + 1e-6, k);
}

void TestValuationRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // Index and commodity ids get the same 404 as an id that does not exist.
    QTest::newRow("peers of an index") << "/v1/securities/9001/peers" << 404;
    QTest::newRow("peers of a commodity") << "/v1/securities/9501/peers" << 404;
    QTest::newRow("peers of an unknown id") << "/v1/securities/424242/peers" << 404;
    QTest::newRow("ratios of an index") << "/v1/securities/9001/ratios?keys=pe_ttm" << 404;
    QTest::newRow("ratios without keys") << "/v1/securities/2001/ratios" << 422;
    // One unknown key refuses the whole request, though pe_ttm beside it is valid.
    QTest::newRow("an unknown ratio") << "/v1/securities/2001/ratios?keys=pe_ttm,peg" << 422;
    // An id that is not a number counts as not found (404), not as bad input (422).
    QTest::newRow("a text id") << "/v1/securities/aapl/ratios?keys=pb" << 404;
}

void TestValuationRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QVERIFY(get_json(path, status)["detail"].is_string());
}

void TestValuationRoutes::need_a_token()
{
    for (const QString& path : {QStringLiteral("/v1/securities/1001/peers"), QStringLiteral("/v1/securities/2001/ratios?keys=pb")}) {
        // Called directly because get_json would send the demo token. Both paths name securities
        // that the tests above read with success, so the 401 can only come from the token.
        QCOMPARE(server_->call("GET", path, {}, QString()).status, 401);
        QCOMPARE(server_->call("GET", path, {}, QStringLiteral("not-a-token")).status, 401);
    }
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestValuationRoutes)
#include "test_valuation_routes.moc"
