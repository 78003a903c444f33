// The account's own watchlists and portfolios: the demo account's starter lists, a new
// account's empty ones, the holdings derived from the ledger, and that no account reads
// another's lists.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A figure that cannot be read becomes -1e300, so sign checks such as `> 0` fail and a sum it
// enters lands far outside its tolerance. One unreadable weight would drag the sum of weights to
// about -1e300 instead of 1.
double num(const Json& v) { return to_float(v).value_or(-1e300); }

}  // namespace

// Qt Test runs the private slots in declaration order around one shared server. The tests send GET
// requests only, so none depends on what an earlier one left behind.
class TestListsRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void demo_starter_lists_once();
    void watchlist_items();
    void positions_from_the_ledger();
    void new_account_has_none_and_reads_no_other();
    void unknown_and_malformed_ids_data();
    void unknown_and_malformed_ids();

private:
    Json get_json(const QString& path, const QString& token, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
    // Belongs to an account registered for this run. Nothing here adds lists to it, which is what
    // lets a later test expect empty arrays.
    QString other_token_;
};

// A failed QVERIFY here keeps Qt Test from running the test slots, so they can use server_ and
// both tokens without checking them again.
void TestListsRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    other_token_ = server_->new_account(QStringLiteral("second@tavrel.test"));
    QVERIFY(!other_token_.isEmpty());
}

// Releases the server right after the last test; reset() on a null pointer does nothing, so it
// also holds if no server was made.
void TestListsRoutes::cleanupTestCase() { server_.reset(); }

Json TestListsRoutes::get_json(const QString& path, const QString& token, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE returns without a value on failure, which would not compile in a function returning
    // Json. The lambda gives it a void function to leave, so a wrong status marks the test failed
    // while the body is still parsed and returned.
    [&] { QCOMPARE(r.status, expect); }();
    // With exceptions switched off, a body that is not JSON gives a discarded value instead of
    // throwing out of the test.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestListsRoutes::demo_starter_lists_once()
{
    const Json lists = get_json(QStringLiteral("/v1/watchlists"), token_);
    QCOMPARE(lists["watchlists"].size(), std::size_t(3));
    for (const Json& w : lists["watchlists"]) QVERIFY(w["id"].is_number_integer() && w["name"].is_string());
    const Json portfolios = get_json(QStringLiteral("/v1/portfolios"), token_);
    QCOMPARE(portfolios["portfolios"].size(), std::size_t(3));
    const Json& first = portfolios["portfolios"][0];
    QCOMPARE(first["base_currency"], "NOK");
    QCOMPARE(first["benchmark"]["id"], 9004);  // one of the index board's ids
    QVERIFY(first["trade_count"].get<int>() > 0);
    // Position matters to the other tests: the portfolio at index 0 has trades and a benchmark,
    // the one at index 2 has neither.
    QVERIFY(portfolios["portfolios"][2]["benchmark"].is_null());
    QCOMPARE(portfolios["portfolios"][2]["trade_count"], 0);
    // Made once: the same lists, with the same ids, on every later read.
    QCOMPARE(get_json(QStringLiteral("/v1/watchlists"), token_), lists);
    QCOMPARE(get_json(QStringLiteral("/v1/portfolios"), token_), portfolios);
}

void TestListsRoutes::watchlist_items()
{
    const Json lists = get_json(QStringLiteral("/v1/watchlists"), token_);
    const qint64 id = lists["watchlists"][0]["id"].get<qint64>();
    const Json list = get_json(QStringLiteral("/v1/watchlists/%1").arg(id), token_);
    QVERIFY(list["items"].size() >= 5);
    // The count in the overview must agree with the items the detail route returns for the same
    // list.
    QCOMPARE(list["items"].size(), lists["watchlists"][0]["count"].get<std::size_t>());
    for (const Json& item : list["items"]) {
        QVERIFY(item["security_id"].is_number_integer());
        QVERIFY(item["ticker"].is_string() && item["exchange"].is_string());
        // Each item is looked up through the securities search by its ticker and exchange, and its
        // id must turn up somewhere in the raw reply. That ties the watchlist's ids to the ones
        // the search serves.
        const auto summary = server_->call("GET", QStringLiteral("/v1/securities?q=%1&exchange=%2")
                                                      .arg(QString::fromStdString(item["ticker"].get<std::string>()),
                                                           QString::fromStdString(item["exchange"].get<std::string>())),
                                           {}, token_);
        QVERIFY(summary.body.contains(QByteArray::number(item["security_id"].get<qint64>())));
    }
}

void TestListsRoutes::positions_from_the_ledger()
{
    const Json portfolios = get_json(QStringLiteral("/v1/portfolios"), token_);
    const qint64 id = portfolios["portfolios"][0]["id"].get<qint64>();
    const Json p = get_json(QStringLiteral("/v1/portfolios/%1/positions").arg(id), token_);
    QCOMPARE(p["base_currency"], "NOK");
    QVERIFY(p["asof"].is_string());
    const Json& rows = p["positions"];
    QVERIFY(rows.size() >= 5);
    // previous_value starts above any real holding so the first row passes the order check.
    double total = 0, weights = 0, unrealized = 0, previous_value = 1e300;
    bool foreign = false;
    for (const Json& r : rows) {
        QCOMPARE(r["id"], r["security_id"]);
        const QString symbol = QString::fromStdString(r["symbol"].get<std::string>());
        // The symbol is ticker, dot, exchange: ticker XYZ on OL must read XYZ.OL.
        QCOMPARE(symbol, QString::fromStdString(r["ticker"].get<std::string>() + "." + r["exchange"].get<std::string>()));
        const double value = num(r["value"]);
        QVERIFY(value <= previous_value);  // largest value first
        previous_value = value;
        // value = quantity x price x fx_rate; unrealized = value - cost basis.
        QVERIFY(std::abs(num(r["quantity"]) * num(r["last_close"]) * num(r["fx_rate"]) - value) < 0.02 + value * 1e-5);
        QVERIFY(std::abs(value - num(r["cost_basis"]) - num(r["unrealized_pnl"])) < 0.02);
        // The percentage is a fraction of cost: a value of 1000 on a cost of 800 gives 1000 / 800
        // - 1 = 0.25, not 25.
        QVERIFY(std::abs(value / num(r["cost_basis"]) - 1.0 - num(r["unrealized_pnl_pct"])) < 1e-5);
        if (r["exchange"] != "OL") {
            foreign = true;
            QVERIFY(num(r["fx_rate"]) > 1.0);  // NOK per dollar or euro
        }
        total += value;
        weights += num(r["weight"]);
        unrealized += num(r["unrealized_pnl"]);
        // Positions sold down to nothing must not appear as rows, nor may short ones.
        QVERIFY(num(r["quantity"]) > 0);
    }
    // Without this, a portfolio holding only OL securities would pass while the exchange rate
    // check above never ran.
    QVERIFY(foreign);
    QVERIFY(std::abs(weights - 1.0) < 1e-4);
    // The tolerance is wider than the 0.02 per row because rounding differences add up over the
    // rows.
    QVERIFY(std::abs(num(p["totals"]["value"]) - total) < 0.05);
    QVERIFY(std::abs(num(p["totals"]["unrealized_pnl"]) - unrealized) < 0.05);
    // The sales in the ledger realised something; dividends were paid on the holdings.
    QVERIFY(num(p["totals"]["realized_pnl"]) != 0);
    QVERIFY(num(p["totals"]["dividends_received"]) > 0);
    QCOMPARE(p["coverage"]["positions"].get<int>(), int(rows.size()));
    // Equal counts mean that no holding was left without a price.
    QCOMPARE(p["coverage"]["priced"].get<int>(), int(rows.size()));

    // The portfolio without trades holds nothing.
    const qint64 empty = portfolios["portfolios"][2]["id"].get<qint64>();
    // An existing portfolio without trades answers 200 with an empty array, not 404.
    const Json none = get_json(QStringLiteral("/v1/portfolios/%1/positions").arg(empty), token_);
    QVERIFY(none["positions"].empty());
    QCOMPARE(none["coverage"]["positions"], 0);
}

void TestListsRoutes::new_account_has_none_and_reads_no_other()
{
    QVERIFY(get_json(QStringLiteral("/v1/watchlists"), other_token_)["watchlists"].empty());
    QVERIFY(get_json(QStringLiteral("/v1/portfolios"), other_token_)["portfolios"].empty());
    // The demo account's lists answer 404 to anyone else, exactly like a list that does not exist.
    const qint64 list = get_json(QStringLiteral("/v1/watchlists"), token_)["watchlists"][0]["id"].get<qint64>();
    const qint64 portfolio = get_json(QStringLiteral("/v1/portfolios"), token_)["portfolios"][0]["id"].get<qint64>();
    const Json theirs = get_json(QStringLiteral("/v1/watchlists/%1").arg(list), other_token_, 404);
    const Json missing = get_json(QStringLiteral("/v1/watchlists/999999"), other_token_, 404);
    // The whole bodies must match, so the reply does not reveal that the id exists under another
    // account.
    QCOMPARE(theirs, missing);
    // The returned body is not needed; the status check inside get_json is the assertion.
    get_json(QStringLiteral("/v1/portfolios/%1/positions").arg(portfolio), other_token_, 404);
    // Without a token nothing is read.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/watchlists")).status, 401);
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/portfolios/%1/positions").arg(portfolio)).status, 401);
}

void TestListsRoutes::unknown_and_malformed_ids_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("text id") << "/v1/watchlists/abc";
    QTest::newRow("negative") << "/v1/watchlists/-1";
    // Twenty digits exceed the largest signed 64-bit value, 9223372036854775807, so the id cannot
    // be converted and must still end as a plain 404.
    QTest::newRow("huge") << "/v1/portfolios/99999999999999999999/positions";
    // Decoded, the id reads 1' OR '1'='1. It starts with a digit, so reading just the leading
    // number would turn it into id 1.
    QTest::newRow("quote in the id") << "/v1/portfolios/1'%20OR%20'1'='1/positions";
    QTest::newRow("unknown portfolio") << "/v1/portfolios/424242/positions";
}

void TestListsRoutes::unknown_and_malformed_ids()
{
    QFETCH(QString, path);
    // The token is valid, so the 404 is about the id and not about access.
    QCOMPARE(server_->call("GET", path, {}, token_).status, 404);
}

QTEST_GUILESS_MAIN(TestListsRoutes)
#include "test_lists_routes.moc"
