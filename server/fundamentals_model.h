#pragma once
// The generated fundamentals of the stand-in's stocks, shared by every read that reports on a
// company (the metrics snapshot and history, the statements, estimates, earnings and ratings)
// so that they tell one story: deterministic draws per security, the per-currency rates, the
// trailing-twelve-month figures and the analyst consensus.
#include <QString>

#include <cstdint>

struct Security;

namespace fundamentals_model {

inline constexpr double EQUITY_RISK_PREMIUM = 0.05;

// A 64-bit mixing step (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x);
// FNV-1a of a NUL-terminated text.
std::uint64_t text_hash(const char* text);
// One uniform number in [0, 1) per (security, salt): the same in every run.
double draw(qint64 id, std::uint64_t salt);

// Per-currency conventions: units of the currency per US dollar, the 10-year risk-free rate
// and the statutory corporate tax rate (fractions).
double fx_per_usd(const QString& currency);
double risk_free(const QString& currency);
double statutory_tax(const QString& currency);

// The trailing-twelve-month figures of a stock at its newest reported quarter end, fixed per
// security (they do not move with the price). Money in the reporting currency.
struct Fundamentals {
    double shares = 0;
    double revenue = 0;
    double gross_profit = 0;
    double ebitda = 0;
    double ebit = 0;
    double dep_amort = 0;
    double net_income = 0;
    double cfo = 0;
    double capex = 0;
    double total_debt = 0;
    double cash = 0;
    double total_equity = 0;
    double interest_expense = 0;
    double effective_tax = 0;
    double tax_used = 0;
    double beta = 0;
    double rf = 0;
    double debt_spread = 0;
    double growth_1y = 0;
    double growth_3y = 0;
    double growth_5y = 0;
    bool loss_maker = false;
};

// The tax rate a convention ("effective", "cash" or "marginal") applies.
double tax_rate_for(const Security& s, double effective, const QString& tax);
Fundamentals fundamentals_of(const Security& s, const QString& tax);
// The company's market value in dollars at its line's usual price: its known size, else a draw
// between 2 billion and 2.5 trillion. Index weights and the share count both follow it.
double market_value_usd(const Security& s);

// The analyst consensus of a stock at a close: the panel's size and its recommendations
// (strong buy counts 5 on the rating scale, strong sell 1), the consensus rating they give,
// the target price and the forward EPS.
struct Consensus {
    int analysts = 0;
    int strong_buy = 0;
    int buy = 0;
    int hold = 0;
    int sell = 0;
    int strong_sell = 0;
    double rating = 0;  // the mean recommendation, 1 to 5
    double target_price = 0;
    double eps_ttm = 0;
    double eps_fwd = 0;
};

// `last_close` sets the target; `shift` (0 for today) moves the draws for an earlier
// snapshot of the same panel, so a history drifts into today's consensus.
Consensus consensus_of(const Security& s, const Fundamentals& f, double last_close, int shift = 0);

}  // namespace fundamentals_model
