#pragma once
// Arithmetic on macro-economic time series. Operations on two series align them on the x
// values both hold and never interpolate across two calendars; `step_carry` is the one
// routine that carries a coarser series forward, by name. Output-gap and Taylor-rule
// values are in percent (2.0 is 2 %).
#include <optional>
#include <utility>
#include <vector>

#include "analytics/series.h"

namespace macro {

struct Aligned {
    double x = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// (x, a, b) for every point of a whose x equals the x of a point of b (b's later value
// counts when it holds an x twice), ascending by x, then a, then b.
std::vector<Aligned> intersect(const Series& a, const Series& b);

Series spread(const Series& a, const Series& b);
// a / b; points where b is 0 are dropped.
Series ratio(const Series& a, const Series& b);
// nominal / price index × 100; points where the index is 0 are dropped.
Series real_series(const Series& nominal, const Series& price_index);
// For each x (ascending) the value of the last coarse point at or before it; an x before
// the first coarse point is dropped.
Series step_carry(const Series& coarse, const std::vector<double>& xs);
// 100 × (gdp − potential) / potential; points where potential is 0 are dropped.
Series gdp_gap(const Series& gdp, const Series& potential);
// 2 × (nairu − unemployment).
Series okun_gap(const Series& nairu, const Series& unemployment);

// Runs where a 0/1 step indicator is on, as (start x, end x): a run ends at the first print
// below the threshold, and a run still on at the end closes at the last x.
std::vector<std::pair<double, double>> flag_spans(const Series& indicator, double threshold = 0.5);

// The value of the newest point that lies at or before (last x − x_back), within
// `tolerance` of it, and strictly before the newest point itself; missing when there is
// none. The newest point never answers its own lookback, so a change measured against the
// result is never a change of a point against itself.
std::optional<double> anchored_value(const Series& series, double x_back, double tolerance);

// (assets − tga) − rrp on the x values all three share.
Series net_liquidity(const Series& assets, const Series& tga, const Series& rrp);
// The series sorted and divided by its first value, times base; empty when the first
// value is 0.
Series rebase_to(const Series& series, double base = 100.0);

struct TaylorCoefficients {
    double r_star = 2.0;
    double pi_star = 2.0;
    double a_pi = 0.5;
    double a_gap = 0.5;
};
// r_star + inflation + a_pi × (inflation − pi_star) + a_gap × gap.
double taylor_rate(double inflation, double gap, const TaylorCoefficients& coefficients = {});
// The rule on the inflation series' x values, with the gap carried onto them as a step.
Series taylor_series(const Series& inflation, const Series& gap,
                     const TaylorCoefficients& coefficients = {});

} // namespace macro
