/*
 * Prices one option at a time, derives its sensitivities and works back from a quoted price to a
 * volatility, with free functions that share no mutable state. bs_price and binomial_american
 * first reject a non-positive spot or strike, then send expiry and zero volatility to
 * degenerate_value, and reach the formula or the tree after that. bs_greeks shares d12 with the
 * closed form but returns empty values where the pricers throw. implied_vol calls one of the two
 * pricers repeatedly, and parse_occ stands apart, turning a contract symbol into its fields.
 */
#include "analytics/options.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace options {

const char* const OCC_RE = "^([A-Z][A-Z0-9.]{0,5})([0-9]{6})([CP])([0-9]{8})$";

namespace {

void require_positive(double spot, double strike)
{
    // Written so that a NaN also fails the check.
    if (!(spot > 0.0) || !(strike > 0.0))
        throw std::invalid_argument("spot and strike must be positive");
}

double norm_pdf(double x)
{
    return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi);
}

double intrinsic(double spot, double strike, bool call)
{
    return std::max(call ? spot - strike : strike - spot, 0.0);
}

// Value at expiry (t <= 0) or at zero volatility: intrinsic, or discounted forward intrinsic.
double degenerate_value(double spot, double strike, double t, double rate, double div_yield,
                        bool call)
{
    if (t <= 0.0)
        return intrinsic(spot, strike, call);
    // Both legs are discounted to today, so spot 100, strike 100, one year and a 5 % rate give 100
    // − 95.12 = 4.88 for the call and 0 for the put.
    const double forward = spot * std::exp(-div_yield * t) - strike * std::exp(-rate * t);
    return std::max(call ? forward : -forward, 0.0);
}

struct D12 {
    double d1;
    double d2;
};

// Needs t and vol above zero, because vs is the divisor; both callers rule the other cases out
// first.
D12 d12(double spot, double strike, double t, double vol, double rate, double div_yield)
{
    const double vs = vol * std::sqrt(t);
    const double d1 = (std::log(spot / strike) + (rate - div_yield + 0.5 * vol * vol) * t) / vs;
    return {d1, d1 - vs};
}

} // namespace

double norm_cdf(double x)
{
    return 0.5 * (1.0 + std::erf(x / std::numbers::sqrt2));
}

double bs_price(double spot, double strike, double t, double vol, double rate, double div_yield,
                bool call)
{
    require_positive(spot, strike);
    if (t <= 0.0 || vol <= 0.0)
        return degenerate_value(spot, strike, t, rate, div_yield, call);
    const auto [d1, d2] = d12(spot, strike, t, vol, rate, div_yield);
    const double df_q = std::exp(-div_yield * t);
    const double df_r = std::exp(-rate * t);
    if (call)
        return spot * df_q * norm_cdf(d1) - strike * df_r * norm_cdf(d2);
    return strike * df_r * norm_cdf(-d2) - spot * df_q * norm_cdf(-d1);
}

Greeks bs_greeks(double spot, double strike, double t, double vol, double rate, double div_yield,
                 bool call)
{
    // The negated comparisons also send a NaN into the empty result.
    if (!(spot > 0.0) || !(strike > 0.0) || !(t > 0.0) || !(vol > 0.0))
        return {};
    const auto [d1, d2] = d12(spot, strike, t, vol, rate, div_yield);
    const double df_q = std::exp(-div_yield * t);
    const double df_r = std::exp(-rate * t);
    const double sqrt_t = std::sqrt(t);
    const double pdf1 = norm_pdf(d1);

    Greeks g;
    g.gamma = df_q * pdf1 / (spot * vol * sqrt_t);
    g.vega = spot * df_q * pdf1 * sqrt_t;
    // Time decay from volatility is the same for calls and puts; the rate and yield terms added
    // below swap signs between the two.
    const double c = -spot * df_q * pdf1 * vol / (2.0 * sqrt_t);
    if (call) {
        g.delta = df_q * norm_cdf(d1);
        g.theta = c - rate * strike * df_r * norm_cdf(d2) + div_yield * spot * df_q * norm_cdf(d1);
        g.rho = strike * t * df_r * norm_cdf(d2);
    } else {
        g.delta = -df_q * norm_cdf(-d1);
        g.theta = c + rate * strike * df_r * norm_cdf(-d2) - div_yield * spot * df_q * norm_cdf(-d1);
        g.rho = -strike * t * df_r * norm_cdf(-d2);
    }
    return g;
}

double binomial_american(double spot, double strike, double t, double vol, double rate,
                         double div_yield, bool call, int steps)
{
    require_positive(spot, strike);
    // An American holder can exercise at once, so the limit value is floored at intrinsic.
    if (t <= 0.0 || vol <= 0.0)
        return std::max(degenerate_value(spot, strike, t, rate, div_yield, call),
                        intrinsic(spot, strike, call));
    // Keeps the division by steps below from hitting zero.
    steps = std::max(steps, 1);

    const double dt = t / steps;
    const double u = std::exp(vol * std::sqrt(dt));
    const double d = 1.0 / u;
    // The growth factor can fall outside [d, u] when volatility is small for the step size. With
    // one step, t 1, vol 0.01 and rate 0.05, growth 1.051 exceeds u 1.010 and the raw value is
    // about 3.06; the clamp makes it 1, so node values stay non-negative.
    const double p = std::clamp((std::exp((rate - div_yield) * dt) - d) / (u - d), 0.0, 1.0);
    const double disc = std::exp(-rate * dt);
    const double pu = disc * p;
    const double pd = disc * (1.0 - p);
    const double u2 = u * u;
    const double sign = call ? 1.0 : -1.0;

    // Node prices at a step run S·u^(2i − step): start from the lowest node and step up by u².
    std::vector<double> value(static_cast<size_t>(steps) + 1);
    double price = spot * std::pow(d, steps);
    for (int i = 0; i <= steps; ++i, price *= u2)
        value[i] = std::max(sign * (price - strike), 0.0);

    // Rolls the expiry payoffs back to today in one array. The index must ascend: value[i + 1]
    // still holds the later step's value when value[i] is overwritten.
    for (int step = steps - 1; step >= 0; --step) {
        price = spot * std::pow(d, step);
        for (int i = 0; i <= step; ++i, price *= u2) {
            const double continuation = pu * value[i + 1] + pd * value[i];
            // The exercise value may be negative here, but continuation never is, so no separate
            // floor at zero is needed.
            value[i] = std::max(continuation, sign * (price - strike));
        }
    }
    return value[0];
}

std::optional<double> implied_vol(double price, double spot, double strike, double t, double rate,
                                  double div_yield, bool call, bool american, double lo, double hi)
{
    if (!(price > 0.0) || !(spot > 0.0) || !(strike > 0.0) || !(t > 0.0))
        return std::nullopt;
    // Spot and strike were checked above, so the positivity check inside either pricer cannot
    // throw.
    const auto model = [&](double vol) {
        return american ? binomial_american(spot, strike, t, vol, rate, div_yield, call, 100)
                        : bs_price(spot, strike, t, vol, rate, div_yield, call);
    };
    if (model(lo) > price || model(hi) < price)
        return std::nullopt;
    // The default bracket, about 5 wide, falls below 1e-6 after 23 halvings, so the 80 rounds are
    // a ceiling that matters for much wider brackets.
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double value = model(mid);
        if (std::abs(value - price) < 1e-9 || hi - lo < 1e-6)
            return mid;
        // Relies on the model value rising with volatility: too high a value means the answer lies
        // below mid.
        if (value > price)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}

std::optional<OccContract> parse_occ(const QString& contract)
{
    // Compiled once, on the first call, and reused. The last 15 characters have a fixed layout, so
    // the root is whatever precedes them, digits included.
    static const QRegularExpression re(QString::fromLatin1(OCC_RE));
    const auto m = re.match(contract.trimmed().toUpper());
    if (!m.hasMatch())
        return std::nullopt;
    const QString ymd = m.captured(2);
    // Two-digit years are read as 20YY: "240119" becomes 2024-01-19, while "240230" matches the
    // pattern but fails the date check.
    const QDate date(2000 + ymd.mid(0, 2).toInt(), ymd.mid(2, 2).toInt(), ymd.mid(4, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    OccContract c;
    c.root = m.captured(1);
    c.exp_date = date;
    c.type = m.captured(3) == QLatin1String("C") ? QStringLiteral("call") : QStringLiteral("put");
    // The last three digits are decimals: "00152500" becomes 152.5.
    c.strike = m.captured(4).toLongLong() / 1000.0;
    return c;
}

} // namespace options
