// The stored yield curves against the running stand-in: the four curve paths, their input
// checks, the interpolated legs, the bootstrap's refusal of a single-tenor curve, and that a
// curve's short end follows the policy rate the macro catalogue serves for its country.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// Accepts whatever to_float reads and turns the rest into NaN, which fails the tolerance and range
// checks below.
double num(const Json& v)
{
    return to_float(v).value_or(std::nan(""));
}

}  // namespace

// All slots read through one server and one demo token and send nothing but GET requests, so no
// slot depends on an earlier one apart from initTestCase.
class TestCurvesRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void bearer_required();
    void refused_inputs_data();
    void refused_inputs();
    void every_meta_country_has_a_curve();
    void snapshot_as_of_a_date();
    void history_window_and_tenors();
    void spreads_flag_interpolated_legs();
    void spreads_history_only_with_a_window();
    void forwards_bootstrap_and_single_tenor();
    void short_end_follows_the_policy_rate_data();
    void short_end_follows_the_policy_rate();
    void corporates_trade_over_treasuries();

private:
    // Returns a null Json after a wrong status and only logs it. The test then has to fail on what
    // the caller checks in the result.
    Json get(const QString& path, int expected_status = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

// If the server does not start or gives no token, the failed check here makes Qt Test skip the
// remaining slots.
void TestCurvesRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestCurvesRoutes::cleanupTestCase() { server_.reset(); }

Json TestCurvesRoutes::get(const QString& path, int expected_status)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expected_status) {
        qWarning() << path << r.status << r.body.left(300);
        return Json();
    }
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestCurvesRoutes::bearer_required()
{
    // One valid query for each of the four paths, sent without a token, so that only the missing
    // token can cause the 401.
    for (const char* path : {"/v1/curves/US", "/v1/curves/US/history", "/v1/curves/spreads?short=24&long=120",
                             "/v1/curves/US/forwards?gap=12"})
        QCOMPARE(server_->call("GET", QString::fromLatin1(path)).status, 401);
}

// A malformed value is expected to give 422; a well-formed one with nothing stored for it gives
// 404.
void TestCurvesRoutes::refused_inputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("lower case") << "/v1/curves/us" << 422;
    // A dot segment is a path step to the HTTP layer: it never reaches a curve route.
    QTest::newRow("dot segment") << "/v1/curves/%2E%2E" << 404;
    // Unlike the dot segment, the encoded slash stays inside one path segment, reaches the curve
    // route and is refused as a code.
    QTest::newRow("encoded slash") << "/v1/curves/US%2FX" << 422;
    // The letters A to Q make 17 characters, all upper case, so only the length can be wrong.
    QTest::newRow("seventeen characters") << "/v1/curves/ABCDEFGHIJKLMNOPQ" << 422;
    QTest::newRow("unknown country") << "/v1/curves/ZZ" << 404;
    QTest::newRow("date not ISO") << "/v1/curves/US?date=14.03.2025" << 422;
    // A proper date, but with no curve stored on or before it, hence 404 and not 422.
    QTest::newRow("before the history") << "/v1/curves/US?date=1990-01-01" << 404;
    QTest::newRow("tenor not a number") << "/v1/curves/US/history?tenors=3,x" << 422;
    QTest::newRow("tenor zero") << "/v1/curves/US/history?tenors=0" << 422;
    QTest::newRow("from not ISO") << "/v1/curves/US/history?from=yesterday" << 422;
    QTest::newRow("spreads without legs") << "/v1/curves/spreads" << 422;
    // The number does not fit a 32-bit integer; it must be refused, not wrapped round to some
    // smaller tenor.
    QTest::newRow("spreads huge tenor") << "/v1/curves/spreads?short=24&long=99999999999" << 422;
    QTest::newRow("gap not offered") << "/v1/curves/US/forwards?gap=5" << 422;
    // The value starts with an offered gap, so a parser that stops at the first letter would
    // wrongly take it as 12.
    QTest::newRow("gap with text") << "/v1/curves/US/forwards?gap=12abc" << 422;
}

void TestCurvesRoutes::refused_inputs()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // Every refusal also has to explain itself in a JSON object with a detail; the raw body is
    // printed if it does not.
    QVERIFY2(body.is_object() && body.contains("detail"), r.body.constData());
}

void TestCurvesRoutes::every_meta_country_has_a_curve()
{
    const Json meta = get(QStringLiteral("/v1/meta"));
    // A lower bound first, since the loop below would pass without checking anything on an empty
    // list.
    QVERIFY(meta["curve_countries"].size() >= 8);
    for (const Json& code : meta["curve_countries"]) {
        const QString c = QString::fromStdString(code.get<std::string>());
        const Json curve = get(QStringLiteral("/v1/curves/%1").arg(c));
        QCOMPARE(curve["country"], code);
        QVERIFY2(!curve["points"].empty(), qPrintable(c));
        // The newest stored day lies before today and within a few weeks of it.
        const QDate date = QDate::fromString(QString::fromStdString(curve["date"].get<std::string>()), Qt::ISODate);
        // 35 days lets a curve dated on month ends through: just before the next month end its
        // newest day is about a month old. Today itself is not allowed.
        QVERIFY2(date.isValid() && date < server_->today() && date.daysTo(server_->today()) <= 35, qPrintable(c));
        for (const Json& p : curve["points"]) {
            const double rate = num(p["rate"]);
            // A plausibility band in per cent that leaves room for negative rates; isfinite
            // refuses a rate that could not be read.
            QVERIFY2(std::isfinite(rate) && rate > -1.5 && rate < 12.0, qPrintable(c));
        }
    }
}

// Asking for a day without a stored curve must give the last stored day before it, not a 404 and
// not a later day.
void TestCurvesRoutes::snapshot_as_of_a_date()
{
    const Json now = get(QStringLiteral("/v1/curves/US"));
    const QDate newest = QDate::fromString(QString::fromStdString(now["date"].get<std::string>()), Qt::ISODate);
    // A Sunday asks for the Friday (or the last trading day before it).
    QDate sunday = newest.addDays(-20);
    while (sunday.dayOfWeek() != 7) sunday = sunday.addDays(-1);
    // The search starts 20 days back and steps to a Sunday, so the date asked for lies 20 to 26
    // days before the newest day, well inside the history.
    const Json then = get(QStringLiteral("/v1/curves/US?date=%1").arg(sunday.toString(Qt::ISODate)));
    const QDate served = QDate::fromString(QString::fromStdString(then["date"].get<std::string>()), Qt::ISODate);
    // Friday is two days before the Sunday; four days allow for holidays at the end of that week.
    // The strict comparison refuses the Sunday itself.
    QVERIFY(served < sunday && served >= sunday.addDays(-4));
    // Guards against a route that ignores the date and serves the newest curve.
    QVERIFY(then["points"] != now["points"]);
    // The monthly corporate curve is dated on month ends and writes its tenors as text.
    const Json hqm = get(QStringLiteral("/v1/curves/US-HQM"));
    const QDate month_end = QDate::fromString(QString::fromStdString(hqm["date"].get<std::string>()), Qt::ISODate);
    QCOMPARE(month_end.day(), month_end.daysInMonth());
    // This is why tenors are read through num() in these tests and not with get<int>().
    QVERIFY(hqm["points"][0]["tenor_months"].is_string());
}

void TestCurvesRoutes::history_window_and_tenors()
{
    const QString from = server_->today().addDays(-400).toString(Qt::ISODate);
    // 999 has a valid form, so it is not refused as 0 is; it is simply missing from the answer.
    const Json h = get(QStringLiteral("/v1/curves/US/history?tenors=3,24,120,999&from=%1").arg(from));
    const Json& tenors = h["tenors"];
    QCOMPARE(tenors.size(), std::size_t(3));  // 999 is no stored tenor
    // The tenors form an object keyed by the months as text, so the key is "120" and not an index.
    const Json& ten = tenors["120"];
    // 400 calendar days hold about 400 * 5 / 7 = 286 weekdays, fewer after holidays, so the count
    // must fall between 250 and 290.
    QVERIFY(ten.size() > 250 && ten.size() < 290);
    QVERIFY(ten.front()["date"].get<std::string>() >= from.toStdString());
    // Strictly rising dates rule out both a wrong order and two rows for one day; back() can then
    // be taken as the newest.
    for (std::size_t i = 1; i < ten.size(); ++i) QVERIFY(ten[i - 1]["date"] < ten[i]["date"]);
    // The newest history row is the snapshot's day and rate.
    const Json now = get(QStringLiteral("/v1/curves/US"));
    QCOMPARE(ten.back()["date"], now["date"]);
    for (const Json& p : now["points"])
        if (num(p["tenor_months"]) == 120) QCOMPARE(num(ten.back()["rate"]), num(p["rate"]));
    // Without a window, the whole stored history of every tenor.
    const Json all = get(QStringLiteral("/v1/curves/NO/history"));
    QCOMPARE(all["tenors"].size(), std::size_t(6));
    // At about 250 trading days a year, 5000 rows are some twenty years, far more than a default
    // window would give.
    QVERIFY(all["tenors"]["3"].size() > 5000);
}

void TestCurvesRoutes::spreads_flag_interpolated_legs()
{
    // The from date is what brings the history along, which the checks of the last row below need.
    const Json s = get(QStringLiteral("/v1/curves/spreads?short=24&long=120&from=%1")
                           .arg(server_->today().addDays(-40).toString(Qt::ISODate)));
    const Json meta = get(QStringLiteral("/v1/meta"));
    // Countries without a usable leg are still listed, with nulls, so the count matches the
    // metadata exactly.
    QCOMPARE(s["countries"].size(), meta["curve_countries"].size());
    for (const Json& c : s["countries"]) {
        const std::string code = c["country"].get<std::string>();
        if (code == "NO") {
            // Norway stores 12 and 36 months but no 2-year point.
            QCOMPARE(c["short"]["interpolated"], Json(true));
            QCOMPARE(num(c["short"]["tenor_low"]), 12.0);
            QCOMPARE(num(c["short"]["tenor_high"]), 36.0);
            QCOMPARE(c["long"]["interpolated"], Json(false));
        } else if (code == "KR") {
            // A 10-year benchmark alone: no short leg, no spread, no history.
            QVERIFY(c["short"].is_null());
            QVERIFY(c["spread"].is_null());
            QVERIFY(c["history"].empty());
        } else {
            QVERIFY2(!c["history"].empty(), code.c_str());
            // Long minus short in percentage points, the unit of the rates: 4.2 and 4.0 give 0.2,
            // where the workbench serves 20.
            const double spread = num(c["long"]["rate"]) - num(c["short"]["rate"]);
            QVERIFY(std::abs(num(c["spread"]) - spread) < 1e-6);
            // The history must run up to the snapshot's own day, so the spread and its chart end
            // together.
            QCOMPARE(c["history"].back()["date"], c["date"]);
        }
    }
}

void TestCurvesRoutes::spreads_history_only_with_a_window()
{
    const Json plain = get(QStringLiteral("/v1/curves/spreads?short=24&long=120"));
    for (const Json& c : plain["countries"]) QVERIFY(c["history"].empty());
    // At 10 and 30 years: a curve that stores nothing past 10 years has no long leg, no
    // spread and no history; the others a history from the window on, ending on their day.
    const QString from = server_->today().addDays(-60).toString(Qt::ISODate);
    const Json long_end = get(QStringLiteral("/v1/curves/spreads?short=120&long=360&from=") + from);
    // Counts the curves without a long leg, so that the skipping below cannot hide a curve that
    // lost its data.
    int without = 0;
    for (const Json& c : long_end["countries"]) {
        if (c["long"].is_null()) {
            QVERIFY(c["spread"].is_null() && c["history"].empty());
            ++without;
            continue;
        }
        QVERIFY(!c["history"].empty());
        std::string previous;
        for (const Json& h : c["history"]) {
            // Each date must lie inside the window and after the one before, so there are no
            // repeats and the last row is the newest.
            QVERIFY(h["date"].get<std::string>() >= from.toStdString() && h["date"].get<std::string>() > previous);
            previous = h["date"].get<std::string>();
        }
        QCOMPARE(c["history"].back()["date"], c["date"]);
        // The headline spread and the last history row must come to the same number, not only the
        // same date.
        QVERIFY(std::abs(num(c["history"].back()["spread"]) - num(c["spread"])) < 1e-6);
    }
    QCOMPARE(without, 3);  // NO, SE and KR end at 10 years
}

void TestCurvesRoutes::forwards_bootstrap_and_single_tenor()
{
    // Checks the forwards of a curve with many tenors, then the refusal for a curve with one,
    // which gives a bootstrap nothing to build on.
    const Json f = get(QStringLiteral("/v1/curves/US/forwards?gap=12"));
    QCOMPARE(f["method"], Json("par_bootstrap_approx"));
    QCOMPARE(f["compounding"], Json("semi-annual"));
    QCOMPARE(f["spot"].size(), std::size_t(13));
    QVERIFY(f["forwards"].size() > 10);
    // A forward starting at month s with a gap of 12 ends at s + 12, which may not pass the
    // 30-year end of the curve: 348 is the last start allowed.
    for (const Json& r : f["forwards"]) QVERIFY(num(r["start_months"]) + 12 <= 360);
    // Zero rates stay within a few tenths of the par yields they are bootstrapped from.
    const Json now = get(QStringLiteral("/v1/curves/US"));
    // Pairs the two lists by position, so the spot rates must come in the same tenor order as the
    // curve's points.
    for (std::size_t i = 0; i < f["spot"].size(); ++i)
        QVERIFY(std::abs(num(f["spot"][i]["rate"]) - num(now["points"][i]["rate"])) < 0.5);

    // Calls the server directly because the check needs the status and the raw text of the
    // refusal.
    const ServerProcess::Reply single = server_->call("GET", QStringLiteral("/v1/curves/KR/forwards?gap=12"), {}, token_);
    QCOMPARE(single.status, 404);
    QVERIFY(single.body.contains("single tenor"));
}

// Pairs each curve with a macro series key.
void TestCurvesRoutes::short_end_follows_the_policy_rate_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("key");
    QTest::newRow("US") << "US" << "US.POLICY_RATE";
    QTest::newRow("NO") << "NO" << "NO.POLICY_RATE";
    QTest::newRow("SE") << "SE" << "SE.POLICY_RATE";
    // Germany has no policy rate of its own here; its curve is held against the euro area's.
    QTest::newRow("DE") << "DE" << "EA.POLICY_RATE";
    QTest::newRow("GB") << "GB" << "GB.POLICY_RATE";
}

// Joins two endpoints by day: the macro series for the policy rate and the curve history for the
// 3-month tenor, taken as the short end.
void TestCurvesRoutes::short_end_follows_the_policy_rate()
{
    QFETCH(QString, country);
    QFETCH(QString, key);
    const QString from = server_->today().addDays(-3 * 365).toString(Qt::ISODate);
    const Json policy = get(QStringLiteral("/v1/macro/series/%1/observations?from=%2").arg(key, from));
    // Keyed by the ISO date text, which is how both endpoints write a day, so no date parsing is
    // needed.
    QHash<QString, double> by_day;
    for (const Json& o : policy["observations"])
        if (to_float(o["value"])) by_day.insert(QString::fromStdString(o["date"].get<std::string>()), num(o["value"]));
    const Json h = get(QStringLiteral("/v1/curves/%1/history?tenors=3&from=%2").arg(country, from));
    int compared = 0;
    for (const Json& r : h["tenors"]["3"]) {
        const QString day = QString::fromStdString(r["date"].get<std::string>());
        // Days found on one side only, or without a rate, are skipped. The count below keeps the
        // test from passing on too few pairs.
        if (!by_day.contains(day) || !to_float(r["rate"])) continue;
        // At most 0.6 percentage points apart on each day; the failing day is printed.
        QVERIFY2(std::abs(num(r["rate"]) - by_day.value(day)) < 0.6, qPrintable(day));
        ++compared;
    }
    // Three years hold about 750 trading days, so more than 500 must have been compared.
    QVERIFY(compared > 500);
}

void TestCurvesRoutes::corporates_trade_over_treasuries()
{
    const Json ust = get(QStringLiteral("/v1/curves/US"));
    // Treasury rates by tenor in months, against which both corporate curves are measured.
    QHash<int, double> treasury;
    for (const Json& p : ust["points"]) treasury.insert(int(num(p["tenor_months"])), num(p["rate"]));
    double a10 = 0, bbb10 = 0;
    for (const char* code : {"US-A", "US-BBB"}) {
        const Json c = get(QStringLiteral("/v1/curves/%1").arg(QLatin1String(code)));
        // All three curves must be of the same day, or the differences below would mix in a market
        // move.
        QCOMPARE(c["date"], ust["date"]);
        for (const Json& p : c["points"]) {
            const int t = int(num(p["tenor_months"]));
            // Only tenors that both curves store are compared; nothing is interpolated.
            if (!treasury.contains(t) || !to_float(p["rate"])) continue;
            const double spread = num(p["rate"]) - treasury.value(t);
            QVERIFY2(spread > 0.1 && spread < 4.0, code);
            // The conditional picks which variable to assign to, so each rating's 10-year spread
            // is kept for the comparison after the loop.
            if (t == 120) (QLatin1String(code) == QLatin1String("US-A") ? a10 : bbb10) = spread;
        }
    }
    // Both spreads start at 0, so this also fails when neither curve had a 10-year point to
    // compare.
    QVERIFY2(bbb10 > a10, "a poorer rating pays more");
}

// Provides main(); the generated moc file follows because the test class is declared in this
// source file, not in a header.
QTEST_MAIN(TestCurvesRoutes)
#include "test_curves_routes.moc"
