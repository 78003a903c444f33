// The forecast editions, the surprises feed and the world monitor as the stand-in serves them
// on the suite's clock: who may read them, what a query may ask, and answers that hold
// together (editions in order by source, scores only with eight earlier surprises, coverage
// counts that are the cells served).
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// The server and token are set once in initTestCase and only read afterwards. The expected dates
// and counts below are fixed numbers, so they hold only while the server's clock stands on the
// suite's day, 2026-11-18.
class TestOutlookRoutes : public QObject {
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

    void refusals_data();
    void refusals();
    void editions_by_source();
    void surprises_scored_on_earlier_prints();
    void monitor_counts_what_it_serves();

private:
    // Any status but 200 is logged and gives a null Json, so an error body is not mistaken for
    // data. Tests of refusals call the server directly for that reason.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) qWarning() << path << r.status << r.body.left(200);
        return r.status == 200 ? Json::parse(r.body.toStdString(), nullptr, false) : Json();
    }
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestOutlookRoutes::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");
    // The first four rows ask each route without a token, with queries that are otherwise good
    // where one is needed, so the 401 can only come from the missing sign-in.
    QTest::newRow("catalog needs a token") << "/v1/macro/forecasts/catalog" << false << 401;
    QTest::newRow("forecasts need a token") << "/v1/macro/forecasts?country=US&indicator=UNEMP" << false << 401;
    QTest::newRow("surprises need a token") << "/v1/events/surprises?country=US" << false << 401;
    QTest::newRow("monitor needs a token") << "/v1/macro/monitor" << false << 401;
    QTest::newRow("unknown country") << "/v1/macro/forecasts?country=XX&indicator=UNEMP" << true << 404;
    QTest::newRow("unknown indicator") << "/v1/macro/forecasts?country=US&indicator=PMI" << true << 404;
    // An unknown country or indicator is 404, but an unknown source is 422: it is a filter on the
    // forecasts, not the thing asked for.
    QTest::newRow("unknown source") << "/v1/macro/forecasts?country=US&indicator=UNEMP&source=wb" << true << 422;
    QTest::newRow("surprises without a country") << "/v1/events/surprises" << true << 422;
    QTest::newRow("from that is no date") << "/v1/events/surprises?country=US&from=soon" << true << 422;
    // A well-formed date that is refused for its distance, unlike "soon" above, which is no date
    // at all.
    QTest::newRow("from too far back") << "/v1/events/surprises?country=US&from=2020-01-01" << true << 422;
}

void TestOutlookRoutes::refusals()
{
    QFETCH(QString, path);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, signed_in ? token_ : QString());
    QCOMPARE(r.status, status);
    // The refusal must also be JSON with a detail; a body that does not parse contains no key and
    // fails here.
    QVERIFY(Json::parse(r.body.toStdString(), nullptr, false).contains("detail"));
}

void TestOutlookRoutes::editions_by_source()
{
    // The country and indicator are sent in lower case and the country comes back as NO, so the
    // lookup ignores case.
    const Json all = get(QStringLiteral("/v1/macro/forecasts?country=no&indicator=cpi.yoy"));
    QCOMPARE(all["country"].get<std::string>(), std::string("NO"));
    QCOMPARE(all["unit"].get<std::string>(), std::string("% y/y"));
    // 18 November 2026: the IMF's October edition is out, the OECD's December one is not.
    std::map<std::string, std::vector<std::string>> by_source;
    // The editions are appended in the order served, so the sort check below tests the server's
    // order and not one made here.
    for (const Json& v : all["vintages"]) by_source[v["source"].get<std::string>()].push_back(v["vintage"].get<std::string>());
    QCOMPARE(by_source["imf"].size(), std::size_t(8));
    QCOMPARE(by_source["oecd"].size(), std::size_t(7));
    QCOMPARE(by_source["imf"].back(), std::string("2026-10"));
    QCOMPARE(by_source["oecd"].back(), std::string("2026-06"));
    // Editions are written as year and month, such as 2026-06 and 2026-10, so text order is date
    // order.
    for (const auto& [source, list] : by_source) QVERIFY(std::is_sorted(list.begin(), list.end()));
    for (const Json& v : all["vintages"]) {
        const int published = std::stoi(v["vintage"].get<std::string>().substr(0, 4));
        for (const Json& x : v["values"]) {
            // A year before the edition's own counts as an estimate: in 2026-10 the value for 2025
            // is one, and those for 2026 and later are forecasts.
            QCOMPARE(x["is_estimate"].get<bool>(), x["target_year"].get<int>() < published);
            // The value may arrive as a string or as a number, and both are read.
            const double value = x["value"].is_string() ? std::stod(x["value"].get<std::string>()) : x["value"].get<double>();
            // A wide band for yearly inflation in percent, which would catch a value in the wrong
            // unit, such as an index level.
            QVERIFY(value > -2 && value < 9);
        }
    }
    const Json imf = get(QStringLiteral("/v1/macro/forecasts?country=NO&indicator=CPI.YOY&source=imf"));
    QCOMPARE(imf["vintages"].size(), std::size_t(8));
    for (const Json& v : imf["vintages"]) QCOMPARE(v["source"].get<std::string>(), std::string("imf"));
}

void TestOutlookRoutes::surprises_scored_on_earlier_prints()
{
    const Json us = get(QStringLiteral("/v1/events/surprises?country=US&from=2024-11-17"));
    const Json& releases = us["releases"];
    QVERIFY(releases.size() > 100);
    std::string last;
    for (const Json& r : releases) {
        const std::string ts = r["ts"].get<std::string>();
        // The bare date sorts before any timestamp on that day, so the first day is included in
        // full. The upper end is the suite's clock, so no later release may appear. Equal times
        // are allowed, as several releases can come out together.
        QVERIFY(ts >= "2024-11-17" && ts <= "2026-11-18T15:00:00Z" && ts >= last);
        last = ts;
        // One direction only: fewer than eight observations means no score, but a release with
        // eight or more may still have none.
        if (r["n_obs"].get<int>() < 8) QVERIFY(r["std_surprise"].is_null());
        if (!r["std_surprise"].is_null()) QVERIFY(std::abs(r["std_surprise"].get<double>()) < 10);
    }
    // The composite runs day by day from `from` to the newest day with a scored release,
    // each value a mean of scores.
    std::string newest_scored;
    // The first ten characters of the timestamp are its date. The maximum is taken over scored
    // releases only, since one without a score does not extend the composite.
    for (const Json& r : releases)
        if (!r["std_surprise"].is_null()) newest_scored = std::max(newest_scored, r["ts"].get<std::string>().substr(0, 10));
    const Json& composite = us["composite"];
    QCOMPARE(composite.front()["date"].get<std::string>(), std::string("2024-11-17"));
    QCOMPARE(composite.back()["date"].get<std::string>(), newest_scored);
    // Both ends have a row while daysTo counts steps, hence the + 1: 17 to 19 November is two
    // steps and three rows. Together with the first and last dates this shows that no day is left
    // out.
    QCOMPARE(composite.size(), std::size_t(QDate(2024, 11, 17).daysTo(QDate::fromString(QString::fromStdString(newest_scored), Qt::ISODate)) + 1));
    for (const Json& c : composite)
        if (!c["value"].is_null()) QVERIFY(std::abs(c["value"].get<double>()) < 5);
    // The feed's own codes only: GB is UK there.
    const Json gb = get(QStringLiteral("/v1/events/surprises?country=GB"));
    // GB is answered with empty lists and not refused. The UK query after it shows that the
    // releases exist under the other code.
    QVERIFY(gb["releases"].empty() && gb["composite"].empty());
    QVERIFY(!get(QStringLiteral("/v1/events/surprises?country=UK"))["releases"].empty());
}

void TestOutlookRoutes::monitor_counts_what_it_serves()
{
    const Json m = get(QStringLiteral("/v1/macro/monitor"));
    QCOMPARE(m["as_of"].get<std::string>(), std::string("2026-11-18"));
    QCOMPARE(m["countries"].size(), std::size_t(15));
    std::map<std::string, int> per_metric;
    int inherited = 0, computed = 0;
    for (const Json& c : m["cells"]) {
        // Indexing the map starts a metric at zero, so one with no cells still compares correctly
        // with its served count below.
        ++per_metric[c["metric"].get<std::string>()];
        inherited += c["inherited"].get<bool>() ? 1 : 0;
        computed += c["basis"].get<std::string>().find("computed") != std::string::npos ? 1 : 0;
        // A negative age would mean a cell dated after the monitor's own day.
        QCOMPARE(c["age_days"].get<int>() >= 0, true);
        QVERIFY(c["spark"].size() >= 20);
    }
    int in_grid = 0;
    for (const Json& metric : m["metrics"]) {
        const std::string key = metric["key"].get<std::string>();
        QCOMPARE(metric["countries"].get<int>(), per_metric[key]);
        // wages_yoy has cells but is left out of the grid's filled count. The inherited and
        // computed counts above do include its cells.
        if (key != "wages_yoy") in_grid += per_metric[key];
        if (key == "cli") QCOMPARE(metric["anchor"].get<double>(), 100.0);
    }
    const Json& coverage = m["coverage"];
    QCOMPARE(coverage["filled"].get<int>(), in_grid);
    QCOMPARE(coverage["total"].get<int>(), 105);
    // The fixed number catches a change in the data, and the next line catches a coverage figure
    // that no longer agrees with the cells.
    QCOMPARE(coverage["inherited"].get<int>(), 7);
    QCOMPARE(coverage["inherited"].get<int>(), inherited);
    QCOMPARE(coverage["computed"].get<int>(), computed);
}

QTEST_MAIN(TestOutlookRoutes)
#include "test_outlook_routes.moc"
