// The stand-in's dividend and split history: the members and value forms the terminal reads,
// ex-dates on the exchange's trading days, as-paid amounts that undo the later splits of the
// raw price series, a trailing yield near the one the metrics report, and the refusals.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <set>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A value that is missing its number becomes NaN, and each ordered comparison with NaN is false. A
// bad amount therefore fails the check that uses it, and one bad term in a sum spoils the whole
// sum rather than counting as zero.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// Amounts may come in two forms, so both pass: a finite JSON number, or text that to_float can
// read. A null, a boolean or text such as "n/a" is refused.
bool is_number_or_decimal_text(const Json& v)
{
    if (v.is_number()) return std::isfinite(v.get<double>());
    return v.is_string() && to_float(v).has_value();
}

}  // namespace

// The slots share one server process and one sign-in token. QtTest calls initTestCase first and
// cleanupTestCase last, and feeds each slot the rows of the slot with the same name plus _data.
class TestDividendsRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void members_forms_and_trading_days();
    void as_paid_amounts_undo_later_splits();
    void trailing_yield_near_the_metrics_data();
    void trailing_yield_near_the_metrics();
    void non_payer_and_determinism();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    // Held by pointer so that the process starts in initTestCase and ends in cleanupTestCase, not
    // with the test object itself.
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestDividendsRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    // A failure here makes QtTest skip the test slots, so they can use server_ and token_ without
    // checking them.
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestDividendsRoutes::cleanupTestCase() { server_.reset(); }

Json TestDividendsRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning("%s answered %d: %s", qPrintable(path), r.status, r.body.constData());
    // QCOMPARE leaves its function with a bare return, which cannot compile in one that returns
    // Json. The lambda takes that return: the failure is recorded, but get_json goes on and still
    // parses the body.
    [&] { QCOMPARE(r.status, expect); }();
    // With exceptions turned off, a body that is not JSON comes back as a discarded value instead
    // of throwing here.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestDividendsRoutes::members_forms_and_trading_days()
{
    // EQNR trades in NOK and declares its dividend in dollars, quarterly.
    const Json body = get_json(QStringLiteral("/v1/securities/1001/dividends"));
    QCOMPARE(QString::fromStdString(body["currency"].get<std::string>()), QStringLiteral("NOK"));
    QVERIFY(body["splits"].is_array() && body["splits"].empty());
    const Json& rows = body["dividends"];
    // More than 20 quarterly rows means at least five years of history, so the loop below has real
    // work to do.
    QVERIFY(rows.size() > 20);

    const Json bars = get_json(QStringLiteral("/v1/securities/1001/eod?adjusted=split"));
    // The dates are kept as text and looked up as text, so both routes must write them in the same
    // form.
    std::set<std::string> sessions;
    for (const Json& b : bars["bars"]) sessions.insert(b["date"].get<std::string>());

    const QDate today = server_->today();
    // The price series ends at this bar, so a later ex-date, already announced, has no session to
    // be compared with.
    const QDate last_session =
        QDate::fromString(QString::fromStdString(bars["bars"].back()["date"].get<std::string>()), Qt::ISODate);
    bool texts = false;
    // Starts invalid, which lets the first row through the order check; from then on each date
    // must be strictly later, so a duplicate fails too.
    QDate previous;
    std::vector<QDate> recent;
    for (const Json& row : rows) {
        const QDate ex = QDate::fromString(QString::fromStdString(row["ex_date"].get<std::string>()), Qt::ISODate);
        QVERIFY(ex.isValid());
        QVERIFY2(!previous.isValid() || ex > previous, "ascending, one dividend a day at most");
        previous = ex;
        QVERIFY(ex <= today.addDays(30));
        // A past ex-date is a trading day of the stock's exchange.
        if (ex <= last_session)
            QVERIFY2(sessions.count(row["ex_date"].get<std::string>()), row["ex_date"].get<std::string>().c_str());
        QVERIFY(is_number_or_decimal_text(row["amount"]));
        QVERIFY(is_number_or_decimal_text(row["amount_adj"]));
        texts = texts || row["amount"].is_string() || row["amount_adj"].is_string();
        QCOMPARE(QString::fromStdString(row["currency"].get<std::string>()), QStringLiteral("USD"));
        // Declared in dollars: the adjusted amount in kroner is about ten times the dollar one.
        QVERIFY(num(row["amount_adj"]) > 9.0 * num(row["amount"]));
        // The rows ascend, so the kept dates do as well, and the gaps measured below are positive.
        if (ex > today.addYears(-3)) recent.push_back(ex);
    }
    QVERIFY2(texts, "some amounts come as decimal text");
    // Compares neighbours, starting from the second date. A quarter is about 91 days, as from
    // 2024-02-14 to 2024-05-15, and the margin leaves room for ex-dates moved to a trading day.
    for (std::size_t i = 1; i < recent.size(); ++i) {
        const qint64 gap = recent[i - 1].daysTo(recent[i]);
        QVERIFY2(gap >= 80 && gap <= 100, qPrintable(QString::number(gap)));
    }
}

void TestDividendsRoutes::as_paid_amounts_undo_later_splits()
{
    // AAPL split four for one on 2020-08-31: before it a share was four of today's.
    const Json body = get_json(QStringLiteral("/v1/securities/2001/dividends"));
    QCOMPARE(body["splits"].size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(body["splits"][0]["ex_date"].get<std::string>()), QStringLiteral("2020-08-31"));
    QCOMPARE(num(body["splits"][0]["ratio"]), 4.0);
    int before = 0;
    int after = 0;
    for (const Json& row : body["dividends"]) {
        const std::string ex = row["ex_date"].get<std::string>();
        // As-paid over split-adjusted gives the product of the later splits: 0.82 paid before the
        // split is 0.205 on today's share, a ratio of 4.
        const double ratio = num(row["amount"]) / num(row["amount_adj"]);
        // ISO dates sort as text in calendar order, so no parsing is needed. The split day itself
        // falls to the other branch, where the ratio must already be 1.
        if (ex < "2020-08-31") {
            QVERIFY2(std::abs(ratio - 4.0) < 1e-3, ex.c_str());
            ++before;
        } else {
            QVERIFY2(std::abs(ratio - 1.0) < 1e-3, ex.c_str());
            ++after;
        }
    }
    // Without this, a list that is empty or lies wholly on one side of the split would pass the
    // loop unnoticed.
    QVERIFY(before > 0 && after > 0);

    // The raw price series carries the same split.
    const Json raw = get_json(QStringLiteral("/v1/securities/2001/eod?adjusted=raw&from=2020-08-27"));
    const Json adj = get_json(QStringLiteral("/v1/securities/2001/eod?adjusted=split&from=2020-08-27"));
    // Each close is served rounded: the ratio is the split's to that precision.
    QVERIFY(std::abs(num(raw["bars"][0]["close"]) / num(adj["bars"][0]["close"]) - 4.0) < 1e-3);
}

void TestDividendsRoutes::trailing_yield_near_the_metrics_data()
{
    // The rows differ in payment rhythm, so a year's sum is built from about four, two or one
    // dividends.
    QTest::addColumn<int>("id");
    QTest::newRow("EQNR quarterly") << 1001;
    QTest::newRow("AAPL quarterly") << 2001;
    QTest::newRow("SHEL quarterly") << 3001;
    QTest::newRow("SAP annual") << 4001;
    QTest::newRow("AZN semiannual") << 3004;
}

void TestDividendsRoutes::trailing_yield_near_the_metrics()
{
    QFETCH(int, id);
    const Json body = get_json(QStringLiteral("/v1/securities/%1/dividends").arg(id));
    const Json metrics = get_json(QStringLiteral("/v1/securities/%1/metrics").arg(id));
    // The comparison with this date is strict: with today at 2025-06-30, an ex-date of 2024-06-30
    // is left out, so an annual payer with a fixed date is not counted twice.
    const QString cutoff = server_->today().addDays(-365).toString(Qt::ISODate);
    double dps = 0.0;
    for (const Json& row : body["dividends"])
        if (QString::fromStdString(row["ex_date"].get<std::string>()) > cutoff) dps += num(row["amount_adj"]);
    const double yield = num(metrics["metrics"]["dividend_yield"]);
    const double price = num(metrics["price"]);
    // Both must be positive before the division, and a NaN from num() stops the test here as well.
    QVERIFY(yield > 0.0 && price > 0.0);
    // The adjusted amounts are used because they are in the price's currency and per today's
    // share. The yield is a fraction, not a percentage: 4 over 100 gives 0.04, which passes for
    // reported yields between about 0.022 and 0.08.
    const double trailing = dps / price;
    // The dividends follow last year's average price: the trailing yield stays near the
    // reported one whatever the close did since.
    QVERIFY2(trailing > 0.5 * yield && trailing < 1.8 * yield,
             qPrintable(QStringLiteral("trailing %1 against %2").arg(trailing).arg(yield)));
}

void TestDividendsRoutes::non_payer_and_determinism()
{
    // NFLX has no dividend yield: empty lists, the currency still named.
    const Json none = get_json(QStringLiteral("/v1/securities/2024/dividends"));
    QVERIFY(none["dividends"].is_array() && none["dividends"].empty());
    QCOMPARE(QString::fromStdString(none["currency"].get<std::string>()), QStringLiteral("USD"));
    // Copied into a value, because the document returned by get_json is gone at the end of the
    // statement.
    const Json yield = get_json(QStringLiteral("/v1/securities/2024/metrics"))["metrics"]["dividend_yield"];
    QVERIFY(yield.is_null() || num(yield) == 0.0);

    const Json a = get_json(QStringLiteral("/v1/securities/3004/dividends"));
    const Json b = get_json(QStringLiteral("/v1/securities/3004/dividends"));
    // An ordered_json keeps its members in the order received, so the dumps differ if even that
    // order changes.
    QCOMPARE(a.dump(), b.dump());
}

void TestDividendsRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");
    QTest::newRow("index") << "/v1/securities/9001/dividends" << true << 404;
    QTest::newRow("commodity") << "/v1/securities/9501/dividends" << true << 404;
    QTest::newRow("unknown id") << "/v1/securities/777777/dividends" << true << 404;
    // A lenient number parser would read this as 1000; the id has to be digits alone.
    QTest::newRow("id not digits") << "/v1/securities/1e3/dividends" << true << 404;
    QTest::newRow("no token") << "/v1/securities/1001/dividends" << false << 401;
}

void TestDividendsRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    const ServerProcess::Reply r = server_->call("GET", path, {}, signed_in ? token_ : QString());
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // The object check comes first, so a body that failed to parse or is a list fails there.
    QVERIFY(body.is_object() && body.contains("detail"));
}

QTEST_GUILESS_MAIN(TestDividendsRoutes)
#include "test_dividends_routes.moc"
