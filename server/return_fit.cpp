/*
 * Turns stored closes into log returns and fits a least-squares line through them. Bars become a
 * map of closes by day, two such maps become returns over their shared days, and those become
 * slope, intercept and fit quality. stored_beta chains these steps for a stock against its
 * market's index and keeps each result, an empty one included, in a process-wide map behind a
 * mutex.
 */
#include "server/return_fit.h"

#include "server/price_series.h"
#include "server/security_master.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace return_fit {

std::map<QDate, double> closes_of(qint64 id, QDate from, QDate to, bool weekly)
{
    std::map<QDate, double> out;
    const std::vector<DailyBar> bars = price_series::daily_bars(id, from, to, to);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (!(bars[i].close > 0)) continue;
        if (weekly && i + 1 < bars.size()) {
            int y1 = 0, y2 = 0;
            // A bar gives way when the next one falls in the same ISO week. The ISO year must
            // match too: Friday 1 January 2021 lies in week 53 of 2020, together with the Thursday
            // before it.
            if (bars[i].date.weekNumber(&y1) == bars[i + 1].date.weekNumber(&y2) && y1 == y2) continue;
        }
        out.emplace(bars[i].date, bars[i].close);
    }
    return out;
}

Returns shared_returns(const std::map<QDate, double>& a, const std::map<QDate, double>& b)
{
    Returns r;
    std::optional<std::pair<double, double>> prev;
    for (const auto& [day, ca] : a) {
        const auto it = b.find(day);
        if (it == b.end()) continue;
        if (prev) {
            r.dates.push_back(day);
            r.a.push_back(std::log(ca / prev->first));
            r.b.push_back(std::log(it->second / prev->second));
        }
        // Only a shared day moves prev, so a day missing from one leg widens the next return in
        // both: with shared closes on Monday and Wednesday, the one return is Wednesday over
        // Monday.
        prev = std::pair{ca, it->second};
    }
    return r;
}

std::optional<Fit> ols(const std::vector<double>& x, const std::vector<double>& y, std::size_t from, std::size_t to)
{
    const std::size_t n = to - from;
    if (n < 3) return std::nullopt;
    double mx = 0, my = 0;
    for (std::size_t i = from; i < to; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = from; i < to; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    if (!(sxx > 0)) return std::nullopt;
    Fit f;
    f.beta = sxy / sxx;
    f.alpha = my - f.beta * mx;
    f.correlation = syy > 0 ? std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0) : 0.0;
    f.r2 = f.correlation * f.correlation;
    // The residual sum of squares without a second pass: x = 1, 2, 3 and y = 2, 4, 6 give 8 - 2 *
    // 4 = 0. Rounding can push it just below zero, which the square root must not see.
    const double ssr = std::max(0.0, syy - f.beta * sxy);
    f.stderr_ = std::sqrt(ssr / double(n - 2) / sxx);
    f.obs = int(n);
    return f;
}

int min_obs(bool weekly) { return weekly ? 12 : 20; }

const std::vector<MarketBenchmark>& benchmarks()
{
    static const std::vector<MarketBenchmark> table = {
        {"OL", "OSEBX", 9004},   {"US", "GSPC", 9001},    {"LSE", "FTSE", 9006}, {"XETRA", "GDAXI", 9007},
        {"STO", "OMXS30", 9010}, {"CPH", "OMXC25", 9011}, {"TSE", "N225", 9009}, {"HK", "HSI", 0},
    };
    return table;
}

QString market_of(const Security& s) { return s.asset_class == AssetClass::Index ? s.calendar : s.exchange; }

const MarketBenchmark* benchmark_of_market(const QString& market)
{
    for (const MarketBenchmark& b : benchmarks())
        if (market == QLatin1String(b.market)) return &b;
    return nullptr;
}

std::optional<double> stored_beta(const Security& s, QDate today)
{
    if (s.asset_class != AssetClass::Stock || !today.isValid()) return std::nullopt;
    // Screeners and boards ask for every listing on one day: each fit is made once.
    static std::mutex mutex;
    static std::map<std::pair<qint64, qint64>, std::optional<double>> made;
    const std::pair<qint64, qint64> key{s.id, today.toJulianDay()};
    {
        // The lock is not held during the fit, so two threads may work out the same key; emplace
        // then keeps the first result.
        std::lock_guard lock(mutex);
        if (const auto it = made.find(key); it != made.end()) return it->second;
    }
    std::optional<double> beta;
    const MarketBenchmark* b = benchmark_of_market(market_of(s));
    if (b && b->id) {
        const QDate from = today.addYears(-5);
        const Returns r = shared_returns(closes_of(b->id, from, today, true), closes_of(s.id, from, today, true));
        if (int(r.a.size()) >= min_obs(true))
            if (const auto fit = ols(r.a, r.b, 0, r.a.size())) beta = std::clamp(fit->beta, 0.0, 3.0);
    }
    std::lock_guard lock(mutex);
    if (made.size() > 20000) made.clear();
    made.emplace(key, beta);
    return beta;
}

}  // namespace return_fit
