/*
 * Ranks values within a window, names the regime, and derives volatility and term-structure
 * series. The rolling figures come from `studies::realized_vol`; `trailing_vol` attaches them to x
 * values and `forward_vol` re-stamps those same values earlier. Functions that combine two series
 * first reduce them to their shared x values through the `macro` helpers. Series are expected to
 * ascend in x, since the window search and the reading of the last point depend on it.
 */
#include "analytics/volatility.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analytics/macro_series.h"
#include "analytics/studies.h"

namespace vol {

// Ties count in full: 2 within 1, 2, 2, 4 ranks at 75. A number that is itself in the list
// therefore never ranks at 0.
std::optional<double> percentile_rank(const std::vector<double>& values, double x)
{
    if (values.empty())
        return std::nullopt;
    const auto at_or_below =
        std::count_if(values.begin(), values.end(), [x](double v) { return v <= x; });
    return 100.0 * static_cast<double>(at_or_below) / static_cast<double>(values.size());
}

std::vector<double> quantiles(const std::vector<double>& values, const std::vector<double>& cuts)
{
    std::vector<double> sorted;
    sorted.reserve(values.size());
    for (double v : values) {
        // NaN has no place in an ordering and would break the sort's precondition, so it is
        // dropped and n counts only what remains.
        if (!std::isnan(v))
            sorted.push_back(v);
    }
    if (sorted.empty())
        return {};
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(sorted.size());
    std::vector<double> out;
    out.reserve(cuts.size());
    for (double cut : cuts) {
        // c × n / 100 rather than c / 100 × n: whole cuts then give exact ranks.
        const double rank = std::ceil(cut * n / 100.0) - 1.0;
        // Clamping keeps a cut of 0 at the smallest value instead of index −1. With five values, a
        // cut of 30 gives ceil(1.5) − 1 = 1, the second smallest.
        const double index = std::min(n - 1.0, std::max(0.0, rank));
        out.push_back(sorted[static_cast<size_t>(index)]);
    }
    return out;
}

QString band_label(std::optional<double> rank, const std::vector<double>& cuts)
{
    if (!rank)
        return QStringLiteral("\u2014");
    const size_t used = std::min<size_t>(cuts.size(), static_cast<size_t>(BAND_LABELS.size() - 1));
    for (size_t i = 0; i < used; ++i) {
        // The comparison is strict, so a rank equal to a cut belongs to the higher regime: with
        // the default cuts 10 is already "subdued" and 90 is "stress".
        if (*rank < cuts[i])
            return BAND_LABELS.at(static_cast<qsizetype>(i));
    }
    return BAND_LABELS.at(static_cast<qsizetype>(used));
}

std::vector<double> window_values(const Series& series, std::optional<double> x_from)
{
    std::vector<double> out;
    auto first = series.begin();
    if (x_from) {
        // The binary search relies on ascending x. A start beyond the last point gives an empty
        // list.
        first = std::lower_bound(series.begin(), series.end(), *x_from,
                                 [](const SeriesPoint& p, double x) { return p.first < x; });
    }
    out.reserve(static_cast<size_t>(series.end() - first));
    for (auto it = first; it != series.end(); ++it)
        out.push_back(it->second);
    return out;
}

// Entry i of the rolled list belongs to closes[i], which is how each value gets its x. A window
// below 2 gives an empty series, because `realized_vol` leaves everything missing.
Series trailing_vol(const Series& closes, int window)
{
    Series out;
    if (window < 0 || closes.size() <= static_cast<size_t>(window))
        return out;
    std::vector<double> ys;
    ys.reserve(closes.size());
    for (const auto& point : closes)
        ys.push_back(point.second);
    const studies::OptionalValues rolled = studies::realized_vol(ys, window, 252);
    for (size_t i = 0; i < rolled.size(); ++i) {
        if (rolled[i])
            out.push_back({closes[i].first, *rolled[i] * 100.0});
    }
    return out;
}

Series forward_vol(const Series& closes, int window)
{
    Series out;
    const Series trailing = trailing_vol(closes, window);
    if (window < 0 || trailing.size() <= static_cast<size_t>(window))
        return out;
    std::unordered_map<double, double> by_x;
    by_x.reserve(trailing.size());
    for (const auto& [x, y] : trailing)
        by_x.insert_or_assign(x, y);
    const size_t w = static_cast<size_t>(window);
    for (size_t i = 0; i + w < closes.size(); ++i) {
        // The trailing value stamped `window` points later covers exactly the returns after point
        // i, so it is the forward value for i. Exact matching of x works because both sides are
        // copies from `closes`; a point whose window had a gap is left out.
        const auto it = by_x.find(closes[i + w].first);
        if (it != by_x.end())
            out.push_back({closes[i].first, it->second});
    }
    return out;
}

Series premium(const Series& implied, const Series& realized)
{
    return macro::spread(implied, realized);
}

// Equal front and back values count as not inverted and give 0.0.
Series inversion_flags(const Series& front, const Series& back)
{
    Series out;
    for (const macro::Aligned& p : macro::intersect(front, back))
        out.push_back({p.x, p.a > p.b ? 1.0 : 0.0});
    return out;
}

std::optional<InversionStats> inversion_stats(const Series& front, const Series& back, double year)
{
    // Passing back first makes a the back value and b the front one, so a − b is negative when the
    // curve is inverted.
    const std::vector<macro::Aligned> shared = macro::intersect(back, front);
    if (shared.empty())
        return std::nullopt;
    InversionStats stats;
    const macro::Aligned& last = shared.back();
    stats.x = last.x;
    stats.spread = last.a - last.b;
    stats.inverted = stats.spread < 0.0;
    stats.sessions = static_cast<int>(shared.size());
    for (const macro::Aligned& p : shared) {
        if (!(p.a - p.b < 0.0))
            continue;
        ++stats.inverted_sessions;
        // Points come in ascending x, so the last assignment leaves the newest inversion. The
        // one-year count is measured from the last shared x, not from the current date.
        stats.last_inversion = p.x;
        if (last.x - p.x <= year)
            ++stats.inversions_1y;
    }
    // Sessions is at least 1 here because an empty intersection has already returned. Two inverted
    // points out of five give 40.
    stats.inverted_pct = 100.0 * stats.inverted_sessions / stats.sessions;
    return stats;
}

} // namespace vol
