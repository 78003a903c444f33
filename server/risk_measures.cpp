/*
 * Computes risk figures from lists of daily returns or levels, without shared state. Covariance is
 * the base: the standard deviation comes from a list's covariance with itself, annualised
 * volatility scales that, and tracking and contribution build on them. Lists that are too short or
 * of unequal length, or a covariance that is not finite, yield empty optionals that travel up
 * through these functions, so a caller must test before reading.
 */
#include "server/risk_measures.h"

#include <algorithm>
#include <cmath>

namespace risk_measures {

std::optional<double> stdev(const std::vector<double>& xs)
{
    const auto v = covariance(xs, xs);
    if (!v || *v < 0) return std::nullopt;
    return std::sqrt(*v);
}

std::optional<double> covariance(const std::vector<double>& xs, const std::vector<double>& ys)
{
    const size_t n = xs.size();
    if (n < 2 || ys.size() != n) return std::nullopt;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += xs[i];
        my += ys[i];
    }
    mx /= double(n);
    my /= double(n);
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += (xs[i] - mx) * (ys[i] - my);
    const double c = s / double(n - 1);
    if (!std::isfinite(c)) return std::nullopt;
    return c;
}

std::optional<double> annualized_vol(const std::vector<double>& daily)
{
    const auto sd = stdev(daily);
    if (!sd) return std::nullopt;
    return *sd * std::sqrt(TRADING_DAYS);
}

Tail empirical_tail(std::vector<double> returns, double confidence)
{
    Tail t;
    if (!(confidence > 0 && confidence < 1)) return t;
    // A hair of tolerance so that 0.05 * 200 counts 10 days, not 9.
    const int k = int(std::floor((1.0 - confidence) * double(returns.size()) + 1e-9));
    t.tail_obs = k;
    if (k < 1) return t;
    std::sort(returns.begin(), returns.end());
    // The sort is ascending, so with 200 returns at 0.95 the tail is indices 0 to 9 and its edge
    // is index 9.
    t.var = -returns[size_t(k - 1)];
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += returns[size_t(i)];
    t.cvar = -sum / double(k);
    return t;
}

Drawdown drawdown(const std::vector<double>& levels)
{
    Drawdown d;
    d.curve.reserve(levels.size());
    double peak = 0;
    int peak_at = -1;
    double worst = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double level = levels[i];
        // An equal level also moves the peak, so a fall is measured from the latest touch of the
        // high. Levels 100, 120, 90, 120 give a curve of 0, 0, -0.25, 0 with peak 1, trough 2 and
        // recovered 3.
        if (peak_at < 0 || level >= peak) {
            peak = level;
            peak_at = int(i);
        }
        const double dd = peak > 0 ? level / peak - 1.0 : 0.0;
        d.curve.push_back(dd);
        // Strictly less, so of several equally deep falls the first is kept, with the peak it
        // started from.
        if (dd < worst) {
            worst = dd;
            d.trough = int(i);
            d.peak = peak_at;
        }
    }
    if (!levels.empty()) d.current = d.curve.back();
    if (d.trough < 0) return d;
    d.max_drawdown = worst;
    const double old_peak = levels[size_t(d.peak)];
    for (size_t i = size_t(d.trough) + 1; i < levels.size(); ++i)
        if (levels[i] >= old_peak) {
            d.recovered = int(i);
            break;
        }
    return d;
}

Tracking tracking(const std::vector<double>& portfolio, const std::vector<double>& benchmark)
{
    Tracking t;
    if (portfolio.size() != benchmark.size() || portfolio.size() < 2) return t;
    std::vector<double> active(portfolio.size());
    double mean = 0;
    for (size_t i = 0; i < portfolio.size(); ++i) {
        active[i] = portfolio[i] - benchmark[i];
        mean += active[i];
    }
    mean /= double(active.size());
    t.tracking_error = annualized_vol(active);
    t.active_return_annualized = mean * TRADING_DAYS;
    if (t.tracking_error && *t.tracking_error > 0) t.information_ratio = *t.active_return_annualized / *t.tracking_error;
    return t;
}

Contribution contribution(double weight, const std::vector<double>& position, const std::vector<double>& portfolio)
{
    Contribution c;
    const auto cov = covariance(position, portfolio);
    const auto var = covariance(portfolio, portfolio);
    if (!cov || !var || !(*var > 1e-16)) return c;  // a flat book has no volatility to share
    c.beta = *cov / *var;
    // Covariance over daily sigma is still a daily figure, hence the single square root of 252.
    // Weight 0.5, covariance 0.0002 and variance 0.0001 give 0.5 * 0.0002 / 0.01 = 0.01 a day,
    // about 0.159 a year.
    c.contribution = weight * *cov / std::sqrt(*var) * std::sqrt(TRADING_DAYS);
    return c;
}

}  // namespace risk_measures
