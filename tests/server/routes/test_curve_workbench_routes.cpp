// The curve workbench against the running stand-in: a structure's level, legs, changes and
// window statistics agree with the stored curve they are taken from, a leg outside the
// stored range leaves the structure without a level, a month-end curve has no day or week
// change, and the cross board compares one tenor on the days both curves stored.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A value that to_float cannot read becomes NaN. Any less-than comparison with NaN is false, so
// the tolerance checks below fail on a missing number instead of passing.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// Anything but a JSON string gives a null QString, so a wrong type fails a comparison instead of
// throwing.
QString text(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

}  // namespace

// The slots share one server and one token and send only GET requests, so they leave nothing
// behind for each other and can be reordered or run singly.
class TestCurveWorkbenchRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void bearer_required();
    void refused_inputs_data();
    void refused_inputs();
    void structure_from_the_stored_curve_data();
    void structure_from_the_stored_curve();
    void window_statistics();
    void leg_outside_the_range_and_month_end_changes();
    void cross_on_shared_days();

private:
    // Fetches with the demo token. A wrong status is only logged and yields a null Json; the test
    // fails at the caller's own checks, so a caller has to test what it gets.
    Json get(const QString& path, int expected_status = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestCurveWorkbenchRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestCurveWorkbenchRoutes::cleanupTestCase() { server_.reset(); }

Json TestCurveWorkbenchRoutes::get(const QString& path, int expected_status)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expected_status) {
        qWarning() << path << r.status << r.body.left(300);
        return Json();
    }
    // With exceptions off, malformed text gives a discarded value, for which is_object() is false.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestCurveWorkbenchRoutes::bearer_required()
{
    // Both queries are complete, so the missing token is the only reason left to refuse them. The
    // call leaves out the token argument that get() passes.
    for (const char* path : {"/v1/curves/workbench?country=US&legs=24,120", "/v1/curves/cross?base=US&tenor=120"})
        QCOMPARE(server_->call("GET", QString::fromLatin1(path)).status, 401);
}

// The rows separate two kinds of refusal: 422 for input that breaks a rule of form, 404 for a
// well-formed code that has no curve.
void TestCurveWorkbenchRoutes::refused_inputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("no country") << "/v1/curves/workbench?legs=24,120" << 422;
    // %2F is an encoded slash, so the decoded country would be a path-like text rather than a
    // code.
    QTest::newRow("country not plain") << "/v1/curves/workbench?country=US%2F..&legs=24,120" << 422;
    QTest::newRow("unknown country") << "/v1/curves/workbench?country=ZZ&legs=24,120" << 404;
    // One leg here and four in the next row sit just outside the two or three legs a structure
    // takes.
    QTest::newRow("one leg") << "/v1/curves/workbench?country=US&legs=24" << 422;
    QTest::newRow("four legs") << "/v1/curves/workbench?country=US&legs=3,24,60,120" << 422;
    // Legs must rise strictly: this row turns the order round and the next repeats a tenor.
    QTest::newRow("descending") << "/v1/curves/workbench?country=US&legs=60,24" << 422;
    QTest::newRow("repeated") << "/v1/curves/workbench?country=US&legs=24,24,60" << 422;
    // Read as a floating number 1e2 would be 100 months; only plain digits count as a tenor.
    QTest::newRow("not months") << "/v1/curves/workbench?country=US&legs=24,1e2" << 422;
    // A century is 1200 months, so 1201 is the first value past the limit.
    QTest::newRow("past a century") << "/v1/curves/workbench?country=US&legs=24,1201" << 422;
    QTest::newRow("from not ISO") << "/v1/curves/workbench?country=US&legs=24,120&from=last+year" << 422;
    QTest::newRow("cross without tenor") << "/v1/curves/cross?base=US" << 422;
    QTest::newRow("cross tenor zero") << "/v1/curves/cross?base=US&tenor=0" << 422;
    QTest::newRow("cross unknown base") << "/v1/curves/cross?base=XX&tenor=120" << 404;
}

void TestCurveWorkbenchRoutes::refused_inputs()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // A refusal must also carry a JSON object with a detail; on failure the raw body is printed.
    QVERIFY2(body.is_object() && body.contains("detail"), r.body.constData());
}

// Legs are given in months while the row names count years: 2s10s is 24,120 and 5s10s30s is
// 60,120,360.
void TestCurveWorkbenchRoutes::structure_from_the_stored_curve_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("legs");
    QTest::newRow("US 2s10s") << "US" << "24,120";
    QTest::newRow("US 2s5s10s") << "US" << "24,60,120";
    QTest::newRow("EA 5s10s30s") << "EA" << "60,120,360";
    // NO stores no 2-year tenor: the leg is interpolated between its 1- and 3-year points.
    QTest::newRow("NO 2s5s10s") << "NO" << "24,60,120";
}

// Recomputes the structure from the plain curve endpoint and compares it with what the workbench
// serves, so the two routes have to agree on the date, each leg and the level.
void TestCurveWorkbenchRoutes::structure_from_the_stored_curve()
{
    QFETCH(QString, country);
    QFETCH(QString, legs);
    // 731 days is two years and a day, which the row count further down relies on.
    const QString from = server_->today().addDays(-731).toString(Qt::ISODate);
    const Json w = get(QStringLiteral("/v1/curves/workbench?country=%1&legs=%2&from=%3").arg(country, legs, from));
    const Json curve = get(QStringLiteral("/v1/curves/%1").arg(country));
    // get() returns null after a wrong status, so this must come before any field is read.
    QVERIFY(w.is_object() && curve.is_object());
    QCOMPARE(w["date"], curve["date"]);
    const QStringList months = legs.split(QLatin1Char(','));
    // The number of legs alone decides the kind: three make a butterfly, two a spread.
    QCOMPARE(text(w["kind"]), months.size() == 3 ? QStringLiteral("butterfly") : QStringLiteral("spread"));
    QCOMPARE(int(w["legs"].size()), int(months.size()));

    // Maps tenor in months to rate. Points without a readable rate are left out, so a leg on such
    // a tenor is expected to be interpolated.
    QHash<int, double> stored;
    for (const Json& p : curve["points"])
        if (to_float(p["rate"])) stored.insert(int(num(p["tenor_months"])), num(p["rate"]));
    std::vector<double> r;
    for (int i = 0; i < months.size(); ++i) {
        const Json& leg = w["legs"][std::size_t(i)];
        const int m = months[i].toInt();
        QCOMPARE(leg["tenor_months"].get<int>(), m);
        if (stored.contains(m)) {
            QCOMPARE(leg["interpolated"].get<bool>(), false);
            // A stored tenor must come through unchanged, so this has no tolerance, unlike the
            // interpolated case.
            QCOMPARE(num(leg["rate"]), stored.value(m));
        } else {
            // Between the stored tenors either side, on the straight line through them.
            QCOMPARE(leg["interpolated"].get<bool>(), true);
            const int lo = leg["tenor_low"].get<int>(), hi = leg["tenor_high"].get<int>();
            QVERIFY(stored.contains(lo) && stored.contains(hi) && lo < m && m < hi);
            // Linear in months. For 24 between 12 and 36 the weight is (24 - 12) / 24 = 0.5, so
            // rates of 4.0 and 3.6 give 3.8.
            const double expected = stored.value(lo) + (stored.value(hi) - stored.value(lo)) * (m - lo) / double(hi - lo);
            QVERIFY(std::abs(num(leg["rate"]) - expected) < 0.001);
        }
        r.push_back(num(leg["rate"]));
    }
    // Rates are in per cent, so the factor 100 turns the level into basis points. Legs of 4.0 and
    // 4.2 give a spread of 20; legs of 4.0, 4.1 and 4.3 give a butterfly of (8.2 - 4.0 - 4.3) *
    // 100 = -10. The served leg rates are used, so an interpolated leg enters as served.
    const double level = r.size() == 2 ? (r[1] - r[0]) * 100.0 : (2 * r[1] - r[0] - r[2]) * 100.0;
    QVERIFY2(std::abs(num(w["value"]) - level) < 0.01, qPrintable(QString::number(level)));
    // The newest history row is the level; the 1-day change is against the row before it.
    const Json& h = w["history"];
    // Two years hold roughly 500 trading days, so 400 leaves room for holidays and gaps. It also
    // makes back() and the row before it valid to read.
    QVERIFY(h.size() > 400);
    QCOMPARE(num(h.back()["value"]), num(w["value"]));
    QVERIFY(std::abs(num(w["changes"]["1d"]) - (num(h.back()["value"]) - num(h[h.size() - 2]["value"]))) < 0.011);
    // Both sides are ISO dates, so comparing them as text compares the days.
    QVERIFY(QString::fromStdString(h.front()["date"].get<std::string>()) >= from);
}

// Works out each statistic again from the served history rows, for a one-year and a five-year
// window.
void TestCurveWorkbenchRoutes::window_statistics()
{
    const auto stats_for = [this](int days) {
        const QString from = server_->today().addDays(-days).toString(Qt::ISODate);
        return get(QStringLiteral("/v1/curves/workbench?country=US&legs=24,120&from=%1").arg(from));
    };
    // 366 and 1827 days are one and five years with a day or two to spare.
    const Json one = stats_for(366), five = stats_for(1827);
    for (const Json* w : {&one, &five}) {
        const Json& s = (*w)["stats"];
        const Json& h = (*w)["history"];
        QCOMPARE(s["n"].get<std::size_t>(), h.size());
        // The bounds start far outside any real level, so the first row replaces both. The counts
        // are doubles, which keeps the halving and division below from truncating.
        double lo = 1e9, hi = -1e9, sum = 0, below = 0, equal = 0, widest = 0;
        const double level = num((*w)["value"]);
        for (const Json& row : h) {
            const double v = num(row["value"]);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            // Rows within 1e-9 of the level count as equal and not as below, so floating-point
            // noise cannot move a row from one count to the other.
            below += v < level - 1e-9 ? 1 : 0;
            equal += std::abs(v - level) <= 1e-9 ? 1 : 0;
            // Compares sizes but keeps the sign: -80 beats 50 and is reported as -80. On a tie the
            // earlier row stays.
            if (std::abs(v) > std::abs(widest)) widest = v;
        }
        QCOMPARE(num(s["min"]), lo);
        QCOMPARE(num(s["max"]), hi);
        QVERIFY(std::abs(num(s["mean"]) - sum / double(h.size())) < 0.006);
        // Rows equal to the level count half. With 250 rows, 200 below and 1 equal, the percentile
        // is 100 * 200.5 / 250 = 80.2.
        QVERIFY(std::abs(num(s["percentile"]) - 100.0 * (below + equal / 2) / double(h.size())) < 0.06);
        QCOMPARE(num(s["extreme_value"]), widest);
    }
    // A longer window holds more days; the level and its changes do not depend on it.
    QVERIFY(five["stats"]["n"].get<int>() > 4 * one["stats"]["n"].get<int>());
    QCOMPARE(num(five["value"]), num(one["value"]));
    // Compared as whole JSON objects, so each change must match, including those that are null.
    QCOMPARE(five["changes"], one["changes"]);
}

void TestCurveWorkbenchRoutes::leg_outside_the_range_and_month_end_changes()
{
    // KR stores its 10-year tenor only: a 2s5s10s needs two legs it does not have.
    const Json kr = get(QStringLiteral("/v1/curves/workbench?country=KR&legs=24,60,120"));
    // One missing leg is enough to leave the structure without a level; the leg that is stored
    // still gets its rate.
    QVERIFY(kr["value"].is_null());
    QVERIFY(kr["legs"][0]["rate"].is_null() && kr["legs"][1]["rate"].is_null());
    QCOMPARE(num(kr["legs"][2]["rate"]), num(get(QStringLiteral("/v1/curves/KR"))["points"][0]["rate"]));
    // Without a level on any day the window is empty: the count is zero, not null, and there is no
    // row to take a change from.
    QCOMPARE(kr["stats"]["n"].get<int>(), 0);
    QVERIFY(kr["history"].empty() && kr["changes"]["1d"].is_null());
    // NO stores nothing past 10 years.
    QVERIFY(get(QStringLiteral("/v1/curves/workbench?country=NO&legs=120,360"))["value"].is_null());

    // US-HQM is dated on month ends: no day or week change, a month change against the
    // month end before.
    const Json hqm = get(QStringLiteral("/v1/curves/workbench?country=US-HQM&legs=24,120"));
    QVERIFY(hqm["changes"]["1d"].is_null() && hqm["changes"]["1w"].is_null());
    const Json& h = hqm["history"];
    QVERIFY(h.size() > 100);
    // Rows are a month apart here, so the row before the newest is the one the month change is
    // measured from, where a daily curve has its 1-day change.
    QVERIFY(std::abs(num(hqm["changes"]["1m"]) - (num(h.back()["value"]) - num(h[h.size() - 2]["value"]))) < 0.011);
    const QDate last = QDate::fromString(text(hqm["date"]), Qt::ISODate);
    QCOMPARE(last.day(), last.daysInMonth());
}

// Checks the cross board for the 10-year tenor against the base US, then for the 30-year tenor,
// where some curves store nothing.
void TestCurveWorkbenchRoutes::cross_on_shared_days()
{
    const QString from = server_->today().addDays(-731).toString(Qt::ISODate);
    const Json cross = get(QStringLiteral("/v1/curves/cross?base=US&tenor=120&from=%1").arg(from));
    const Json meta = get(QStringLiteral("/v1/meta"));
    // The base is not compared with itself, so the board has one country fewer than the metadata
    // lists.
    QCOMPARE(cross["countries"].size() + 1, meta["curve_countries"].size());
    // The workbench wants at least two legs, so 360 only fills the second place; the first leg is
    // the 10-year rate wanted here.
    const double us10 = num(get(QStringLiteral("/v1/curves/workbench?country=US&legs=120,360"))["legs"][0]["rate"]);
    QHash<QString, int> shared;
    for (const Json& c : cross["countries"]) {
        const QString code = text(c["country"]);
        QVERIFY(code != QLatin1String("US"));
        QCOMPARE(num(c["base_rate"]), us10);
        QCOMPARE(c["shared_days"].get<std::size_t>(), c["history"].size());
        shared.insert(code, c["shared_days"].get<int>());
        // A curve without shared days has no newest row, and back() on an empty array is
        // undefined, so this must come before the checks below.
        if (c["history"].empty()) continue;
        QCOMPARE(num(c["spread"]), num(c["history"].back()["value"]));
        QCOMPARE(c["spread_date"], c["history"].back()["date"]);
        // The spread needs both curves on the same day, so its date can lie before the newest day
        // of the country's own curve.
        QVERIFY(text(c["spread_date"]) <= text(c["date"]));
        QVERIFY(text(c["history"].front()["date"]) >= from);
    }
    // Curves on other calendars share most sessions; the month-end curve only the month ends
    // that are US trading days.
    QVERIFY(shared.value("NO") > 440 && shared.value("NO") < shared.value("US-A"));
    // Two years hold 24 month ends. Those on a weekend or holiday have no US row and drop out, so
    // the count may fall below 24 but not pass it.
    QVERIFY(shared.value("US-HQM") > 10 && shared.value("US-HQM") <= 24);
    // At 30 years NO and KR store nothing: no rate and no shared day.
    const Json thirty = get(QStringLiteral("/v1/curves/cross?base=US&tenor=360&from=%1").arg(from));
    for (const Json& c : thirty["countries"])
        if (c["country"] == "NO" || c["country"] == "KR") {
            QVERIFY(c["rate"].is_null() && c["spread"].is_null());
            QCOMPARE(c["shared_days"].get<int>(), 0);
        }
}

// Supplies main(); the moc file is included after it because the Q_OBJECT class is defined in this
// .cpp file.
QTEST_MAIN(TestCurveWorkbenchRoutes)
#include "test_curve_workbench_routes.moc"
