#pragma once
// Futures-positioning arithmetic over weekly trader-category contract counts: category nets,
// the COT index of the newest net inside its trailing window, week-on-week changes, shares of
// open interest, and the check that a market's category nets add up to zero. Lookbacks are
// windows in time anchored on the series' own newest print, never a count of rows.
#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace positioning {

// One weekly value; series are ascending by date.
struct Point {
    QDate date;
    double value = 0.0;
};

inline constexpr int INDEX_YEARS = 3;
inline constexpr int INDEX_DAYS = INDEX_YEARS * 365;
inline constexpr double CONSOLIDATED_TOLERANCE = 3.0;

struct Category {
    QString key;   // column prefix of the category
    QString label;
};

// The speculative category of each report family ("disaggregated", "tff", "legacy").
extern const std::map<QString, Category> SPEC;
// The ordered partition of traders in each report family.
extern const std::map<QString, std::vector<Category>> NET_CATEGORIES;

// One trader category's newest week. `spread` is missing where the family has no spread
// column for the category at all; long and short exclude spreading.
struct Leg {
    QString key;
    QString label;
    std::optional<double> long_;
    std::optional<double> short_;
    std::optional<double> spread;
    std::optional<double> traders_long;
    std::optional<double> traders_short;

    std::optional<double> net() const;
};

// Inner join on the date, in the longs' order: a week missing on either side is absent.
std::vector<Point> net_series(const std::vector<Point>& longs, const std::vector<Point>& shorts);

// The points dated on or after (newest date − days).
std::vector<Point> window(const std::vector<Point>& points, int days = INDEX_DAYS);

// (newest − smallest) / (largest − smallest) × 100 over the window; missing under two points
// or for a flat window.
std::optional<double> cot_index(const std::vector<Point>& points, int days = INDEX_DAYS);

// Newest value minus the value `weeks` stored rows earlier.
std::optional<double> change(const std::vector<Point>& points, int weeks = 1);

// value / base × 100 for a positive base, keeping the value's sign.
std::optional<double> share_of(std::optional<double> value, std::optional<double> base);

// Sum of the legs' nets; missing for no legs or when any net is missing.
std::optional<double> net_residual(const std::vector<Leg>& legs);

// Whether |residual| ≤ tolerance; missing when the residual or a positive open interest is
// missing, never false for an incomplete partition.
std::optional<bool> reconciles(const std::vector<Leg>& legs, std::optional<double> open_interest,
                               double tolerance = CONSOLIDATED_TOLERANCE);

} // namespace positioning
