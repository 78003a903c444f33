/*
 * Files prints by ISO week and ISO year so that a week can be read against the same week of
 * earlier years. seasonal_band takes its window from reference_years, groups the points with
 * iso_key and summarises each complete week; normal_change then works on that band alone.
 * Ascending input matters: the newest point is taken from the back, and later prints overwrite
 * earlier ones.
 */
#include "analytics/energy.h"

#include "analytics/exact_sum.h"

#include <algorithm>
#include <cmath>

namespace energy {

// The ISO year can differ from the calendar year around New Year: 2024-12-30 falls in week 1 of
// 2025. Pairing the week with day.year() would misfile such dates.
std::pair<int, int> iso_key(const QDate& day)
{
    int year = 0;
    const int week = day.weekNumber(&year);
    return {year, week};
}

std::vector<int> reference_years(const std::vector<Point>& points, int span,
                                 std::optional<QDate> through)
{
    std::vector<int> years;
    if (points.empty())
        return years;
    const QDate anchor = through ? *through : points.back().date;
    if (!anchor.isValid())
        return years;
    const int y = iso_key(anchor).first;
    // An anchor in ISO year 2024 with span 5 gives 2019 to 2023. A span below 1 gives no years.
    for (int k = y - span; k <= y - 1; ++k)
        years.push_back(k);
    return years;
}

Band seasonal_band(const std::vector<Point>& points, int span, std::optional<QDate> through)
{
    Band band;
    const std::vector<int> years = reference_years(points, span, through);
    if (years.empty())
        return band;

    // week -> ISO year -> value; a later print in the same week replaces an earlier one.
    std::map<int, std::map<int, double>> filed;
    for (const Point& p : points) {
        if (!p.date.isValid() || !std::isfinite(p.value))
            continue;
        const auto [year, week] = iso_key(p.date);
        // The reference years are consecutive, so this range check equals membership, and
        // comparing sizes below is enough to prove that no year is absent.
        if (year < years.front() || year > years.back())
            continue;
        filed[week][year] = p.value;
    }
    for (const auto& [week, by_year] : filed) {
        if (by_year.size() != years.size())
            continue; // the full sample or nothing
        WeekBand b;
        b.week = week;
        std::vector<double> values;
        for (const auto& [year, value] : by_year) {
            values.push_back(value);
            b.years.push_back(year);
        }
        b.low = *std::min_element(values.begin(), values.end());
        b.high = *std::max_element(values.begin(), values.end());
        b.mean = exact_sum(values) / static_cast<double>(values.size());
        band.emplace(week, std::move(b));
    }
    return band;
}

std::vector<std::pair<int, double>> year_path(const std::vector<Point>& points, int iso_year)
{
    std::vector<std::pair<int, double>> out;
    for (const Point& p : points) {
        if (!p.date.isValid())
            continue;
        const auto [year, week] = iso_key(p.date);
        if (year == iso_year)
            out.emplace_back(week, p.value);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<double> value_at_or_before(const std::vector<Point>& points, const QDate& target)
{
    std::optional<double> found;
    for (const Point& p : points) {
        // Stopping at the first later date relies on ascending order. A target before the first
        // point leaves the result missing.
        if (p.date > target)
            break;
        found = p.value;
    }
    return found;
}

std::optional<double> position_in_range(std::optional<double> value, double low, double high)
{
    // A flat range has no position and would divide by zero. In the range 400 to 500, a value of
    // 520 gives 120.
    if (!value || high == low)
        return std::nullopt;
    return (*value - low) / (high - low) * 100.0;
}

std::optional<double> normal_change(const Band& band, int week)
{
    const auto here = band.find(week);
    if (here == band.end())
        return std::nullopt;
    // Week 1 compares with week 52, or with 53 when the band holds it.
    const int previous_week = week == 1 ? band.rbegin()->first : week - 1;
    const auto previous = band.find(previous_week);
    // A band holding only week 1 wraps onto itself, which would report a false change of 0. An
    // absent previous week gives no answer rather than a change over two weeks.
    if (previous == band.end() || previous == here)
        return std::nullopt;
    return here->second.mean - previous->second.mean;
}

} // namespace energy
