#pragma once
// Risk measures over daily returns (fractions): sample volatility and covariance, empirical
// value at risk and expected shortfall, the underwater curve of a level series and its worst
// fall, and tracking against a benchmark. Pure functions; nothing here reads the database.
#include <optional>
#include <vector>

namespace risk_measures {

inline constexpr double TRADING_DAYS = 252.0;

// Sample standard deviation (divisor n - 1); none below two values.
std::optional<double> stdev(const std::vector<double>& xs);
// Sample covariance of two equally long lists; none below two pairs or for unequal lengths.
std::optional<double> covariance(const std::vector<double>& xs, const std::vector<double>& ys);
// The daily standard deviation scaled to a year (times the square root of 252).
std::optional<double> annualized_vol(const std::vector<double>& daily);

// Empirical tail at `confidence` (0.95: the worst 5 % of days): the tail holds
// floor((1 - confidence) * n) days; `var` is the loss on the worst day at the tail's edge
// (the k-th worst return, negated: positive for a loss) and `cvar` the mean loss over the
// tail. Both are none when the tail holds no day; `tail_obs` is served either way.
struct Tail {
    std::optional<double> var;
    std::optional<double> cvar;
    int tail_obs = 0;
};
Tail empirical_tail(std::vector<double> returns, double confidence);

// The underwater curve of a level series (each level over its running peak, minus one: 0 at
// a peak, below 0 under it) and the worst fall: its depth (none when the series never fell
// below a peak), the index of the peak it fell from, of the trough, and of the first level
// back at that peak (none while still under water). `current` is the last point's distance.
struct Drawdown {
    std::vector<double> curve;
    std::optional<double> max_drawdown;
    int peak = -1;
    int trough = -1;
    std::optional<int> recovered;
    std::optional<double> current;
};
Drawdown drawdown(const std::vector<double>& levels);

// Active returns (portfolio minus benchmark, day by day): their annualised volatility, their
// mean times 252, and the ratio of the two. None below two days; no ratio at zero error.
struct Tracking {
    std::optional<double> tracking_error;
    std::optional<double> information_ratio;
    std::optional<double> active_return_annualized;
};
Tracking tracking(const std::vector<double>& portfolio, const std::vector<double>& benchmark);

// One position's share of the book's volatility: beta = cov(r_i, r_p) / var(r_p), and the
// contribution weight * cov(r_i, r_p) / sigma_p, annualised. The contributions of a book
// whose return is exactly the weighted sum of its positions' add up to its volatility.
struct Contribution {
    std::optional<double> beta;
    std::optional<double> contribution;
};
Contribution contribution(double weight, const std::vector<double>& position, const std::vector<double>& portfolio);

}  // namespace risk_measures
