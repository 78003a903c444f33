// The stand-in's company reads and the commodity board: members and forms, the one story
// the reads tell together (statements against the metrics snapshot and the value drivers,
// earnings against the statements, estimates against the revisions and the ratings), and
// the rejects.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <set>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// Unreadable or null figures turn into NaN, which near() and the range checks reject. Where
// absence is acceptable, the tests ask for it with isnan or is_null first.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// The tolerance scales with the larger magnitude: at 1e-6, 100 and 100.00005 are near. Two zeros
// are near because the bound is inclusive, but zero and any other number are not at the tolerances
// used here. NaN is near nothing.
bool near(double a, double b, double relative) { return std::abs(a - b) <= relative * std::max(std::abs(a), std::abs(b)); }

// Fixed ids, used without a lookup. They have to match the securities the server offers, so a
// renumbering there must be repeated here and for the bare ids in the profile test.
const qint64 AAPL = 2001;
const qint64 EQNR = 1001;
const qint64 AZN = 3004;  // a half-year filer
const qint64 JPM = 2008;  // a bank
const qint64 GSPC = 9001;
const qint64 GOLD = 9501;

}  // namespace

// Most tests fetch several answers about one security and compare them, so a change to one read on
// the server can fail a test named after another. The server and token are set up once and shared.
class TestCompanyRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void profile_members();
    void statements_add_up_to_the_snapshot();
    void statements_join_the_drivers_data();
    void statements_join_the_drivers();
    void half_year_filer();
    void bank_statements_have_no_inventory();
    void earnings_report_the_statements();
    void estimates_revisions_and_ratings_agree();
    void commodity_board();
    void reads_are_deterministic();
    void rejects_data();
    void rejects();

private:
    // Reports an unexpected status as a failure of the running test and still returns what could
    // be parsed, so the caller does not stop at that point.
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestCompanyRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestCompanyRoutes::cleanupTestCase() { server_.reset(); }

Json TestCompanyRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // QCOMPARE prints just the two numbers, so the path and the start of the body are logged first
    // to make the failure traceable.
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // QCOMPARE returns without a value on failure, which is possible only in a void function,
    // hence the lambda.
    [&] { QCOMPARE(r.status, expect); }();
    // With exceptions off, an invalid body comes back as a discarded value.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestCompanyRoutes::profile_members()
{
    // The bare ids are cast because a braced list needs one element type, and plain int literals
    // beside the qint64 constants would not compile.
    for (qint64 id : {EQNR, AAPL, AZN, qint64(4001), qint64(1026)}) {
        const Json p = get_json(QStringLiteral("/v1/securities/%1/profile").arg(id));
        const Json& master = p["profile"];
        QVERIFY(master["description"].get<std::string>().size() > 100);
        QVERIFY(!p["sector"].get<std::string>().empty() && !p["industry"].get<std::string>().empty());
        QVERIFY(master["officers"].size() >= 5 && master["officers"].size() <= 8);
        // A set keeps one copy of each name, so its size equals the number of officers only if no
        // name occurs twice.
        std::set<std::string> names;
        for (const Json& o : master["officers"]) {
            QVERIFY(o.contains("title") && o.contains("name") && o.contains("year_born"));
            names.insert(o["name"].get<std::string>());
        }
        QVERIFY2(names.size() == master["officers"].size(), "one person per office");
        QVERIFY(QString::fromStdString(master["web_url"].get<std::string>()).startsWith(QStringLiteral("https://")));
        // A legal entity identifier: 20 characters, ISO 7064 MOD 97-10 check digits.
        const QString lei = QString::fromStdString(master["lei"].get<std::string>());
        QCOMPARE(lei.size(), 20);
        // The remainder is carried from character to character, because the full number of up to
        // 40 digits fits no integer type. It stays below 97, so the products remain small.
        int r = 0;
        for (QChar c : lei) {
            const int v = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
            // A letter stands for two digits and shifts by 100, a digit shifts by 10. For 5A the
            // remainder is first 5, then (5 x 100 + 10) % 97 = 25.
            r = v >= 10 ? (r * 100 + v) % 97 : (r * 10 + v) % 97;
        }
        // Valid check digits leave a remainder of exactly 1.
        QCOMPARE(r, 1);
        QVERIFY(num(p["restatement_count"]) >= 0);
    }
    // A web address is the company's own name, past an article and in a host name's letters.
    for (const auto& [id, url] : {std::pair{qint64(2013), "https://www.coca-cola.com"}, std::pair{qint64(2018), "https://www.homedepot.com"},
                                  std::pair{qint64(1019), "https://www.leroyseafood.no"}, std::pair{qint64(2010), "https://www.att.com"},
                                  std::pair{qint64(4013), "https://www.muenchener.de"}}) {
        const Json p = get_json(QStringLiteral("/v1/securities/%1/profile").arg(id));
        QCOMPARE(QString::fromStdString(p["profile"]["web_url"].get<std::string>()), QString::fromLatin1(url));
        QCOMPARE(p["has_fundamentals"].get<bool>(), true);
    }
    // The half-year test below relies on this company reporting twice a year.
    QCOMPARE(QString::fromStdString(get_json(QStringLiteral("/v1/securities/%1/profile").arg(AZN))["reporting_profile"]),
             QStringLiteral("SEMI"));
}

void TestCompanyRoutes::statements_add_up_to_the_snapshot()
{
    // One company is read in three ways: the snapshot of current metrics, the trailing years and
    // the single quarters. The rest of the test ties them together.
    const Json snapshot = get_json(QStringLiteral("/v1/securities/%1/metrics").arg(AAPL));
    const Json ttm = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=ttm").arg(AAPL));
    const Json quarters = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=quarterly").arg(AAPL));
    QCOMPARE(ttm["reporting_profile"], Json("QUARTERLY"));
    QCOMPARE(ttm["periods"].size(), std::size_t(40));
    QCOMPARE(quarters["periods"].size(), std::size_t(40));
    // Periods are listed newest first, so index 0 is the one the snapshot describes.
    const Json& newest = ttm["periods"][0];
    // The end dates must agree first, otherwise the figures compared below would belong to
    // different trailing years.
    QCOMPARE(newest["period_end"], snapshot["ttm_end"]);
    QCOMPARE(newest["components"].size(), std::size_t(4));
    const Json& m = snapshot["metrics"];
    // Each pair names a statement line and the snapshot metric that must carry the same figure.
    for (const auto& [line, metric] : {std::pair{"revenue", "revenue_ttm"}, {"ebitda", "ebitda_ttm"},
                                       {"net_income", "net_income_ttm"}, {"gross_profit", "gross_profit_ttm"}})
        QVERIFY2(near(num(newest["values"][line]), num(m[metric]), 1e-6), line);
    QVERIFY(near(num(newest["values"]["shares_outstanding"]), num(m["shares_outstanding"]), 1e-9));
    // A trailing year is the sum of its four quarters; balance lines are the newest quarter's.
    double revenue = 0;
    // The first four quarters are the newest four. Revenues of 90, 80, 85 and 120 must give a
    // trailing revenue of 375.
    for (int q = 0; q < 4; ++q) revenue += num(quarters["periods"][q]["values"]["revenue"]);
    QVERIFY(near(revenue, num(newest["values"]["revenue"]), 1e-9));
    for (const Json& p : quarters["periods"]) {
        const Json& v = p["values"];
        // A company without minority interests has no such line, which counts as zero. A line that
        // is present but null becomes NaN and fails the balance check.
        const double minority = v.contains("minority_interest_bs") ? num(v["minority_interest_bs"]) : 0.0;
        // Equity here excludes the minority share, so that has to be added: assets of 100 may be
        // 60 of liabilities, 38 of equity and 2 of minority interest.
        QVERIFY(near(num(v["total_assets"]), num(v["total_liabilities"]) + num(v["total_equity"]) + minority, 1e-9));
        QVERIFY(near(num(v["ebitda"]), num(v["ebit"]) + num(v["dep_amort"]), 1e-9));
        // Capital expenditure is served as a negative number and is therefore added: operating
        // cash of 30 and capex of -3 leave a free cash flow of 27.
        QVERIFY(near(num(v["fcf_reported"]), num(v["cfo"]) + num(v["capex"]), 1e-9));
        // Pins the sign that the free cash flow sum above depends on.
        QVERIFY(num(v["capex"]) <= 0);
        QCOMPARE(v.size() >= 45, true);
    }
}

void TestCompanyRoutes::statements_join_the_drivers_data()
{
    QTest::addColumn<QString>("period");
    QTest::newRow("annual") << "annual";
    QTest::newRow("quarterly") << "quarterly";
    QTest::newRow("ttm") << "ttm";
}

void TestCompanyRoutes::statements_join_the_drivers()
{
    QFETCH(QString, period);
    const Json statements = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=%2").arg(EQNR).arg(period));
    const Json drivers = get_json(QStringLiteral("/v1/securities/%1/metrics/history?period=%2").arg(EQNR).arg(period));
    // Statements and drivers are joined on period_end. The check runs one way: each statement day
    // needs a driver, while drivers may have further days.
    std::set<std::string> driver_days;
    for (const Json& p : drivers["periods"]) driver_days.insert(p["period_end"].get<std::string>());
    // An empty list would let the loop pass without checking a single period.
    QVERIFY(!statements["periods"].empty());
    // Sorts after any date with a four-digit year below 9999, so the first period passes the order
    // check.
    std::string previous = "9999";
    for (const Json& p : statements["periods"]) {
        const std::string day = p["period_end"].get<std::string>();
        QVERIFY2(driver_days.count(day), day.c_str());
        QVERIFY(day < previous);  // newest first
        previous = day;
        QCOMPARE(p["currency"], Json("NOK"));
        QVERIFY(p["fiscal_year"].is_number() || p["fiscal_year"].is_string());
    }
    // The second request asks for three periods and one line, to show that both parameters narrow
    // the answer without changing its figures.
    const Json limited = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=%2&limit=3&concepts=revenue").arg(EQNR).arg(period));
    QCOMPARE(limited["periods"].size(), std::size_t(3));
    QCOMPARE(limited["periods"][0]["values"].size(), std::size_t(1));
    // The newest period must be the same in both answers, so the limit cuts off the old end of the
    // list.
    QCOMPARE(limited["periods"][0]["values"]["revenue"], statements["periods"][0]["values"]["revenue"]);
}

void TestCompanyRoutes::half_year_filer()
{
    const Json halves = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=quarterly").arg(AZN));
    const Json ttm = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=ttm").arg(AZN));
    const Json years = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=annual").arg(AZN));
    // Asking a half-year filer for quarterly periods returns its halves, here twenty of them, or
    // ten years.
    QCOMPARE(halves["periods"].size(), std::size_t(20));
    for (const Json& p : halves["periods"]) {
        const QString fp = QString::fromStdString(p["fiscal_period"].get<std::string>());
        const QString day = QString::fromStdString(p["period_end"].get<std::string>());
        // The label and the closing date must belong together: H1 ends in June and H2 in December.
        QVERIFY((fp == QLatin1String("H1") && day.endsWith(QLatin1String("-06-30"))) ||
                (fp == QLatin1String("H2") && day.endsWith(QLatin1String("-12-31"))));
    }
    // A half-year TTM column: FY + H1 - prior H1 (three components), or the year itself.
    auto value_at = [](const Json& answer, const std::string& day) {
        for (const Json& p : answer["periods"])
            if (p["period_end"] == day) return num(p["values"]["revenue"]);
        // NaN reports that the day is not in the answer; the callers use isnan to tell that apart
        // from a real figure.
        return std::nan("");
    };
    for (const Json& p : ttm["periods"]) {
        const std::string day = p["period_end"].get<std::string>();
        // A window ending in December is the fiscal year itself and has that one component, so the
        // formula for the June columns does not apply.
        if (day.ends_with("-12-31")) {
            QCOMPARE(p["components"].size(), std::size_t(1));
            // The annual list may not reach back as far as the trailing list, and a year it lacks
            // is skipped.
            if (!std::isnan(value_at(years, day))) QVERIFY(near(num(p["values"]["revenue"]), value_at(years, day), 1e-9));
            continue;
        }
        QCOMPARE(p["components"].size(), std::size_t(3));
        const int year = std::stoi(day.substr(0, 4));
        // A June column needs last year's full figure and last year's first half, so both dates
        // are built from the year before.
        const std::string fy = std::to_string(year - 1) + "-12-31";
        const std::string prior_h1 = std::to_string(year - 1) + "-06-30";
        // The oldest columns can refer to periods outside the other two lists and are left
        // unchecked. The current half is not tested here: if it were missing, the sum would be NaN
        // and the check would fail.
        if (std::isnan(value_at(years, fy)) || std::isnan(value_at(halves, prior_h1))) continue;
        // With 100 for last year, 55 for this first half and 48 for the previous one, the trailing
        // revenue is 100 + 55 - 48 = 107.
        QVERIFY(near(num(p["values"]["revenue"]), value_at(years, fy) + value_at(halves, day) - value_at(halves, prior_h1), 1e-9));
    }
}

void TestCompanyRoutes::bank_statements_have_no_inventory()
{
    const Json bank = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=annual").arg(JPM));
    for (const Json& p : bank["periods"]) {
        // The lines must be absent altogether; a null entry would fail as well.
        QVERIFY(!p["values"].contains("inventory"));
        QVERIFY(!p["values"].contains("gross_profit"));
        QVERIFY(p["values"].contains("revenue"));
    }
}

void TestCompanyRoutes::earnings_report_the_statements()
{
    const Json earnings = get_json(QStringLiteral("/v1/securities/%1/earnings").arg(AAPL));
    const Json quarters = get_json(QStringLiteral("/v1/securities/%1/fundamentals?period=quarterly").arg(AAPL));
    const Json& list = earnings["quarters"];
    QCOMPARE(list.size(), std::size_t(24));
    QCOMPARE(earnings["currency"], Json("USD"));
    int beats = 0, misses = 0;
    // The empty string sorts before any date, so the first quarter passes the order check.
    std::string previous;
    const QString today = server_->today().toString(Qt::ISODate);
    for (const Json& q : list) {
        const std::string day = q["period_end"].get<std::string>();
        // Earnings run the opposite way to the statements, which are newest first. The two lists
        // are therefore matched by date and not by index.
        QVERIFY(day > previous);  // oldest first
        previous = day;
        bool found = false;
        for (const Json& p : quarters["periods"])
            if (p["period_end"] == day) {
                // Earnings per share are served in whole cents while the statement may hold more
                // digits: 2.184 there must appear as 2.18 here.
                QCOMPARE(num(q["eps_actual"]), std::round(num(p["values"]["eps_actual"]) * 100) / 100);
                found = true;
            }
        // A reported quarter without a statement is a failure, otherwise the comparison above
        // could be skipped unnoticed.
        QVERIFY(found);
        if (!q["report_date"].is_null()) {
            const QString reported = QString::fromStdString(q["report_date"].get<std::string>());
            // A report comes after its quarter has ended and no later than the server's today. A
            // null date is allowed and not checked.
            QVERIFY(reported > QString::fromStdString(day) && reported <= today);
        }
        // Without an estimate there is nothing to beat or miss, so the quarter counts towards
        // neither total.
        if (q["eps_estimate"].is_null()) continue;
        const double diff = num(q["eps_actual"]) - num(q["eps_estimate"]);
        // The served difference may be rounded to cents, which can move it by up to half a cent;
        // 0.006 is just wide enough for that.
        if (!q["eps_difference"].is_null()) QVERIFY(std::abs(num(q["eps_difference"]) - diff) < 0.006);
        // The comparison adds 1 or 0. An exact hit adds to neither counter.
        beats += diff > 0;
        misses += diff < 0;
    }
    QVERIFY2(beats > 0 && misses > 0, "beats and misses both");
    QVERIFY(QString::fromStdString(earnings["next_report"]["date"].get<std::string>()) > today);
}

void TestCompanyRoutes::estimates_revisions_and_ratings_agree()
{
    const Json estimates = get_json(QStringLiteral("/v1/securities/%1/estimates").arg(AAPL));
    const Json history = get_json(QStringLiteral("/v1/securities/%1/estimates/history").arg(AAPL));
    const Json ratings = get_json(QStringLiteral("/v1/securities/%1/ratings").arg(AAPL));
    const Json metrics = get_json(QStringLiteral("/v1/securities/%1/metrics").arg(AAPL));
    for (const char* code : {"0q", "+1q", "0y", "+1y"}) {
        const Json& h = estimates["horizons"][code];
        // The average must lie between the extremes. All three may be equal, as with a single
        // analyst.
        QVERIFY(num(h["eps_low"]) <= num(h["eps_avg"]) && num(h["eps_avg"]) <= num(h["eps_high"]));
        QVERIFY(num(h["eps_analysts"]) >= 1);
        // The revisions run oldest first and end at today's consensus.
        const Json& rows = history["horizons"][code];
        // At least two rows are needed for the first and the last to be different snapshots.
        QVERIFY(rows.size() >= 2);
        QCOMPARE(num(rows.back()["eps_avg"]), num(h["eps_avg"]));
        QVERIFY(QString::fromStdString(rows.front()["asof"]) < QString::fromStdString(rows.back()["asof"]));
    }
    // Both sides are ISO date strings, which Json orders as text, so this is a comparison in time.
    QVERIFY(estimates["horizons"]["0q"]["period_end"] < estimates["horizons"]["+1q"]["period_end"]);
    // The newest ratings snapshot is the estimates' analyst block and the snapshot's consensus.
    const Json& newest = ratings["ratings"].back();
    // The two blocks must match as a whole. An ordered_json object also compares the order of its
    // members, so a reordering on one side fails too.
    QCOMPARE(newest, estimates["analyst"]);
    QCOMPARE(num(metrics["metrics"]["target_price"]), num(newest["target_price"]));
    // The snapshot keeps one decimal: a rating of 4.17 must appear there as 4.2.
    QCOMPARE(num(metrics["metrics"]["rating"]), std::round(num(newest["rating"]) * 10) / 10);
    double analysts = 0;
    // A missing bucket counts as zero so that it cannot turn the sum into NaN. Buckets of 20, 15,
    // 8, 1 and none give 44 analysts.
    for (const char* k : {"strong_buy", "buy", "hold", "sell", "strong_sell"}) analysts += std::isnan(num(newest[k])) ? 0 : num(newest[k]);
    QCOMPARE(num(metrics["metrics"]["analyst_count"]), analysts);
    QCOMPARE(ratings["ratings"].size(), std::size_t(36));
    // Oslo listings carry no second target.
    for (const Json& r : get_json(QStringLiteral("/v1/securities/%1/ratings").arg(EQNR))["ratings"])
        QVERIFY(r["wall_street_target"].is_null());
}

void TestCompanyRoutes::commodity_board()
{
    const Json board = get_json(QStringLiteral("/v1/commodities"));
    const Json& entries = board["commodities"];
    QVERIFY(entries.size() >= 6);
    std::set<std::string> groups_seen;
    std::string group;
    bool without_security = false;
    for (const Json& e : entries) {
        // Entries of one group stand together.
        const std::string g = e["group"].get<std::string>();
        // Acts only when the group changes. In the order A, A, B, A the fourth entry finds A
        // already seen and fails, because the group was split.
        if (g != group) {
            QVERIFY2(!groups_seen.count(g), g.c_str());
            groups_seen.insert(g);
            group = g;
        }
        // An entry without a security has no price series behind it, so it must show no last price
        // either, and the price checks are skipped.
        if (e["security_id"].is_null()) {
            without_security = true;
            QVERIFY(e["last"].is_null());
            continue;
        }
        const qint64 id = e["security_id"].get<qint64>();
        // Ten days back leaves room for a weekend and some holidays, as the checks below need at
        // least two bars.
        const Json eod = get_json(QStringLiteral("/v1/securities/%1/eod?from=%2").arg(id).arg(server_->today().addDays(-10).toString(Qt::ISODate)));
        QCOMPARE(e["date"], eod["bars"].back()["date"]);
        QVERIFY(near(num(e["last"]), num(eod["bars"].back()["close"]), 1e-3));
        // The bar before the last is the previous close. With a last price of 102 and a previous
        // close of 100 the change must be about 2, in percent and not as a fraction.
        const double prev = num(eod["bars"][eod["bars"].size() - 2]["close"]);
        // Both closes are served rounded: a few hundredths of a percent apart at most.
        QVERIFY(std::abs(num(e["change_pct"]) - (num(e["last"]) / prev - 1) * 100) < 0.05);
    }
    // Makes sure the board had an entry without a security, so that branch was really exercised.
    QVERIFY(without_security);
}

void TestCompanyRoutes::reads_are_deterministic()
{
    // Each path is fetched twice and compared as serialised text, which also catches members that
    // change their order.
    for (const QString& path : {QStringLiteral("/v1/securities/%1/estimates/history").arg(EQNR),
                                QStringLiteral("/v1/securities/%1/earnings").arg(AZN),
                                QStringLiteral("/v1/securities/%1/fundamentals?period=ttm").arg(JPM)})
        QCOMPARE(get_json(path).dump(), get_json(path).dump());
}

void TestCompanyRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // The index and the commodity are known ids, yet they have no company data and must be
    // answered with 404 like an unknown id.
    QTest::newRow("index profile") << QStringLiteral("/v1/securities/%1/profile").arg(GSPC) << 404;
    QTest::newRow("commodity earnings") << QStringLiteral("/v1/securities/%1/earnings").arg(GOLD) << 404;
    QTest::newRow("unknown id") << QStringLiteral("/v1/securities/777777/estimates") << 404;
    // The path takes numeric ids only; a ticker in that place is not found.
    QTest::newRow("id not a number") << QStringLiteral("/v1/securities/AAPL/ratings") << 404;
    // Twenty nines exceed a 64-bit integer. The id must not wrap round to some other security but
    // give the same 404.
    QTest::newRow("huge id") << QStringLiteral("/v1/securities/99999999999999999999/profile") << 404;
    QTest::newRow("period") << QStringLiteral("/v1/securities/%1/fundamentals?period=weekly").arg(AAPL) << 422;
    QTest::newRow("concept") << QStringLiteral("/v1/securities/%1/fundamentals?concepts=revenue;drop").arg(AAPL) << 422;
    QTest::newRow("limit zero") << QStringLiteral("/v1/securities/%1/fundamentals?limit=0").arg(AAPL) << 422;
    QTest::newRow("limit text") << QStringLiteral("/v1/securities/%1/fundamentals?limit=ten").arg(AAPL) << 422;
}

void TestCompanyRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Json body = get_json(path, status);
    QVERIFY(body.is_object() && body["detail"].is_string());
    // An empty token must be refused with 401 on paths that would otherwise give 404 or 422, so
    // the token is checked ahead of the id and the parameters.
    QCOMPARE(server_->call("GET", path, {}, QString()).status, 401);
}

// This variant builds a QCoreApplication, so the tests run without a display. The .moc include
// must follow, as the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestCompanyRoutes)
#include "test_company_routes.moc"
