/*
 * Derives macro series point by point. Two-series formulas share one route: intersect pairs points
 * by x, map_pairs applies the formula, and a formula that returns nothing drops its point.
 * Routines that depend on order sort a copy first, so callers may pass points in any order and
 * their series stay unchanged. taylor_series combines both, carrying the gap onto the inflation
 * dates before pairing.
 */
#include "analytics/macro_series.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace macro {

namespace {

// A strict order on doubles that puts NaN last, so sorting never sees an inconsistent
// comparison.
bool less_nan_last(double l, double r)
{
    // NaN is never less than anything, another NaN included, so all NaNs rank as equal, as a sort
    // comparison requires.
    if (std::isnan(l))
        return false;
    if (std::isnan(r))
        return true;
    return l < r;
}

// Stability matters for repeated x values: they keep their input order, so step_carry picks the
// later one.
Series sorted_by_x(const Series& series)
{
    Series sorted = series;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SeriesPoint& l, const SeriesPoint& r) {
                         return less_nan_last(l.first, r.first);
                     });
    return sorted;
}

template <typename Map>
Series map_pairs(const Series& a, const Series& b, Map map)
{
    Series out;
    for (const Aligned& p : intersect(a, b)) {
        if (const std::optional<double> y = map(p.a, p.b))
            out.push_back({p.x, *y});
    }
    return out;
}

} // namespace

std::vector<Aligned> intersect(const Series& a, const Series& b)
{
    std::unordered_map<double, double> by_x;
    by_x.reserve(b.size());
    for (const auto& [x, y] : b) {
        // NaN never equals itself, so as a key it could not be found again.
        if (!std::isnan(x))
            by_x.insert_or_assign(x, y);
    }
    std::vector<Aligned> out;
    // Repeated x values in a each produce their own row, unlike those in b, which collapse to one.
    for (const auto& [x, y] : a) {
        const auto it = by_x.find(x);
        if (it != by_x.end())
            out.push_back({x, y, it->second});
    }
    std::sort(out.begin(), out.end(), [](const Aligned& l, const Aligned& r) {
        // x needs no NaN handling here, since a row exists only where two x values compared equal.
        if (l.x != r.x)
            return l.x < r.x;
        if (less_nan_last(l.a, r.a) || less_nan_last(r.a, l.a))
            return less_nan_last(l.a, r.a);
        return less_nan_last(l.b, r.b);
    });
    return out;
}

Series spread(const Series& a, const Series& b)
{
    return map_pairs(a, b, [](double x, double y) -> std::optional<double> { return x - y; });
}

Series ratio(const Series& a, const Series& b)
{
    return map_pairs(a, b, [](double x, double y) -> std::optional<double> {
        if (y == 0.0)
            return std::nullopt;
        return x / y;
    });
}

Series real_series(const Series& nominal, const Series& price_index)
{
    return map_pairs(nominal, price_index, [](double value, double index) -> std::optional<double> {
        if (index == 0.0)
            return std::nullopt;
        return value / index * 100.0;
    });
}

Series step_carry(const Series& coarse, const std::vector<double>& xs)
{
    Series out;
    if (coarse.empty())
        return out;
    const Series sorted = sorted_by_x(coarse);
    std::vector<double> grid = xs;
    std::sort(grid.begin(), grid.end(), less_nan_last);
    for (double x : grid) {
        if (std::isnan(x))
            continue;
        // Finds the first coarse point strictly after x, so the one before it is the value in
        // force. With points at 1, 4 and 7, x = 5 takes the value at 4, and x = 4 takes it too.
        const auto after = std::upper_bound(
            sorted.begin(), sorted.end(), x,
            [](double value, const SeriesPoint& p) { return less_nan_last(value, p.first); });
        if (after == sorted.begin())
            continue;
        out.push_back({x, std::prev(after)->second});
    }
    return out;
}

Series gdp_gap(const Series& gdp, const Series& potential)
{
    return map_pairs(gdp, potential, [](double actual, double trend) -> std::optional<double> {
        if (trend == 0.0)
            return std::nullopt;
        // An actual of 98 against a trend of 100 gives -2.0.
        return 100.0 * (actual - trend) / trend;
    });
}

Series okun_gap(const Series& nairu, const Series& unemployment)
{
    return map_pairs(nairu, unemployment, [](double natural, double rate) -> std::optional<double> {
        return 2.0 * (natural - rate);
    });
}

std::vector<std::pair<double, double>> flag_spans(const Series& indicator, double threshold)
{
    std::vector<std::pair<double, double>> spans;
    const Series sorted = sorted_by_x(indicator);
    std::optional<double> open;
    for (const auto& [x, y] : sorted) {
        // A NaN value fails this comparison and therefore ends an open run. Values 0, 1, 1, 0 at x
        // = 1 to 4 give the single span (2, 4).
        if (y >= threshold) {
            if (!open)
                open = x;
        } else if (open) {
            spans.push_back({*open, x});
            open.reset();
        }
    }
    // If only the last point is on, the span starts and ends at the same x.
    if (open)
        spans.push_back({*open, sorted.back().first});
    return spans;
}

std::optional<double> anchored_value(const Series& series, double x_back, double tolerance)
{
    if (series.empty())
        return std::nullopt;
    const Series sorted = sorted_by_x(series);
    const double last_x = sorted.back().first;
    const double target = last_x - x_back;
    // Walk back from the point before the newest: the first one at or before the target is
    // the newest such point.
    for (auto it = sorted.rbegin() + 1; it != sorted.rend(); ++it) {
        // The first test also skips repeats of the newest x, which the starting offset alone would
        // not.
        if (!(it->first < last_x) || it->first > target)
            continue;
        // Older points lie even further from the target, so a miss here ends the search. With
        // newest x 100, x_back 12 and tolerance 3 the target is 88: a point at 86 answers, one at
        // 84 does not.
        if (target - it->first <= tolerance)
            return it->second;
        return std::nullopt;
    }
    return std::nullopt;
}

Series net_liquidity(const Series& assets, const Series& tga, const Series& rrp)
{
    // Each spread keeps only shared x values, so nesting them leaves those present in all three.
    return spread(spread(assets, tga), rrp);
}

Series rebase_to(const Series& series, double base)
{
    Series out;
    if (series.empty())
        return out;
    out = sorted_by_x(series);
    // Copied before the loop, because the first pass overwrites the front point. Values 50 and 55
    // with base 100 become 100 and 110.
    const double first = out.front().second;
    if (first == 0.0)
        return {};
    for (auto& point : out)
        point.second = point.second / first * base;
    return out;
}

double taylor_rate(double inflation, double gap, const TaylorCoefficients& k)
{
    // With the default coefficients, inflation 3 and gap -1 give 2 + 3 + 0.5 - 0.5 = 5.0.
    return k.r_star + inflation + k.a_pi * (inflation - k.pi_star) + k.a_gap * gap;
}

Series taylor_series(const Series& inflation, const Series& gap, const TaylorCoefficients& k)
{
    std::vector<double> xs;
    xs.reserve(inflation.size());
    for (const auto& point : inflation)
        xs.push_back(point.first);
    // Pairing directly would keep only dates both series print on. After the carry, inflation
    // points drop out only when they precede the first gap value or their x is NaN.
    const Series carried = step_carry(gap, xs);
    return map_pairs(inflation, carried, [&k](double pi, double g) -> std::optional<double> {
        return taylor_rate(pi, g, k);
    });
}

} // namespace macro
