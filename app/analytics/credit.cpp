/*
 * Computes two bankruptcy scores and a structural default estimate from optional company figures.
 * The scores share ratio and working_capital, so one missing figure or unusable denominator
 * empties the whole score, and altman_zone then sorts a score into a band. merton_dd stands apart:
 * it takes a debt barrier, such as the one kmv_barrier returns, and iterates to the asset value
 * and volatility that fit the observed equity.
 */
#include "analytics/credit.h"

#include "analytics/options.h"

#include <algorithm>
#include <cmath>

namespace credit {

namespace {

// The negated comparison also turns away a NaN denominator. The numerator may be negative, so
// losses still yield a ratio.
std::optional<double> ratio(std::optional<double> num, std::optional<double> den)
{
    if (!num || !den || !(*den > 0.0))
        return std::nullopt;
    return *num / *den;
}

std::optional<double> working_capital(std::optional<double> current_assets,
                                      std::optional<double> current_liabilities)
{
    if (!current_assets || !current_liabilities)
        return std::nullopt;
    return *current_assets - *current_liabilities;
}

bool finite(std::optional<double> v)
{
    return v && std::isfinite(*v);
}

} // namespace

std::optional<double> altman_z(const AltmanZInputs& in)
{
    const auto x1 = ratio(working_capital(in.current_assets, in.current_liabilities), in.total_assets);
    const auto x2 = ratio(in.retained_earnings, in.total_assets);
    const auto x3 = ratio(in.ebit, in.total_assets);
    const auto x4 = ratio(in.market_equity, in.total_liabilities);
    const auto x5 = ratio(in.revenue, in.total_assets);
    if (!x1 || !x2 || !x3 || !x4 || !x5)
        return std::nullopt;
    const double z = 1.2 * *x1 + 1.4 * *x2 + 3.3 * *x3 + 0.6 * *x4 + 1.0 * *x5;
    // ratio does not test its numerators for NaN or infinity, so the sum is tested here instead.
    return std::isfinite(z) ? std::optional(z) : std::nullopt;
}

std::optional<double> altman_z_double_prime(const AltmanZDoublePrimeInputs& in)
{
    const auto x1 = ratio(working_capital(in.current_assets, in.current_liabilities), in.total_assets);
    const auto x2 = ratio(in.retained_earnings, in.total_assets);
    const auto x3 = ratio(in.ebit, in.total_assets);
    const auto x4 = ratio(in.book_equity, in.total_liabilities);
    if (!x1 || !x2 || !x3 || !x4)
        return std::nullopt;
    const double z = 6.56 * *x1 + 3.26 * *x2 + 6.72 * *x3 + 1.05 * *x4;
    return std::isfinite(z) ? std::optional(z) : std::nullopt;
}

std::optional<QString> altman_zone(std::optional<double> z, bool double_prime)
{
    if (!finite(z))
        return std::nullopt;
    const auto [distress, safe] = double_prime ? Z_DOUBLE_PRIME_ZONES : Z_ZONES;
    if (*z < distress)
        return QStringLiteral("distress");
    if (*z > safe)
        return QStringLiteral("safe");
    return QStringLiteral("grey");
}

std::optional<double> kmv_barrier(std::optional<double> short_term_debt,
                                  std::optional<double> long_term_debt)
{
    if (!short_term_debt || !long_term_debt)
        return std::nullopt;
    // Short-term debt of 100 and long-term debt of 60 give a barrier of 130.
    return *short_term_debt + 0.5 * *long_term_debt;
}

std::optional<MertonResult> merton_dd(std::optional<double> equity, std::optional<double> equity_vol,
                                      std::optional<double> barrier, std::optional<double> rate,
                                      double t, double tol, int max_iter)
{
    // Finiteness is tested first because a NaN would slip through the `<=` comparisons below. The
    // rate has no sign test, so zero and negative rates are accepted.
    if (!finite(equity) || !finite(equity_vol) || !finite(barrier) || !finite(rate)
        || !std::isfinite(t))
        return std::nullopt;
    const double e = *equity, se = *equity_vol, d = *barrier, r = *rate;
    if (e <= 0.0 || se <= 0.0 || d <= 0.0 || t <= 0.0)
        return std::nullopt;

    const double sqrt_t = std::sqrt(t);
    // Returns d1 and d2 for an asset value and volatility. Both v and s must be positive, or the
    // logarithm or the division breaks down.
    const auto d12 = [&](double v, double s) {
        const double d1 = (std::log(v / d) + (r + 0.5 * s * s) * t) / (s * sqrt_t);
        return std::pair{d1, d1 - s * sqrt_t};
    };

    // The barrier discounted to today. Adding equity to it gives the first guess for asset value.
    const double b = d * std::exp(-r * t);
    double v = e + b;
    // Scales equity volatility by equity's share of assets: equity 50, discounted barrier 50 and
    // volatility 0.4 start at 0.2. The floor keeps the division by s in d12 away from zero.
    double sigma = std::max(se * e / v, 1e-8);
    bool converged = false;
    for (int i = 0; i < max_iter && !converged; ++i) {
        const auto [d1, d2] = d12(v, sigma);
        const double n1 = options::norm_cdf(d1);
        if (!(n1 > 0.0))
            return std::nullopt;
        // Rearranges the call-price relation e = v·N(d1) - b·N(d2) for v, using the values from
        // the previous round. The next line does the same with se·e = N(d1)·sigma·v.
        const double v_next = (e + b * options::norm_cdf(d2)) / n1;
        const double sigma_next = std::max(se * e / (v_next * n1), 1e-8);
        if (!std::isfinite(v_next) || !std::isfinite(sigma_next))
            return std::nullopt;
        // Both unknowns must settle in the same round. The asset tolerance is relative for values
        // above 1, so it scales with the currency amounts; the volatility tolerance is absolute.
        converged = std::abs(v_next - v) <= tol * std::max(v, 1.0)
            && std::abs(sigma_next - sigma) <= tol;
        v = v_next;
        sigma = sigma_next;
    }
    if (!converged)
        return std::nullopt;

    // d2 is computed again because the last loop step changed v and sigma after using the old one.
    const double d2 = d12(v, sigma).second;
    MertonResult out;
    out.asset_value = v;
    out.asset_vol = sigma;
    out.dd = d2;
    out.pd = options::norm_cdf(-d2);
    return out;
}

} // namespace credit
