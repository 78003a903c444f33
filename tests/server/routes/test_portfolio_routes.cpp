// The account's own portfolios and trade ledgers: portfolios created, edited and deleted with
// their ledger; buys and sells entered, edited and deleted, each checked against the whole
// ledger (an oversell, a sell moved before its buys, a deletion that uncovers a sell: 422 with
// a detail naming the sell); refusals of bad input with a detail; the positions and the
// performance follow the ledger; no account reads or changes another's portfolios.
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Builds the body of a trade that the server accepts as it stands: quantity, price and fees travel
// as decimal text, because a JSON number is refused (the "quantity as a number" row). Callers
// change or erase one member when they need a different body. Security 1001 is the one whose
// ticker comes back as EQNR.
QByteArray trade(const char* side, const char* date, const char* quantity, qint64 security = 1001)
{
    Json t = Json::object();
    t["security_id"] = security;
    t["side"] = side;
    t["trade_date"] = date;
    t["quantity"] = quantity;
    t["price"] = "300.5";
    t["currency"] = "NOK";
    t["fees"] = "0";
    t["note"] = nullptr;
    return QByteArray::fromStdString(t.dump());
}

}  // namespace

// Qt Test runs the private slots in the order declared, with one server and two accounts shared by
// all of them. Portfolios made by refusals and by the last test stay on the first account, so a
// test must find its own portfolio by id and not by its place in a list.
class TestPortfolioRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void ledger_is_checked_at_every_write();
    void refusals_data();
    void refusals();
    void another_account_neither_reads_nor_changes();

private:
    // Sends one request, checks the status against expect and returns the parsed body. A wrong
    // status marks the test as failed but does not stop the caller, which carries on with whatever
    // body came back.
    Json json(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token, int expect);
    // Gives the id of a new portfolio, or 0 when the answer holds none, so callers check for id >
    // 0 before they build a path from it.
    qint64 create(const QString& token);

    std::unique_ptr<ServerProcess> server_;
    QString token_;
    // Belongs to an account that never creates a portfolio here; the last test relies on its list
    // being empty.
    QString other_token_;
};

void TestPortfolioRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    // A QVERIFY that fails in initTestCase keeps the test functions from running, so they can take
    // the server and both tokens for granted.
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    other_token_ = server_->new_account(QStringLiteral("ledger-second@tavrel.test"));
    QVERIFY(!other_token_.isEmpty());
}

void TestPortfolioRoutes::cleanupTestCase() { server_.reset(); }

Json TestPortfolioRoutes::json(const QByteArray& method, const QString& path, const QByteArray& body,
                               const QString& token, int expect)
{
    const ServerProcess::Reply r = server_->call(method, path, body, token);
    // QCOMPARE would print just the two status codes; this adds the request and the start of the
    // answer, where the refusal's detail is found.
    if (r.status != expect) qWarning() << method << path << r.status << r.body.left(300);
    // On failure QCOMPARE leaves the enclosing function with a bare return, which does not compile
    // in a function that returns Json. The lambda returns void and takes that return in its place.
    [&] { QCOMPARE(r.status, expect); }();
    // With exceptions off, an empty body such as that of a 204 becomes a discarded value instead
    // of a throw. The callers that expect 204 ignore it.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

qint64 TestPortfolioRoutes::create(const QString& token)
{
    // The blanks around the name are deliberate: a padded name is accepted, while one made of
    // blanks alone is refused in refusals.
    const Json made = json("POST", QStringLiteral("/v1/portfolios"),
                           R"({"name": "  Ledger test  ", "base_currency": "NOK", "benchmark_security_id": null})", token, 201);
    return made.is_object() && made.contains("id") ? made["id"].get<qint64>() : 0;
}

void TestPortfolioRoutes::ledger_is_checked_at_every_write()
{
    const qint64 id = create(token_);
    QVERIFY(id > 0);
    const QString base = QStringLiteral("/v1/portfolios/%1").arg(id);
    const Json buy = json("POST", base + "/trades", trade("buy", "2024-01-10", "100"), token_, 201);
    QVERIFY(buy.contains("trade_id"));
    const qint64 buy_id = buy["trade_id"].get<qint64>();

    // An oversell is refused, naming the sell.
    const Json over = json("POST", base + "/trades", trade("sell", "2024-02-01", "150"), token_, 422);
    // 150 are sold against 100 bought. The detail must give the quantity, the ticker instead of
    // the id that was sent, and the date.
    QVERIFY(QString::fromStdString(over.value("detail", std::string())).contains(QStringLiteral("sell of 150 EQNR on 2024-02-01")));
    // 60.5 of the 100 held are sold, so fractional quantities pass. The steps below need this sell
    // in the ledger.
    const Json sell = json("POST", base + "/trades", trade("sell", "2024-02-01", "60.5"), token_, 201);
    const qint64 sell_id = sell["trade_id"].get<qint64>();

    // Moving the sell before the buy, or deleting the buy, leaves the sell uncovered.
    Json moved = Json::parse(trade("sell", "2024-01-02", "60.5").toStdString());
    // An edit is sent without security_id; the ticker read back further down shows that the trade
    // keeps its security.
    moved.erase("security_id");
    json("PUT", base + QStringLiteral("/trades/%1").arg(sell_id), QByteArray::fromStdString(moved.dump()), token_, 422);
    // Without the buy, 60.5 would be sold out of nothing. The buy must outlive this refusal, since
    // the next edit and the ledger read depend on it.
    json("DELETE", base + QStringLiteral("/trades/%1").arg(buy_id), {}, token_, 422);
    // A same-day buy covers a sell; an edit keeps the security.
    Json edit = Json::parse(trade("sell", "2024-01-10", "40").toStdString());
    edit.erase("security_id");
    edit["note"] = "trim";
    // The edit sells 40 of the 100 bought that same day, which leaves 60.
    json("PUT", base + QStringLiteral("/trades/%1").arg(sell_id), QByteArray::fromStdString(edit.dump()), token_, 200);

    const Json ledger = json("GET", base, {}, token_, 200);
    // Both trades are now dated 2024-01-10, and the buy is expected at index 0 with the sell after
    // it. Quantities are sent as text but read back as numbers.
    QCOMPARE(ledger["trades"].size(), size_t(2));
    QCOMPARE(ledger["trades"][1]["side"].get<std::string>(), std::string("sell"));
    QCOMPARE(ledger["trades"][1]["quantity"].get<double>(), 40.0);
    QCOMPARE(ledger["trades"][1]["ticker"].get<std::string>(), std::string("EQNR"));
    QCOMPARE(ledger["trades"][1]["note"].get<std::string>(), std::string("trim"));
    QVERIFY(ledger["trades"][0]["note"].is_null());
    QCOMPARE(ledger["base_currency"].get<std::string>(), std::string("NOK"));
    QVERIFY(ledger["benchmark"].is_null());

    // The positions and the performance follow the ledger.
    const Json positions = json("GET", base + "/positions", {}, token_, 200);
    // 100 bought less 40 sold leaves 60 of one security, hence a single position.
    QCOMPARE(positions["positions"].size(), size_t(1));
    const Json perf = json("GET", base + "/performance", {}, token_, 200);
    // The dates form a long run from two trades on one day, so they are not one per trade. The twr
    // list must match them in length for the two to be read side by side.
    QVERIFY(perf["dates"].size() > 100);
    QCOMPARE(perf["dates"].size(), perf["twr"].size());
    QVERIFY(perf["benchmark_twr"].is_null());

    // The sell goes first, then the buy; then the portfolio with its ledger.
    json("DELETE", base + QStringLiteral("/trades/%1").arg(sell_id), {}, token_, 204);
    json("DELETE", base + QStringLiteral("/trades/%1").arg(buy_id), {}, token_, 204);
    // 9001 is accepted as a benchmark, whereas 1001, the share traded here, is refused as one in
    // refusals_data.
    json("PUT", base, R"({"name": "Renamed", "base_currency": "USD", "benchmark_security_id": 9001})", token_, 200);
    const Json list = json("GET", QStringLiteral("/v1/portfolios"), {}, token_, 200);
    // Stays false when the id is not in the list at all, so a portfolio that is absent fails the
    // check just as a stale name does.
    bool renamed = false;
    for (const Json& p : list["portfolios"])
        if (p["id"].get<qint64>() == id) renamed = p["name"] == "Renamed" && p["base_currency"] == "USD" && p["benchmark"].is_object() &&
                      p["benchmark"]["id"] == 9001 && p["benchmark"]["ticker"] == "GSPC";
    QVERIFY(renamed);
    json("DELETE", base, {}, token_, 204);
    json("GET", base, {}, token_, 404);
}

void TestPortfolioRoutes::refusals_data()
{
    // An empty path posts the body to the portfolio collection; "trades" posts it to the ledger of
    // a portfolio made for that row.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("blank name") << "" << QByteArray(R"({"name": "  ", "base_currency": "NOK"})");
    QTest::newRow("unknown currency") << "" << QByteArray(R"({"name": "x", "base_currency": "XXX"})");
    QTest::newRow("benchmark not an index") << "" << QByteArray(R"({"name": "x", "base_currency": "NOK", "benchmark_security_id": 1001})");
    QTest::newRow("not an object") << "" << QByteArray("[1]");
    // Starts from a valid buy and changes one member, so a 422 can be put down to that member. A
    // discarded value serves as the mark for "leave this key out", since null would still be sent.
    auto t = [](const char* key, const Json& value) {
        Json b = Json::parse(trade("buy", "2024-01-10", "1").toStdString());
        if (value.is_discarded()) b.erase(key);
        else b[key] = value;
        return QByteArray::fromStdString(b.dump());
    };
    QTest::newRow("quantity as a number") << "trades" << t("quantity", 10);
    QTest::newRow("quantity zero") << "trades" << t("quantity", "0");
    QTest::newRow("seven decimals") << "trades" << t("price", "1.0000001");
    QTest::newRow("exponent") << "trades" << t("price", "1e3");
    QTest::newRow("negative price") << "trades" << t("price", "-1");
    QTest::newRow("no price") << "trades" << t("price", Json(Json::value_t::discarded));
    QTest::newRow("bad side") << "trades" << t("side", "short");
    // 2024 is a leap year, so 29 February exists and the 30th does not; the date has the right
    // form but no such day.
    QTest::newRow("bad date") << "trades" << t("trade_date", "2024-02-30");
    QTest::newRow("future date") << "trades" << t("trade_date", "2999-01-01");
    QTest::newRow("unknown security") << "trades" << t("security_id", 987654321);
    QTest::newRow("bad currency") << "trades" << t("currency", "nok; DROP TABLE trades");
    QTest::newRow("note not text") << "trades" << t("note", 5);
}

void TestPortfolioRoutes::refusals()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QString target = QStringLiteral("/v1/portfolios");
    if (!path.isEmpty()) {
        // The portfolio is created first with a valid body, so the 422 below can come from the
        // trade alone.
        const qint64 id = create(token_);
        QVERIFY(id > 0);
        target += QStringLiteral("/%1/%2").arg(id).arg(path);
    }
    const Json answer = json("POST", target, body, token_, 422);
    // A status alone is not enough: value() needs a JSON object, and its detail must hold some
    // text.
    QVERIFY(!answer.value("detail", std::string()).empty());
}

void TestPortfolioRoutes::another_account_neither_reads_nor_changes()
{
    const qint64 id = create(token_);
    QVERIFY(id > 0);
    const QString base = QStringLiteral("/v1/portfolios/%1").arg(id);
    const qint64 buy = json("POST", base + "/trades", trade("buy", "2024-01-10", "5"), token_, 201)["trade_id"].get<qint64>();
    // Another account's portfolio answers 404, the same as one that has been deleted, so the
    // answer does not reveal that it exists.
    json("GET", base, {}, other_token_, 404);
    json("GET", base + "/positions", {}, other_token_, 404);
    json("GET", base + "/performance", {}, other_token_, 404);
    // The bodies sent from here on are valid for the owner, so it is ownership and not validation
    // that turns them away.
    json("PUT", base, R"({"name": "taken", "base_currency": "NOK"})", other_token_, 404);
    json("POST", base + "/trades", trade("buy", "2024-01-10", "5"), other_token_, 404);
    // Raising the buy from 5 to 50 uncovers no sell, so the ledger check would have no ground to
    // refuse it.
    Json edit = Json::parse(trade("buy", "2024-01-10", "50").toStdString());
    edit.erase("security_id");
    json("PUT", base + QStringLiteral("/trades/%1").arg(buy), QByteArray::fromStdString(edit.dump()), other_token_, 404);
    json("DELETE", base + QStringLiteral("/trades/%1").arg(buy), {}, other_token_, 404);
    json("DELETE", base, {}, other_token_, 404);
    QVERIFY(json("GET", QStringLiteral("/v1/portfolios"), {}, other_token_, 200)["portfolios"].empty());
    // The owner's portfolio and ledger are as they were.
    const Json ledger = json("GET", base, {}, token_, 200);
    // One trade means that the second buy was not entered and the first not deleted; a quantity of
    // 5 means that the edit to 50 was not kept.
    QCOMPARE(ledger["trades"].size(), size_t(1));
    QCOMPARE(ledger["trades"][0]["quantity"].get<double>(), 5.0);
}

QTEST_MAIN(TestPortfolioRoutes)
#include "test_portfolio_routes.moc"
