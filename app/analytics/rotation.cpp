/*
 * Builds the trail of a symbol's strength relative to a benchmark, week by week. Both price lists
 * are reduced to one close per ISO week, matched by week and divided. That quotient is measured
 * against its own trailing mean, and the outcome against its trailing mean again, giving the two
 * coordinates of each trail point. Input must be in ascending date order.
 */
#include "analytics/rotation.h"

#include <QDate>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace rotation {

namespace {

std::optional<std::pair<int, int>> iso_week_of(const QString& label)
{
    const QDate day = QDate::fromString(label.left(10), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    int year = 0;
    // The ISO year can differ from the calendar year: 2024-12-30 falls in week 1 of 2025. Pairing
    // the week with that year keeps such days together and separates equal week numbers of
    // different years.
    const int week = day.weekNumber(&year);
    return std::pair{year, week};
}

// The simple mean of the `n` values ending at position i, or missing while fewer exist.
template <typename Get>
std::optional<double> trailing_mean(size_t i, int n, Get get)
{
    if (i + 1 < static_cast<size_t>(n))
        return std::nullopt;
    double sum = 0.0;
    // The check above keeps this unsigned start from wrapping; with n = 3 the first mean is at i =
    // 2 and covers 0 to 2.
    for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k)
        sum += get(k);
    return sum / n;
}

} // namespace

std::vector<Point> weekly_closes(const std::vector<Point>& points)
{
    std::vector<Point> out;
    std::optional<std::pair<int, int>> last_week;
    for (const Point& p : points) {
        const auto week = iso_week_of(p.label);
        if (!week)
            continue;
        // A later point in the same week replaces the earlier one, so the week ends with its last
        // readable close. last_week is set after the first push, so out.back() exists here.
        if (last_week && *week == *last_week)
            out.back() = p;
        else
            out.push_back(p);
        last_week = week;
    }
    return out;
}

std::vector<TrailPoint> rrg_series(const std::vector<Point>& symbol_points,
                                   const std::vector<Point>& bench_points, int smooth, int tail)
{
    std::vector<TrailPoint> out;
    if (smooth < 1 || tail < 1)
        return out;

    // Keyed by week, not date, so the two sides still match when their last sessions fall on
    // different days. The dereference holds because weekly_closes drops labels without a readable
    // date.
    std::map<std::pair<int, int>, double> bench;
    for (const Point& p : weekly_closes(bench_points))
        bench[*iso_week_of(p.label)] = p.close;

    std::vector<Point> rs;
    for (const Point& p : weekly_closes(symbol_points)) {
        const auto it = bench.find(*iso_week_of(p.label));
        if (it == bench.end() || it->second == 0.0)
            continue;
        rs.push_back({p.label, 100.0 * p.close / it->second});
    }

    struct Ratio {
        QString label;
        double value;
    };
    std::vector<Ratio> ratios;
    // The mean runs over matched weeks, so a skipped week closes up instead of leaving a gap. With
    // smooth 2, strengths of 100 and 110 average 105 and give 104.76.
    for (size_t i = 0; i < rs.size(); ++i) {
        const auto mean = trailing_mean(i, smooth, [&](size_t k) { return rs[k].close; });
        if (mean && *mean != 0.0)
            ratios.push_back({rs[i].label, 100.0 * rs[i].close / *mean});
    }

    // The second smoothing uses up more history: the first trail point needs at least 2 × smooth −
    // 1 matched weeks, or 19 for a smooth of 10.
    std::vector<TrailPoint> trail;
    for (size_t j = 0; j < ratios.size(); ++j) {
        const auto mean =
            trailing_mean(j, smooth, [&](size_t k) { return ratios[k].value; });
        if (mean && *mean != 0.0)
            trail.push_back({ratios[j].label, ratios[j].value, 100.0 * ratios[j].value / *mean});
    }

    // A trail shorter than the requested tail is returned whole.
    const size_t keep = std::min(trail.size(), static_cast<size_t>(tail));
    out.assign(trail.end() - static_cast<std::ptrdiff_t>(keep), trail.end());
    return out;
}

} // namespace rotation
