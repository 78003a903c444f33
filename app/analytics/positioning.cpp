/*
 * Turns weekly long and short counts into nets and measures built on them, using pure functions
 * over the caller's vectors. One path joins two series with net_series, then ranks or differences
 * the result through cot_index and change. The other works on a single week's legs: Leg::net feeds
 * net_residual, which feeds reconciles. Unusable input comes back as an empty optional instead of
 * a zero, so callers can tell "no answer" from "no change".
 */
#include "analytics/positioning.h"

#include <algorithm>
#include <cmath>

namespace positioning {

// Each key here also appears in NET_CATEGORIES under the same family; keep the two tables in step
// when renaming a prefix.
const std::map<QString, Category> SPEC = {
    {QStringLiteral("disaggregated"), {QStringLiteral("m_money"), QStringLiteral("managed money")}},
    {QStringLiteral("tff"), {QStringLiteral("lev_money"), QStringLiteral("leveraged funds")}},
    {QStringLiteral("legacy"), {QStringLiteral("noncomm"), QStringLiteral("non-commercial")}},
};

// The map sorts the families by name, but each inner vector keeps the order written here.
const std::map<QString, std::vector<Category>> NET_CATEGORIES = {
    {QStringLiteral("disaggregated"),
     {{QStringLiteral("prod_merc"), QStringLiteral("Producer/merchant")},
      {QStringLiteral("swap"), QStringLiteral("Swap dealer")},
      {QStringLiteral("m_money"), QStringLiteral("Managed money")},
      {QStringLiteral("other_rept"), QStringLiteral("Other reportable")},
      {QStringLiteral("nonrept"), QStringLiteral("Non-reportable")}}},
    {QStringLiteral("tff"),
     {{QStringLiteral("dealer"), QStringLiteral("Dealer/intermediary")},
      {QStringLiteral("asset_mgr"), QStringLiteral("Asset manager")},
      {QStringLiteral("lev_money"), QStringLiteral("Leveraged funds")},
      {QStringLiteral("other_rept"), QStringLiteral("Other reportable")},
      {QStringLiteral("nonrept"), QStringLiteral("Non-reportable")}}},
    {QStringLiteral("legacy"),
     {{QStringLiteral("comm"), QStringLiteral("Commercial")},
      {QStringLiteral("noncomm"), QStringLiteral("Non-commercial")},
      {QStringLiteral("nonrept"), QStringLiteral("Non-reportable")}}},
};

std::optional<double> Leg::net() const
{
    if (!long_ || !short_)
        return std::nullopt;
    return *long_ - *short_;
}

std::vector<Point> net_series(const std::vector<Point>& longs, const std::vector<Point>& shorts)
{
    // If a date occurs twice among the shorts, the later entry wins; a repeated long date yields
    // one output point per occurrence.
    std::map<QDate, double> short_by_date;
    for (const Point& p : shorts)
        short_by_date.insert_or_assign(p.date, p.value);
    std::vector<Point> out;
    for (const Point& p : longs) {
        const auto it = short_by_date.find(p.date);
        if (it != short_by_date.end())
            out.push_back({p.date, p.value - it->second});
    }
    return out;
}

std::vector<Point> window(const std::vector<Point>& points, int days)
{
    std::vector<Point> out;
    if (points.empty())
        return out;
    // Takes the last element as the newest, so the series must be ascending. With a newest date of
    // 2024-01-16 and 7 days, points from 2024-01-09 onwards are kept.
    const QDate since = points.back().date.addDays(-days);
    for (const Point& p : points)
        if (p.date >= since)
            out.push_back(p);
    return out;
}

std::optional<double> cot_index(const std::vector<Point>& points, int days)
{
    const std::vector<Point> inside = window(points, days);
    if (inside.size() < 2)
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(
        inside.begin(), inside.end(), [](const Point& a, const Point& b) { return a.value < b.value; });
    // A flat window would divide zero by zero below.
    if (hi->value == lo->value)
        return std::nullopt;
    // Values 10, 30 and 25 give (25 − 10) / (30 − 10) × 100 = 75.
    return (inside.back().value - lo->value) / (hi->value - lo->value) * 100.0;
}

std::optional<double> change(const std::vector<Point>& points, int weeks)
{
    // Going back `weeks` rows takes one more point than that, so a single point has no one-week
    // change.
    if (weeks < 0 || points.size() <= static_cast<size_t>(weeks))
        return std::nullopt;
    return points.back().value - points[points.size() - 1 - weeks].value;
}

std::optional<double> share_of(std::optional<double> value, std::optional<double> base)
{
    // The negated test also rejects a NaN base.
    if (!value || !base || !(*base > 0.0))
        return std::nullopt;
    return *value / *base * 100.0;
}

std::optional<double> net_residual(const std::vector<Leg>& legs)
{
    if (legs.empty())
        return std::nullopt;
    double sum = 0.0;
    for (const Leg& leg : legs) {
        const auto n = leg.net();
        // One unknown leg would leave a partial sum that looks like a real imbalance, so the whole
        // result is dropped.
        if (!n)
            return std::nullopt;
        sum += *n;
    }
    return sum;
}

std::optional<bool> reconciles(const std::vector<Leg>& legs, std::optional<double> open_interest,
                               double tolerance)
{
    const auto residual = net_residual(legs);
    if (!residual || !open_interest || !(*open_interest > 0.0))
        return std::nullopt;
    // Every long contract has a short one opposite, so a full set of nets should cancel. Nets of
    // 120, −80 and −41 leave −1, which passes a tolerance of 3. Open interest gates the answer but
    // does not scale the tolerance.
    return std::abs(*residual) <= tolerance;
}

} // namespace positioning
