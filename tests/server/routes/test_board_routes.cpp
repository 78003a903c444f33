// The index list, the currency and commodity return boards: shapes, the joins readers rely
// on, the windows measured, and the refused parameters.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <set>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

double num(const Json& v) { return to_float(v).value_or(-1e300); }

}  // namespace

class TestBoardRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void index_list_and_unlisted_index();
    void fx_returns_against_a_base();
    void fx_closes_only_when_asked();
    void commodity_windows_rank_and_join();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestBoardRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestBoardRoutes::cleanupTestCase() { server_.reset(); }

Json TestBoardRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestBoardRoutes::index_list_and_unlisted_index()
{
    const Json board = get_json(QStringLiteral("/v1/indices"));
    const Json returns = get_json(QStringLiteral("/v1/indices/returns"));
    QVERIFY(board["indices"].is_array());
    // The same configured order as the returns board; GSPC is there with its id.
    QCOMPARE(board["indices"].size(), returns["indices"].size());
    for (std::size_t i = 0; i < board["indices"].size(); ++i)
        QCOMPARE(board["indices"][i]["code"], returns["indices"][i]["code"]);
    QCOMPARE(board["indices"][0]["code"], "GSPC");
    QCOMPARE(board["indices"][0]["security_id"], 9001);
    // An index that is not set up as a security: no id, nothing stored, every return null.
    const Json& hsi = board["indices"].back();
    QCOMPARE(hsi["code"], "HSI");
    QVERIFY(hsi["security_id"].is_null());
    const Json& hsi_returns = returns["indices"].back();
    QVERIFY(hsi_returns["last"].is_null() && hsi_returns["date"].is_null() && hsi_returns["security_id"].is_null());
    for (const char* w : {"1d", "1w", "1m", "ytd", "ytd_cur"}) QVERIFY(hsi_returns["returns"][w].is_null());
    // The dollar restatement differs from the local return by what the currency did; the
    // dollar index's are equal.
    for (const Json& e : returns["indices"]) {
        if (e["security_id"].is_null()) continue;
        const double ytd = num(e["returns"]["ytd"]), cur = num(e["returns"]["ytd_cur"]);
        if (e["currency"] == "USD")
            QVERIFY(std::abs(ytd - cur) < 1e-3);
        else
            QVERIFY2(std::abs(ytd - cur) > 1e-6, e["code"].get<std::string>().c_str());
    }
    const Json closes = get_json(QStringLiteral("/v1/indices/board/closes?days=30"));
    for (const Json& e : closes["indices"]) QVERIFY(e["code"] != "HSI");
}

void TestBoardRoutes::fx_returns_against_a_base()
{
    const Json usd = get_json(QStringLiteral("/v1/fx/returns"));
    QCOMPARE(usd["base"], "USD");
    const QDate day = QDate::fromString(QString::fromStdString(usd["date"].get<std::string>()), Qt::ISODate);
    QVERIFY(day.isValid() && day.dayOfWeek() <= 5 && day <= server_->today());
    std::set<std::string> listed;
    double nok_in_usd = 0, eur_in_usd = 0, jpy_in_usd = 0;
    for (const Json& r : usd["currencies"]) {
        listed.insert(r["currency"].get<std::string>());
        QVERIFY(!r.contains("closes"));
        for (const char* w : {"1d", "1w", "1m", "ytd"}) QVERIFY2(to_float(r["change_pct"][w]).has_value(), w);
        if (r["currency"] == "NOK") nok_in_usd = num(r["spot"]);
        if (r["currency"] == "EUR") eur_in_usd = num(r["spot"]);
        if (r["currency"] == "JPY") jpy_in_usd = num(r["spot"]);
    }
    QVERIFY(!listed.count("USD"));  // the base is not listed against itself
    QVERIFY(listed.count("NOK") && listed.count("EUR") && listed.count("JPY"));
    QVERIFY(nok_in_usd > 0.06 && nok_in_usd < 0.14);
    QVERIFY(jpy_in_usd > 0.004 && jpy_in_usd < 0.011);

    // Against NOK: the same fixings crossed, and a change against the base mirrors the base's.
    const Json nok = get_json(QStringLiteral("/v1/fx/returns?base=nok"));
    QCOMPARE(nok["base"], "NOK");
    QCOMPARE(nok["date"], usd["date"]);
    for (const Json& r : nok["currencies"]) {
        QVERIFY(r["currency"] != "NOK");
        if (r["currency"] == "USD") QVERIFY(std::abs(num(r["spot"]) - 1.0 / nok_in_usd) / (1.0 / nok_in_usd) < 2e-3);
        if (r["currency"] == "EUR")
            QVERIFY(std::abs(num(r["spot"]) - eur_in_usd / nok_in_usd) / (eur_in_usd / nok_in_usd) < 2e-3);
    }
    // Deterministic: the same answer twice.
    QCOMPARE(get_json(QStringLiteral("/v1/fx/returns?base=NOK")), nok);
}

void TestBoardRoutes::fx_closes_only_when_asked()
{
    const Json fx = get_json(QStringLiteral("/v1/fx/returns?base=USD&closes_days=30"));
    for (const Json& r : fx["currencies"]) {
        QVERIFY(r["closes"].is_array());
        QVERIFY(r["closes"].size() >= 18 && r["closes"].size() <= 23);  // fixing days in 30 calendar days
        // The newest close is the spot; the one before it measures the day's change.
        const Json& c = r["closes"];
        QVERIFY(std::abs(num(c.back()) - num(r["spot"])) / num(r["spot"]) < 1e-3);
        const double last = num(c.back()), before = num(c[c.size() - 2]);
        const double one_day = (last / before - 1.0) * 100.0;
        // Within what the closes' rounding allows: half a unit of their last decimal on each
        // (0.1054 against 0.1051 moves a change by up to 0.1 %).
        const auto half_unit = [](const Json& v) {
            const std::string text = v.dump();
            const std::size_t dot = text.find('.');
            return 0.5 * std::pow(10.0, -double(dot == std::string::npos ? 0 : text.size() - dot - 1));
        };
        const double slack = 100.0 * (half_unit(c.back()) / last + half_unit(c[c.size() - 2]) / before) + 0.01;
        QVERIFY2(std::abs(one_day - num(r["change_pct"]["1d"])) < slack, r["currency"].get<std::string>().c_str());
    }
}

void TestBoardRoutes::commodity_windows_rank_and_join()
{
    std::set<std::string> codes_of_1d;
    for (const char* window : {"1d", "1w", "1m", "ytd"}) {
        const Json board = get_json(QStringLiteral("/v1/commodities/returns?window=%1").arg(QLatin1String(window)));
        const Json& rows = board["returns"];
        QVERIFY(rows.is_array() && rows.size() >= 6);
        int with = 0;
        std::optional<double> previous;
        bool nulls_started = false;
        std::set<std::string> codes;
        for (const Json& r : rows) {
            QVERIFY(codes.insert(r["code"].get<std::string>()).second);  // unique
            QVERIFY(!r.contains("closes"));
            const auto change = to_float(r["change_pct"]);
            if (!change) {
                nulls_started = true;
                continue;
            }
            QVERIFY2(!nulls_started, "entries without a change come last");
            if (previous) QVERIFY(*change <= *previous);  // best first
            previous = change;
            ++with;
            QVERIFY(r["security_id"].is_number_integer());
        }
        QCOMPARE(board["coverage"]["with_data"].get<int>(), with);
        QCOMPARE(board["coverage"]["entries"].get<int>(), int(rows.size()));
        QVERIFY(board["start"].is_string() && board["end"].is_string());
        QVERIFY(board["start"].get<std::string>() < board["end"].get<std::string>());
        // Every window lists the same commodities (readers join them by code).
        if (codes_of_1d.empty())
            codes_of_1d = codes;
        else
            QVERIFY(codes == codes_of_1d);
    }
    // The same commodities as the commodity board, which readers join by code.
    std::set<std::string> board_codes;
    const Json commodities = get_json(QStringLiteral("/v1/commodities"));
    for (const Json& c : commodities["commodities"]) {
        board_codes.insert(c["code"].get<std::string>());
        // The day's change is the served prices' own: last over last less change, to the cent.
        if (c["change_pct"].is_null()) continue;
        const double last = num(c["last"]), prev = last - num(c["change"]);
        QVERIFY2(std::abs((last / prev - 1.0) * 100.0 - num(c["change_pct"])) <= 0.0051, c.dump().c_str());
    }
    QVERIFY(board_codes == codes_of_1d);
    const Json with_closes = get_json(QStringLiteral("/v1/commodities/returns?window=1d&closes_days=30"));
    for (const Json& r : with_closes["returns"]) {
        QVERIFY(r["closes"].is_array());
        if (!r["last"].is_null()) QVERIFY(std::abs(num(r["closes"].back()) - num(r["last"])) < 1e-6);
        // The 1d change is worked from the two newest closes it serves.
        const std::size_t n = r["closes"].size();
        if (n >= 2 && !r["change_pct"].is_null()) {
            const double from_closes = (num(r["closes"][n - 1]) / num(r["closes"][n - 2]) - 1.0) * 100.0;
            QVERIFY2(std::abs(from_closes - num(r["change_pct"])) <= 0.0051, r.dump().c_str());
        }
    }
}

void TestBoardRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("unknown base") << "/v1/fx/returns?base=XXX";
    QTest::newRow("base with a slash") << "/v1/fx/returns?base=US%2FD";
    QTest::newRow("closes_days 0") << "/v1/fx/returns?closes_days=0";
    QTest::newRow("closes_days text") << "/v1/fx/returns?closes_days=thirty";
    QTest::newRow("closes_days huge") << "/v1/commodities/returns?window=1d&closes_days=99999";
    QTest::newRow("window") << "/v1/commodities/returns?window=2y";
}

void TestBoardRoutes::rejects()
{
    QFETCH(QString, path);
    const Json body = get_json(path, 422);
    QVERIFY(body["detail"].is_string());
}

QTEST_GUILESS_MAIN(TestBoardRoutes)
#include "test_board_routes.moc"
