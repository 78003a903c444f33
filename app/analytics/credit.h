#pragma once
// Issuer credit-risk arithmetic from balance-sheet figures, a market capitalisation and an
// equity volatility: the Altman Z-score (public manufacturers, market equity), the Altman Z''
// score (non-manufacturers and emerging markets, book equity, no sales term), their zones,
// the KMV default point, and the Merton distance to default and default probability.
//
// Rates and volatilities are decimals, time in years, amounts in one currency. Degenerate or
// missing inputs give missing, never a non-number.
#include <QString>

#include <optional>
#include <utility>

namespace credit {

// (distress cut, safe cut) of each score.
inline constexpr std::pair<double, double> Z_ZONES{1.81, 2.99};
inline constexpr std::pair<double, double> Z_DOUBLE_PRIME_ZONES{1.1, 2.6};

struct MertonResult {
    double asset_value = 0.0;
    double asset_vol = 0.0; // decimal
    double dd = 0.0;        // distance to default
    double pd = 0.0;        // risk-neutral probability of default, a fraction
};

// Inputs by name, meant for designated initialisers: credit::altman_z({.total_assets = …}).
struct AltmanZInputs {
    std::optional<double> total_assets;
    std::optional<double> current_assets;
    std::optional<double> current_liabilities;
    std::optional<double> retained_earnings;
    std::optional<double> ebit;
    std::optional<double> revenue;
    std::optional<double> total_liabilities;
    std::optional<double> market_equity;
};

struct AltmanZDoublePrimeInputs {
    std::optional<double> total_assets;
    std::optional<double> current_assets;
    std::optional<double> current_liabilities;
    std::optional<double> retained_earnings;
    std::optional<double> ebit;
    std::optional<double> total_liabilities;
    std::optional<double> book_equity;
};

// Z = 1.2 X1 + 1.4 X2 + 3.3 X3 + 0.6 X4 + 1.0 X5; missing when any ratio is missing (a
// missing figure or a denominator that is not positive).
std::optional<double> altman_z(const AltmanZInputs& in);

// Z'' = 6.56 X1 + 3.26 X2 + 6.72 X3 + 1.05 X4.
std::optional<double> altman_z_double_prime(const AltmanZDoublePrimeInputs& in);

// "distress" below the distress cut, "safe" above the safe cut, "grey" between (both cuts
// included); missing for a missing score.
std::optional<QString> altman_zone(std::optional<double> z, bool double_prime = false);

// Short-term debt + half the long-term debt; missing when either is missing.
std::optional<double> kmv_barrier(std::optional<double> short_term_debt,
                                  std::optional<double> long_term_debt);

// Merton structural model solved by fixed-point iteration on asset value and asset
// volatility. Missing when equity, equity_vol, barrier or t is not positive, when the
// iteration degenerates, or when it does not converge within max_iter iterations.
std::optional<MertonResult> merton_dd(std::optional<double> equity, std::optional<double> equity_vol,
                                      std::optional<double> barrier, std::optional<double> rate,
                                      double t = 1.0, double tol = 1e-9, int max_iter = 500);

} // namespace credit
