// The stand-in's cost-of-capital build-up: every block the terminal reads, inputs that agree
// with the security's metrics snapshot and value drivers, the country premia, net cash
// floored at zero with a note, and the refusals.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// An unreadable value becomes NaN, and a comparison with NaN is false, so near fails when either
// of its numbers is missing.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// The tolerance is absolute and inclusive, so each caller picks one that fits the unit: 1.0 for
// money, 1e-9 for rates that should match exactly.
bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

}  // namespace

// The tests share one server and one demo token, set up in initTestCase. The agreement test runs
// once for each row of its data slot and compares three answers for the same security: the
// build-up, the metrics snapshot and the trailing period of the metrics history.
class TestWaccRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void inputs_agree_with_the_metrics_data();
    void inputs_agree_with_the_metrics();
    void net_cash_is_floored_with_a_note();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestWaccRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestWaccRoutes::cleanupTestCase() { server_.reset(); }

Json TestWaccRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // The lambda is there because QCOMPARE returns without a value on failure, which get_json
    // can't do. After a failure the body is still parsed and returned.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestWaccRoutes::inputs_agree_with_the_metrics_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("benchmark");
    QTest::addColumn<QString>("currency");
    // In percent, as in the assumptions block. The inputs block holds the same rate as a fraction.
    QTest::addColumn<double>("statutory");
    QTest::addColumn<bool>("country_premium");
    QTest::newRow("EQNR") << 1001 << "Norway" << "OSEBX" << "NOK" << 22.0 << false;
    QTest::newRow("AAPL") << 2001 << "United States" << "GSPC" << "USD" << 21.0 << false;
    // The one row that expects a country premium above zero. The other three must have none.
    QTest::newRow("AZN") << 3004 << "United Kingdom" << "FTSE" << "GBP" << 25.0 << true;
    QTest::newRow("SAP") << 4001 << "Germany" << "GDAXI" << "EUR" << 30.0 << false;
}

void TestWaccRoutes::inputs_agree_with_the_metrics()
{
    QFETCH(int, id);
    QFETCH(QString, country);
    QFETCH(QString, benchmark);
    QFETCH(QString, currency);
    QFETCH(double, statutory);
    QFETCH(bool, country_premium);
    const Json w = get_json(QStringLiteral("/v1/securities/%1/wacc").arg(id));
    // Held by value on purpose: the index gives a reference into a temporary that is gone at the
    // end of the statement, so a const Json& here would dangle.
    const Json m = get_json(QStringLiteral("/v1/securities/%1/metrics").arg(id))["metrics"];
    // limit=1 leaves at most one period, read at index 0.
    const Json ttm = get_json(QStringLiteral("/v1/securities/%1/metrics/history?period=ttm&limit=1").arg(id))
                         ["periods"][0]["values"];
    const Json& in = w["inputs"];

    // Wider than the other tolerances, which leaves room for a beta rounded to three decimals:
    // 1.2345 against 1.234 differs by 0.0005 and passes.
    QVERIFY(near(num(in["beta"]), num(m["beta"]), 5.1e-4));
    QVERIFY(near(num(in["rf"]), num(ttm["rf"]), 1e-6));
    QVERIFY(near(num(in["tax_rate"]), num(m["tax_rate_used"]), 1e-6));
    QVERIFY(near(num(in["equity_mv"]), num(m["market_cap"]), 1.0));
    // Debt is net debt floored at zero: net debt of 300 gives 300, and -500 gives 0.
    QVERIFY(near(num(in["debt"]), std::max(0.0, num(m["net_debt"])), 1.0));
    const double cod = num(in["cost_of_debt"]);
    QVERIFY(cod >= 0.0 && cod <= 0.20);
    const double crp = num(in["country_risk_premium"]);
    // Checks only whether there is a premium. A missing one would read as none here, but it turns
    // the next check into NaN and fails there.
    QCOMPARE(crp > 0.0, country_premium);
    // The equity premium already includes the country premium. What is left without it must be
    // 0.0433, so a country premium of 0.01 means an erp of 0.0533.
    QVERIFY(near(num(in["erp"]) - crp, 0.0433, 1e-9));
    QVERIFY(near(num(in["statutory_tax_rate"]), statutory / 100.0, 1e-9));
    // The stored cost of equity is the CAPM build-up of the stored inputs.
    QVERIFY(near(num(w["outputs"]["cost_of_equity"]), num(in["rf"]) + num(in["beta"]) * num(in["erp"]), 2e-6));

    const Json& a = w["assumptions"];
    QCOMPARE(QString::fromStdString(a["country"].get<std::string>()), country);
    QCOMPARE(QString::fromStdString(a["benchmark"].get<std::string>()), benchmark);
    QCOMPARE(QString::fromStdString(a["reporting_currency"].get<std::string>()), currency);
    QCOMPARE(num(a["statutory_tax_rate"]), statutory);  // percent units
    // A fraction, unlike the percent rate above, and a separate figure from the 0.0433 within the
    // inputs' erp.
    QCOMPARE(num(a["constant_erp"]), 0.05);
    QCOMPARE(num(a["beta_window_years"]), 5.0);
    QVERIFY(a["sovereign_edition"].is_string());
    // Each of these inputs must say in text where it came from. The key is passed as the message,
    // so a failure names the input.
    for (const char* key : {"beta", "rf", "erp", "country_risk_premium", "cost_of_debt", "tax_rate", "equity_mv", "debt"})
        QVERIFY2(w["sources"].contains(key) && w["sources"][key].is_string(), key);
    QVERIFY(w["notes"].is_array());
}

void TestWaccRoutes::net_cash_is_floored_with_a_note()
{
    // DNB holds more cash than debt.
    const Json m = get_json(QStringLiteral("/v1/securities/1002/metrics"))["metrics"];
    // The rest of the test needs this: with positive net debt the floor would not come into play.
    // A missing figure is NaN and fails here too.
    QVERIFY(num(m["net_debt"]) < 0.0);
    const Json w = get_json(QStringLiteral("/v1/securities/1002/wacc"));
    QCOMPARE(num(w["inputs"]["debt"]), 0.0);
    QVERIFY(w["notes"].size() >= 1);
    // With no debt left after the floor, the source text must say that the cost of debt starts
    // from the risk-free rate.
    QVERIFY(QString::fromStdString(w["sources"]["cost_of_debt"].get<std::string>()).startsWith(QLatin1String("risk-free")));
}

void TestWaccRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");
    QTest::newRow("index") << "/v1/securities/9004/wacc" << true << 404;
    QTest::newRow("unknown id") << "/v1/securities/123456789/wacc" << true << 404;
    // The minus sign is what makes this id invalid, and the answer is 404, as for an unknown id.
    QTest::newRow("id not digits") << "/v1/securities/-5/wacc" << true << 404;
    // Uses a security whose build-up is served to a signed-in caller, so only the missing token
    // can cause the refusal.
    QTest::newRow("no token") << "/v1/securities/1001/wacc" << false << 401;
}

void TestWaccRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    // Called directly because get_json sends the token every time, and the last row needs a
    // request without one.
    const ServerProcess::Reply r = server_->call("GET", path, {}, signed_in ? token_ : QString());
    QCOMPARE(r.status, status);
    // contains is false on a discarded parse, so an error body that is not JSON fails here instead
    // of throwing.
    QVERIFY(Json::parse(r.body.toStdString(), nullptr, false).contains("detail"));
}

QTEST_GUILESS_MAIN(TestWaccRoutes)
#include "test_wacc_routes.moc"
