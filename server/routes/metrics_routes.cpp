/*
 * Computes valuation, return and risk figures for a stock and serves them as a current snapshot or
 * as a history of periods. Both start from fundamentals_of: snapshot adds up to 800 days of price
 * bars, while history scales the present fundamentals back along the growth rate. The figures are
 * collected in Entry lists and written by value_json, which settles rounding, nulls and the number
 * or text form in one place. The route handlers check the id and the parameters first and pass in
 * the date, so neither function reads the clock itself.
 */
#include "server/routes/metrics_routes.h"

#include "server/analyst_data.h"
#include "server/fundamentals_model.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/return_fit.h"
#include "server/security_master.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using namespace fundamentals_model;

// Halves go away from zero, as std::round does; round_to(1.23456, 4) gives 1.2346.
double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// ---------------------------------------------------------------------------------------------
// Wire forms. Each metric has a kind that fixes its rounding; whether a value comes as a JSON
// number or as decimal text depends on the security and the key alone, so a key keeps its
// form from one night to the next.

enum class Kind { Money, Count, Fraction, Multiple, PerShare, Scale };

int decimals_of(Kind kind, double v)
{
    switch (kind) {
    case Kind::Money:
    case Kind::Count: return 0;
    case Kind::Fraction: return 6;
    case Kind::Multiple: return 4;
    case Kind::PerShare: return std::abs(v) < 10.0 ? 4 : 2;
    case Kind::Scale: return 1;
    }
    return 4;
}

Json value_json(Kind kind, std::optional<double> v, bool as_text)
{
    // JSON has no form for NaN or infinity, so a failed calculation goes out as null, just like a
    // value that is absent.
    if (!v || !std::isfinite(*v)) return nullptr;
    const int d = decimals_of(kind, *v);
    const double r = round_to(*v, d);
    // The text keeps its trailing zeros, so a multiple of 12.5 is sent as 12.5000.
    if (as_text) return Json(QString::number(r, 'f', d).toStdString());
    // Money and counts leave as whole JSON numbers, without a decimal point.
    if (d == 0) return Json(static_cast<long long>(std::llround(r)));
    return Json(r);
}

bool served_as_text(qint64 id, const char* key, std::uint64_t extra = 0)
{
    // Multiplication binds tighter than ^, so the id is spread first and then mixed with the hash
    // of the key and `extra`. The arithmetic is unsigned and wraps on overflow. One remainder out
    // of four selects text.
    return mix(text_hash(key) ^ static_cast<std::uint64_t>(id) * 0x9E37ull ^ extra) % 4 == 0;
}

// ---------------------------------------------------------------------------------------------
// Price-based metrics over the split-adjusted bars (ascending), measured from the newest bar
// the way the terminal measures its own windows.

// The bars dated within `days` calendar days before the newest one (inclusive).
std::size_t window_start(const std::vector<DailyBar>& bars, int days)
{
    // Needs at least one bar. With a newest bar of 31 March and 30 days the cutoff is 1 March, and
    // a bar on that day is included. For days of 0 or more the result is a valid index, since the
    // newest bar itself is in the window.
    const QDate cutoff = bars.back().date.addDays(-days);
    std::size_t i = bars.size();
    while (i > 0 && bars[i - 1].date >= cutoff) --i;
    return i;
}

// Tells whether the loaded bars reach back far enough. Without this test a stock listed three
// months ago would show its three-month change as a 12-month return.
bool spans(const std::vector<DailyBar>& bars, int days)
{
    return bars.size() >= 2 && bars.front().date.daysTo(bars.back().date) >= days;
}

std::optional<double> window_return(const std::vector<DailyBar>& bars, int days)
{
    if (!spans(bars, days)) return std::nullopt;
    // When the cutoff falls on a day without trading, this is the first bar after it, not the last
    // one before.
    const DailyBar& first = bars[window_start(bars, days)];
    // Written as a negated comparison so that a NaN close is refused along with zero and negative
    // ones.
    if (!(first.close > 0)) return std::nullopt;
    return bars.back().close / first.close - 1.0;
}

// Close of the last bar dated on or before `d`.
std::optional<double> close_on_or_before(const std::vector<DailyBar>& bars, QDate d)
{
    std::optional<double> out;
    for (const DailyBar& b : bars) {
        // The bars ascend, so the first later date ends the search. If the oldest bar is already
        // later than `d`, the result stays empty.
        if (b.date > d) break;
        out = b.close;
    }
    return out;
}

std::optional<double> sma_at(const std::vector<DailyBar>& bars, std::size_t end, int n)
{
    // `end` is the index of the last bar included, so end + 1 bars are available. Testing this
    // first keeps the unsigned subtraction below from wrapping: with n = 50 the earliest possible
    // `end` is 49, and the sum then starts at 0.
    if (end + 1 < static_cast<std::size_t>(n)) return std::nullopt;
    double sum = 0;
    for (std::size_t i = end + 1 - static_cast<std::size_t>(n); i <= end; ++i) sum += bars[i].close;
    return sum / n;
}

// Wilder's RSI at the newest bar.
std::optional<double> rsi(const std::vector<DailyBar>& bars, int window)
{
    const std::size_t w = static_cast<std::size_t>(window);
    // A window of 14 needs 14 price steps and therefore 15 bars.
    if (bars.size() <= w) return std::nullopt;
    double gain = 0, loss = 0;
    for (std::size_t i = 1; i <= w; ++i) {
        const double step = bars[i].close - bars[i - 1].close;
        gain += std::max(step, 0.0);
        loss += std::max(-step, 0.0);
    }
    // The plain averages of the first steps seed the smoothing. It then runs through all later
    // bars, so the result also depends on how far back the bars were loaded.
    gain /= window;
    loss /= window;
    for (std::size_t i = w + 1; i < bars.size(); ++i) {
        const double step = bars[i].close - bars[i - 1].close;
        gain = (gain * (window - 1) + std::max(step, 0.0)) / window;
        loss = (loss * (window - 1) + std::max(-step, 0.0)) / window;
    }
    // Without losses the quotient below would divide by zero: gains alone give 100, and a flat
    // price gives the neutral 50. Otherwise an average gain of 2 against a loss of 1 gives 100 -
    // 100 / 3, about 66.67.
    if (loss == 0.0) return gain > 0.0 ? 100.0 : 50.0;
    return 100.0 - 100.0 / (1.0 + gain / loss);
}

// Annualised volatility (a fraction) of the newest `n` daily log returns.
std::optional<double> realized_vol(const std::vector<DailyBar>& bars, int n)
{
    // n returns need n + 1 bars, because the first return reads the bar before its own.
    if (bars.size() <= static_cast<std::size_t>(n)) return std::nullopt;
    double sum = 0, squares = 0;
    for (std::size_t i = bars.size() - static_cast<std::size_t>(n); i < bars.size(); ++i) {
        const double r = std::log(bars[i].close / bars[i - 1].close);
        sum += r;
        squares += r * r;
    }
    const double mean = sum / n;
    // Sample variance, hence n - 1, so n must be at least 2.
    const double var = (squares - n * mean * mean) / (n - 1);
    // Rounding can push the variance of a nearly flat price just below zero, which max catches
    // before the square root. Variance grows with time, so a daily deviation of 0.01 becomes 0.01
    // * sqrt(252), about 0.159 a year.
    return std::sqrt(std::max(var, 0.0) * 252.0);
}

// Calendar days since the 50-day average last crossed the 200-day one; none when it has not
// crossed within the loaded bars.
std::optional<double> ma_cross_age(const std::vector<DailyBar>& bars)
{
    // The 200-day average first exists at index 199, and a comparison needs two neighbouring days,
    // which makes 201 bars.
    if (bars.size() < 201) return std::nullopt;
    const std::size_t last = bars.size() - 1;
    // Equal averages count as the upper side. Dereferencing is only valid from index 199 on, which
    // the size test and the loop bound below keep to.
    auto side = [&](std::size_t i) { return *sma_at(bars, i, 50) >= *sma_at(bars, i, 200); };
    const bool now = side(last);
    for (std::size_t i = last; i >= 200; --i) {
        // Going backwards, the first change of side is the latest crossing, and bars[i] is the
        // first bar on the present side. A crossing at the newest bar gives 0.
        if (side(i - 1) != now) return static_cast<double>(bars[i].date.daysTo(bars.back().date));
    }
    return std::nullopt;
}

using Entry = std::pair<const char*, std::pair<Kind, std::optional<double>>>;

// The numerator may be negative, so a loss still gives a negative margin; a denominator that is
// zero, negative or NaN gives no value.
std::optional<double> ratio(double num, double den)
{
    if (!(den > 0) || !std::isfinite(num)) return std::nullopt;
    return num / den;
}

// Stricter than ratio, for multiples that mean nothing below zero: a market cap of 100 over a net
// income of -5 gives no value instead of -20.
std::optional<double> positive_ratio(double num, double den)
{
    if (!(num > 0) || !(den > 0)) return std::nullopt;
    return num / den;
}

// Period ends of every stored history, newest first.
constexpr int STORED_YEARS = 10;
// Used for both quarterly and ttm, which step by quarter, so 40 entries reach over the same ten
// years as the annual list.
constexpr int STORED_QUARTERS = 40;

QDate quarter_end_on_or_before(QDate d)
{
    const int q_month = ((d.month() - 1) / 3) * 3 + 3;  // 3, 6, 9 or 12
    QDate end(d.year(), q_month, 1);
    end = end.addMonths(1).addDays(-1);
    // Reached when the quarter of `d` has not ended. For 10 May the quarter end is 30 June, so the
    // day before 1 April is taken, 31 March. In the first quarter this lands on 31 December of the
    // year before, and a quarter's last day returns itself.
    if (end > d) end = QDate(d.year(), q_month - 2, 1).addDays(-1);
    return end;
}

}  // namespace

namespace metrics {

std::vector<QDate> period_ends(const QString& period, QDate today, int count)
{
    std::vector<QDate> out;
    // An empty list is a possible answer, so a caller that uses front() must pass a valid date and
    // a positive count.
    if (!today.isValid() || count <= 0) return out;
    if (period == QLatin1String("annual")) {
        QDate end(today.year() - 1, 12, 31);
        // A year counts only once it is 60 days old: on 15 February 2025 the newest annual period
        // is still 2023, on 1 March 2025 it is 2024.
        if (end.daysTo(today) < 60) end = QDate(end.year() - 1, 12, 31);
        for (int i = 0; i < count; ++i) out.push_back(QDate(end.year() - i, 12, 31));
        return out;
    }
    // Quarters get 45 days. On 10 May 2025 this looks from 26 March and finds 31 December 2024; on
    // 15 May it looks from 31 March and finds that day. Any period other than annual takes this
    // path.
    QDate end = quarter_end_on_or_before(today.addDays(-45));
    for (int i = 0; i < count; ++i) {
        out.push_back(end);
        // Stepping one day back from a quarter end lands inside that quarter, so the next call
        // gives the end of the one before.
        end = quarter_end_on_or_before(end.addDays(-1));
    }
    return out;
}

std::optional<Json> snapshot(qint64 security_id, const QString& tax, QDate today, Miss* miss)
{
    const Security* s = find_security(security_id);
    if (!s || s->asset_class != AssetClass::Stock) {
        // `miss` may be null when the caller does not need the reason. A security that exists but
        // is not a stock is told apart from one that does not exist.
        if (miss) *miss = s ? Miss::NoFundamentals : Miss::NoSecurity;
        return std::nullopt;
    }
    // The range leaves room for the 366-day window, the close at the end of the previous year and
    // the 200-day average with its crossings.
    const std::vector<DailyBar> bars = price_series::daily_bars(security_id, today.addDays(-800), today, today);
    if (bars.empty()) {
        if (miss) *miss = Miss::NoFundamentals;
        return std::nullopt;
    }
    const DailyBar& newest = bars.back();
    const double last = newest.close;
    const Fundamentals f = fundamentals_of(*s, tax);
    // The 5-year weekly regression on the market's index, from the closes BETA fits as well.
    const double beta = return_fit::stored_beta(*s, today).value_or(f.beta);

    const double market_cap = last * f.shares;
    // Negative when cash exceeds debt, which puts ev below the market cap; if ev or the invested
    // capital is then no longer positive, the ratios built on it become null.
    const double net_debt = f.total_debt - f.cash;
    const double ev = market_cap + net_debt;
    const double invested_capital = f.total_equity + net_debt;
    const double nopat = f.ebit * (1.0 - f.tax_used);
    const double fcf = f.cfo - f.capex;
    // Adds the after-tax interest back to the cash flow, so that fcff, unlike fcf, does not depend
    // on what lenders are paid.
    const double fcff = f.cfo + f.interest_expense * (1.0 - f.tax_used) - f.capex;
    const double cost_of_equity = f.rf + beta * EQUITY_RISK_PREMIUM;
    const double cost_of_debt_at = (f.rf + f.debt_spread) * (1.0 - f.tax_used);
    // The costs are weighted by market cap and debt: 800 of equity at 0.10 and 200 of debt at 0.03
    // give (80 + 6) / 1000 = 0.086.
    const double wacc = (market_cap * cost_of_equity + f.total_debt * cost_of_debt_at) / (market_cap + f.total_debt);
    const std::optional<double> roic = ratio(nopat, invested_capital);
    const double yield = dividend_yield(*s);

    // Analyst consensus: the same panel the estimates and ratings reads report.
    const Consensus consensus = consensus_of(*s, f, analyst_data::snapshot_close(*s, analyst_data::snapshot_day(today)));
    const double eps_fwd = consensus.eps_fwd;
    const double target_price = consensus.target_price;
    const double analyst_count = consensus.analysts;
    const double rating = consensus.rating;

    // Price facts.
    const std::size_t year_start = window_start(bars, 366);
    std::optional<double> high_52w, low_52w;
    // Without a full year of bars both extremes stay empty, so the figures measured against them
    // are null as well.
    if (spans(bars, 366)) {
        for (std::size_t i = year_start; i < bars.size(); ++i) {
            // value_or seeds the first comparison with the bar itself, so no artificial starting
            // value can end up as the extreme.
            high_52w = std::max(high_52w.value_or(bars[i].high), bars[i].high);
            low_52w = std::min(low_52w.value_or(bars[i].low), bars[i].low);
        }
    }
    const std::optional<double> sma50 = sma_at(bars, bars.size() - 1, 50);
    const std::optional<double> sma200 = sma_at(bars, bars.size() - 1, 200);
    // The year is that of the newest bar, not of today. With a newest bar of 30 December 2024 read
    // in early January, the figure still runs from the end of 2023.
    const std::optional<double> ytd_base = close_on_or_before(bars, QDate(newest.date.year() - 1, 12, 31));
    // These two closes give momentum_12_1, the change from twelve months ago to one month ago,
    // which leaves the latest month out.
    const std::optional<double> month_ago = close_on_or_before(bars, newest.date.addMonths(-1));
    const std::optional<double> year_ago = close_on_or_before(bars, newest.date.addMonths(-12));
    double volume_sum = 0, turnover_sum = 0;
    const std::size_t month_start = window_start(bars, 30);
    for (std::size_t i = month_start; i < bars.size(); ++i) {
        volume_sum += static_cast<double>(bars[i].volume);
        turnover_sum += static_cast<double>(bars[i].volume) * bars[i].close;
    }
    // Averages divide by the bars actually in the window, not by 30. The newest bar is always
    // inside, so this is at least 1.
    const double month_bars = static_cast<double>(bars.size() - month_start);
    // Relative distance of `a` from `b`: 110 against 100 gives 0.1. If either is missing, or `b`
    // is not positive, so is the result.
    auto vs = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        if (!a || !b || !(*b > 0)) return std::nullopt;
        return *a / *b - 1.0;
    };
    std::optional<double> range_pos;
    // A range of no width would divide by zero. A close of 90 between 80 and 120 gives 0.25.
    if (high_52w && low_52w && *high_52w > *low_52w) range_pos = (last - *low_52w) / (*high_52w - *low_52w);

    // A figure without a value keeps its place and is written as null, so the set of keys is the
    // same for each stock.
    const std::vector<Entry> entries = {
        {"market_cap", {Kind::Money, market_cap}},
        {"ev", {Kind::Money, ev}},
        {"shares_outstanding", {Kind::Count, f.shares}},
        {"revenue_ttm", {Kind::Money, f.revenue}},
        {"gross_profit_ttm", {Kind::Money, f.gross_profit}},
        {"ebitda_ttm", {Kind::Money, f.ebitda}},
        {"ebit_ttm", {Kind::Money, f.ebit}},
        {"net_income_ttm", {Kind::Money, f.net_income}},
        {"cfo_ttm", {Kind::Money, f.cfo}},
        {"capex_ttm", {Kind::Money, f.capex}},
        {"fcf_ttm", {Kind::Money, fcf}},
        {"fcff_ttm", {Kind::Money, fcff}},
        {"nopat_ttm", {Kind::Money, nopat}},
        // Earnings multiples are undefined (null) on losses.
        {"pe_ttm", {Kind::Multiple, positive_ratio(market_cap, f.net_income)}},
        {"pe_forward", {Kind::Multiple, positive_ratio(last, eps_fwd)}},
        {"pb", {Kind::Multiple, ratio(market_cap, f.total_equity)}},
        {"ev_ebitda", {Kind::Multiple, positive_ratio(ev, f.ebitda)}},
        {"ev_ebit", {Kind::Multiple, positive_ratio(ev, f.ebit)}},
        {"gross_margin", {Kind::Fraction, ratio(f.gross_profit, f.revenue)}},
        {"ebitda_margin", {Kind::Fraction, ratio(f.ebitda, f.revenue)}},
        {"operating_margin", {Kind::Fraction, ratio(f.ebit, f.revenue)}},
        {"net_margin", {Kind::Fraction, ratio(f.net_income, f.revenue)}},
        {"revenue_cagr_1y", {Kind::Fraction, f.growth_1y}},
        {"revenue_cagr_3y", {Kind::Fraction, f.growth_3y}},
        {"revenue_cagr_5y", {Kind::Fraction, f.growth_5y}},
        {"eps_cagr_3y", {Kind::Fraction, f.loss_maker ? std::nullopt : std::optional<double>(1.3 * f.growth_3y)}},
        {"dividend_yield", {Kind::Fraction, yield}},
        {"dividend_per_share_12m", {Kind::PerShare, yield * last}},
        {"roic", {Kind::Fraction, roic}},
        {"wacc", {Kind::Fraction, wacc}},
        {"roic_wacc_spread", {Kind::Fraction, roic ? std::optional<double>(*roic - wacc) : std::nullopt}},
        {"effective_tax_rate", {Kind::Fraction, f.effective_tax}},
        {"tax_rate_used", {Kind::Fraction, f.tax_used}},
        {"beta", {Kind::Multiple, beta}},
        {"net_debt", {Kind::Money, net_debt}},
        {"total_debt", {Kind::Money, f.total_debt}},
        {"cash_and_sti", {Kind::Money, f.cash}},
        {"total_equity", {Kind::Money, f.total_equity}},
        {"invested_capital", {Kind::Money, invested_capital}},
        {"target_price", {Kind::PerShare, target_price}},
        {"target_upside", {Kind::Fraction, target_price / last - 1.0}},
        {"eps_fwd", {Kind::PerShare, eps_fwd}},
        {"rating", {Kind::Scale, rating}},
        {"analyst_count", {Kind::Count, analyst_count}},
        {"last_close", {Kind::PerShare, last}},
        {"return_1w", {Kind::Fraction, window_return(bars, 7)}},
        {"return_1m", {Kind::Fraction, window_return(bars, 31)}},
        {"return_3m", {Kind::Fraction, window_return(bars, 92)}},
        {"return_6m", {Kind::Fraction, window_return(bars, 183)}},
        {"return_12m", {Kind::Fraction, window_return(bars, 366)}},
        {"return_ytd", {Kind::Fraction, vs(last, ytd_base)}},
        {"momentum_12_1", {Kind::Fraction, vs(month_ago, year_ago)}},
        {"high_52w", {Kind::PerShare, high_52w}},
        {"low_52w", {Kind::PerShare, low_52w}},
        {"pct_from_52w_high", {Kind::Fraction, vs(last, high_52w)}},
        {"pct_from_52w_low", {Kind::Fraction, vs(last, low_52w)}},
        {"pct_of_52w_range", {Kind::Fraction, range_pos}},
        {"price_vs_sma50", {Kind::Fraction, vs(last, sma50)}},
        {"price_vs_sma200", {Kind::Fraction, vs(last, sma200)}},
        {"sma50_vs_sma200", {Kind::Fraction, vs(sma50, sma200)}},
        {"ma_cross_age_days", {Kind::Count, ma_cross_age(bars)}},
        {"rsi_14", {Kind::Multiple, rsi(bars, 14)}},
        {"volatility_30d", {Kind::Fraction, realized_vol(bars, 30)}},
        {"volatility_1y", {Kind::Fraction, realized_vol(bars, 252)}},
        {"adv_volume_30d", {Kind::Count, volume_sum / month_bars}},
        {"adv_turnover_30d", {Kind::Money, turnover_sum / month_bars}},
    };
    Json values = Json::object();
    for (const Entry& e : entries)
        values[e.first] = value_json(e.second.first, e.second.second, served_as_text(s->id, e.first));

    const std::vector<QDate> ttm = period_ends(QStringLiteral("ttm"), today, 1);
    Json out = Json::object();
    out["id"] = s->id;
    out["as_of"] = iso(newest.date);
    out["currency"] = s->currency.toStdString();
    // Rounded like last_close but always a number, whereas last_close in the metrics may be sent
    // as text.
    out["price"] = round_to(last, decimals_of(Kind::PerShare, last));
    out["price_date"] = iso(newest.date);
    out["reporting_currency"] = s->currency.toStdString();
    out["ttm_end"] = iso(ttm.front());
    out["tax_convention"] = tax.toStdString();
    out["metrics"] = std::move(values);
    return out;
}

std::optional<Json> history(qint64 security_id, const QString& period, const QString& tax, int limit, QDate today,
                            Miss* miss)
{
    const Security* s = find_security(security_id);
    if (!s || s->asset_class != AssetClass::Stock) {
        if (miss) *miss = s ? Miss::NoFundamentals : Miss::NoSecurity;
        return std::nullopt;
    }
    // Only the latest close is needed here, so two weeks of bars are enough. Unlike snapshot, an
    // empty list is not a miss: the security's level takes the place of the close.
    const std::vector<DailyBar> bars = price_series::daily_bars(security_id, today.addDays(-14), today, today);
    const Fundamentals f = fundamentals_of(*s, tax);
    const double last = bars.empty() ? s->level : bars.back().close;
    const bool quarterly = period == QLatin1String("quarterly");
    const bool annual = period == QLatin1String("annual");
    const int stored = annual ? STORED_YEARS : STORED_QUARTERS;
    // The limit can only shorten the list: 1000 gives 10 annual periods or 40 of the other two,
    // and 0 or less gives none.
    const std::vector<QDate> ends = period_ends(period, today, std::min(stored, std::max(limit, 0)));
    // The newest ttm end is the point where the scaling starts from 1. No listed period is later
    // than it, as annual ends must be older than quarter ends to count.
    const QDate anchor = period_ends(QStringLiteral("ttm"), today, 1).front();
    // The floor keeps 1 + growth at 0.6 or more, so the power below has a positive base and cannot
    // explode for a shrinking company.
    const double growth = std::max(f.growth_1y, -0.4);

    Json periods = Json::array();
    for (const QDate& end : ends) {
        const double years_back = static_cast<double>(end.daysTo(anchor)) / 365.25;
        // With growth of 0.10, a period two years back is scaled by 1.1 to the power -2, about
        // 0.826.
        const double scale = std::pow(1.0 + growth, -years_back);
        // Older periods wander a little around the trend; the newest TTM period is the
        // snapshot's own window and matches it exactly.
        const std::uint64_t salt = static_cast<std::uint64_t>(end.toJulianDay());
        // A draw of 0.5 leaves the trend as it is, and one of 0 lowers it by 4 percent. The
        // arguments are the security and the period's own day, not the day of the request.
        const double wobble = end == anchor ? 1.0 : 1.0 + 0.08 * (draw(s->id, salt) - 0.5);
        double nopat = f.ebit * (1.0 - f.tax_used) * scale * wobble;
        if (quarterly) {
            // One quarter's figure, seasonal, served annualised (times four).
            const double season = 1.0 + 0.06 * std::sin(end.month() * 0.5 + static_cast<double>(s->id % 7));
            // The division and the multiplication by four cancel, so the season alone changes the
            // figure, by at most 6 percent. It also applies to the newest quarter, which therefore
            // need not equal the snapshot.
            nopat = nopat / 4.0 * season * 4.0;
        }
        const double nibd = (f.total_debt - f.cash) * scale;
        const double invested = (f.total_equity + f.total_debt - f.cash) * scale;
        // salt ^ 1 asks for a different draw than the wobble uses. The rate affects the cost of
        // debt and its own entry, while nopat above keeps the unshifted tax_used.
        const double tax_rate = std::clamp(f.tax_used + (end == anchor ? 0.0 : 0.02 * (draw(s->id, salt ^ 1) - 0.5)), 0.0, 0.6);
        // The same regression over the five years to the period's end; the newest TTM period
        // is the snapshot's own window and takes its beta.
        const double beta = return_fit::stored_beta(*s, end == anchor ? today : end).value_or(f.beta);
        // The sine moves the rate by at most 0.012 and is off at the anchor; the floor of 0.002
        // keeps the result positive.
        const double rf = std::max(0.002, risk_free(s->currency) + 0.012 * std::sin(years_back * 1.3) * (years_back > 0 ? 1 : 0));
        const double cost_of_equity = rf + beta * EQUITY_RISK_PREMIUM;
        const double cost_of_debt_at = (rf + f.debt_spread) * (1.0 - tax_rate);
        // Equity and debt carry the same scale, which cancels in wacc, so that moves only with the
        // tax rate, beta and rf. The scale cancels in roic too, leaving the wobble and the season.
        const double equity_value = last * f.shares * scale;
        const double debt = f.total_debt * scale;
        const double wacc = (equity_value * cost_of_equity + debt * cost_of_debt_at) / (equity_value + debt);
        const std::optional<double> roic = ratio(nopat, invested);

        const std::vector<Entry> drivers = {
            {"nopat", {Kind::Money, nopat}},
            {"nibd", {Kind::Money, nibd}},
            {"invested_capital", {Kind::Money, invested}},
            {"roic", {Kind::Fraction, roic}},
            {"tax_rate", {Kind::Fraction, tax_rate}},
            {"beta", {Kind::Multiple, beta}},
            {"rf", {Kind::Fraction, rf}},
            {"cost_of_equity", {Kind::Fraction, cost_of_equity}},
            {"cost_of_debt_at", {Kind::Fraction, cost_of_debt_at}},
            {"wacc", {Kind::Fraction, wacc}},
            {"roic_wacc_spread", {Kind::Fraction, roic ? std::optional<double>(*roic - wacc) : std::nullopt}},
        };
        Json values = Json::object();
        // The period's salt goes into the choice of form, so one key can be a number in one period
        // and text in another.
        for (const Entry& e : drivers)
            values[e.first] = value_json(e.second.first, e.second.second, served_as_text(s->id, e.first, salt));
        Json p = Json::object();
        p["period_end"] = iso(end);
        p["values"] = std::move(values);
        periods.push_back(std::move(p));
    }
    Json out = Json::object();
    out["id"] = s->id;
    out["period"] = period.toStdString();
    out["reporting_currency"] = s->currency.toStdString();
    out["tax_convention"] = tax.toStdString();
    out["annualized"] = quarterly;
    // Tells the client how the quarterly nopat was annualised: dividing by 4 gives the quarter's
    // own figure.
    out["factor"] = quarterly ? 4 : 1;
    out["periods"] = std::move(periods);
    return out;
}

}  // namespace metrics

namespace {

// Both cases are a 404; only the text tells a security without fundamentals from one that does not
// exist.
HttpResponse miss_response(metrics::Miss miss)
{
    if (miss == metrics::Miss::NoFundamentals)
        return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
}

// The `tax` parameter: "effective" when absent; none when it is not one of the three.
std::optional<QString> tax_param(const HttpRequest& request)
{
    const QString tax = query_param(request, QStringLiteral("tax")).value_or(QStringLiteral("effective"));
    if (tax != QLatin1String("effective") && tax != QLatin1String("cash") && tax != QLatin1String("marginal"))
        return std::nullopt;
    return tax;
}

HttpResponse bad_tax()
{
    return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("tax must be effective, cash or marginal"));
}

HttpResponse snapshot_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    // Checked before the parameters, so an unknown id with a bad `tax` gets a 404 and not a 422.
    if (!id || !find_security(*id)) return miss_response(metrics::Miss::NoSecurity);
    const std::optional<QString> tax = tax_param(call.request);
    if (!tax) return bad_tax();
    metrics::Miss miss = metrics::Miss::NoSecurity;
    const auto body = metrics::snapshot(*id, *tax, server_clock::now().date(), &miss);
    if (!body) return miss_response(miss);
    return json_response(*body);
}

HttpResponse history_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    if (!id || !find_security(*id)) return miss_response(metrics::Miss::NoSecurity);
    const QString period = query_param(call.request, QStringLiteral("period")).value_or(QStringLiteral("annual"));
    // period_ends treats any unknown text as quarters, so a misspelled period has to be stopped
    // here.
    if (period != QLatin1String("annual") && period != QLatin1String("quarterly") && period != QLatin1String("ttm"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("period must be annual, quarterly or ttm"));
    const std::optional<QString> tax = tax_param(call.request);
    if (!tax) return bad_tax();
    // The default lies above both stored lengths, so leaving the limit out gives the whole
    // history.
    int limit = 1000;
    if (auto text = query_param(call.request, QStringLiteral("limit"))) {
        bool ok = false;
        limit = text->toInt(&ok);
        if (!ok || limit < 1)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("limit must be a whole number of at least 1"));
    }
    // history overwrites this before each empty return; the start value only keeps it defined.
    metrics::Miss miss = metrics::Miss::NoSecurity;
    const auto body = metrics::history(*id, period, *tax, limit, server_clock::now().date(), &miss);
    if (!body) return miss_response(miss);
    return json_response(*body);
}

}  // namespace

namespace {

void register_metrics_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/metrics/history"), A::Bearer,
              [](const ServerContext::Call& c) { return history_route(c); });
    ctx.route(M::Get, QStringLiteral("/v1/securities/<arg>/metrics"), A::Bearer,
              [](const ServerContext::Call& c) { return snapshot_route(c); });
}

const RouteRegistrar registrar("metrics", register_metrics_routes);

}  // namespace
