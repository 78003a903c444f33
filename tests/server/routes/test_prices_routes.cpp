/*
 * Starts one server process and checks its price endpoints over HTTP: daily history, adjustment
 * modes, intraday bars, index paths and refusals. initTestCase launches the process and fetches
 * the demo token that the later slots share; those slots send only GET requests. get_json adds the
 * token, checks the status and returns the parsed body, while rejects calls the server directly
 * because some of its rows must go out without a token. Prices can arrive as JSON numbers or as
 * decimal text, so they are compared through to_float instead of being read as doubles.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// An unreadable value becomes a huge negative number, so a missing high or close drops below the
// low beside it and fails the ordering checks instead of throwing.
double num(const Json& v) { return to_float(v).value_or(-1e300); }

}  // namespace

class TestPricesRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void eod_history_and_from();
    void eod_adjustments();
    void rejects_data();
    void rejects();
    void intraday_sessions_and_stamps();
    void index_paths();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestPricesRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestPricesRoutes::cleanupTestCase() { server_.reset(); }

Json TestPricesRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE returns from the enclosing function without a value, which a function returning
    // Json cannot do, so it sits in a lambda. A mismatch is recorded as a failure, but only the
    // lambda ends: the body is still parsed and the caller carries on.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestPricesRoutes::eod_history_and_from()
{
    const Json all = get_json(QStringLiteral("/v1/securities/2001/eod"));
    QCOMPARE(all["currency"], "USD");
    QCOMPARE(all["adjusted"], "split");  // the default
    const Json& bars = all["bars"];
    QVERIFY(bars.size() > 5000);  // the whole stored history
    bool saw_text = false;
    for (std::size_t i = 1; i < bars.size(); ++i) {
        // ISO dates sort as text in calendar order, so a strict less-than rules out duplicate days
        // as well as disorder.
        QVERIFY(bars[i - 1]["date"].get<std::string>() < bars[i]["date"].get<std::string>());
        saw_text = saw_text || bars[i]["close"].is_string();
        QVERIFY(to_float(bars[i]["close"]).has_value());
        QVERIFY(num(bars[i]["low"]) <= num(bars[i]["high"]));
    }
    QVERIFY2(saw_text, "closes are partly served as decimal text");

    // A Saturday: the answer starts on the following Monday and runs to the newest bar.
    const Json from = get_json(QStringLiteral("/v1/securities/2001/eod?from=2024-03-02"));
    QCOMPARE(from["bars"].front()["date"], "2024-03-04");
    QCOMPARE(from["bars"].back()["date"], bars.back()["date"]);
    QCOMPARE(from["bars"].back()["close"], bars.back()["close"]);

    // No bar on a US market holiday; a recent listing starts on its first day of trading.
    std::set<std::string> dates;
    for (const Json& b : bars) dates.insert(b["date"].get<std::string>());
    for (const char* closed : {"2024-11-28", "2024-12-25", "2025-01-09", "2025-07-04"}) QVERIFY2(!dates.count(closed), closed);
    // The day after Thanksgiving has a shortened session and so a bar, which shows that the
    // holiday before it is a single missing day and not a longer gap.
    QVERIFY(dates.count("2024-11-29"));
    QCOMPARE(get_json(QStringLiteral("/v1/securities/2005/eod"))["bars"].front()["date"], "2012-05-18");
    QVERIFY(get_json(QStringLiteral("/v1/securities/2005/eod"))["bars"].size() < bars.size());
}

void TestPricesRoutes::eod_adjustments()
{
    // The window opens before the split and runs to the newest bar, so bar 0 tests the adjusted
    // side and the last bar the side where raw and split agree. Each mode name is appended to the
    // open adjusted= parameter.
    const QString base = QStringLiteral("/v1/securities/2001/eod?from=2020-08-20&adjusted=");
    const Json split = get_json(base + "split");
    const Json raw = get_json(base + "raw");
    const Json total = get_json(base + "total");
    QCOMPARE(raw["adjusted"], "raw");
    QCOMPARE(total["adjusted"], "total");
    QCOMPARE(split["bars"].size(), raw["bars"].size());
    // Before the 4:1 split the raw price is four times the split-adjusted one; after it they agree.
    const Json& s0 = split["bars"][0];
    const Json& r0 = raw["bars"][0];
    QCOMPARE(s0["date"], r0["date"]);
    // A raw close of 500 against a split-adjusted 125 gives exactly 4; the 0.01 of slack absorbs
    // rounding in the served prices.
    QVERIFY(std::abs(num(r0["close"]) / num(s0["close"]) - 4.0) < 0.01);
    QVERIFY(std::abs(num(raw["bars"].back()["close"]) - num(split["bars"].back()["close"])) < 1e-9);
    // Reinvested dividends: equal at the newest bar, below the price series before it.
    QVERIFY(std::abs(num(total["bars"].back()["close"]) - num(split["bars"].back()["close"])) < 0.011);
    QVERIFY(num(total["bars"][0]["close"]) < num(s0["close"]));
}

void TestPricesRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("with_token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no token") << "/v1/securities/2001/eod" << false << 401 << "";
    QTest::newRow("no token intraday") << "/v1/securities/2001/intraday?sessions=1" << false << 401 << "";
    QTest::newRow("no token board") << "/v1/indices/returns" << false << 401 << "";
    QTest::newRow("unknown id") << "/v1/securities/999999/eod" << true << 404 << "no such security";
    // An id that is not a number is answered like an unknown one, with 404 and the same text, not
    // with the 422 used for bad parameters.
    QTest::newRow("text id") << "/v1/securities/AAPL/eod" << true << 404 << "no such security";
    QTest::newRow("unknown intraday") << "/v1/securities/999999/intraday" << true << 404 << "no such security";
    QTest::newRow("bad adjusted") << "/v1/securities/2001/eod?adjusted=dividends" << true << 422 << "";
    QTest::newRow("bad from") << "/v1/securities/2001/eod?from=2024-13-01" << true << 422 << "";
    // 7 lies between the accepted 5 and 90, so the session count is matched against certain values
    // and not against a range.
    QTest::newRow("bad sessions") << "/v1/securities/2001/intraday?sessions=7" << true << 422 << "";
    QTest::newRow("stock on index path") << "/v1/indices/2001/eod" << true << 404 << "";
}

void TestPricesRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(bool, with_token);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const ServerProcess::Reply r = server_->call("GET", path, {}, with_token ? token_ : QString());
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    QVERIFY(body.is_object() && body.contains("detail"));
    if (!detail.isEmpty()) QCOMPARE(QString::fromStdString(body["detail"].get<std::string>()), detail);
}

void TestPricesRoutes::intraday_sessions_and_stamps()
{
    // Oslo publishes 5-minute bars at the finest: one session asks for 1m and is served 5m.
    const Json oslo = get_json(QStringLiteral("/v1/securities/1001/intraday?sessions=1"));
    QCOMPARE(oslo["interval"], "5m");
    QCOMPARE(oslo["requested_interval"], "1m");
    QCOMPARE(oslo["sessions"], 1);
    QCOMPARE(oslo["currency"], "NOK");
    const Json& bars = oslo["bars"];
    // From 09:00 to 16:20 is 440 minutes, or 88 five-minute steps, so this asks for more than half
    // a session.
    QVERIFY(bars.size() > 50);
    // The date fills positions 0 to 9 of the stamp, the T is at 10 and HH:MM at 11 to 15, so a
    // length above 16 means that more follows the minutes.
    const QString first = QString::fromStdString(bars.front()["ts"].get<std::string>());
    QVERIFY2(first.mid(10, 6) == QLatin1String("T09:00") && first.size() > 16, qPrintable(first));  // local open, with seconds and offset
    QVERIFY(bars.back()["volume"].is_null());  // the closing stamp
    QVERIFY(QString::fromStdString(bars.back()["ts"].get<std::string>()).mid(11, 5) == QLatin1String("16:20"));

    // US: five sessions of 5-minute bars from five distinct days, no interval substitution.
    const Json us = get_json(QStringLiteral("/v1/securities/2002/intraday?sessions=5"));
    QCOMPARE(us["interval"], "5m");
    QVERIFY(us["requested_interval"].is_null());
    QCOMPARE(us["sessions"], 5);
    std::set<std::string> days;
    for (const Json& b : us["bars"]) {
        days.insert(b["ts"].get<std::string>().substr(0, 10));
        QVERIFY(num(b["low"]) <= num(b["close"]) && num(b["close"]) <= num(b["high"]));
    }
    QCOMPARE(days.size(), std::size_t(5));
    // Hourly bars fill each session to its close: the closing stamp is at 16:00 (13:00 on a half
    // day), after a shorter last bar.
    const Json hourly = get_json(QStringLiteral("/v1/securities/2002/intraday?sessions=90"));
    QCOMPARE(hourly["interval"], "1h");
    int closings = 0;
    for (const Json& b : hourly["bars"]) {
        const std::string hm = b["ts"].get<std::string>().substr(11, 5);
        if (b["volume"].is_null()) {
            ++closings;
            QVERIFY2(hm == "16:00" || hm == "13:00", hm.c_str());
        } else {
            // Zero-padded HH:MM sorts as text in clock order, so no parsing is needed. A bar with
            // volume must start before the close, hence the strict upper bound.
            QVERIFY2(hm >= "09:30" && hm < "16:00", hm.c_str());
        }
    }
    // Each session contributes one bar without volume, so counting those also counts the sessions:
    // 90 asked for, 90 closing stamps.
    QCOMPARE(closings, 90);
}

void TestPricesRoutes::index_paths()
{
    const Json eod = get_json(QStringLiteral("/v1/indices/9001/eod?from=2024-01-01"));
    QVERIFY(eod["bars"].size() > 100);
    QVERIFY(eod["bars"].front()["date"].get<std::string>() >= "2024-01-01");

    const Json board = get_json(QStringLiteral("/v1/indices/returns"));
    QVERIFY(board["asof"].is_string());
    const Json& list = board["indices"];
    QVERIFY(list.size() >= 10);
    QCOMPARE(list[0]["code"], "GSPC");
    int us = 0;
    // Counts the entries backed by a security; the continue below skips the others before they are
    // counted, and the closes request further down must list exactly this many.
    std::size_t listed = 0;
    for (const Json& e : list) {
        for (const char* k : {"code", "name", "currency", "region", "country", "last", "date", "security_id", "returns"})
            QVERIFY2(e.contains(k), k);
        // An index not set up as a security keeps its entry with nothing stored.
        if (e["security_id"].is_null()) {
            QVERIFY(e["last"].is_null());
            continue;
        }
        ++listed;
        for (const char* k : {"1d", "1w", "1m", "ytd", "ytd_cur"}) QVERIFY2(to_float(e["returns"][k]).has_value(), k);
        if (e["country"] == "US") ++us;
    }
    QCOMPARE(us, 3);  // GP shows only the first two of a market

    const Json closes = get_json(QStringLiteral("/v1/indices/board/closes?days=30"));
    QCOMPARE(closes["indices"].size(), listed);
    QVERIFY(closes["indices"][0]["closes"].size() >= 15);
}

QTEST_MAIN(TestPricesRoutes)
#include "test_prices_routes.moc"
