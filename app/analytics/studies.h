#pragma once
// Indicator and series arithmetic for the price chart and the panels that read studies
// directly: moving averages, Bollinger bands, RSI, MACD, realised volatility, VWAP, average
// true range, rebasing, label intersection, monthly returns and the seasonal paths.
//
// Rolling outputs have the input's length; an entry whose window has not filled (or that
// cannot be computed) is missing, never 0. Every routine is linear in the list length
// except `bollinger`, whose deviations cost window × length.
#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace studies {

using Values = std::vector<double>;
using OptionalValues = std::vector<std::optional<double>>;
// (ISO label, value) pairs in bar order.
using LabelledSeries = std::vector<std::pair<QString, double>>;
// (month fraction on the 0 to 12 axis, level) pairs.
using Path = std::vector<std::pair<double, double>>;
// (year, month) to the month's return as a fraction.
using MonthlyReturns = std::map<std::pair<int, int>, double>;

struct Bands {
    OptionalValues mid;
    OptionalValues upper;
    OptionalValues lower;
};

struct Macd {
    OptionalValues line;
    OptionalValues signal_line;
    OptionalValues histogram;
};

struct AlignedPoint {
    QString label;
    double a = 0.0;
    double b = 0.0;
};

struct MonthStats {
    int month = 0;                      // 1 to 12
    std::optional<double> avg_return;   // fraction
    std::optional<double> hit_rate;     // fraction of the returns above 0
    int n = 0;
};

struct SeasonalPaths {
    std::vector<std::pair<int, Path>> years;  // ascending by year
    Path average;
};

OptionalValues sma(const Values& values, int window);
OptionalValues ema(const Values& values, int window);
Bands bollinger(const Values& values, int window = 20, double num_std = 2.0);
// Wilder's RSI; the first value is at index `window`.
OptionalValues rsi(const Values& values, int window = 14);
Macd macd(const Values& values, int fast = 12, int slow = 26, int signal = 9);
// Annualised rolling volatility of log returns as a fraction (0.32 is 32 %); the first
// value is at index `window`.
OptionalValues realized_vol(const Values& closes, int window, int trading_days = 252);

// The trading day of a daily or intraday bar label: its first 10 characters.
QString session_key(const QString& label);

struct VwapOptions {
    // One label per bar: the sums restart at each new trading day. Empty means absent.
    std::vector<QString> labels;
    // The sums run from this bar on and never reset; it wins over labels.
    std::optional<int> anchor;
};
// Volume-weighted typical price. A missing volume counts as 0; a bar without volume adds
// nothing and carries the previous value forward. Lists of different lengths give all
// missing rather than pairing the wrong bars.
OptionalValues vwap(const Values& highs, const Values& lows, const Values& closes,
                    const OptionalValues& volumes, const VwapOptions& options = {});
OptionalValues vwap(const Values& highs, const Values& lows, const Values& closes,
                    const Values& volumes, const VwapOptions& options = {});

// Wilder's average true range; throws std::invalid_argument when the lists differ in length.
OptionalValues atr(const Values& highs, const Values& lows, const Values& closes, int window = 14);

// Every present entry divided by the first present entry > 0 at or after `anchor`, times
// `base`; all missing when there is no such entry.
OptionalValues rebase(const OptionalValues& values, double base = 100.0, int anchor = 0);
OptionalValues rebase(const Values& values, double base = 100.0, int anchor = 0);

// (label, a, b) for each point of a whose label b also holds, in a's order; b's later value
// counts when it holds a label twice.
std::vector<AlignedPoint> align_intersect(const LabelledSeries& a, const LabelledSeries& b);

// Month-on-month returns of the last close > 0 of each calendar month; a month whose
// preceding calendar month has no close has no return. Labels that do not begin with an
// ISO date are skipped.
MonthlyReturns monthly_returns(const LabelledSeries& points);
// month − 1 + (day − 1) / days in the month: 0.0 is January 1.
double month_fraction(const QDate& day);
// Each of the last `years_back` years rebased to 100 at its first close, and the average of
// the years' month-end levels.
SeasonalPaths seasonal_paths(const LabelledSeries& points, int years_back);
// Twelve rows, January first.
std::vector<MonthStats> seasonal_stats(const MonthlyReturns& returns);

} // namespace studies
