/*
 * Checks the company metrics routes of a running server: the snapshot of current figures and the
 * history by period. Figures are tested mainly against each other or against a recomputation from
 * the daily bars, so few absolute values are fixed here. The server and demo token from
 * initTestCase are shared by the tests, which only read. Replies go through get_json, num() turns
 * a member into a double, and near() compares it within a tolerance chosen for how the figure is
 * rounded.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "payloads/price_payloads.h"
#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// An unreadable or null figure becomes NaN, for which near() and the ordering comparisons are
// false, so a missing value fails those checks.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// Every key of the screener and relative-value boards, and the ones the company pages read.
const char* const SNAPSHOT_KEYS[] = {
    "market_cap", "ev", "revenue_ttm", "ebitda_ttm", "net_income_ttm", "fcf_ttm", "ev_ebitda", "ev_ebit",
    "pe_ttm", "pb", "roic", "gross_margin", "ebitda_margin", "operating_margin", "net_margin",
    "revenue_cagr_1y", "revenue_cagr_3y", "revenue_cagr_5y", "eps_cagr_3y", "dividend_yield",
    "dividend_per_share_12m", "shares_outstanding", "net_debt", "total_debt", "total_equity",
    "invested_capital", "effective_tax_rate", "tax_rate_used", "cash_and_sti", "nopat_ttm", "fcff_ttm",
    "cfo_ttm", "capex_ttm", "gross_profit_ttm", "ebit_ttm", "last_close", "return_1w", "return_1m",
    "return_3m", "return_6m", "return_12m", "return_ytd", "momentum_12_1", "high_52w", "low_52w",
    "pct_from_52w_high", "pct_from_52w_low", "pct_of_52w_range", "price_vs_sma50", "price_vs_sma200",
    "sma50_vs_sma200", "ma_cross_age_days", "rsi_14", "volatility_30d", "volatility_1y", "adv_volume_30d",
    "adv_turnover_30d", "pe_forward", "wacc", "roic_wacc_spread", "beta", "target_upside", "target_price",
    "eps_fwd", "rating", "analyst_count",
};

// Unlike the snapshot keys, which may be null, these must hold a number in each history period
// tested.
const char* const DRIVER_KEYS[] = {"nopat", "nibd", "invested_capital", "roic", "tax_rate", "beta",
                                   "rf", "cost_of_equity", "cost_of_debt_at", "wacc", "roic_wacc_spread"};

// The bound is inclusive, and NaN on either side gives false.
bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

}  // namespace

class TestMetricsRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void snapshot_members_and_forms();
    void snapshot_is_deterministic();
    void price_metrics_agree_with_eod();
    void tax_conventions_data();
    void tax_conventions();
    void history_periods_data();
    void history_periods();
    void rejects_data();
    void rejects();

private:
    Json get_json(const QString& path, int expect = 200);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestMetricsRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestMetricsRoutes::cleanupTestCase() { server_.reset(); }

Json TestMetricsRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    if (r.status != expect) qWarning() << path << r.status << r.body.left(200);
    // The lambda exists because QCOMPARE leaves with a bare return, which a function returning
    // Json does not accept. After a mismatch the failure is recorded and the body is still handed
    // back.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestMetricsRoutes::snapshot_members_and_forms()
{
    const Json a = get_json(QStringLiteral("/v1/securities/2001/metrics"));
    QCOMPARE(a["id"], 2001);
    QCOMPARE(a["currency"], "USD");
    QCOMPARE(a["reporting_currency"], "USD");
    QCOMPARE(a["tax_convention"], "effective");  // the default
    // Ten characters is the length of a date as YYYY-MM-DD, without a time part.
    for (const char* k : {"as_of", "price_date", "ttm_end"})
        QVERIFY2(a[k].is_string() && a[k].get<std::string>().size() == 10, k);
    // Comparing the ISO texts compares the dates: the twelve-month window must have closed before
    // the day of the price.
    QVERIFY(a["ttm_end"].get<std::string>() < a["price_date"].get<std::string>());
    QVERIFY(num(a["price"]) > 0);

    const Json& m = a["metrics"];
    bool text = false, number = false;
    for (const char* k : SNAPSHOT_KEYS) {
        // A figure that is not available must be sent as null; leaving its key out is an error.
        QVERIFY2(m.contains(k), k);
        QVERIFY2(m[k].is_null() || to_float(m[k]).has_value(), k);
        // Records whether both forms occurred, as the check after the loop requires a snapshot to
        // contain each.
        text = text || m[k].is_string();
        number = number || m[k].is_number();
    }
    QVERIFY2(text && number, "metrics mix JSON numbers and decimal text");

    // What the price chart's rail shows, read the way the terminal reads it.
    const MetricsSnapshot snap = read_metrics(a);
    // The fallback of -1 lies below the permitted range, so a missing beta fails too; the yield
    // below uses the same device.
    const double beta = snap.metric(QStringLiteral("beta")).value_or(-1);
    QVERIFY2(beta >= 0 && beta <= 3, "beta is the regression clamped to [0, 3]");
    QVERIFY(snap.metric(QStringLiteral("shares_outstanding")).value_or(0) > 1e6);
    const double yield = snap.metric(QStringLiteral("dividend_yield")).value_or(-1);
    QVERIFY2(yield >= 0 && yield < 0.1, "dividend yield is a fraction");

    // The figures hold together.
    const double cap = num(m["market_cap"]);
    // The tolerance is relative, a ten-thousandth of the market value, because a small rounding of
    // the price is multiplied by the number of shares.
    QVERIFY(near(cap, num(m["last_close"]) * num(m["shares_outstanding"]), cap * 1e-4));
    // Example for the chain of checks: a market value of 1000, total debt of 300 and cash of 100
    // give net debt 200 and ev 1200; with ebitda 120 the multiple is 10.
    QVERIFY(near(num(m["ev"]), cap + num(m["net_debt"]), 2));
    QVERIFY(near(num(m["net_debt"]), num(m["total_debt"]) - num(m["cash_and_sti"]), 2));
    QVERIFY(near(num(m["ev_ebitda"]), num(m["ev"]) / num(m["ebitda_ttm"]), 1e-3));
    // Three figures rounded to six decimals can each be off by 0.0000005, together 0.0000015,
    // which stays within this tolerance.
    QVERIFY(near(num(m["roic_wacc_spread"]), num(m["roic"]) - num(m["wacc"]), 2e-6));
    // Rates and margins are fractions, so 25 percent is 0.25. The absolute value lets a
    // loss-making margin through while still catching one served in percent.
    for (const char* k : {"gross_margin", "operating_margin", "net_margin", "roic", "wacc", "tax_rate_used"})
        QVERIFY2(std::abs(num(m[k])) < 1.0, k);
    QVERIFY(num(m["gross_margin"]) >= num(m["operating_margin"]));
    const double rating = num(m["rating"]);
    QVERIFY(rating >= 1 && rating <= 5);
}

void TestMetricsRoutes::snapshot_is_deterministic()
{
    // Same answer on every call; different securities get different fundamentals.
    const ServerProcess::Reply a = server_->call("GET", QStringLiteral("/v1/securities/1001/metrics"), {}, token_);
    const ServerProcess::Reply b = server_->call("GET", QStringLiteral("/v1/securities/1001/metrics"), {}, token_);
    QCOMPARE(a.status, 200);
    // The raw bytes are compared, so member order and number formatting must repeat as well as the
    // values.
    QCOMPARE(a.body, b.body);
    const QString history = QStringLiteral("/v1/securities/1001/metrics/history?period=quarterly");
    QCOMPARE(server_->call("GET", history, {}, token_).body, server_->call("GET", history, {}, token_).body);
    const Json oslo = Json::parse(a.body.toStdString());
    QCOMPARE(oslo["currency"], "NOK");
    const Json other = get_json(QStringLiteral("/v1/securities/1002/metrics"));
    QVERIFY(num(oslo["metrics"]["shares_outstanding"]) != num(other["metrics"]["shares_outstanding"]));
}

void TestMetricsRoutes::price_metrics_agree_with_eod()
{
    // The price-based metrics are the terminal's own figures over the split-adjusted bars.
    const Json eod = get_json(QStringLiteral("/v1/securities/2006/eod?adjusted=split"));
    const Json snap = get_json(QStringLiteral("/v1/securities/2006/metrics"));
    const Json& m = snap["metrics"];
    const Json& bars = eod["bars"];
    // The windows below index back from the end, at most 50 bars and for returns one bar more than
    // 30, so a short history would run off the front.
    QVERIFY(bars.size() > 300);
    std::vector<double> closes, highs, lows, volumes;
    std::vector<QDate> dates;
    for (const Json& b : bars) {
        closes.push_back(num(b["close"]));
        highs.push_back(num(b["high"]));
        lows.push_back(num(b["low"]));
        volumes.push_back(num(b["volume"]));
        // The arrays share one index per bar, oldest first; the code below takes back() as the
        // newest day.
        dates.push_back(QDate::fromString(QString::fromStdString(b["date"].get<std::string>()), Qt::ISODate));
    }
    const std::size_t n = closes.size();
    QCOMPARE(snap["price_date"], bars.back()["date"]);
    QVERIFY(near(num(m["last_close"]), closes.back(), 0.006));
    QVERIFY(near(num(snap["price"]), closes.back(), 0.006));

    // Walks back from the newest bar while the date is within the given number of calendar days
    // and returns the index of the earliest bar still inside. With the newest bar on 31 January
    // and 7 days, a bar of 24 January is included and one of 23 January is not.
    auto first_in = [&](int days) {
        std::size_t i = n;
        while (i > 0 && dates[i - 1] >= dates.back().addDays(-days)) --i;
        return i;
    };
    double hi = 0, lo = 1e300;
    for (std::size_t i = first_in(366); i < n; ++i) {
        // The range uses the highs and lows of the day, not the closes.
        hi = std::max(hi, highs[i]);
        lo = std::min(lo, lows[i]);
    }
    QVERIFY(near(num(m["high_52w"]), hi, 0.006));
    QVERIFY(near(num(m["low_52w"]), lo, 0.006));
    // The base is the first close inside the window, not the last one before it. A newest close of
    // 104 on a base of 100 gives 0.04.
    QVERIFY(near(num(m["return_1w"]), closes.back() / closes[first_in(7)] - 1.0, 1e-4));
    QVERIFY(near(num(m["return_3m"]), closes.back() / closes[first_in(92)] - 1.0, 1e-4));

    double sma50 = 0;
    // The average includes the newest close itself.
    for (std::size_t i = n - 50; i < n; ++i) sma50 += closes[i] / 50.0;
    QVERIFY(near(num(m["price_vs_sma50"]), closes.back() / sma50 - 1.0, 1e-4));

    double sum = 0, squares = 0;
    for (std::size_t i = n - 30; i < n; ++i) {
        // Thirty returns need 31 closes, the earliest being the one just before the window.
        const double r = std::log(closes[i] / closes[i - 1]);
        sum += r;
        squares += r * r;
    }
    // Sample variance of the log returns, with 29 as divisor, scaled by 252 trading days to a
    // year. Returns alternating between +0.01 and -0.01 have sum 0 and squares 0.003, so the
    // result is sqrt(0.003 / 29 * 252), about 0.161.
    const double vol = std::sqrt((squares - sum * sum / 30.0) / 29.0 * 252.0);
    QVERIFY(near(num(m["volatility_30d"]), vol, 2e-3));

    double volume = 0;
    // Thirty calendar days here, unlike the volatility above, which counts thirty bars. The
    // divisor is therefore the number of bars found in the window.
    const std::size_t month = first_in(30);
    for (std::size_t i = month; i < n; ++i) volume += volumes[i];
    QVERIFY(near(num(m["adv_volume_30d"]), volume / double(n - month), 1.0));
    const double rsi = num(m["rsi_14"]);
    QVERIFY(rsi > 0 && rsi < 100);

    // The yield matches the dividends the total-return series reinvests: over a year the total
    // series gains about that much on the price series.
    const Json total = get_json(QStringLiteral("/v1/securities/2006/eod?adjusted=total&from=") +
                                dates[first_in(366)].toString(Qt::ISODate));
    const std::size_t k = first_in(366);
    // Price growth divided by total-return growth. If the price grew by 1.10 and the total series
    // by 1.133, gap is about 0.971 and log(1 / gap) about 0.0296, the part due to dividends. The
    // next lines scale it to a year of 365.25 days.
    const double gap = (closes.back() / closes[k]) / (num(total["bars"].back()["close"]) / num(total["bars"][0]["close"]));
    const double days = double(dates[k].daysTo(dates.back()));
    QVERIFY(near(std::log(1.0 / gap) * 365.25 / days, num(m["dividend_yield"]), 2e-3));
}

void TestMetricsRoutes::tax_conventions_data()
{
    QTest::addColumn<QString>("tax");
    QTest::newRow("effective") << "effective";
    QTest::newRow("cash") << "cash";
    QTest::newRow("marginal") << "marginal";
}

void TestMetricsRoutes::tax_conventions()
{
    QFETCH(QString, tax);
    const Json a = get_json(QStringLiteral("/v1/securities/2002/metrics?tax=") + tax);
    QCOMPARE(QString::fromStdString(a["tax_convention"].get<std::string>()), tax);
    const Json& m = a["metrics"];
    // The rate the chosen convention applied. It must carry through to the profit after tax: an
    // ebit of 1000 at 0.21 gives 790.
    const double used = num(m["tax_rate_used"]);
    if (tax == QLatin1String("marginal")) QVERIFY(near(used, 0.21, 1e-9));  // US statutory rate
    if (tax == QLatin1String("effective")) QVERIFY(near(used, num(m["effective_tax_rate"]), 1e-9));
    // The cash rate has no fixed value to compare with; for this security it must lie strictly
    // below the effective one.
    if (tax == QLatin1String("cash")) QVERIFY(used < num(m["effective_tax_rate"]));
    // The rate is served to six decimals: compare to that precision.
    QVERIFY(near(num(m["nopat_ttm"]), num(m["ebit_ttm"]) * (1.0 - used), std::abs(num(m["ebit_ttm"])) * 1e-6));
    // The history's newest TTM period is the snapshot's own window, under the same convention.
    const Json h = get_json(QStringLiteral("/v1/securities/2002/metrics/history?period=ttm&limit=1&tax=") + tax);
    // A limit of 1 must keep the newest period, since its end is compared with the snapshot's
    // ttm_end next.
    QCOMPARE(h["periods"].size(), std::size_t(1));
    const Json& p = h["periods"][0];
    QCOMPARE(p["period_end"], a["ttm_end"]);
    QVERIFY(near(num(p["values"]["nopat"]), num(m["nopat_ttm"]), 2.0));
    QVERIFY(near(num(p["values"]["tax_rate"]), used, 1e-9));
    QVERIFY(near(num(p["values"]["wacc"]), num(m["wacc"]), 2e-6));
}

void TestMetricsRoutes::history_periods_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("annualized");
    QTest::addColumn<int>("factor");
    QTest::newRow("annual") << "annual" << "" << 10 << false << 1;
    // Asking for more than there is returns what exists: 40 quarters, the same ten years as the 10
    // annual periods. Quarterly figures are the ones marked as annualized, with factor 4.
    QTest::newRow("quarterly limit 100") << "quarterly" << "100" << 40 << true << 4;
    QTest::newRow("ttm limit 3") << "ttm" << "3" << 3 << false << 1;
}

void TestMetricsRoutes::history_periods()
{
    QFETCH(QString, period);
    QFETCH(QString, limit);
    QFETCH(int, count);
    QFETCH(bool, annualized);
    QFETCH(int, factor);
    QString path = QStringLiteral("/v1/securities/3001/metrics/history?period=") + period;
    if (!limit.isEmpty()) path += QStringLiteral("&limit=") + limit;
    const Json h = get_json(path);
    QCOMPARE(h["annualized"].get<bool>(), annualized);
    QCOMPARE(num(h["factor"]), double(factor));
    const Json& periods = h["periods"];
    QCOMPARE(int(periods.size()), count);
    std::set<std::string> ends;
    for (const Json& p : periods) {
        const std::string end = p["period_end"].get<std::string>();
        const QDate d = QDate::fromString(QString::fromStdString(end), Qt::ISODate);
        // The day after a month end is the first of a month, which covers months of any length: 30
        // June plus one day is 1 July.
        QVERIFY(d.isValid() && d.addDays(1).day() == 1);  // a month end
        // Periods end with a calendar quarter, in March, June, September or December.
        QVERIFY(d.month() % 3 == 0);
        if (period == QLatin1String("annual")) QCOMPARE(d.month(), 12);
        // A period that has not ended by the server's own date must not be reported.
        QVERIFY(d < server_->today());
        ends.insert(end);
        for (const char* k : DRIVER_KEYS) QVERIFY2(to_float(p["values"][k]).has_value(), k);
        const Json& v = p["values"];
        QVERIFY(near(num(v["roic"]), num(v["nopat"]) / num(v["invested_capital"]), 1e-5));
        // The cost of equity is the risk-free rate plus beta times a fixed 0.05: with rf 0.04 and
        // beta 1.2 it is 0.10.
        QVERIFY(near(num(v["cost_of_equity"]), num(v["rf"]) + num(v["beta"]) * 0.05, 1e-5));
    }
    // The set drops repeated dates, so a period returned twice makes it smaller than the count.
    QCOMPARE(int(ends.size()), count);  // distinct periods
}

void TestMetricsRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("with_token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no token") << "/v1/securities/2001/metrics" << false << 401 << "";
    QTest::newRow("no token history") << "/v1/securities/2001/metrics/history?period=annual" << false << 401 << "";
    QTest::newRow("unknown id") << "/v1/securities/999999/metrics" << true << 404 << "no such security";
    // The path takes numeric ids only; a ticker is answered like an unknown id.
    QTest::newRow("text id") << "/v1/securities/AAPL/metrics" << true << 404 << "no such security";
    QTest::newRow("unknown history") << "/v1/securities/999999/metrics/history?period=annual" << true << 404
                                     << "no such security";
    // An index or commodity is refused with a different text from an unknown id, so a caller can
    // tell that the security exists but has no company figures.
    QTest::newRow("index") << "/v1/securities/9001/metrics" << true << 404 << "no fundamentals for this security";
    QTest::newRow("commodity") << "/v1/securities/9501/metrics" << true << 404 << "no fundamentals for this security";
    QTest::newRow("index history") << "/v1/securities/9004/metrics/history?period=annual" << true << 404
                                   << "no fundamentals for this security";
    QTest::newRow("bad tax") << "/v1/securities/2001/metrics?tax=deferred" << true << 422 << "";
    QTest::newRow("bad period") << "/v1/securities/2001/metrics/history?period=monthly" << true << 422 << "";
    // A limit must be a positive number: zero is rejected with 422 and does not mean no limit.
    QTest::newRow("zero limit") << "/v1/securities/2001/metrics/history?period=annual&limit=0" << true << 422 << "";
    QTest::newRow("text limit") << "/v1/securities/2001/metrics/history?period=annual&limit=all" << true << 422 << "";
}

void TestMetricsRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(bool, with_token);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const ServerProcess::Reply r = server_->call("GET", path, {}, with_token ? token_ : QString());
    QCOMPARE(r.status, status);
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // Refusals carry a JSON object with a detail member, including those for a missing token.
    QVERIFY(body.is_object() && body.contains("detail"));
    if (!detail.isEmpty()) QCOMPARE(QString::fromStdString(body["detail"].get<std::string>()), detail);
}

QTEST_MAIN(TestMetricsRoutes)
#include "test_metrics_routes.moc"
