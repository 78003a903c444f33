// The stand-in's registers of companies, insiders, holders and 13F filers: what a search finds,
// the figures that must agree with each other inside one answer, the dates that follow the
// clock, and the refusals (keys that name nothing, queries and choices out of range). At the
// suite's clock (Wednesday 18 November 2026) the register reports fiscal 2025 as filed and the
// latest 13F quarter due is 2026Q3.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/formatters.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// A missing or non-numeric value becomes NaN, not 0. Every ordered comparison with NaN is false,
// so a check such as abs(difference) < 0.01 fails on a missing figure instead of quietly passing.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

}  // namespace

// One server process and one token serve all the tests that only read at the suite's clock. Qt
// Test runs the slots in declaration order and feeds each slot the rows of its namesake ending in
// _data. dates_follow_the_clock leaves the shared server alone and starts one of its own for each
// row, because the clock is given when the process starts.
class TestRegisterRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void company_search_and_reads();
    void accounts_follow_the_filing_year();
    void insider_windows_add_up();
    void holder_groups_count_their_moves();
    void filer_quarters_and_moves();
    void refusals_data();
    void refusals();
    void dates_follow_the_clock_data();
    void dates_follow_the_clock();

private:
    // GETs the path with token_ and returns the parsed body. The expected status is a parameter so
    // that refusals can read error bodies through the same helper.
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    // Fetched once in initTestCase and sent with every get_json call. Only the 401 check in
    // refusals goes without it.
    QString token_;
};

// The server must be running before a token can be asked of it. A failed check here makes Qt Test
// skip the test functions, so none of them runs against a null server_ or an empty token.
void TestRegisterRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestRegisterRoutes::cleanupTestCase() { server_.reset(); }

Json TestRegisterRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // QVERIFY2 leaves the enclosing function with a bare return, which does not compile in a
    // function returning Json, so it sits in a lambda. A wrong status is therefore recorded as a
    // failure, with path, status and body in the message, but get_json itself carries on and still
    // returns the body.
    [&] { QVERIFY2(r.status == expect, qPrintable(path + QStringLiteral(": ") + QString::number(r.status) + QLatin1Char(' ') + QString::fromUtf8(r.body))); }();
    // With exceptions turned off, a body that is not JSON yields a discarded value instead of
    // throwing through the test.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestRegisterRoutes::company_search_and_reads()
{
    const Json hits = get_json(QStringLiteral("/v1/no/companies?q=as%20betong"));
    // The answer echoes the query decoded: %20 has become a space.
    QCOMPARE(hits["query"].get<std::string>(), std::string("as betong"));
    QVERIFY(hits["companies"].size() >= 2);
    // The order of the hits matters here, not just their presence: this company must come first,
    // although the query is in lower case.
    QCOMPARE(hits["companies"][0]["name"].get<std::string>(), std::string("AS BETONG VEST"));
    QVERIFY(hits["coverage"]["companies"].get<int>() > 0);
    // A former name and the organisation number find the company too.
    QCOMPARE(get_json(QStringLiteral("/v1/no/companies?q=statoil"))["companies"][0]["orgnr"].get<std::string>(), std::string("923609016"));
    // The number is sent in spaced groups, "923 609 016", and must still identify exactly one
    // company.
    QCOMPARE(get_json(QStringLiteral("/v1/no/companies?q=923%20609%20016"))["companies"].size(), std::size_t(1));
    // A search that finds nothing is a normal 200 with an empty list, unlike a read by an unknown
    // number, which refusals expects to be a 404.
    QVERIFY(get_json(QStringLiteral("/v1/no/companies?q=nothing%20like%20this"))["companies"].empty());

    const Json profile = get_json(QStringLiteral("/v1/no/companies/923609016"));
    QCOMPARE(profile["name"].get<std::string>(), std::string("EQUINOR ASA"));
    QVERIFY(!profile.contains("status"));  // active: the register writes none
    const Json roles = get_json(QStringLiteral("/v1/no/companies/923609016/roles"));
    QVERIFY(roles["has_ceo"].get<bool>());
    bool auditor = false;
    // The flag gathers over all officers, so the auditor may stand anywhere in the list.
    for (const Json& o : roles["officers"]) auditor |= o["role_group"] == "REVI";
    QVERIFY(auditor);
    QCOMPARE(get_json(QStringLiteral("/v1/no/companies/923609016/units"))["units"].size(), std::size_t(4));
    // A headcount never reported is null, one reported as none is 0.
    QVERIFY(get_json(QStringLiteral("/v1/no/companies/915566771"))["employees"].is_null());
    QCOMPARE(get_json(QStringLiteral("/v1/no/companies/920111225"))["employees"].get<int>(), 0);
}

void TestRegisterRoutes::accounts_follow_the_filing_year()
{
    const Json equinor = get_json(QStringLiteral("/v1/no/companies/923609016/accounts"));
    QCOMPARE(equinor["count"].get<int>(), int(equinor["years"].size()));
    QCOMPARE(equinor["expected_year"].get<int>(), 2025);
    // The loop compares each row with this counter and then lowers it: 2025, 2024, 2023 and so on.
    // A repeated, skipped or out-of-order year fails at the first row where it shows.
    int year = 2025;
    for (const Json& y : equinor["years"]) {
        QCOMPARE(y["fiscal_year"].get<int>(), year--);  // newest first, no gap
        // The margin is a percentage of revenue: a result of 25 on revenue of 200 gives 12.5. The
        // tolerance of 0.01 leaves room for rounding in the figure sent.
        const double margin = num(y["operating_result"]) / num(y["revenue"]) * 100.0;
        QVERIFY2(std::abs(margin - num(y["operating_margin"])) < 0.01, qPrintable(QString::number(margin)));
    }
    // Pending: the register reports 2025 filed, the newest stored year is 2024.
    const Json pending = get_json(QStringLiteral("/v1/no/companies/918876543/accounts"));
    // The company's newest stored year is one behind the expected 2025, so the answer has to flag
    // the gap while still listing what it has.
    QVERIFY(pending["pending_fetch"].get<bool>());
    QCOMPARE(pending["years"][0]["fiscal_year"].get<int>(), 2024);
    // A company without any accounts still gets a 200. The flag, a count of 0 and an empty list
    // must all say the same.
    const Json never = get_json(QStringLiteral("/v1/no/companies/920111225/accounts"));
    QVERIFY(never["never_filed"].get<bool>());
    QCOMPARE(never["count"].get<int>(), 0);
    QVERIFY(never["years"].empty());
}

void TestRegisterRoutes::insider_windows_add_up()
{
    // code_window chooses which window the code breakdown covers. All four windows are sent
    // whatever the choice, and the breakdown is compared below with windows[1], the 3M one.
    const Json a = get_json(QStringLiteral("/v1/securities/2001/insider-flow?code_window=3M"));
    QCOMPARE(a["windows"].size(), std::size_t(4));
    const QString today = server_->today().toString(Qt::ISODate);
    // Starting below zero lets the first window pass even with no other transactions. The later
    // comparisons rely on the windows being sent shortest first.
    double previous_other = -1;
    for (const Json& w : a["windows"]) {
        QCOMPARE(QString::fromStdString(w["end"].get<std::string>()), today);
        // Net is buys less sells: 1000 bought and 400 sold must give 600. The 0.02 covers rounding
        // of the separate amounts.
        QVERIFY(std::abs(num(w["buys"]["value"]) - num(w["sells"]["value"]) - num(w["net_value"])) < 0.02);
        // Longer windows hold at least the legs of the shorter ones.
        QVERIFY(num(w["other"]["transactions"]) >= previous_other);
        previous_other = num(w["other"]["transactions"]);
        // With nothing sold the ratio would divide by zero, so it must be null rather than 0 or
        // some huge number.
        if (num(w["sells"]["value"]) == 0) QVERIFY(w["buy_sell_ratio"].is_null());
    }
    // The code breakdown is the chosen window's: its open-market sale legs are those of 3M.
    for (const Json& c : a["codes"])
        if (c["code"] == "S") QCOMPARE(c["transactions"].get<int>(), a["windows"][1]["sells"]["transactions"].get<int>());
    // Shows that the security has stored legs at all, since the loops above would also accept
    // windows full of zeros.
    QVERIFY(a["coverage"]["transactions"].get<int>() > 0);
    // No stored legs outside the US.
    QCOMPARE(get_json(QStringLiteral("/v1/securities/1001/insider-flow"))["coverage"]["transactions"].get<int>(), 0);
}

void TestRegisterRoutes::holder_groups_count_their_moves()
{
    const Json a = get_json(QStringLiteral("/v1/securities/2001/holder-history"));
    QCOMPARE(a["kinds"].size(), std::size_t(2));
    for (const Json& g : a["kinds"]) {
        // Each of the two kinds must bring exactly 20 current holders. Those that left are in a
        // list of their own and do not count towards the 20.
        QCOMPARE(g["holders"].size(), std::size_t(20));
        int added = 0;
        // The comparison gives 0 or 1, so the sum is the number of holders marked as added, which
        // the group's own count must match.
        for (const Json& h : g["holders"]) added += h["status"] == "added";
        QCOMPARE(g["counts"]["added"].get<int>(), added);
        QCOMPARE(g["counts"]["exited"].get<int>(), int(g["exited"].size()));
        QCOMPARE(g["concentration"].size(), std::size_t(3));
        // The third concentration entry must cover at least as large a share as the first.
        QVERIFY(num(g["concentration"][0]["pct_out"]) <= num(g["concentration"][2]["pct_out"]));
    }
    // A holder can only be added or exited relative to an earlier capture, so at least two are
    // needed.
    QVERIFY(a["captures"].get<int>() >= 2);
    // There is one row per kind and capture: 5 captures of 2 kinds would make 10 rows.
    QCOMPARE(int(a["capture_rows"].size()), 2 * a["captures"].get<int>());
    QVERIFY(get_json(QStringLiteral("/v1/securities/1001/holder-history"))["kinds"].empty());
}

void TestRegisterRoutes::filer_quarters_and_moves()
{
    const Json hits = get_json(QStringLiteral("/v1/filers?q=berkshire"));
    QCOMPARE(hits["filers"][0]["cik"].get<std::string>(), std::string("1067983"));
    // The third quarter ends on 30 September and its filings are due 45 days later, on 14
    // November. The suite's clock stands four days past that.
    QCOMPARE(hits["filers"][0]["latest_period"].get<std::string>(), std::string("2026Q3"));
    const Json latest = get_json(QStringLiteral("/v1/filers/1067983/portfolio"));
    QCOMPARE(latest["period"].get<std::string>(), std::string("2026Q3"));
    // Comparing the whole array fixes the number of quarters and their order, newest first. The
    // last entry, 2025Q4, is the one read below as the oldest.
    QCOMPARE(latest["periods"], Json::parse(R"(["2026Q3","2026Q2","2026Q1","2025Q4"])"));
    double weights = 0;
    for (const Json& p : latest["positions"]) {
        weights += num(p["weight"]);
        // The latest quarter has a stored predecessor, so each position's move can be worked out
        // and none may be unknown.
        QVERIFY(p["status"] != "unknown");
    }
    // Weights are percentages of the whole portfolio. Each is rounded on its own, hence a
    // tolerance of 0.1 on the sum. Exits are listed apart and add nothing to it.
    QVERIFY2(std::abs(weights - 100.0) < 0.1, qPrintable(QString::number(weights)));
    for (const Json& p : latest["exits"]) QCOMPARE(p["status"].get<std::string>(), std::string("exited"));
    // The oldest stored quarter has no previous one: every move unknown.
    const Json oldest = get_json(QStringLiteral("/v1/filers/1067983/portfolio?period=2025Q4"));
    QVERIFY(!oldest["coverage"]["has_previous"].get<bool>());
    for (const Json& p : oldest["positions"]) QCOMPARE(p["status"].get<std::string>(), std::string("unknown"));
    // A scale not established withholds values and weights, never shares.
    const Json unscaled = get_json(QStringLiteral("/v1/filers/1610520/portfolio"));
    QVERIFY(unscaled["total_value"].is_null());
    // Share counts do not depend on the scale of the reported values, so they must still be
    // present and positive.
    for (const Json& p : unscaled["positions"]) QVERIFY(p["value"].is_null() && p["weight"].is_null() && num(p["shares"]) > 0);
}

// A missing or unacceptable query value is a 422. A key that names nothing is a 404, whether it is
// malformed or merely unknown. A period that is not stored counts as such a key, although it
// travels in the query.
void TestRegisterRoutes::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("company search without q") << "/v1/no/companies" << 422;
    // The parameter is present but holds only two spaces, which must count as no query at all.
    QTest::newRow("company search blank q") << "/v1/no/companies?q=%20%20" << 422;
    QTest::newRow("orgnr of 8 digits") << "/v1/no/companies/92360901" << 404;
    QTest::newRow("orgnr not digits") << "/v1/no/companies/92360901x/accounts" << 404;
    QTest::newRow("orgnr unknown") << "/v1/no/companies/999999999/roles" << 404;
    QTest::newRow("insider window") << "/v1/securities/2001/insider-flow?code_window=2M" << 422;
    QTest::newRow("insider index") << "/v1/securities/9001/insider-flow" << 404;
    QTest::newRow("holders unknown id") << "/v1/securities/99999/holder-history" << 404;
    QTest::newRow("filer search without q") << "/v1/filers" << 422;
    QTest::newRow("cik not digits") << "/v1/filers/10679a3/portfolio" << 404;
    QTest::newRow("cik unknown") << "/v1/filers/42/portfolio" << 404;
    QTest::newRow("period not stored") << "/v1/filers/1067983/portfolio?period=2019Q1" << 404;
}

void TestRegisterRoutes::refusals()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    // get_json checks the status. An error body that was not JSON would come back discarded, hold
    // no members and so fail the next check.
    const Json body = get_json(path, status);
    QVERIFY(body.contains("detail"));
    // Without a token every one of them is a 401.
    QCOMPARE(server_->call("GET", path).status, 401);
}

// A Sunday in the first days of a year, before any exchange opens; the days either side of
// the register reporting last year as filed; a quarter's 13F deadline.
void TestRegisterRoutes::dates_follow_the_clock_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("filed_year");
    QTest::addColumn<QString>("quarter");
    QTest::addColumn<QString>("month_start");
    // The fourth quarter of 2026 has ended but is not due until mid-February, so the third is
    // still the latest.
    QTest::newRow("new year's Sunday") << "2027-01-03T06:00:00Z" << 2025 << "2026Q3" << "2026-12-04";
    // The last day on which 2025 is the filed year; the next row moves it to 2026. The second
    // quarter only ends this day, so the first, due on 15 May, is the latest.
    QTest::newRow("June 30") << "2027-06-30T12:00:00Z" << 2025 << "2027Q1" << "2027-05-31";
    QTest::newRow("July 1") << "2027-07-01T12:00:00Z" << 2026 << "2027Q1" << "2027-06-02";
    // 30 June plus 45 days is 14 August, so the deadline day itself already counts the second
    // quarter as due.
    QTest::newRow("45 days after Q2") << "2027-08-14T12:00:00Z" << 2026 << "2027Q2" << "2027-07-15";
}

void TestRegisterRoutes::dates_follow_the_clock()
{
    QFETCH(QString, clock);
    QFETCH(int, filed_year);
    QFETCH(QString, quarter);
    QFETCH(QString, month_start);
    ServerProcess server({QStringLiteral("--clock"), clock});
    QVERIFY(server.start());
    const QString token = server.demo_token();
    auto get = [&](const QString& path) {
        const ServerProcess::Reply r = server.call("GET", path, {}, token);
        // The lambda plays the same part as in get_json: it keeps the macro's bare return out of a
        // function that returns Json.
        [&] { QCOMPARE(r.status, 200); }();
        return Json::parse(r.body.toStdString(), nullptr, false);
    };
    const Json accounts = get(QStringLiteral("/v1/no/companies/923609016/accounts"));
    QCOMPARE(accounts["expected_year"].get<int>(), filed_year);
    // The newest stored year has to move with the expected one, so at these clocks the company is
    // never left pending. The profile read below must agree with both.
    QCOMPARE(accounts["years"][0]["fiscal_year"].get<int>(), filed_year);
    QCOMPARE(get(QStringLiteral("/v1/no/companies/923609016"))["last_filed_year"].get<int>(), filed_year);
    QCOMPARE(QString::fromStdString(get(QStringLiteral("/v1/filers/1067983/portfolio"))["period"].get<std::string>()), quarter);
    const Json flow = get(QStringLiteral("/v1/securities/2001/insider-flow"));
    QCOMPARE(QString::fromStdString(flow["windows"][0]["start"].get<std::string>()), month_start);
    QCOMPARE(QString::fromStdString(flow["windows"][0]["end"].get<std::string>()), server.today().toString(Qt::ISODate));
    // Every capture is a Monday on or before today.
    for (const Json& c : get(QStringLiteral("/v1/securities/2001/holder-history"))["capture_rows"]) {
        const QDate day = QDate::fromString(QString::fromStdString(c["asof"].get<std::string>()), Qt::ISODate);
        QCOMPARE(day.dayOfWeek(), 1);
        QVERIFY(day <= server.today());
    }
}

QTEST_MAIN(TestRegisterRoutes)
#include "test_register_routes.moc"
