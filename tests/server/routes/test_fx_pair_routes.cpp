// A currency pair's forwards, live quote and intraday bars against the running stand-in:
// the forwards follow covered interest parity off the newest fixing and both curves, the
// intraday path runs through the daily fixings and stands still while the market is shut,
// and every refusal names what was wrong.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/formatters.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// Checks the forwards, the live quote and the intraday bars of a currency pair against the fixings
// that the same server returns for its history. One process and one token serve all the tests and
// must be ready before the first request. Refusals are table-driven by path, status and the start
// of the message, while the other tests recompute each figure from the reply's own fields and the
// history. Several checks need the server's clock to stand on a weekday after publication, with a
// fixing on the day before.
class TestFxPairRoutes : public QObject {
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

    void bearer_required_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("forward") << "/v1/fx/forward?base=EUR&quote=NOK";
        QTest::newRow("live") << "/v1/fx/live?base=EUR&quote=NOK";
        QTest::newRow("intraday") << "/v1/fx/intraday?base=EUR&quote=NOK&interval=5m&days=5";
    }
    void bearer_required()
    {
        QFETCH(QString, path);
        // The call passes no token at all, although the path is otherwise complete, so the refusal
        // must come from the missing login.
        QCOMPARE(server_->call("GET", path).status, 401);
    }

    void refused_inputs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("unknown code") << "/v1/fx/forward?base=XXX&quote=NOK" << 422 << "base and quote must be among";
        // The pound is a known code, so this is 404 for a curve that does not exist, not 422 for a
        // bad input.
        QTest::newRow("a leg without a curve") << "/v1/fx/forward?base=GBP&quote=NOK" << 404
                                               << "no government curve for GBP; forwards need both legs curved (USD, NOK, EUR, KRW, CAD)";
        QTest::newRow("tenor 0") << "/v1/fx/forward?base=EUR&quote=NOK&tenors=0" << 422 << "tenors must be";
        // One bad entry refuses the whole list; the valid 1 is not answered alone.
        QTest::newRow("tenor word") << "/v1/fx/forward?base=EUR&quote=NOK&tenors=1,x" << 422 << "tenors must be";
        // 30 years are 360 months, so 361 is the first value past the end.
        QTest::newRow("tenor past 30y") << "/v1/fx/forward?base=EUR&quote=NOK&tenors=361" << 422 << "tenors must be";
        QTest::newRow("live unknown code") << "/v1/fx/live?base=EUR&quote=NO" << 422 << "base and quote must be among";
        QTest::newRow("interval") << "/v1/fx/intraday?base=EUR&quote=NOK&interval=2m&days=1" << 422 << "interval must be";
        // The highest number of days depends on the interval, and the message names both.
        QTest::newRow("days past the interval's") << "/v1/fx/intraday?base=EUR&quote=NOK&interval=1m&days=11" << 422
                                                  << "days must be a whole number from 1 to 10 at 1m";
        QTest::newRow("no days") << "/v1/fx/intraday?base=EUR&quote=NOK&interval=1h" << 422 << "days must be";
    }
    void refused_inputs()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        QCOMPARE(r.status, status);
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        // Only the start of the message is compared, so a row can leave out the list that follows.
        QVERIFY2(QString::fromStdString(body.value("detail", "")).startsWith(detail), r.body.constData());
    }

    void forwards_follow_interest_parity()
    {
        const Json history = get(QStringLiteral("/v1/fx?base=EUR&quote=NOK&from=%1").arg(server_->today().addDays(-10).toString(Qt::ISODate)));
        // The lower-case base is deliberate input here: the reply must give it back as "EUR".
        const Json fwd = get(QStringLiteral("/v1/fx/forward?base=eur&quote=NOK"));
        QCOMPARE(fwd["base"], "EUR");
        QCOMPARE(fwd["quote"], "NOK");
        // The newest fixing is the spot.
        QCOMPARE(fwd["spot_date"], history["rates"].back()["date"]);
        const double spot = *to_float(fwd["spot"]);
        QVERIFY(std::abs(spot / *to_float(history["rates"].back()["rate"]) - 1) < 1e-6);
        std::vector<int> tenors;
        for (const Json& p : fwd["points"]) {
            tenors.push_back(p["tenor_months"].get<int>());
            // Rates are annual, so the tenor is turned into years: 3 months give t = 0.25.
            const double t = tenors.back() / 12.0, rb = *to_float(p["rate_base"]), rq = *to_float(p["rate_quote"]);
            QVERIFY(rb > -0.01 && rb < 0.15 && rq > -0.01 && rq < 0.15);  // decimal fractions, not percent
            const double f = *to_float(p["forward"]);
            // Covered parity with yearly compounding: a spot of 11.50, a base rate of 0.02 and a
            // quote rate of 0.04 give 11.50 * 1.04 / 1.02, about 11.7255, at 12 months. The
            // currency with the higher rate is cheaper forward.
            QVERIFY(std::abs(f / (spot * std::pow(1 + rq, t) / std::pow(1 + rb, t)) - 1) < 1e-5);
            // Points are the plain difference in price, 0.2255 in that example, and are not scaled
            // to pips.
            QVERIFY(std::abs(*to_float(p["forward_points"]) - (f - spot)) < 1e-4);
        }
        // With no tenors in the query these five come back, in this order.
        QCOMPARE(tenors, (std::vector<int>{1, 3, 6, 12, 24}));

        // Tenors as asked, a leading zero and repeats too; the won's one stored tenor serves
        // every tenor flat.
        const Json krw = get(QStringLiteral("/v1/fx/forward?base=USD&quote=KRW&tenors=012%2C3,3"));
        tenors.clear();
        for (const Json& p : krw["points"]) {
            tenors.push_back(p["tenor_months"].get<int>());
            QCOMPARE(p["rate_quote"], krw["points"][0]["rate_quote"]);
        }
        // The escaped comma splits like a plain one and "012" is read as 12. The order asked is
        // kept and the second 3 is answered again, so points match the request by position.
        QCOMPARE(tenors, (std::vector<int>{12, 3, 3}));
    }

    void intraday_runs_through_the_fixings()
    {
        // Yesterday's fixing, published at 16:00 in Frankfurt (15:00 UTC in November), is the
        // close of the minute that ends there.
        const QDate yesterday = server_->today().addDays(-1);
        const Json history = get(QStringLiteral("/v1/fx?base=EUR&quote=NOK&from=%1").arg(yesterday.toString(Qt::ISODate)));
        // The window opens yesterday, so its first row is yesterday's only if that was a fixing
        // day; otherwise the comparison below would use another day's rate.
        QCOMPARE(history["rates"].front()["date"], yesterday.toString(Qt::ISODate).toStdString());
        const Json minutes = get(QStringLiteral("/v1/fx/intraday?base=EUR&quote=NOK&interval=1m&days=5"));
        QCOMPARE(minutes["interval"], "1m");
        // A bar is stamped with the start of its minute, so the one that closes at 15:00 carries
        // 14:59.
        const std::string at = yesterday.toString(Qt::ISODate).toStdString() + "T14:59:00Z";
        bool found = false;
        for (const Json& b : minutes["bars"])
            if (b["ts"] == at) {
                found = true;
                QVERIFY(std::abs(*to_float(b["close"]) / *to_float(history["rates"].front()["rate"]) - 1) < 1e-6);
            }
        // Without the flag a reply that lacks this minute would pass, as the comparison in the
        // loop would never run.
        QVERIFY(found);

        // Five days of 5-minute bars: aligned, ascending, each opening where the last closed,
        // none in the weekend shut (Friday 22:00 to Sunday 22:00 UTC).
        const Json bars = get(QStringLiteral("/v1/fx/intraday?base=EUR&quote=NOK&interval=5m&days=5"))["bars"];
        // A day holds 24 * 60 / 5 = 288 bars, so five full days are the upper bound; the lower one
        // leaves room for the weekend.
        QVERIFY(bars.size() > 500 && bars.size() <= 5 * 288);
        double previous_close = 0;
        QDateTime previous;
        for (const Json& b : bars) {
            const QDateTime ts = QDateTime::fromString(QString::fromStdString(b["ts"].get<std::string>()), Qt::ISODate);
            QVERIFY(ts.isValid() && ts.time().minute() % 5 == 0 && ts.time().second() == 0);
            QVERIFY(!previous.isValid() || ts > previous);
            const int dow = ts.date().dayOfWeek();
            // Qt counts Monday as 1, so 5, 6 and 7 are Friday, Saturday and Sunday. The last bar
            // allowed on Friday starts at 21:55 and the first on Sunday at 22:00.
            QVERIFY(dow != 6 && !(dow == 5 && ts.time().hour() >= 22) && !(dow == 7 && ts.time().hour() < 22));
            const double o = *to_float(b["open"]), h = *to_float(b["high"]), l = *to_float(b["low"]), c = *to_float(b["close"]);
            QVERIFY(h >= std::max(o, c) && l <= std::min(o, c) && l > 0 && h / l < 1.05);
            // Continuity is asked only of bars exactly 300 seconds apart; after the weekend the
            // price may open elsewhere.
            if (previous.isValid() && previous.secsTo(ts) == 300) QVERIFY(std::abs(o / previous_close - 1) < 1e-6);
            previous = ts;
            previous_close = c;
        }
    }

    void live_is_the_path_now()
    {
        const Json live = get(QStringLiteral("/v1/fx/live?base=EUR&quote=NOK"));
        // The window opens today, so today's fixing must already be out for the list to have a
        // last row.
        const Json fixing = get(QStringLiteral("/v1/fx?base=EUR&quote=NOK&from=%1").arg(server_->today().toString(Qt::ISODate)));
        const double rate = *to_float(live["rate"]);
        const double change = *to_float(live["change_pct"]);
        QVERIFY(live["change_pct"].is_string());  // decimal text in percent units
        QCOMPARE(live["since"], fixing["rates"].back()["date"]);
        // The change is measured from that fixing: 11.523 against 11.50 is 0.2 percent. The
        // tolerance is in percentage points.
        QVERIFY(std::abs((rate / *to_float(fixing["rates"].back()["rate"]) - 1) * 100 - change) < 1e-3);
        QCOMPARE(live["market_open"], true);  // a Wednesday afternoon
    }

private:
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        // Logs the refusal's body, which names the cause, and still returns it; the caller's own
        // checks decide the result.
        if (r.status != 200) qWarning() << path << r.status << r.body;
        return Json::parse(r.body.toStdString(), nullptr, false);
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestFxPairRoutes)
#include "test_fx_pair_routes.moc"
