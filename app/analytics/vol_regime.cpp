/*
 * Summarises a series' latest stretch by chaining the helpers of `volatility`: select the window's
 * values, rank the newest one among them, then turn the rank into a word. The edges and the mean
 * are separate helpers over the same kind of data.
 */
#include "analytics/vol_regime.h"

#include <algorithm>

#include "analytics/volatility.h"

namespace vol {

WindowRegime window_regime(const Series& series, std::optional<double> length)
{
    WindowRegime out;
    out.band = band_label(std::nullopt);
    if (series.empty()) return out;
    // Counting back from the newest x keeps a series that ended long ago from getting an empty
    // window. A last x of 250 and a length of 100 open it at 150.
    const std::optional<double> from = length ? std::optional<double>(series.back().first - *length) : std::nullopt;
    out.values = window_values(series, from);
    out.rank = percentile_rank(out.values, series.back().second);
    out.band = band_label(out.rank);
    if (!out.values.empty()) {
        const auto [lo, hi] = std::minmax_element(out.values.begin(), out.values.end());
        out.lo = *lo;
        out.hi = *hi;
    }
    return out;
}

std::optional<BandEdges> band_edges(const std::vector<double>& values)
{
    // The results come back in the order of the cuts, so the median, asked for last, is q[4]. An
    // input without any usable number returns an empty list, which the size test turns into a
    // missing result.
    const std::vector<double> q = quantiles(values, {10.0, 30.0, 70.0, 90.0, 50.0});
    if (q.size() != 5) return std::nullopt;
    return BandEdges{q[0], q[1], q[2], q[3], q[4]};
}

std::optional<double> mean_value(const Series& series)
{
    if (series.empty()) return std::nullopt;
    double sum = 0.0;
    for (const auto& [x, y] : series) sum += y;
    return sum / static_cast<double>(series.size());
}

}  // namespace vol
