/*
 * Summarises a window of index values and puts the result into words and a chart line.
 * window_stats computes the figures, its z-score is the kind of value valuation_label grades, and
 * its mean can be passed to mean_line.
 */
#include "analytics/reer_windows.h"

#include "analytics/exact_sum.h"

#include <algorithm>
#include <cmath>

namespace reer {

std::optional<WindowStats> window_stats(const std::vector<double>& values)
{
    if (values.size() < 3)
        return std::nullopt;
    WindowStats stats;
    const double n = static_cast<double>(values.size());
    stats.n = static_cast<int>(values.size());
    stats.last = values.back();
    stats.mean = exact_sum(values) / n;
    std::vector<double> squares;
    squares.reserve(values.size());
    // A second pass is needed because the deviations depend on the finished mean.
    for (double v : values)
        squares.push_back((v - stats.mean) * (v - stats.mean));
    // Values 98, 100 and 105 have mean 101 and squared deviations 9 + 1 + 16 = 26, so sd is √13 ≈
    // 3.61 and the z-score 4 / 3.61 ≈ 1.11.
    stats.sd = std::sqrt(exact_sum(squares) / (n - 1.0));
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    stats.low = *low;
    stats.high = *high;
    if (stats.sd != 0.0)
        stats.zscore = (stats.last - stats.mean) / stats.sd;
    stats.gap_pct = stats.mean == 0.0 ? 0.0 : 100.0 * (stats.last - stats.mean) / stats.mean;
    // The newest value counts itself, so the percentile is never 0 for ordinary numbers; the
    // smallest of 50 distinct values scores 2.
    const auto at_or_below = std::count_if(values.begin(), values.end(),
                                           [&](double v) { return v <= stats.last; });
    stats.percentile = 100.0 * static_cast<double>(at_or_below) / n;
    return stats;
}

QString valuation_label(std::optional<double> z)
{
    if (!z)
        return QStringLiteral("\u2014");
    // The outer limits are tested before the inner ones, otherwise 2.5 would stop at "strong".
    // Exact limits take the stronger word.
    if (*z >= 2.0)
        return QStringLiteral("very strong");
    if (*z >= 1.0)
        return QStringLiteral("strong");
    if (*z <= -2.0)
        return QStringLiteral("very weak");
    if (*z <= -1.0)
        return QStringLiteral("weak");
    return QStringLiteral("near mean");
}

Series mean_line(const Series& series, double mean)
{
    if (series.empty())
        return {};
    // Two points suffice for a flat line; a one-point series yields both at the same x.
    return {{series.front().first, mean}, {series.back().first, mean}};
}

} // namespace reer
