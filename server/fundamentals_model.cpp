/*
 * Turns a security's id, currency and usual price into company figures that agree with each other
 * and repeat in each run. Market value comes first; revenue and equity are scaled from it, and
 * margins, debt and cash from revenue. The consensus takes earnings per share from those figures
 * and adds its own draws and the latest close. Nothing is stored between calls: a draw is a hash
 * of id and salt, so changing a salt or hash constant changes the figures it feeds.
 */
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
    // Without this sum a zero input would come out as zero, since the shifts and multiplications
    // below keep it. Overflow wraps, as unsigned arithmetic does.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t text_hash(const char* text)
{
    std::uint64_t h = 1469598103934665603ull;
    // The cast keeps bytes above 127 from being sign-extended where char is signed. An empty text
    // returns the starting value.
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

double draw(qint64 id, std::uint64_t salt)
{
    // The id is mixed before the salt goes in, so neighbouring ids and salts give unrelated draws.
    // The shift keeps 53 bits, which a double holds exactly, so the scaled result stays below 1.
    return static_cast<double>(mix(mix(static_cast<std::uint64_t>(id) ^ 0x4D455452ull) ^ salt) >> 11) * 0x1.0p-53;
}

// A code not named here falls through to the last line, as the dollar does; risk_free and
// statutory_tax work the same way.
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



namespace {

// The market value of each listed company in billions of dollars at its line's usual price.
// The share count is that value over the usual price, so a line's market cap (shares times
// close) lands near the company's real size. A depositary receipt or second listing carries its
// company's value; the two share classes of one company split it.
struct Size {
    qint64 id;
    double usd_bn;
};

constexpr Size SIZES[] = {
    // Oslo
    {1001, 75},  {1002, 32},  {1003, 13},  {1004, 16},  {1005, 9},   {1006, 9.5}, {1007, 8},   {1008, 15},
    {1009, 7},   {1010, 13},  {1011, 1.1}, {1012, 5},   {1013, 4.2}, {1014, 4.5}, {1015, 9},   {1016, 4},
    {1017, 5},   {1018, 3.5}, {1019, 2.7}, {1020, 2.3}, {1021, 8},   {1022, 2},   {1023, 0.6}, {1024, 1.8},
    {1025, 3.3}, {1026, 3.5}, {1027, 3.5},
    // United States
    {2001, 3000}, {2002, 3100}, {2003, 1900}, {2004, 2100}, {2005, 1300}, {2006, 2900}, {2007, 800},
    {2008, 600},  {2009, 900},  {2010, 130},  {2011, 470},  {2012, 370},  {2013, 270},  {2014, 390},
    {2015, 550},  {2016, 520},  {2017, 480},  {2018, 370},  {2019, 430},  {2020, 160},  {2021, 280},
    {2022, 130},  {2023, 200},  {2024, 280},  {2025, 180},  {2026, 300},  {2027, 200},  {2028, 5},
    {2029, 75},   {2030, 210},
    // London
    {3001, 210}, {3002, 95}, {3003, 150}, {3004, 230}, {3005, 150}, {3006, 24}, {3007, 110},
    {3008, 80},  {3009, 42}, {3010, 45},  {3011, 70},  {3012, 80},  {3013, 65},
    // Xetra
    {4001, 250}, {4002, 150}, {4003, 115}, {4004, 45}, {4005, 60}, {4006, 120}, {4007, 60},
    {4008, 70},  {4009, 30},  {4010, 32},  {4011, 42}, {4012, 45}, {4013, 65},
};

}  // namespace

double market_value_usd(const Security& s)
{
    for (const Size& size : SIZES)
        if (size.id == s.id) return size.usd_bn * 1e9;
    // Uniform in the logarithm, so small companies are as likely as large ones: a draw of 0.5
    // gives about 71 billion, the geometric mean of the two ends.
    return std::exp(std::log(2e9) + (std::log(2.5e12) - std::log(2e9)) * draw(s.id, 1));
}

double tax_rate_for(const Security& s, double effective, const QString& tax)
{
    if (tax == QLatin1String("marginal")) return statutory_tax(s.currency);
    // An effective rate of 0.20 with a draw of 0.5 gives 0.20 - 0.02 - 0.015 = 0.165.
    if (tax == QLatin1String("cash")) return std::max(0.05, effective - 0.02 - 0.03 * draw(s.id, 11));
    return effective;
}

Fundamentals fundamentals_of(const Security& s, const QString& tax)
{
    Fundamentals f;
    auto u = [&](std::uint64_t salt) { return draw(s.id, salt); };
    // Size: the company's market value at the security's usual price, in its currency.
    const double base_cap = market_value_usd(s) * fx_per_usd(s.currency);
    // The usual price divides here, so it must not be zero.
    f.shares = std::round(base_cap / s.level);
    f.revenue = base_cap / (1.0 + 7.0 * u(2));
    const double gross_margin = 0.25 + 0.45 * u(3);
    f.loss_maker = u(6) < 0.08;
    // Operating margin is 25 to 65 % of gross margin, which keeps EBIT below gross profit: 0.40
    // gross with a draw of 0.5 gives 0.18. A loss maker loses 2 to 7 % of revenue instead.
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
    // A loss gets no tax credit. The ranges above keep the sign in step with loss_maker: other
    // companies earn at least 6.25 % of revenue before interest of at most 4.6 %. The requested
    // convention shows in tax_used and leaves net income alone.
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
        // Shift 3 repeats the steps of shift 2 and adds one, so neighbours differ by at most 0.025
        // before clamping. Shift 0 takes no step.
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
        // Largest-remainder rounding makes the counts add up to the panel. With centre 3.45 and 10
        // analysts the shares are about 0.05, 0.97, 4.27, 3.95 and 0.77; the floors give 7, and
        // the three largest remainders bring it to 0, 1, 4, 4, 1, a rating of 3.5.
        const double exact = c.analysts * weights[k] / total;
        counts[k] = static_cast<int>(std::floor(exact));
        remainders[k] = exact - counts[k];
        given += counts[k];
    }
    while (given < c.analysts) {
        const auto k = static_cast<std::size_t>(std::max_element(remainders.begin(), remainders.end()) - remainders.begin());
        ++counts[k];
        // Takes this rating out of the running; fewer than five places are ever left over, so one
        // extra each is enough.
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
    // Profits grow by 5 to 20 %, while a loss halves: -2.00 becomes -1.00.
    c.eps_fwd = c.eps_ttm > 0 ? c.eps_ttm * (1.05 + 0.15 * u(20)) : c.eps_ttm * 0.5;
    return c;
}

}  // namespace fundamentals_model
