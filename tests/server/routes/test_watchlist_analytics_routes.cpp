// The end-of-day board of a watchlist: one row per security in the list's order with its
// returns, 52-week range, volatility, next report and news over the asked window; refusals
// of a bad window; no account reads another's board.
#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Takes a figure sent as text or as a JSON number, so "101.5" and 101.5 both give 101.5. There is
// no fallback: null or text that is not a number throws.
double number(const Json& v) { return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>(); }

}  // namespace

// Both tests read the demo account's first watchlist through one shared server, and neither
// changes it. The private json helper makes the requests and checks each status.
class TestWatchlistAnalyticsRoutes : public QObject {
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

    void the_board_of_a_list()
    {
        const Json lists = json("GET", QStringLiteral("/v1/watchlists"), token_, 200);
        // Needs the demo account to have at least one list.
        const qint64 id = lists["watchlists"][0]["id"].get<qint64>();
        const Json list = json("GET", QStringLiteral("/v1/watchlists/%1").arg(id), token_, 200);
        // 168 hours is seven days.
        const Json board = json("GET", QStringLiteral("/v1/watchlists/%1/analytics?hours=168").arg(id), token_, 200);
        QCOMPARE(board["rows"].size(), list["items"].size());
        QCOMPARE(board["shown"].get<int>(), int(list["items"].size()));
        QCOMPARE(board["names"].get<int>(), int(list["items"].size()));
        // Rows and items are matched by index, so this checks the order of the board as well as
        // its contents.
        for (std::size_t i = 0; i < board["rows"].size(); ++i) {
            const Json& r = board["rows"][i];
            QCOMPARE(r["security_id"], list["items"][i]["security_id"]);
            QVERIFY(number(r["last_close"]) > 0);
            for (const char* k : {"return_1d", "return_1m", "return_12m", "volatility_30d"}) {
                QVERIFY2(r[k].is_number() && std::isfinite(r[k].get<double>()), k);
                // Returns and volatility are fractions: 12 % is 0.12. The limit of 5 (500 %)
                // catches wild values and also a 12 % sent as 12.
                QVERIFY2(std::abs(r[k].get<double>()) < 5, k);
            }
            const double place = r["pct_of_52w_range"].get<double>();
            // The place runs from 0 at the low to 1 at the high. A close of 90 in a range of 80 to
            // 120 sits at 0.25, which is 25 % below the high and 12.5 % above the low. The limits
            // are inclusive because the close may itself be the high or the low.
            QVERIFY(place >= 0 && place <= 1);
            QVERIFY(r["pct_from_52w_high"].get<double>() <= 0 && r["pct_from_52w_low"].get<double>() >= 0);
            QVERIFY(r["news_articles"].is_number_integer());
            QVERIFY(!r["date"].get<std::string>().empty());
        }
        QCOMPARE(board["coverage"]["names"].get<int>(), int(list["items"].size()));
        // The week contains the last six hours, so it can't count fewer articles than they do.
        // Equal counts are fine when the news is older or there is none.
        QVERIFY(board["coverage"]["news_articles"].get<int>() >=
                json("GET", QStringLiteral("/v1/watchlists/%1/analytics?hours=6").arg(id), token_, 200)["coverage"]["news_articles"].get<int>());
        QVERIFY(!board["asof"]["to"].is_null());
    }

    void refusals_and_ownership()
    {
        const qint64 id = json("GET", QStringLiteral("/v1/watchlists"), token_, 200)["watchlists"][0]["id"].get<qint64>();
        // 0 and 721 are whole numbers out of range (721 is one hour over 30 days), while x and 1.5
        // are not whole numbers. All get 422.
        for (const char* hours : {"0", "721", "x", "1.5"})
            json("GET", QStringLiteral("/v1/watchlists/%1/analytics?hours=%2").arg(id).arg(QLatin1String(hours)), token_, 422);
        const QString other_token = server_->new_account(QStringLiteral("wla-second@tavrel.test"));
        // A list of another account answers 404, the same as the unknown id below. An empty token
        // from new_account would show up here as a 401.
        json("GET", QStringLiteral("/v1/watchlists/%1/analytics").arg(id), other_token, 404);
        json("GET", QStringLiteral("/v1/watchlists/999999/analytics"), token_, 404);
        json("GET", QStringLiteral("/v1/watchlists/%1/analytics").arg(id), QString(), 401);
    }

private:
    // Checks the status and returns the parsed body. An empty body gives a null value, which keeps
    // it apart from the discarded value of a body that is not JSON.
    Json json(const QByteArray& method, const QString& path, const QString& token, int expect)
    {
        const ServerProcess::Reply r = server_->call(method, path, {}, token);
        if (r.status != expect) qWarning() << method << path << r.status << r.body.left(300);
        // The lambda takes QCOMPARE's bare return, which a function returning Json can't contain.
        // The failure is recorded and the helper goes on.
        [&] { QCOMPARE(r.status, expect); }();
        return r.body.isEmpty() ? Json() : Json::parse(r.body.toStdString(), nullptr, false);
    }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestWatchlistAnalyticsRoutes)
#include "test_watchlist_analytics_routes.moc"
