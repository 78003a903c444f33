// The daily valuation ratios of the stand-in: their members and wire forms as the terminal
// reads them, agreement with the metrics snapshot (the newest ratios are its own), their walk
// with the close, and the refusals.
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

// NaN stands for a missing or unreadable value: it fails every ordered comparison, and std::isnan
// can tell it from a real ratio, which the snapshot test relies on.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// The tolerance scales with the larger magnitude: 20 and 20.03 differ by 0.03, within 0.2 percent
// of 20.03 (about 0.04). Two zeros count as near, and NaN on either side gives false.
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
    // The lambda absorbs the bare return inside QCOMPARE, which would not compile in a function
    // that returns Json. A wrong status therefore fails the test without stopping this function.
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
    // One value a trading day over the ten reported years: the days of the bars.
    const QString first = QString::fromStdString(a["dates"].front().get<std::string>());
    QVERIFY(QDate::fromString(first, Qt::ISODate) < QDate::currentDate().addYears(-9));
    // Asking for bars from the first ratio day gives both answers the same span, so their sizes
    // and end dates can be compared directly.
    const Json eod = get_json(QStringLiteral("/v1/securities/2001/eod?adjusted=split&from=") + first);
    QCOMPARE(n, eod["bars"].size());
    QCOMPARE(a["dates"].front(), eod["bars"].front()["date"]);
    QCOMPARE(a["dates"].back(), eod["bars"].back()["date"]);
    for (std::size_t i = 1; i < n; ++i) QVERIFY(a["dates"][i - 1].get<std::string>() < a["dates"][i].get<std::string>());

    bool text = false, number = false;
    for (const char* key : {"pe_ttm", "dividend_yield", "pb"}) {
        // Each series is a column parallel to dates: the value at index i belongs to the day at
        // index i, so a day without a ratio must hold null and not be left out.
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
    // Equal sizes mean that no day was lost when dates and values were paired.
    QCOMPARE(pb.size(), n);
    for (const auto& p : pb) QVERIFY(p.second > 0 && p.second < 200);
    // The yield is a fraction; AAPL pays.
    const DatedValues dy = r.points(QStringLiteral("dividend_yield"));
    // A yield of half a percent has to arrive as 0.005. Sent in percent as 0.5 it would break the
    // upper bound, so this check fixes the unit.
    QVERIFY(dy.back().second > 0 && dy.back().second < 0.1);
    QVERIFY(r.points(QStringLiteral("ev_ebit")).empty());  // not asked for
}

void TestRatiosRoutes::newest_ratios_are_the_snapshots_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("AAPL") << 2001;
    QTest::newRow("EQNR") << 1001;
    QTest::newRow("AKRBP") << 1008;
    QTest::newRow("SHEL, a half-year filer") << 3001;
}

void TestRatiosRoutes::newest_ratios_are_the_snapshots()
{
    QFETCH(int, id);
    const QString base = QStringLiteral("/v1/securities/%1").arg(id);
    const Json a = get_json(base + QStringLiteral("/ratios?keys=pe_ttm,pb,ps_ttm,ev_ebitda,ev_ebit"));
    const Json m = get_json(base + QStringLiteral("/metrics"))["metrics"];
    const RatiosHistory r = read_ratios(a);
    // The metrics answer is not asked for a price-to-sales ratio, so the expected one is built
    // from this: a market cap of 300 on revenue of 100 gives 3.
    const double cap = num(m["market_cap"]);
    for (const auto& [key, expect] : std::vector<std::pair<QString, double>>{
             {"pe_ttm", num(m["pe_ttm"])},
             {"pb", num(m["pb"])},
             {"ps_ttm", cap / num(m["revenue_ttm"])},
             {"ev_ebitda", num(m["ev_ebitda"])},
             {"ev_ebit", num(m["ev_ebit"])}}) {
        // A key that the answer lacks gives an empty column here, which the next check turns into
        // a failure before back() is called on it.
        const auto values = r.series.value(key);
        QVERIFY(!values.empty());
        if (std::isnan(expect)) {
            QVERIFY2(!values.back(), qPrintable(key));  // undefined on losses: null, never 0
            continue;
        }
        // The value is tested for presence first, because near_rel dereferences it. The slack is
        // 0.2 percent, so an expected ratio of 20 may be off by about 0.04. In the message -1
        // stands for a null.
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
    // Closes are looked up by day and not by index, so the comparison does not depend on the two
    // answers lining up position by position.
    QHash<QString, double> close;
    for (const Candle& c : read_eod(eod).bars) close.insert(c.day, c.close);
    const auto& n = pb.size();
    // Dividing P/B by the close leaves one over the book value per share: 2.00 at a close of 200
    // and 2.02 at 202 both give 0.01. Two neighbouring days should agree on it unless a new report
    // falls between them.
    const double k1 = pb[n - 1].second / close.value(pb[n - 1].first);
    const double k2 = pb[n - 2].second / close.value(pb[n - 2].first);
    QVERIFY(near_rel(k1, k2, 1e-3));
    // Years back the company was smaller: the multiple per unit of price differs.
    const double k0 = pb.front().second / close.value(pb.front().first);
    // A ratio scaled from today's book value over the whole history would give the same quotient
    // at both ends; a gap above 2 percent shows that older figures were used.
    QVERIFY(!near_rel(k0, k1, 0.02));
}

void TestRatiosRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("no keys") << "/v1/securities/2001/ratios" << 422;
    // One known key does not rescue the request: an unknown key beside it refuses the whole list
    // instead of being dropped from the answer.
    QTest::newRow("unknown key") << "/v1/securities/2001/ratios?keys=pe_ttm,roe" << 422;
    // The trailing comma leaves an empty last element, which is refused and not ignored.
    QTest::newRow("empty key") << "/v1/securities/2001/ratios?keys=pe_ttm," << 422;
    QTest::newRow("index ratios") << "/v1/securities/9001/ratios?keys=pe_ttm" << 404;
    QTest::newRow("unknown id") << "/v1/securities/99999999/ratios?keys=pe_ttm" << 404;
    // The text starts with a valid id, so the whole segment has to be digits for this to end in
    // 404.
    QTest::newRow("id not digits") << "/v1/securities/2001x/ratios?keys=pe_ttm" << 404;
}

void TestRatiosRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    QVERIFY(Json::parse(r.body.toStdString(), nullptr, false).contains("detail"));
    // No answer without a token.
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/securities/2001/ratios?keys=pb")).status, 401);
}

QTEST_MAIN(TestRatiosRoutes)
#include "test_ratios_routes.moc"
