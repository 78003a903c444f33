#pragma once
// Dividend arithmetic: yearly totals, the compound growth of yearly dividends per share,
// the trailing twelve-month dividend, the payment cadence inferred from ex-dates, a
// compounding projection and a multi-stage discount valuation with a Gordon terminal value.
//
// Growth and discount rates are in percent (3.0 is 3 % a year), except the growth that
// `dps_cagr` returns and the projection's yields, which are fractions. Missing or
// degenerate inputs give missing or an empty result, never a fabricated 0.
#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "core/json.h"

namespace dividends {

// One row of a security's dividend history as the analytics read it.
struct DividendRow {
    QString ex_date;                   // ISO date text; empty when absent
    std::optional<double> amount_adj;  // split-adjusted amount per share
};


struct YearlyTotal {
    int year = 0;
    int count = 0;     // every row of the year, with or without an amount
    double total = 0;  // the sum of the readable amounts
};

struct ProjectionRow {
    int year = 0;
    double dps = 0.0;
    double per_payment = 0.0;
    std::optional<double> yield;  // fraction of the price
    double cumulative_per_100 = 0.0;
};

struct DdmRow {
    int year = 0;
    double growth = 0.0;  // percent
    double dps = 0.0;
    double discount_factor = 0.0;
    double pv = 0.0;
    double cumulative_pv = 0.0;
};

struct DdmResult {
    std::vector<DdmRow> rows;
    std::optional<double> pv_explicit;
    std::optional<double> terminal_value;
    std::optional<double> pv_terminal;
    std::optional<double> value;
    bool terminal_defined = false;
    std::optional<double> final_dps;
};

struct DdmInputs {
    std::optional<double> dps;
    std::optional<double> discount_pct;
    std::optional<double> growth_pct;
    std::optional<double> terminal_pct;
    int stage1_years = 0;
    int fade_years = 0;
};

inline const std::map<QString, int> PAYMENTS_PER_YEAR{
    {QStringLiteral("monthly"), 12},
    {QStringLiteral("quarterly"), 4},
    {QStringLiteral("semiannual"), 2},
    {QStringLiteral("annual"), 1},
};
// The longest stage or fade a valuation accepts.
inline constexpr int MAX_DDM_YEARS = 30;
// Cadence inference: ex-dates needed, recent gaps looked at, and the largest-to-smallest
// gap ratio above which the cadence is irregular.
inline constexpr int MIN_DIVIDENDS = 3;
inline constexpr int RECENT_GAPS = 6;
inline constexpr double DISPERSION_LIMIT = 2.5;

// Ascending by year. Rows whose ex-date does not begin with a year are left out.
std::vector<YearlyTotal> yearly_totals(const std::vector<DividendRow>& rows);
// Compound yearly growth over `years` complete years (those before today's year), as a
// fraction; missing when either end year is absent or not positive.
std::optional<double> dps_cagr(const std::vector<YearlyTotal>& totals, int years, const QDate& today);
// The sum of the amounts whose ex-date has passed (today included) and lies after today minus
// 365 days; missing when none of them carries an amount. An announced dividend that has not
// gone ex yet is not part of it.
std::optional<double> trailing_dps(const std::vector<DividendRow>& rows, const QDate& today);
// The announced dividends: the rows with an ex-date after today, soonest first.
std::vector<DividendRow> announced_dividends(const std::vector<DividendRow>& rows, const QDate& today);
// "monthly", "quarterly", "semiannual", "annual", "irregular", or missing when the dates
// are too few to tell.
std::optional<QString> infer_frequency(const std::vector<std::optional<QString>>& ex_dates);
std::optional<QString> infer_frequency(const std::vector<QString>& ex_dates);
// Year 1 already grows from the trailing dps.
std::vector<ProjectionRow> project_dividends(std::optional<double> dps,
                                             std::optional<double> growth_pct, int years,
                                             int payments_per_year, std::optional<double> price);
// stage1_years of growth_pct, then a linear fade that reaches terminal_pct in its last year.
std::vector<double> growth_path(std::optional<double> growth_pct, std::optional<double> terminal_pct,
                                int stage1_years, int fade_years);
// Present value of the path's dividends plus, when the discount rate is above the terminal
// growth, a Gordon terminal value.
DdmResult ddm_value(const DdmInputs& inputs);

} // namespace dividends
