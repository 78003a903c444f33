#include "server/fundamentals_model.h"

#include "server/security_master.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fundamentals_model {

// ---------------------------------------------------------------------------------------------
// Deterministic draws: one uniform number in [0, 1) per (security, salt).

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t text_hash(const char* text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

double draw(qint64 id, std::uint64_t salt)
{
    return static_cast<double>(mix(mix(static_cast<std::uint64_t>(id) ^ 0x4D455452ull) ^ salt) >> 11) * 0x1.0p-53;
}

double fx_per_usd(const QString& c)
{
    if (c == QLatin1String("NOK") || c == QLatin1String("SEK")) return 10.5;
    if (c == QLatin1String("DKK")) return 6.9;
    if (c == QLatin1String("GBP")) return 0.79;
    if (c == QLatin1String("EUR")) return 0.92;
    if (c == QLatin1String("JPY")) return 150.0;
    return 1.0;
}

double risk_free(const QString& c)
{
    if (c == QLatin1String("NOK")) return 0.038;
    if (c == QLatin1String("SEK")) return 0.025;
    if (c == QLatin1String("DKK")) return 0.024;
    if (c == QLatin1String("GBP")) return 0.041;
    if (c == QLatin1String("EUR")) return 0.026;
    if (c == QLatin1String("JPY")) return 0.009;
    return 0.043;
}

double statutory_tax(const QString& c)
{
    if (c == QLatin1String("NOK")) return 0.22;
    if (c == QLatin1String("GBP")) return 0.25;
    if (c == QLatin1String("EUR")) return 0.30;
    if (c == QLatin1String("SEK")) return 0.206;
    if (c == QLatin1String("DKK")) return 0.22;
    return 0.21;
}



double tax_rate_for(const Security& s, double effective, const QString& tax)
{
    if (tax == QLatin1String("marginal")) return statutory_tax(s.currency);
    if (tax == QLatin1String("cash")) return std::max(0.05, effective - 0.02 - 0.03 * draw(s.id, 11));
    return effective;
}

Fundamentals fundamentals_of(const Security& s, const QString& tax)
{
    Fundamentals f;
    auto u = [&](std::uint64_t salt) { return draw(s.id, salt); };
    // Size: a market value of 2 billion to 2.5 trillion dollars at the security's usual price.
    const double base_cap =
        std::exp(std::log(2e9) + (std::log(2.5e12) - std::log(2e9)) * u(1)) * fx_per_usd(s.currency);
    f.shares = std::round(base_cap / s.level);
    f.revenue = base_cap / (1.0 + 7.0 * u(2));
    const double gross_margin = 0.25 + 0.45 * u(3);
    f.loss_maker = u(6) < 0.08;
    const double operating_margin = f.loss_maker ? -0.02 - 0.05 * u(4) : gross_margin * (0.25 + 0.4 * u(4));
    const double da_ratio = 0.02 + 0.06 * u(5);
    f.gross_profit = f.revenue * gross_margin;
    f.ebit = f.revenue * operating_margin;
    f.dep_amort = f.revenue * da_ratio;
    f.ebitda = f.ebit + f.dep_amort;
    f.rf = risk_free(s.currency);
    f.debt_spread = 0.008 + 0.025 * u(7);
    f.total_debt = f.revenue * (0.1 + 0.5 * u(8));
    f.cash = f.revenue * (0.05 + 0.2 * u(9));
    f.interest_expense = f.total_debt * (f.rf + f.debt_spread);
    const double pretax = f.ebit - f.interest_expense + f.cash * f.rf * 0.8;
    f.effective_tax = 0.15 + 0.1 * u(10);
    f.tax_used = tax_rate_for(s, f.effective_tax, tax);
    f.net_income = pretax > 0 ? pretax * (1.0 - f.effective_tax) : pretax;
    f.total_equity = base_cap * (0.3 + 0.5 * u(12));
    f.capex = f.revenue * (0.02 + 0.06 * u(13));
    f.cfo = f.net_income + f.dep_amort + f.revenue * 0.02 * (u(14) - 0.5);
    f.beta = std::clamp(0.55 + 1.1 * u(15), 0.0, 3.0);
    f.growth_1y = -0.05 + 0.3 * u(16);
    f.growth_3y = 0.6 * f.growth_1y + 0.02 + 0.04 * (u(17) - 0.5);
    f.growth_5y = 0.5 * f.growth_1y + 0.03 + 0.04 * (u(18) - 0.5);
    return f;
}

Consensus consensus_of(const Security& s, const Fundamentals& f, double last_close, int shift)
{
    Consensus c;
    auto u = [&](std::uint64_t salt) {
        // An earlier snapshot lies a random walk of small monthly steps away from today's, so
        // neighbouring months stay close and the distant past wanders further.
        double walk = 0;
        for (int k = 1; k <= shift; ++k) walk += 0.05 * (draw(s.id, mix(mix(salt) + static_cast<std::uint64_t>(k))) - 0.5);
        return std::clamp(draw(s.id, salt) + walk, 0.0, 0.999);
    };
    c.analysts = 3 + static_cast<int>(std::floor(40.0 * u(18)));
    // Recommendations spread around a centre between 2.2 and 4.7 on the rating scale.
    const double centre = 2.2 + 2.5 * u(21);
    std::array<double, 5> weights{};  // index 0: strong sell (1) ... 4: strong buy (5)
    double total = 0;
    for (int k = 0; k < 5; ++k) {
        const double d = (k + 1) - centre;
        weights[static_cast<std::size_t>(k)] = std::exp(-d * d / (2 * 0.8 * 0.8));
        total += weights[static_cast<std::size_t>(k)];
    }
    std::array<int, 5> counts{};
    std::array<double, 5> remainders{};
    int given = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        const double exact = c.analysts * weights[k] / total;
        counts[k] = static_cast<int>(std::floor(exact));
        remainders[k] = exact - counts[k];
        given += counts[k];
    }
    while (given < c.analysts) {
        const auto k = static_cast<std::size_t>(std::max_element(remainders.begin(), remainders.end()) - remainders.begin());
        ++counts[k];
        remainders[k] = -1;
        ++given;
    }
    c.strong_sell = counts[0];
    c.sell = counts[1];
    c.hold = counts[2];
    c.buy = counts[3];
    c.strong_buy = counts[4];
    double sum = 0;
    for (std::size_t k = 0; k < 5; ++k) sum += static_cast<double>(k + 1) * counts[k];
    c.rating = std::round(sum / c.analysts * 100.0) / 100.0;
    c.target_price = std::round(last_close * (0.88 + 0.4 * u(19)) * 100.0) / 100.0;
    c.eps_ttm = f.net_income / f.shares;
    c.eps_fwd = c.eps_ttm > 0 ? c.eps_ttm * (1.05 + 0.15 * u(20)) : c.eps_ttm * 0.5;
    return c;
}

}  // namespace fundamentals_model
