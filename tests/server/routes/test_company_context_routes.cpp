// The stand-in's company reads behind CAST's neighbours: earnings quality, valuation in
// context, filings, liquidity, share history and cross-listings. Each answers a stock with
// the members the terminal reads and the same body twice, keeps its figures consistent with
// one another (scores with their signals, turnover with the share base, a family's legs with
// their pairs), and refuses what it cannot serve: no token, an unknown or non-stock id, and
// every choice outside its list.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// NaN marks a missing or unreadable figure. It makes the tolerance and range checks below fail,
// since no ordered comparison with NaN holds.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

}  // namespace

// The tests only read, so they share one server process and one token. Securities are looked up by
// ticker and exchange, which keeps ids out of the test rows, apart from the two bad ones.
class TestCompanyContextRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void members_data();
    void members();
    void quality_scores_agree_with_signals();
    void liquidity_follows_the_assumptions();
    void share_history_runs_oldest_first();
    void filings_of_a_us_filer_and_a_foreign_name();
    void listings_pair_each_leg_with_the_primary();
    void rejects_data();
    void rejects();

private:
    // Gives 0 when no security matches exactly. Callers do not test for it and put the result
    // straight into their path.
    qint64 id_of(const QString& ticker, const QString& exchange);
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestCompanyContextRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestCompanyContextRoutes::cleanupTestCase() { server_.reset(); }

qint64 TestCompanyContextRoutes::id_of(const QString& ticker, const QString& exchange)
{
    // The search may return more than the one security wanted, so the loop below demands an exact
    // match of both ticker and exchange.
    const Json body = get_json(QStringLiteral("/v1/securities?q=%1&exchange=%2").arg(ticker, exchange));
    // Accepts an object with a results member as well as a bare array. Both choices are references
    // into body, which therefore has to outlive the loop.
    const Json& list = body.is_object() && body.contains("results") ? body["results"] : body;
    for (const Json& s : list)
        if (s.value("ticker", "") == ticker.toStdString() && s.value("exchange", "") == exchange.toStdString())
            return s["id"].get<qint64>();
    return 0;
}

Json TestCompanyContextRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // The lambda exists because QVERIFY2 returns without a value on failure. The message carries
    // the path, the status and the body, so a refusal can be understood from the log alone. The
    // caller still receives the parsed body.
    [&] { QVERIFY2(r.status == expect, qPrintable(QStringLiteral("%1 -> %2 %3").arg(path).arg(r.status).arg(QString::fromUtf8(r.body)))); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestCompanyContextRoutes::members_data()
{
    QTest::addColumn<QString>("path");  // after /v1/securities/{AAPL}
    // The list is a minimum: a missing member fails the row, an additional one does not.
    QTest::addColumn<QStringList>("members");
    QTest::newRow("quality") << "/quality?period=annual"
                             << QStringList{"symbol", "period_type", "periods", "piotroski", "beneish", "accruals", "notes"};
    QTest::newRow("quality quarterly") << "/quality?period=quarterly" << QStringList{"periods", "piotroski"};
    QTest::newRow("valuation context") << "/valuation-context?years=5&peers=10" << QStringList{"symbol", "rows", "window", "peers"};
    QTest::newRow("filings") << "/filings?limit=25"
                             << QStringList{"filer_status", "cik", "archive_from", "edgar_url", "forms", "counts", "rows",
                                            "items", "lags", "notes"};
    QTest::newRow("liquidity") << "/liquidity?notional=1000000&participation=0.2"
                               << QStringList{"symbol", "currency", "shares_source", "shares_base", "float_asof", "notional",
                                              "participation", "windows", "notes"};
    QTest::newRow("share history") << "/share-history?period=annual&limit=12"
                                   << QStringList{"symbol", "currency", "quote_currency", "period_type", "grid", "points",
                                                  "summary", "notes"};
    QTest::newRow("listings") << "/listings?days=730" << QStringList{"base_currency", "end", "lines", "pairs"};
}

void TestCompanyContextRoutes::members()
{
    QFETCH(QString, path);
    QFETCH(QStringList, members);
    // The id is looked up here and not in the data slot, so the rows hold just the part of the
    // path after it.
    const QString full = QStringLiteral("/v1/securities/%1%2").arg(id_of(QStringLiteral("AAPL"), QStringLiteral("US"))).arg(path);
    // Called directly instead of through get_json, because the raw bytes are needed for the
    // comparison at the end.
    const ServerProcess::Reply first = server_->call("GET", full, {}, token_);
    QCOMPARE(first.status, 200);
    // This parse may throw, but it is reached only after a 200, since a failed QCOMPARE leaves the
    // test.
    const Json body = Json::parse(first.body.toStdString());
    for (const QString& m : members) QVERIFY2(body.contains(m.toStdString()), qPrintable(m));
    // Deterministic: the same answer again.
    QCOMPARE(server_->call("GET", full, {}, token_).body, first.body);
}

void TestCompanyContextRoutes::quality_scores_agree_with_signals()
{
    const Json q = get_json(QStringLiteral("/v1/securities/%1/quality?period=annual").arg(id_of("AAPL", "US")));
    const Json& pio = q["piotroski"];
    // A signal has three states: passed, failed, or blank when its inputs are missing. With five
    // passed, two failed and two blank, passed is 5 and computable is 7.
    int passed = 0, computable = 0;
    for (const Json& s : pio["signals"]) {
        if (s["passed"].is_boolean()) {
            ++computable;
            passed += s["passed"].get<bool>();
        } else {
            QVERIFY(!s["missing"].empty());  // a blank signal names what it lacked
        }
    }
    QCOMPARE(int(pio["signals"].size()), 9);
    // The total stays at nine even when some signals are blank; computable tells how many of them
    // the score really rests on.
    QCOMPARE(pio["total"].get<int>(), 9);
    QCOMPARE(pio["computable"].get<int>(), computable);
    QCOMPARE(pio["score"].get<int>(), passed);
    // The M-score is the intercept plus the terms, served only when all eight resolve.
    const Json& b = q["beneish"];
    // The eight indices are listed even when the score is null, so a reader can see which of them
    // did not resolve.
    QCOMPARE(int(b["indices"].size()), 8);
    if (!b["score"].is_null()) {
        double terms = 0;
        for (const Json& i : b["indices"]) terms += num(i["contribution"]);
        // With contributions adding up to 3.00 the score is -4.84 + 3.00 = -1.84. The margin of
        // 0.01 leaves room for figures that are served rounded.
        QVERIFY(std::abs(num(b["score"]) - (-4.84 + terms)) < 0.01);
        // The flag needs a score strictly above -1.78: -1.84 is not flagged, -1.74 is.
        QCOMPARE(b["flagged"].get<bool>(), num(b["score"]) > -1.78);
    }
}

void TestCompanyContextRoutes::liquidity_follows_the_assumptions()
{
    const qint64 id = id_of("AAPL", "US");
    // The second request doubles the notional and halves the participation. With a daily value of
    // 10 billion, the first takes 1 / (0.2 x 10) = 0.5 days and the second 2 / (0.1 x 10) = 2
    // days.
    const Json a = get_json(QStringLiteral("/v1/securities/%1/liquidity?notional=1000000000&participation=0.2").arg(id));
    const Json b = get_json(QStringLiteral("/v1/securities/%1/liquidity?notional=2000000000&participation=0.1").arg(id));
    // The assumptions are echoed back, which shows that the request's values were used and not
    // defaults.
    QCOMPARE(num(b["notional"]), 2e9);
    QCOMPARE(num(b["participation"]), 0.1);
    // Checked before the loop, which indexes four windows in both answers.
    QCOMPARE(int(a["windows"].size()), 4);
    for (std::size_t k = 0; k < 4; ++k) {
        const Json& wa = a["windows"][k];
        const Json& wb = b["windows"][k];
        QCOMPARE(QString::fromStdString(wa["label"].get<std::string>()), (QStringList{"1M", "3M", "6M", "1Y"}[int(k)]));
        // Days out = notional / (participation x ADV value): four times as many here.
        QVERIFY(std::abs(num(wb["days_to_liquidate"]) / num(wa["days_to_liquidate"]) - 4.0) < 1e-2);
        // Turnover is the average daily volume over the share base in the same answer: 50 million
        // traded on a base of 10 billion gives 0.005.
        QVERIFY(std::abs(num(wa["float_turnover"]) - num(wa["adv_volume"]) / num(a["shares_base"])) < 1e-6);
        QVERIFY(wa["spread_usable"].get<int>() <= wa["spread_pairs"].get<int>());
        // Despite the suffix this is a fraction from 0 to 1, not a percentage.
        QVERIFY(num(wa["zero_volume_pct"]) >= 0 && num(wa["zero_volume_pct"]) <= 1);
    }
}

void TestCompanyContextRoutes::share_history_runs_oldest_first()
{
    const Json h = get_json(QStringLiteral("/v1/securities/%1/share-history?period=annual&limit=8").arg(id_of("AAPL", "US")));
    const Json& points = h["points"];
    // An empty list has to fail here, because points.back() below is undefined on an empty array.
    QVERIFY(!points.empty() && points.size() <= 8);
    // Starts at the second point, as the first has no earlier one in the answer to be compared
    // with.
    for (std::size_t k = 1; k < points.size(); ++k) {
        QVERIFY(points[k - 1]["period_end"].get<std::string>() < points[k]["period_end"].get<std::string>());
        // A change may be null. When given, it must equal the step from the previous point to
        // within 1.5 shares, which leaves room for rounding to whole shares.
        if (!points[k]["change"].is_null())
            QVERIFY(std::abs(num(points[k]["change"]) - (num(points[k]["shares"]) - num(points[k - 1]["shares"]))) < 1.5);
    }
    // The summary describes the newest point, which is the last one because the list runs oldest
    // first.
    QCOMPARE(num(h["summary"]["shares"]), num(points.back()["shares"]));
    QCOMPARE(h["summary"]["period_end"], points.back()["period_end"]);
}

void TestCompanyContextRoutes::filings_of_a_us_filer_and_a_foreign_name()
{
    const Json us = get_json(QStringLiteral("/v1/securities/%1/filings?limit=25").arg(id_of("AAPL", "US")));
    QCOMPARE(us["filer_status"], "filer");
    QVERIFY(QString::fromStdString(us["edgar_url"].get<std::string>()).startsWith(QStringLiteral("https://www.sec.gov/")));
    // The limit applies to each form separately, so rows are counted per form: 25 of one form and
    // 25 of another make 50 rows and still pass.
    QHash<QString, int> per_form;
    for (const Json& r : us["rows"]) {
        ++per_form[QString::fromStdString(r["form"].get<std::string>())];
        // A missing url reads as an empty string and fails the prefix check.
        QVERIFY(QString::fromStdString(r.value("url", "")).startsWith(QStringLiteral("https://")));
    }
    for (int n : per_form) QVERIFY(n <= 25);
    // A company outside the filing system is not an error: the answer is still a 200, with a
    // status that explains the empty list.
    const Json foreign = get_json(QStringLiteral("/v1/securities/%1/filings").arg(id_of("EQNR", "OL")));
    QCOMPARE(foreign["filer_status"], "not_us_listed");
    QVERIFY(foreign["rows"].empty());
}

void TestCompanyContextRoutes::listings_pair_each_leg_with_the_primary()
{
    // Asked on the leg, the family is the same: the primary first, the leg paired with it.
    const Json from_primary = get_json(QStringLiteral("/v1/securities/%1/listings").arg(id_of("EQNR", "OL")));
    const Json from_leg = get_json(QStringLiteral("/v1/securities/%1/listings").arg(id_of("EQNR", "US")));
    // Arrays compare element by element, so the order of the lines must match as well as their
    // content.
    QCOMPARE(from_leg["lines"], from_primary["lines"]);
    QCOMPARE(int(from_primary["lines"].size()), 2);
    QVERIFY(from_primary["lines"][0]["is_primary"].get<bool>());
    QCOMPARE(int(from_primary["pairs"].size()), 1);
    const Json& pair = from_primary["pairs"][0];
    QCOMPARE(pair["security_id"], from_primary["lines"][1]["security_id"]);
    QVERIFY(pair["par"].get<bool>());  // one share each
    // The price ratio of a one-for-one line must stay within 0.05 of 1: 0.97 passes, 1.06 fails.
    QVERIFY(std::abs(num(pair["ratio_median"]) - 1.0) < 0.05);
    // Two shares a receipt: a multiple near 2, no premium.
    const Json shell = get_json(QStringLiteral("/v1/securities/%1/listings").arg(id_of("SHEL", "LSE")));
    // Guards the indexing of the first pair below.
    QVERIFY(!shell["pairs"].empty());
    QVERIFY(!shell["pairs"][0]["par"].get<bool>());
    // At a multiple near 2 a plain premium would read as about 100 percent, so it is withheld and
    // must be null, not zero.
    QVERIFY(shell["pairs"][0]["premium_pct"].is_null());
    // A name without another listing: its own line, no pair.
    const Json alone = get_json(QStringLiteral("/v1/securities/%1/listings").arg(id_of("AAPL", "US")));
    QCOMPARE(int(alone["lines"].size()), 1);
    QVERIFY(alone["pairs"].empty());
}

void TestCompanyContextRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");  // {id}: AAPL's
    QTest::addColumn<int>("status");
    QTest::newRow("quality period") << "/v1/securities/{id}/quality?period=weekly" << 422;
    // Four is refused although five is accepted elsewhere in these tests: the parameter takes
    // listed choices, not a range.
    QTest::newRow("valuation years") << "/v1/securities/{id}/valuation-context?years=4" << 422;
    QTest::newRow("valuation peers") << "/v1/securities/{id}/valuation-context?peers=1000" << 422;
    QTest::newRow("filings limit") << "/v1/securities/{id}/filings?limit=101" << 422;
    // The notional has no default, so leaving it out is an error.
    QTest::newRow("liquidity without notional") << "/v1/securities/{id}/liquidity?participation=0.2" << 422;
    QTest::newRow("liquidity negative notional") << "/v1/securities/{id}/liquidity?notional=-5&participation=0.2" << 422;
    QTest::newRow("liquidity infinite notional") << "/v1/securities/{id}/liquidity?notional=inf&participation=0.2" << 422;
    // 1e999 is too large for a double and would turn into infinity, so it must be refused just
    // like the literal inf.
    QTest::newRow("liquidity huge notional") << "/v1/securities/{id}/liquidity?notional=1e999&participation=0.2" << 422;
    QTest::newRow("liquidity participation above 1") << "/v1/securities/{id}/liquidity?notional=1e6&participation=2" << 422;
    // Seven is refused while 8 and 12 are accepted, so this limit is a list of choices too.
    QTest::newRow("share history limit") << "/v1/securities/{id}/share-history?limit=7" << 422;
    QTest::newRow("listings days") << "/v1/securities/{id}/listings?days=10" << 422;
    QTest::newRow("unknown id") << "/v1/securities/999999/quality" << 404;
    // 1e3 would read as 1000 if parsed as a floating-point number. The id in the path has to be
    // plain digits, and anything else is a 404, not a 422.
    QTest::newRow("id not a number") << "/v1/securities/1e3/listings" << 404;
    // The id exists but belongs to an index, so the answer is the same 404 as for an unknown id.
    QTest::newRow("an index has none") << "/v1/securities/{index}/share-history" << 404;
}

void TestCompanyContextRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    // The rows carry placeholders, which are filled in here by asking the running server. A path
    // without a placeholder passes through unchanged.
    path.replace(QStringLiteral("{id}"), QString::number(id_of("AAPL", "US")));
    path.replace(QStringLiteral("{index}"), QString::number(id_of("GSPC", "INDX")));
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // A body that failed to parse is a discarded value, not an object, and fails here.
    QVERIFY(body.is_object() && body.contains("detail"));
    // Without a token nothing is served.
    QCOMPARE(server_->call("GET", path).status, 401);
}

// Expands to a main() that creates the application object and runs the slots; the .moc include
// that follows supplies the meta-object code for the class above.
QTEST_MAIN(TestCompanyContextRoutes)
#include "test_company_context_routes.moc"
