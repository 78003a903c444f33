// The daily valuation ratios and the reported statement lines of the stand-in: their members
// and wire forms as the terminal reads them, agreement with the metrics snapshot (the newest
// ratios are its own, the four newest quarters add up to its trailing figures), the period
// ends of the value-driver history, and the refusals.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "functions/payloads/fundamentals_payloads.h"
#include "functions/payloads/price_payloads.h"
#include "support/server_process.h"
#include "widgets/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

bool near_rel(double a, double b, double rel) { return std::abs(a - b) <= rel * std::max(std::abs(a), std::abs(b)); }

}  // namespace

class TestRatiosRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void ratios_members_and_forms();
    void newest_ratios_are_the_snapshots_data();
    void newest_ratios_are_the_snapshots();
    void ratios_move_with_the_close();
    void statements_add_up_data();
    void statements_add_up();
    void statements_share_the_driver_period_ends();
    void one_concept_and_limit();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestRatiosRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestRatiosRoutes::cleanupTestCase() { server_.reset(); }

Json TestRatiosRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestRatiosRoutes::ratios_members_and_forms()
{
    const Json a = get_json(QStringLiteral("/v1/securities/2001/ratios?keys=pe_ttm,dividend_yield,pb"));
    QVERIFY(a["dates"].is_array());
    const Json& s = a["series"];
    QCOMPARE(int(s.size()), 3);
    const std::size_t n = a["dates"].size();
    // One value a trading day over the whole stored history: the days of the bars.
    const Json eod = get_json(QStringLiteral("/v1/securities/2001/eod?adjusted=split"));
    QCOMPARE(n, eod["bars"].size());
    QCOMPARE(a["dates"].front(), eod["bars"].front()["date"]);
    QCOMPARE(a["dates"].back(), eod["bars"].back()["date"]);
    for (std::size_t i = 1; i < n; ++i) QVERIFY(a["dates"][i - 1].get<std::string>() < a["dates"][i].get<std::string>());

    bool text = false, number = false;
    for (const char* key : {"pe_ttm", "dividend_yield", "pb"}) {
        QCOMPARE(s[key].size(), n);
        for (const Json& v : s[key]) {
            QVERIFY(v.is_null() || to_float(v).has_value());
            text = text || v.is_string();
            number = number || v.is_number();
        }
    }
    QVERIFY2(text && number, "ratios mix JSON numbers and decimal text");

    // Read as the terminal reads it: every day pairs with a value.
    const RatiosHistory r = read_ratios(a);
    const DatedValues pb = r.points(QStringLiteral("pb"));
    QCOMPARE(pb.size(), n);
    for (const auto& p : pb) QVERIFY(p.second > 0 && p.second < 200);
    // The yield is a fraction; AAPL pays.
    const DatedValues dy = r.points(QStringLiteral("dividend_yield"));
    QVERIFY(dy.back().second > 0 && dy.back().second < 0.1);
    QVERIFY(r.points(QStringLiteral("ev_ebit")).empty());  // not asked for
}

void TestRatiosRoutes::newest_ratios_are_the_snapshots_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("AAPL") << 2001;
    QTest::newRow("EQNR") << 1001;
    QTest::newRow("AKRBP") << 1008;
}

void TestRatiosRoutes::newest_ratios_are_the_snapshots()
{
    QFETCH(int, id);
    const QString base = QStringLiteral("/v1/securities/%1").arg(id);
    const Json a = get_json(base + QStringLiteral("/ratios?keys=pe_ttm,pb,ps_ttm,ev_ebitda,ev_ebit"));
    const Json m = get_json(base + QStringLiteral("/metrics"))["metrics"];
    const RatiosHistory r = read_ratios(a);
    const double cap = num(m["market_cap"]);
    for (const auto& [key, expect] : std::vector<std::pair<QString, double>>{
             {"pe_ttm", num(m["pe_ttm"])},
             {"pb", num(m["pb"])},
             {"ps_ttm", cap / num(m["revenue_ttm"])},
             {"ev_ebitda", num(m["ev_ebitda"])},
             {"ev_ebit", num(m["ev_ebit"])}}) {
        const auto values = r.series.value(key);
        QVERIFY(!values.empty());
        if (std::isnan(expect)) {
            QVERIFY2(!values.back(), qPrintable(key));  // undefined on losses: null, never 0
            continue;
        }
        QVERIFY2(values.back() && near_rel(*values.back(), expect, 2e-3),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(key).arg(values.back().value_or(-1)).arg(expect)));
    }
}

void TestRatiosRoutes::ratios_move_with_the_close()
{
    // Between two reports the figures stand still, so P/B follows the close day by day.
    const Json a = get_json(QStringLiteral("/v1/securities/1001/ratios?keys=pb"));
    const Json eod = get_json(QStringLiteral("/v1/securities/1001/eod?adjusted=split&from=") +
                              QString::fromStdString(a["dates"][0].get<std::string>()));
    const RatiosHistory r = read_ratios(a);
    const DatedValues pb = r.points(QStringLiteral("pb"));
    QHash<QString, double> close;
    for (const Candle& c : read_eod(eod).bars) close.insert(c.day, c.close);
    const auto& n = pb.size();
    const double k1 = pb[n - 1].second / close.value(pb[n - 1].first);
    const double k2 = pb[n - 2].second / close.value(pb[n - 2].first);
    QVERIFY(near_rel(k1, k2, 1e-3));
    // Years back the company was smaller: the multiple per unit of price differs.
    const double k0 = pb.front().second / close.value(pb.front().first);
    QVERIFY(!near_rel(k0, k1, 0.02));
}

void TestRatiosRoutes::statements_add_up_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("AAPL") << 2001;
    QTest::newRow("EQNR") << 1001;
}

void TestRatiosRoutes::statements_add_up()
{
    QFETCH(int, id);
    const QString base = QStringLiteral("/v1/securities/%1").arg(id);
    const Json m = get_json(base + QStringLiteral("/metrics"))["metrics"];
    const FundamentalsHistory q = read_fundamentals(get_json(base + QStringLiteral("/fundamentals?period=quarterly")));
    const FundamentalsHistory ttm = read_fundamentals(get_json(base + QStringLiteral("/fundamentals?period=ttm")));
    const FundamentalsHistory fy = read_fundamentals(get_json(base + QStringLiteral("/fundamentals?period=annual")));
    QCOMPARE(q.period, QStringLiteral("quarterly"));
    QCOMPARE(q.periods.size(), 40);
    QCOMPARE(fy.periods.size(), 10);
    QCOMPARE(ttm.periods.front().component_count, 4);
    QVERIFY(q.periods.front().period_end > q.periods.back().period_end);  // newest first

    // The four newest quarters are the snapshot's trailing figures.
    for (const auto& [concept_key, metric] :
         std::vector<std::pair<QString, const char*>>{{"revenue", "revenue_ttm"}, {"net_income", "net_income_ttm"},
                                                      {"ebitda", "ebitda_ttm"}, {"cfo", "cfo_ttm"}}) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += q.periods[i].value(concept_key).value_or(std::nan(""));
        QVERIFY2(near_rel(sum, num(m[metric]), 1e-6), qPrintable(concept_key));
        QVERIFY(near_rel(ttm.newest()->value(concept_key).value_or(0), num(m[metric]), 1e-6));
    }
    QVERIFY(near_rel(q.newest()->value(QStringLiteral("total_equity")).value_or(0), num(m["total_equity"]), 1e-6));
    // A year is its four quarters; EPS is net income per share.
    const FundamentalsPeriod& year = fy.periods.front();
    double revenue = 0;
    for (const FundamentalsPeriod& p : q.periods)
        if (p.period_end.left(4) == year.period_end.left(4)) revenue += p.value(QStringLiteral("revenue")).value_or(0);
    QVERIFY(near_rel(revenue, year.value(QStringLiteral("revenue")).value_or(0), 1e-6));
    QCOMPARE(year.fiscal_period, QStringLiteral("FY"));
    QVERIFY(near_rel(year.value(QStringLiteral("eps_actual")).value_or(0),
                     year.value(QStringLiteral("net_income")).value_or(0) / year.value(QStringLiteral("shares_outstanding")).value_or(1),
                     1e-3));
    // Older quarters follow the company back in time: not one flat line.
    QVERIFY(!near_rel(q.periods.back().value(QStringLiteral("revenue")).value_or(0),
                      q.periods.front().value(QStringLiteral("revenue")).value_or(0), 0.01));
}

void TestRatiosRoutes::statements_share_the_driver_period_ends()
{
    for (const char* period : {"annual", "quarterly"}) {
        const QString query = QStringLiteral("?period=%1&limit=100").arg(QLatin1String(period));
        const MetricsHistory drivers = read_metrics_history(get_json(QStringLiteral("/v1/securities/2001/metrics/history") + query));
        const FundamentalsHistory lines = read_fundamentals(get_json(QStringLiteral("/v1/securities/2001/fundamentals") + query));
        QCOMPARE(drivers.periods.size(), lines.periods.size());
        for (const FundamentalsPeriod& p : lines.periods) QVERIFY2(drivers.period(p.period_end), qPrintable(p.period_end));
    }
}

void TestRatiosRoutes::one_concept_and_limit()
{
    const Json a = get_json(QStringLiteral("/v1/securities/2001/fundamentals?period=quarterly&concepts=eps_actual&limit=6"));
    QCOMPARE(int(a["periods"].size()), 6);
    for (const Json& p : a["periods"]) {
        QCOMPARE(int(p["values"].size()), 1);
        QVERIFY(to_float(p["values"]["eps_actual"]).has_value());
        QCOMPARE(p["currency"], "USD");
    }
    // A concept the stand-in does not report is absent, not an error.
    const Json b = get_json(QStringLiteral("/v1/securities/2001/fundamentals?period=annual&concepts=goodwill"));
    QVERIFY(b["periods"][0]["values"].empty());
}

void TestRatiosRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("no keys") << "/v1/securities/2001/ratios" << 422;
    QTest::newRow("unknown key") << "/v1/securities/2001/ratios?keys=pe_ttm,roe" << 422;
    QTest::newRow("empty key") << "/v1/securities/2001/ratios?keys=pe_ttm," << 422;
    QTest::newRow("index ratios") << "/v1/securities/9001/ratios?keys=pe_ttm" << 404;
    QTest::newRow("unknown id") << "/v1/securities/99999999/ratios?keys=pe_ttm" << 404;
    QTest::newRow("id not digits") << "/v1/securities/2001x/ratios?keys=pe_ttm" << 404;
    QTest::newRow("bad period") << "/v1/securities/2001/fundamentals?period=weekly" << 422;
    QTest::newRow("bad concept") << "/v1/securities/2001/fundamentals?concepts=revenue;drop" << 422;
    QTest::newRow("limit 0") << "/v1/securities/2001/fundamentals?limit=0" << 422;
    QTest::newRow("limit huge") << "/v1/securities/2001/fundamentals?limit=1e999" << 422;
    QTest::newRow("index statements") << "/v1/securities/9001/fundamentals" << 404;
}

void TestRatiosRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    QVERIFY(Json::parse(r.body.toStdString(), nullptr, false).contains("detail"));
    // Neither path answers without a token.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/securities/2001/ratios?keys=pb")).status, 401);
}

QTEST_MAIN(TestRatiosRoutes)
#include "test_ratios_routes.moc"
