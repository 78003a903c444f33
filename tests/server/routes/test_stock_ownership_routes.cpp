// The stand-in's holders, insider transactions and ownership snapshots of a stock: that they
// name the same holders and insiders as the holder history and the insider flow, that each
// leg's holding after follows from the one before, that the snapshots stand on Mondays on or
// before the clock's day (a weekend and the first days of a year too), that the short fields
// are the US listings' only, and the refusals.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <memory>

#include "core/formatters.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

double num(const Json& v) { return to_float(v).value_or(std::nan("")); }
QString text(const Json& v) { return QString::fromStdString(v.get<std::string>()); }
QDate day_of(const Json& v) { return QDate::fromString(text(v), Qt::ISODate); }

}  // namespace

class TestStockOwnershipRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { server_.reset(); }

    void holders_are_the_holder_history_s();
    void insider_legs_run_the_holdings();
    void snapshots_follow_the_clock_data();
    void snapshots_follow_the_clock();
    void refusals_data();
    void refusals();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestStockOwnershipRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

Json TestStockOwnershipRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    [&] { QVERIFY2(r.status == expect, qPrintable(path + QStringLiteral(": ") + QString::number(r.status) + QLatin1Char(' ') + QString::fromUtf8(r.body))); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestStockOwnershipRoutes::holders_are_the_holder_history_s()
{
    const Json history = get_json(QStringLiteral("/v1/securities/2001/holder-history"));
    const Json all = get_json(QStringLiteral("/v1/securities/2001/holders"));
    std::size_t k = 0;
    for (const Json& g : history["kinds"])
        for (const Json& h : g["holders"]) {
            const Json& row = all["holders"][k++];
            QCOMPARE(row["name"], h["name"]);
            QCOMPARE(row["kind"], g["kind"]);
            QCOMPARE(num(row["shares"]), num(h["shares"]));
            QCOMPARE(num(row["pct_out"]), num(h["pct_out"]));
        }
    QCOMPARE(all["holders"].size(), k);
    // One kind narrows the rows, never the stored counts.
    const Json funds = get_json(QStringLiteral("/v1/securities/2001/holders?kind=funds"));
    QCOMPARE(funds["coverage"], all["coverage"]);
    QCOMPARE(funds["holders"].size(), std::size_t(all["coverage"]["funds"].get<int>()));
    for (const Json& h : funds["holders"]) QCOMPARE(h["kind"].get<std::string>(), std::string("fund"));
    QCOMPARE(all["asof"], history["capture_rows"].back()["asof"]);

    // The ownership snapshot holds at least what the listed institutions report.
    double listed = 0;
    for (const Json& h : all["holders"])
        if (h["kind"] == "institution") listed += num(h["pct_out"]);
    const Json own = get_json(QStringLiteral("/v1/securities/2001/ownership"));
    QVERIFY(num(own["latest"]["pct_institutions"]) > listed);

    const Json oslo = get_json(QStringLiteral("/v1/securities/1001/holders"));
    QVERIFY(oslo["holders"].empty());
    QCOMPARE(oslo["coverage"]["institutions"].get<int>() + oslo["coverage"]["funds"].get<int>(), 0);
}

void TestStockOwnershipRoutes::insider_legs_run_the_holdings()
{
    const Json legs = get_json(QStringLiteral("/v1/securities/2001/insider-transactions"));
    const Json flow = get_json(QStringLiteral("/v1/securities/2001/insider-flow"));
    QCOMPARE(legs["coverage"]["transactions"], flow["coverage"]["transactions"]);
    QCOMPARE(legs["coverage"]["owners"], flow["coverage"]["owners"]);
    QCOMPARE(legs["coverage"]["first"], flow["coverage"]["first"]);
    QCOMPARE(legs["coverage"]["last"], flow["coverage"]["last"]);
    const Json& rows = legs["transactions"];
    QCOMPARE(rows.size(), std::size_t(legs["coverage"]["transactions"].get<int>()));
    // Oldest to newest, each owner's holding moves by the leg's shares, up for A and down for D.
    std::map<std::string, double> held;
    QDate previous;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const Json& t = *it;
        const QDate day = day_of(t["transaction_date"]);
        QVERIFY(!previous.isValid() || previous <= day);
        previous = day;
        const std::string owner = t["owner_name"].get<std::string>();
        const double after = num(t["shares_owned_after"]);
        const double shares = num(t["shares"]);
        if (held.count(owner)) {
            const double expected = std::max(0.0, held[owner] + (t["acquired_disposed"] == "A" ? shares : -shares));
            QCOMPARE(after, expected);
        }
        held[owner] = after;
        // A grant or a gift carries no price; a priced leg's value is shares times price.
        if (t["price"].is_null()) {
            QVERIFY(t["code"] == "A" || t["code"] == "G");
        } else {
            QVERIFY(std::abs(num(t["value"]) - shares * num(t["price"])) < 0.01);
        }
    }
    QVERIFY(get_json(QStringLiteral("/v1/securities/1001/insider-transactions"))["transactions"].empty());
}

void TestStockOwnershipRoutes::snapshots_follow_the_clock_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("monday");
    QTest::newRow("Wednesday") << "2026-11-18T15:00:00Z" << "2026-11-16";
    QTest::newRow("Sunday") << "2026-11-22T10:00:00Z" << "2026-11-16";
    QTest::newRow("Monday before the open") << "2026-11-23T06:00:00Z" << "2026-11-23";
    QTest::newRow("first days of a year") << "2027-01-02T12:00:00Z" << "2026-12-28";
}

void TestStockOwnershipRoutes::snapshots_follow_the_clock()
{
    QFETCH(QString, clock);
    QFETCH(QString, monday);
    ServerProcess server({QStringLiteral("--clock"), clock});
    QVERIFY(server.start());
    const QString token = server.demo_token();
    for (const char* id : {"2001", "1001"}) {
        const ServerProcess::Reply r = server.call("GET", QStringLiteral("/v1/securities/%1/ownership").arg(QLatin1String(id)), {}, token);
        QCOMPARE(r.status, 200);
        const Json a = Json::parse(r.body.toStdString());
        QCOMPARE(text(a["asof"]), monday);
        QCOMPARE(a["latest"], a["history"].back());
        QDate previous;
        for (const Json& s : a["history"]) {
            const QDate day = day_of(s["asof"]);
            QCOMPARE(day.dayOfWeek(), 1);
            QVERIFY(!previous.isValid() || previous < day);
            previous = day;
            const double outstanding = num(s["shares_outstanding"]);
            QVERIFY(num(s["shares_float"]) > 0 && num(s["shares_float"]) < outstanding);
            QVERIFY(num(s["pct_institutions"]) > 0 && num(s["pct_institutions"]) < 100);
            // Short interest is carried for the US listings only, as a fraction of the float.
            if (QLatin1String(id) == QLatin1String("2001")) {
                QVERIFY(num(s["short_pct_float"]) > 0 && num(s["short_pct_float"]) < 1);
                QVERIFY(std::abs(num(s["shares_short"]) - num(s["short_pct_float"]) * num(s["shares_float"])) <= 0.00005 * num(s["shares_float"]) + 1);  // the fraction is sent to four decimals
            } else {
                QVERIFY(s["shares_short"].is_null() && s["short_pct_float"].is_null() && s["short_ratio"].is_null());
            }
        }
    }
}

void TestStockOwnershipRoutes::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown kind") << "/v1/securities/2001/holders?kind=insiders" << 422;
    QTest::newRow("unknown id") << "/v1/securities/999999/ownership" << 404;
    QTest::newRow("an index") << "/v1/securities/9001/insider-transactions" << 404;
    QTest::newRow("not an id") << "/v1/securities/AAPL/holders" << 404;
}

void TestStockOwnershipRoutes::refusals()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QCOMPARE(server_->call("GET", path, {}, token_).status, status);
    // Without a token nothing is read.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/securities/2001/holders")).status, 401);
}

QTEST_MAIN(TestStockOwnershipRoutes)
#include "test_stock_ownership_routes.moc"
