#pragma once
// Single-option pricing: Black-Scholes-Merton with a continuous dividend yield, a
// Cox-Ross-Rubinstein tree for American exercise, the analytic greeks, an implied-volatility
// solver and a reader of compact OCC contract symbols.
//
// Rates, dividend yields and volatilities are decimals (0.05 is 5 %); time is in years.
// Degenerate inputs are priced as the model's limit, never as a non-number: at expiry an
// option is worth its intrinsic value; at zero volatility the European value is the
// discounted forward intrinsic value and the American value the larger of that and immediate
// exercise.
#include <QDate>
#include <QString>

#include <optional>

namespace options {

// Analytic sensitivities. theta is per year; vega and rho are per unit of volatility and of
// rate (the calculator scales them to one day and one percentage point).
struct Greeks {
    std::optional<double> delta;
    std::optional<double> gamma;
    std::optional<double> theta;
    std::optional<double> vega;
    std::optional<double> rho;
};

struct OccContract {
    QString root;
    QDate exp_date;
    QString type; // "call" or "put"
    double strike = 0.0;
};

// The pattern of a compact OCC symbol, matched against the trimmed, upper-cased text: a root
// of 1 to 6 characters starting with a letter, YYMMDD, C or P, and the strike × 1000 in eight
// digits.
extern const char* const OCC_RE;

// Standard normal distribution function.
double norm_cdf(double x);

// Black-Scholes-Merton price. Throws std::invalid_argument("spot and strike must be positive")
// when spot or strike is not positive.
double bs_price(double spot, double strike, double t, double vol, double rate = 0.0,
                double div_yield = 0.0, bool call = true);

// All five greeks missing when spot, strike, t or vol is not positive. Never throws.
Greeks bs_greeks(double spot, double strike, double t, double vol, double rate = 0.0,
                 double div_yield = 0.0, bool call = true);

// Cox-Ross-Rubinstein American price with early exercise tested at every node. Throws like
// bs_price. A step count below 1 is taken as 1.
double binomial_american(double spot, double strike, double t, double vol, double rate = 0.0,
                         double div_yield = 0.0, bool call = true, int steps = 200);

// Bisection on [lo, hi] for the volatility that reproduces the quoted price (American model
// on a 100-step tree when american is set). Missing when an input is not positive or the
// quote lies outside what the model reaches on the bracket. Never throws.
std::optional<double> implied_vol(double price, double spot, double strike, double t,
                                  double rate = 0.0, double div_yield = 0.0, bool call = true,
                                  bool american = false, double lo = 0.0001, double hi = 5.0);

// "AAPL240119C00150000" and the like; missing for anything else, a date that does not exist
// included. Never throws.
std::optional<OccContract> parse_occ(const QString& contract);

} // namespace options
