// The stateless backtests over the stand-in's stored closes: a basket that drifts between
// rebalances and pays its costs, a timing rule whose signal trades the next day, a factor
// ranking of an index's members with its caveats, the same answer for the same request, and
// refusals of bad input with a detail.
#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Weights are relative: 2 and 1 sum to 3, so the first leg should start at 2/3 of the value. The
// other tests derive their variants from this accepted body.
Json basket(double cost_bps, const char* rebalance = "monthly")
{
    return {{"mode", "basket"},
            {"base_currency", "USD"},
            {"rebalance", rebalance},
            {"cost_bps", cost_bps},
            {"from", "2019-01-02"},
            {"to", "2023-12-29"},
            {"benchmark_security_id", 9001},
            {"basket", {{"legs", Json::array({{{"security_id", 2001}, {"weight", 2}}, {{"security_id", 1001}, {"weight", 1}}})}}}};
}

// Carries the parameters of both rules at once, so the rule name is all that differs between the
// two data rows. It sends no benchmark, which the null check in the timing test relies on.
Json timing(const char* rule)
{
    return {{"mode", "timing"},      {"base_currency", "NOK"}, {"rebalance", "none"}, {"cost_bps", 5},
            {"from", "2018-01-02"},  {"to", "2022-12-30"},
            {"timing", {{"security_id", 1001}, {"rule", rule}, {"fast", 20}, {"slow", 100}, {"lookback_days", 126}, {"skip_days", 21}}}};
}

// Sends no dates, so the span is left to the server. The count of 5 is the number of positions
// expected at each rebalance.
Json factor(const char* select, const char* metric = "pe_ttm")
{
    return {{"mode", "factor"}, {"base_currency", "USD"}, {"rebalance", "quarterly"}, {"cost_bps", 0},
            {"factor", {{"index_security_id", 9001}, {"metric", metric}, {"select", select}, {"count", 5}, {"lag_days", 90}}}};
}

}  // namespace

// All tests share one server process and one token, both set up once in initTestCase. Accepted
// requests go through run(), which checks the status and parses the reply; refusals() posts by
// itself because it searches the raw body text.
class TestBacktestsRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    void basket_drifts_rebalances_and_pays_costs()
    {
        // The two runs differ only in cost, 0 against 100 basis points, so a lower final equity in
        // the second can come only from the charges.
        const Json free = run(basket(0), 200);
        const Json costly = run(basket(100), 200);
        QCOMPARE(free["dates"].size(), free["equity"].size());
        QCOMPARE(free["benchmark"].size(), free["dates"].size());
        QCOMPARE(free["equity"][0].get<double>(), 100.0);
        // ISO dates sort as text in calendar order, so plain string comparison is enough. The
        // effective range may shrink inside the requested one but never reach past it.
        QVERIFY(free["from_effective"].get<std::string>() >= "2019-01-02");
        QVERIFY(free["to_effective"].get<std::string>() <= "2023-12-29");
        // Sixty months: the first purchase and one rebalance a month after it.
        QCOMPARE(free["stats"]["rebalances"].get<int>(), 60);
        QCOMPARE(free["holdings"].size(), std::size_t(60));
        // QCOMPARE on doubles tolerates only a tiny relative error, so an unrounded 2/3 would
        // fail: the weight has to arrive rounded to six decimals.
        QCOMPARE(free["holdings"][0]["positions"][0]["weight"].get<double>(), 0.666667);
        QVERIFY(free["stats"]["avg_turnover"].get<double>() > 0 && free["stats"]["avg_turnover"].get<double>() < 1);
        QVERIFY(costly["equity"].back().get<double>() < free["equity"].back().get<double>());
        QVERIFY(free["stats"]["max_drawdown"].get<double>() <= 0);
        // JSON has no NaN; a null here would make get<double>() throw before isfinite is reached.
        QVERIFY(std::isfinite(free["stats"]["sharpe"].get<double>()));
        QCOMPARE(free["coverage"]["universe"].get<int>(), 2);
        QCOMPARE(free["coverage"]["with_prices"].get<int>(), 2);
        QCOMPARE(free["assumptions"]["currency"].get<std::string>(), std::string("USD"));
        QVERIFY(!free["assumptions"].contains("survivorship"));
        // Buy and hold: only the first purchase; the same request answers the same.
        QCOMPARE(run(basket(0, "none"), 200)["stats"]["rebalances"].get<int>(), 1);
        // Comparing the dumped text also covers key order, because ordered_json keeps keys in the
        // order received.
        QCOMPARE(run(basket(0), 200).dump(), free.dump());
    }

    void timing_switches_the_next_day_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("sma_cross") << "sma_cross";
        QTest::newRow("momentum") << "momentum";
    }

    void timing_switches_the_next_day()
    {
        QFETCH(QString, rule);
        // The temporary byte array lives until the end of this statement, and timing() has copied
        // the text into its JSON by then.
        const Json r = run(timing(rule.toLatin1().constData()), 200);
        // Guards what follows: with no holdings the loop would pass without checking anything, and
        // the [0] lookup after it would be out of range.
        QVERIFY(r["holdings"].size() >= 2);
        // Every switch holds the security wholly or not at all, and the signal's sign says which.
        for (const Json& h : r["holdings"]) {
            const Json& p = h["positions"][0];
            const double w = p["weight"].get<double>();
            QVERIFY(w == 0.0 || w == 1.0);
            // A signal of exactly 0 counts as out of the market, so it must come with weight 0.
            QCOMPARE(w == 1.0, p["signal_value"].get<double>() > 0);
        }
        // The first switch trades the day after the first signal: never on the first day.
        QVERIFY(r["holdings"][0]["date"] != r["dates"][0]);
        QVERIFY(r["benchmark"].is_null());
        QCOMPARE(r["assumptions"]["signal_delay"].get<std::string>(), std::string("next day"));
    }

    void factor_ranks_current_members()
    {
        const Json low = run(factor("bottom"), 200);
        const Json high = run(factor("top"), 200);
        // Only a floor, since the request fixes no dates: 19 quarterly rebalances span about four
        // and a half years.
        QVERIFY(low["holdings"].size() >= 19);
        for (const Json& h : low["holdings"]) QCOMPARE(h["positions"].size(), std::size_t(5));
        const Json& a = low["holdings"][0]["positions"];
        const Json& b = high["holdings"][0]["positions"];
        // The fifth entry from the bottom cannot exceed the fifth from the top. Equality is
        // allowed because members may tie.
        QVERIFY(a[4]["signal_value"].get<double>() <= b[4]["signal_value"].get<double>());
        QVERIFY(a[0]["signal_value"].get<double>() <= a[4]["signal_value"].get<double>());
        QCOMPARE(low["assumptions"]["lag_days"].get<int>(), 90);
        QVERIFY(low["assumptions"]["survivorship"].is_string());
        QCOMPARE(low["coverage"]["universe"].get<int>(), 27);
        // A price metric of the snapshot, read as it stood on each rebalance's Friday.
        const Json rsi = run(factor("top", "rsi_14"), 200);
        // Changing the metric must not change the rebalance schedule, so both runs have equally
        // many holdings.
        QCOMPARE(rsi["holdings"].size(), low["holdings"].size());
        for (const Json& h : rsi["holdings"]) {
            QCOMPARE(h["positions"].size(), std::size_t(5));
            // An RSI lies between 0 and 100; excluding both ends also catches a zero put in for a
            // missing value.
            const double v = h["positions"][0]["signal_value"].get<double>();
            QVERIFY(v > 0 && v < 100);
        }
        QCOMPARE(rsi["assumptions"]["metric"].get<std::string>(), std::string("rsi_14"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        // Takes the body by value and overwrites the one field the JSON pointer names, such as leg
        // 0's weight. Each row so breaks a single thing in an otherwise accepted request, and the
        // refusal can be pinned on it.
        auto with = [](Json body, const Json::json_pointer& at, const Json& value) {
            body[at] = value;
            return QByteArray::fromStdString(body.dump());
        };
        using P = Json::json_pointer;
        QTest::newRow("mode") << with(basket(0), P("/mode"), "pairs") << "mode must be";
        QTest::newRow("currency") << with(basket(0), P("/base_currency"), "XYZ") << "base_currency";
        QTest::newRow("cost") << with(basket(0), P("/cost_bps"), -1) << "cost_bps";
        QTest::newRow("date shape") << with(basket(0), P("/from"), "2020-1-1") << "from must be a date";
        // The body keeps its from of 2019-01-02, so this to falls a year and a day earlier.
        QTest::newRow("dates reversed") << with(basket(0), P("/to"), "2018-01-01") << "from must come before to";
        QTest::newRow("no legs") << with(basket(0), P("/basket/legs"), Json::array()) << "at least one leg";
        QTest::newRow("zero weight") << with(basket(0), P("/basket/legs/0/weight"), 0) << "weight must be a number above 0";
        QTest::newRow("weight as text") << with(basket(0), P("/basket/legs/0/weight"), "1") << "weight must be";
        QTest::newRow("unknown security") << with(basket(0), P("/basket/legs/0/security_id"), 123456789) << "known security";
        QTest::newRow("fast above slow") << with(timing("sma_cross"), P("/timing/fast"), 150) << "fast must be below slow";
        // 401 is still above the fast value of 20, so the refusal comes from the range and not
        // from the order of the two.
        QTest::newRow("slow out of range") << with(timing("sma_cross"), P("/timing/slow"), 401) << "slow must be";
        QTest::newRow("rule") << with(timing("sma_cross"), P("/timing/rule"), "rsi") << "rule must be";
        // 1001 is a known security, used as a leg in basket(), so the refusal concerns its kind
        // and not its existence.
        QTest::newRow("stock as index") << with(factor("top"), P("/factor/index_security_id"), 1001) << "an index";
        QTest::newRow("metric") << with(factor("top"), P("/factor/metric"), "roic") << "history through time";
        QTest::newRow("count") << with(factor("top"), P("/factor/count"), 51) << "count must be";
        QTest::newRow("lag") << with(factor("top"), P("/factor/lag_days"), 1.5) << "lag_days must be";
        // Written out as raw JSON because here the whole factor block is absent, which with()
        // cannot express: it only sets values.
        QTest::newRow("no factor") << QByteArray(R"({"mode":"factor","base_currency":"USD","rebalance":"none"})") << "factor must be";
    }

    void refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        const ServerProcess::Reply r = server_->call("POST", QStringLiteral("/v1/backtest"), body, token_);
        QCOMPARE(r.status, 422);
        // The detail is matched as a fragment, so wording around it may change. The full body is
        // printed on failure.
        QVERIFY2(QString::fromUtf8(r.body).contains(detail), r.body.constData());
    }

private:
    Json run(const Json& body, int expect)
    {
        const ServerProcess::Reply r = server_->call("POST", QStringLiteral("/v1/backtest"), QByteArray::fromStdString(body.dump()), token_);
        // Logged before the comparison, so the server's own explanation shows up next to the
        // failed status.
        if (r.status != expect) qWarning() << r.status << r.body.left(300);
        // QCOMPARE returns without a value on failure, which a function returning Json cannot do,
        // hence the void lambda. It marks the test as failed but leaves only the lambda, so run()
        // carries on to the parse.
        [&] { QCOMPARE(r.status, expect); }();
        // With exceptions off, a body that is not JSON yields a discarded value instead of
        // throwing here.
        return Json::parse(r.body.toStdString(), nullptr, false);
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

// The generated main runs the private slots in declaration order and feeds each one the rows of
// its _data partner, if it has one.
QTEST_MAIN(TestBacktestsRoutes)
#include "test_backtests_routes.moc"
