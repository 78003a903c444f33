/*
 * Checks the macro series routes of a running server: the catalogue, the latest values and the
 * observation histories with their transforms. One server and one demo token are set up first and
 * shared by the tests, which only read. Most requests pass through get(), which turns a reply into
 * JSON; the tests for refused requests call the server directly because the status is what they
 * compare. Expected figures are either fixed facts about a series or recomputed from a second
 * request.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row that
// slot adds. Renaming one of a pair without the other breaks the link.
class TestMacroRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void bearer_required_data();
    void bearer_required();
    void catalogue_serves_dashboard_keys_data();
    void catalogue_serves_dashboard_keys();
    void latest_rows();
    void latest_filters();
    void observations_shape_and_anchor();
    void observations_errors_data();
    void observations_errors();
    void recession_indicator_spans();
    void transforms_and_from();

private:
    Json get(const QString& path, int expected_status = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestMacroRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestMacroRoutes::cleanupTestCase() { server_.reset(); }

// An unexpected status is logged and gives a null Json without marking the test failed. Callers
// notice because is_array() is false, size() is 0 and at() throws on null.
Json TestMacroRoutes::get(const QString& path, int expected_status)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expected_status) {
        qWarning() << path << r.status << r.body.left(200);
        return Json();
    }
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestMacroRoutes::bearer_required_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("catalogue") << "/v1/macro/series";
    QTest::newRow("latest") << "/v1/macro/latest?keys=US.UNRATE";
    QTest::newRow("observations") << "/v1/macro/series/US.UNRATE/observations";
}

void TestMacroRoutes::bearer_required()
{
    QFETCH(QString, path);
    QCOMPARE(server_->call("GET", path).status, 401);
    // An unknown token must be refused just like a missing one.
    QCOMPARE(server_->call("GET", path, {}, QStringLiteral("not-a-token")).status, 401);
}

void TestMacroRoutes::catalogue_serves_dashboard_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("frequency");
    // Each pair is a series key and the frequency code the catalogue must give for it.
    const char* rows[][2] = {
        {"US.UNRATE", "M"}, {"US.PAYEMS", "M"}, {"US.CPIAUCSL", "M"}, {"US.FEDFUNDS", "M"}, {"US.GDPC1", "Q"},
        {"US.DGS10", "D"}, {"US.DGS2", "D"}, {"US.T10Y2Y", "D"}, {"US.WALCL", "W"}, {"US.RRPONTSYD", "D"},
        {"US.WTREGEN", "W"}, {"US.RECESSION.DAILY", "D"}, {"NO.POLICY_RATE", "D"}, {"NO.CPI", "M"},
        {"NO.UNEMPLOYMENT", "M"}, {"EA.HICP", "M"}, {"GB.BANK_RATE", "D"},
        {"US.SAHM", "M"}, {"US.RECESSION", "M"}, {"US.SPREAD.10Y3M", "D"}, {"US.GDPNOW", "Q"},
        {"US.CLAIMS.INITIAL.MA4", "W"}, {"US.JOLTS.QUITS.RATE", "M"}, {"US.FED.RRP", "W"}, {"US.RRP.ON", "D"},
        {"US.REAL.30Y", "D"}, {"US.YIELD.7Y", "D"}, {"EA.EXPINF.SPF.LT", "Q"}, {"KR.CLI", "M"},
        {"US.OIL.CUSHING", "W"}, {"US.NG.HH", "D"}, {"JP.REER", "M"}, {"CA.POLICY_RATE", "D"},
        {"US.VIX.GOLD", "D"}, {"US.SEP.FFR.MEDIAN", "A"}, {"US.SEP.PCE.MEDIAN.LR", "Q"}, {"NO.NOWA", "D"},
        {"US.FED_TARGET_UPPER", "D"}, {"US.GDP.POTENTIAL", "Q"}, {"DE.YIELD.10Y.M", "M"}, {"SE.GDP.GROWTH", "Q"},
        {"NO.HP.NORDNORGE", "Q"}, {"NO.SQM.STAVANGER.FLAT", "Q"}, {"NO.RENT.CPI", "M"}, {"NO.MAT.REBAR", "M"},
        {"NO.TKI.CONSTR", "Q"}, {"NO.BYGG.DONE.LR", "A"}, {"NO.MIG.BERGEN.OUT", "Q"}, {"NO.FCI.HOUSING", "D"},
        {"NO.K2.HH.STOCK", "M"}, {"SE.PPI.CONCART", "M"}, {"NO.HB.STARTLOAN.OSLO", "A"}};
    // The key doubles as the row name, so a failure names the series and a single one can be run
    // from the command line.
    for (const auto& r : rows) QTest::newRow(r[0]) << r[0] << r[1];
}

void TestMacroRoutes::catalogue_serves_dashboard_keys()
{
    QFETCH(QString, key);
    QFETCH(QString, frequency);
    // Being static, the catalogue is fetched on the first row and reused for the rest. A failed
    // first fetch therefore stays null and fails the later rows too.
    static const Json catalogue = get(QStringLiteral("/v1/macro/series"));
    QVERIFY(catalogue.is_array());
    // Points into the static catalogue, so it stays valid after the loop.
    const Json* row = nullptr;
    for (const Json& r : catalogue)
        if (r.value("key", "") == key.toStdString()) row = &r;
    // Leaves the test when the key was not found, before row is dereferenced below.
    QVERIFY2(row, qPrintable(key));
    QCOMPARE(QString::fromStdString(row->value("frequency", "")), frequency);
    // The country must be the part of the key before the first dot: US.CLAIMS.INITIAL.MA4 gives
    // US.
    QCOMPARE(QString::fromStdString(row->value("country", "")), key.section('.', 0, 0));
    const QString category = QString::fromStdString(row->value("category", ""));
    QVERIFY(!category.isEmpty() && category == category.toLower());
    QVERIFY(row->contains("title") && row->contains("unit") && row->at("stale").is_boolean());
}

void TestMacroRoutes::latest_rows()
{
    // Repeats and unknown keys, with the comma sent both raw and encoded.
    const Json rows = get(QStringLiteral("/v1/macro/latest?keys=US.UNRATE%2CNO.SUCH,US.UNRATE,NO.RENT.OFFICE,US.WALCL"));
    // The order of the reply matters from here on, because later checks address rows by index.
    QVERIFY(rows.is_array());
    QStringList keys;
    for (const Json& r : rows) {
        keys << QString::fromStdString(r.at("key").get<std::string>());
        for (const char* member : {"key", "title", "country", "category", "frequency", "unit", "value", "prev_value",
                                   "date", "stale"})
            QVERIFY2(r.contains(member), member);
        QVERIFY(to_float(r.at("value")).has_value());
        QVERIFY(to_float(r.at("prev_value")).has_value());
        QVERIFY(iso_to_epoch(r.at("date")).has_value());
    }
    // Five keys were asked for and three rows come back: NO.SUCH is dropped without an error, the
    // second US.UNRATE is merged into the first, and the others keep the order of the request.
    QCOMPARE(keys, (QStringList{"US.UNRATE", "NO.RENT.OFFICE", "US.WALCL"}));
    // Row 1 is NO.RENT.OFFICE and row 0 is US.UNRATE, as the comparison above has just
    // established.
    QCOMPARE(rows[1].at("stale").get<bool>(), true);
    QCOMPARE(rows[0].at("stale").get<bool>(), false);
    // The newest print of an overdue series is well behind a current one of its frequency.
    QVERIFY(get(QStringLiteral("/v1/macro/latest?keys=US.UNRATE,SE.UNEMP"))[1].at("date") <
            rows[0].at("date"));
}

void TestMacroRoutes::latest_filters()
{
    const Json housing = get(QStringLiteral("/v1/macro/latest?country=NO&category=housing"));
    // A lower bound keeps the loop from passing on an empty or nearly empty reply.
    QVERIFY(housing.size() > 40);
    bool has_idx = false;
    // Both filters must hold at once for each row, not one or the other.
    for (const Json& r : housing) {
        QCOMPARE(r.at("country").get<std::string>(), std::string("NO"));
        QCOMPARE(r.at("category").get<std::string>(), std::string("housing"));
        has_idx = has_idx || r.at("key") == "NO.HP.IDX";
    }
    QVERIFY(has_idx);
    const Json policy = get(QStringLiteral("/v1/macro/latest?category=policy_rate"));
    QStringList keys;
    for (const Json& r : policy) keys << QString::fromStdString(r.at("key").get<std::string>());
    // The five listed series must be present; further policy rates in the reply are allowed.
    for (const char* k : {"US.POLICY_RATE", "EA.POLICY_RATE", "GB.POLICY_RATE", "NO.POLICY_RATE", "CA.POLICY_RATE"})
        QVERIFY2(keys.contains(k), k);
}

void TestMacroRoutes::observations_shape_and_anchor()
{
    const Json a = get(QStringLiteral("/v1/macro/series/US.UNRATE/observations"));
    QCOMPARE(a.at("key").get<std::string>(), std::string("US.UNRATE"));
    QCOMPARE(a.at("unit").get<std::string>(), std::string("%"));
    const Json& obs = a.at("observations");
    QVERIFY(obs.size() > 300);
    int gaps = 0, texts = 0, numbers = 0;
    std::string previous;
    for (const Json& o : obs) {
        const std::string date = o.at("date").get<std::string>();
        // ISO dates sort as text in calendar order. The strict comparison rules out duplicates as
        // well as disorder, and the empty starting string is less than any date.
        QVERIFY(date > previous);
        previous = date;
        const Json& v = o.at("value");
        // A value can be null, decimal text or a JSON number, and the counts below require all
        // three within this one history. Readers of the route must therefore cope with each form.
        if (v.is_null()) ++gaps;
        else if (v.is_string()) ++texts;
        else ++numbers;
        if (!v.is_null()) {
            const double x = *to_float(v);
            // A plausibility band in percent; the date is the failure message, so a bad
            // observation can be found.
            QVERIFY2(x > 2.0 && x < 12.0, date.c_str());
        }
    }
    QVERIFY(gaps > 0);
    QVERIFY(texts > 0 && numbers > 0);
    // Monthly prints are dated on the first; the newest is last month's.
    const QDate today = server_->today();
    QCOMPARE(QString::fromStdString(previous), QDate(today.year(), today.month(), 1).addMonths(-1).toString(Qt::ISODate));
    // Gaps may occur inside the history but not at its newest observation.
    QVERIFY(!obs.back().at("value").is_null());
    // Deterministic: the same history on every call.
    QCOMPARE(get(QStringLiteral("/v1/macro/series/US.UNRATE/observations")).dump(), a.dump());
    // Projections reach past today.
    const Json sep = get(QStringLiteral("/v1/macro/series/US.SEP.FFR.MEDIAN/observations"));
    QVERIFY(QString::fromStdString(sep.at("observations").back().at("date").get<std::string>()) >
            today.toString(Qt::ISODate));
}

void TestMacroRoutes::observations_errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::newRow("unknown key") << "/v1/macro/series/NO.SUCH/observations" << 404 << "unknown series";
    // %3F and %3D decode to ? and =. They belong to the key here, so the lookup must be for
    // US.UNRATE?x=1 and fail, not for US.UNRATE with a query.
    QTest::newRow("encoded query in the key") << "/v1/macro/series/US.UNRATE%3Fx%3D1/observations" << 404
                                              << "unknown series";
    // %2F is an encoded slash; the path must not be resolved to the latest route.
    QTest::newRow("encoded slash in the key") << "/v1/macro/series/..%2Flatest/observations" << 404 << "";
    // Bad parameters answer 422, unlike the 404 of an unknown key.
    QTest::newRow("unknown transform") << "/v1/macro/series/US.CPI/observations?transform=log" << 422
                                       << "unknown transform";
    QTest::newRow("bad from") << "/v1/macro/series/US.CPI/observations?from=yesterday" << 422
                              << "from is not an ISO date";
}

void TestMacroRoutes::observations_errors()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // Errors are JSON objects with a detail member, whatever the status.
    QVERIFY(body.is_object() && body.contains("detail"));
    // The wording is compared only for rows that give one.
    if (!detail.isEmpty()) QCOMPARE(QString::fromStdString(body.at("detail").get<std::string>()), detail);
}

void TestMacroRoutes::recession_indicator_spans()
{
    const Json obs = get(QStringLiteral("/v1/macro/series/US.RECESSION.DAILY/observations")).at("observations");
    // Every calendar day, 0 or 1, with the 2007-12 to 2009-06 run.
    QVERIFY(obs.size() > 10000);
    QHash<QString, double> by_day;
    for (const Json& o : obs) {
        const auto v = to_float(o.at("value"));
        QVERIFY(v && (*v == 0.0 || *v == 1.0));
        by_day.insert(QString::fromStdString(o.at("date").get<std::string>()), *v);
    }
    // The default of -1 makes a missing day fail, since it equals neither 0 nor 1. The four checks
    // around the run pin both ends as inclusive: 2007-12-01 and 2009-06-30 are 1, the days just
    // outside are 0.
    QCOMPARE(by_day.value("2007-11-30", -1), 0.0);
    QCOMPARE(by_day.value("2007-12-01", -1), 1.0);
    QCOMPARE(by_day.value("2009-06-30", -1), 1.0);
    QCOMPARE(by_day.value("2009-07-01", -1), 0.0);
    QCOMPARE(by_day.value("2020-03-15", -1), 1.0);
    QCOMPARE(by_day.value("2015-06-15", -1), 0.0);
}

void TestMacroRoutes::transforms_and_from()
{
    // The full history is fetched without a start date, because the yearly change for 2015-01
    // needs the level of 2014-01.
    const Json level = get(QStringLiteral("/v1/macro/series/NO.CPI/observations")).at("observations");
    const Json yoy = get(QStringLiteral("/v1/macro/series/NO.CPI/observations?transform=yoy&from=2015-01-01"));
    QCOMPARE(yoy.at("unit").get<std::string>(), std::string("% y/y"));
    const Json& list = yoy.at("observations");
    // The start date is inclusive, and the first change is already there although its base lies
    // before the start.
    QCOMPARE(list.front().at("date").get<std::string>(), std::string("2015-01-01"));
    QHash<QString, double> lv;
    // Levels that are null are left out of the map, so the loop below can recognise them as
    // missing.
    for (const Json& o : level)
        if (auto v = to_float(o.at("value"))) lv.insert(QString::fromStdString(o.at("date").get<std::string>()), *v);
    int checked = 0;
    for (const Json& o : list) {
        const QString d = QString::fromStdString(o.at("date").get<std::string>());
        const QString back = QDate::fromString(d, Qt::ISODate).addYears(-1).toString(Qt::ISODate);
        const auto v = to_float(o.at("value"));
        // A change can be recomputed only when it and both of its levels exist; other months are
        // skipped and not counted.
        if (!v || !lv.contains(d) || !lv.contains(back)) continue;
        // The change is in percent, not a fraction: a level of 110 against 100 a year earlier
        // gives (110 / 100 - 1) * 100 = 10.
        QVERIFY(std::abs(*v - (lv.value(d) / lv.value(back) - 1.0) * 100.0) < 1e-3);
        ++checked;
    }
    // Ensures that the skipping above did not leave the loop with little or nothing to compare.
    QVERIFY(checked > 100);
    const Json rebased = get(QStringLiteral("/v1/macro/series/NO.CPI/observations?transform=rebase"));
    // Rebasing sets the first observation to 100, whatever its original level.
    QCOMPARE(*to_float(rebased.at("observations").front().at("value")), 100.0);
}

QTEST_MAIN(TestMacroRoutes)
#include "test_macro_routes.moc"
