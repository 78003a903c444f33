#pragma once
// Seasonal-band arithmetic for weekly inventory prints: each print is read against the same
// ISO week of the previous five ISO years. Reference years are anchored on the series' own
// newest observation, weeks are ISO weeks of the ISO year, and a band point needs every
// reference year or it is not emitted (so ISO week 53 is normally absent).
#include <QDate>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace energy {

// One print; lists are ascending by date.
struct Point {
    QDate date;
    double value = 0.0;
};

inline constexpr int BAND_SPAN = 5;

struct WeekBand {
    int week = 0;
    double low = 0.0;
    double mean = 0.0;
    double high = 0.0;
    std::vector<int> years; // ISO years behind the band, ascending
};

// ISO week number -> band.
using Band = std::map<int, WeekBand>;

// (ISO year, ISO week) of the date.
std::pair<int, int> iso_key(const QDate& day);

// The `span` ISO years before the anchor's ISO year (the anchor is `through`, else the newest
// point's date); empty for no points.
std::vector<int> reference_years(const std::vector<Point>& points, int span = BAND_SPAN,
                                 std::optional<QDate> through = std::nullopt);

Band seasonal_band(const std::vector<Point>& points, int span = BAND_SPAN,
                   std::optional<QDate> through = std::nullopt);

// (ISO week, value) of the points in the given ISO year, ascending by week (then value).
std::vector<std::pair<int, double>> year_path(const std::vector<Point>& points, int iso_year);

// Value of the last point dated on or before the target; never interpolated.
std::optional<double> value_at_or_before(const std::vector<Point>& points, const QDate& target);

// Where the value sits in [low, high], in percent and not clamped.
std::optional<double> position_in_range(std::optional<double> value, double low, double high);

// The band's mean for the week minus its mean for the week before (week 1 follows the band's
// highest week).
std::optional<double> normal_change(const Band& band, int week);

} // namespace energy
