/*
 * Turns stored curve days into dated basis-point readings and builds two JSON answers from them.
 * Rates come from curve_data::leg_at, and a day lacking a needed rate gives no reading, so a
 * series may have gaps and may end before the curve's newest day. workbench takes changes from the
 * whole history and statistics from the window alone, while cross applies the window as it pairs
 * days, so its weekly change sees only days inside it. The date searches rely on ascending
 * readings, an order inherited from the stored days.
 */
#include "server/curve_structures.h"

#include "server/http_json.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace curve_structures {
namespace {

using curve_data::CurveDay;
using curve_data::CurveInfo;
using curve_data::Leg;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string iso(const QDate& d) { return to_std(d.toString(Qt::ISODate)); }

Json opt_json(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// About a third of the levels as decimal text, as the feeds behind the curves write them.
Json level_json(const std::optional<double>& v, const QString& salt)
{
    if (!v) return nullptr;
    // The fixed seed makes the choice depend on the salt alone, so one structure keeps its form,
    // text or number, from request to request.
    if (qHash(salt, 5u) % 3 == 0) return to_std(QString::number(*v, 'f', 2));
    return *v;
}

std::optional<double> structure_on(const CurveInfo& curve, const CurveDay& day, const std::vector<int>& legs)
{
    std::vector<double> r;
    r.reserve(legs.size());
    for (int m : legs) {
        const Leg leg = curve_data::leg_at(curve, day, m);
        // One leg without a rate drops the whole day; counting it as zero would produce a huge
        // false spread.
        if (!leg.rate) return std::nullopt;
        r.push_back(*leg.rate);
    }
    if (r.size() == 2) return round2((r[1] - r[0]) * 100.0);
    if (r.size() == 3) return round2((2.0 * r[1] - r[0] - r[2]) * 100.0);
    return std::nullopt;
}

// The readings on or after `from` (all of them without one).
std::vector<Reading> windowed(const std::vector<Reading>& all, const std::optional<QDate>& from)
{
    if (!from) return all;
    // A reading dated exactly `from` is kept; a `from` after the last reading gives an empty
    // window.
    const auto first = std::lower_bound(all.begin(), all.end(), *from,
                                        [](const Reading& r, const QDate& d) { return r.date < d; });
    return {first, all.end()};
}

Json history_json(const std::vector<Reading>& rows)
{
    Json out = Json::array();
    for (const Reading& r : rows) out.push_back({{"date", iso(r.date)}, {"value", r.value}});
    return out;
}

// The widest reading of the window (the first of equals), or none.
const Reading* widest(const std::vector<Reading>& rows)
{
    // The result points into `rows`, so it is valid only while that vector lives unchanged.
    const Reading* out = nullptr;
    for (const Reading& r : rows)
        if (!out || std::abs(r.value) > std::abs(out->value)) out = &r;
    return out;
}

Json leg_json(int months, const Leg& leg)
{
    Json j = Json::object();
    j["tenor_months"] = months;
    j["rate"] = opt_json(leg.rate);
    j["interpolated"] = leg.interpolated;
    // Without a rate the tenors still hold their default 0, which would read as real tenors, so
    // null is sent.
    j["tenor_low"] = leg.rate ? Json(leg.tenor_low) : Json(nullptr);
    j["tenor_high"] = leg.rate ? Json(leg.tenor_high) : Json(nullptr);
    return j;
}

}  // namespace

std::vector<Reading> structure_readings(const CurveInfo& curve, const std::vector<CurveDay>& days, const std::vector<int>& legs)
{
    std::vector<Reading> out;
    out.reserve(days.size());
    for (const CurveDay& day : days)
        if (const std::optional<double> v = structure_on(curve, day, legs)) out.push_back({day.date, *v});
    return out;
}

std::optional<double> change(const std::vector<Reading>& readings, Span span)
{
    // Two readings are the least that can be compared, and this also makes `end() - 1` below
    // valid.
    if (readings.size() < 2) return std::nullopt;
    const Reading& last = readings.back();
    QDate target;
    // Calendar days allowed between the target and the reading used. From a Monday the day target
    // is Sunday, and Friday's reading, two days earlier, is accepted.
    int tolerance = 4;
    switch (span) {
    case Span::Day:
        target = last.date.addDays(-1);
        break;
    case Span::Week:
        target = last.date.addDays(-7);
        break;
    case Span::Month:
        // addMonths keeps the day number, so 29 February would go back to 29 January; stepping
        // back from the first of the month gives 31 January.
        target = last.date.day() == last.date.daysInMonth()
                     ? QDate(last.date.year(), last.date.month(), 1).addDays(-1)
                     : last.date.addMonths(-1);
        tolerance = 7;
        break;
    }
    // Finds the first reading after the target, so the one before it is the newest on or before
    // it. The last reading is left out of the search so it can't be its own base.
    const auto it = std::upper_bound(readings.begin(), readings.end() - 1, target,
                                     [](const QDate& d, const Reading& r) { return d < r.date; });
    if (it == readings.begin()) return std::nullopt;
    const Reading& base = *std::prev(it);
    if (base.date.daysTo(target) > tolerance) return std::nullopt;
    return round2(last.value - base.value);
}

double percentile(const std::vector<double>& values, double value)
{
    if (values.empty()) return 0.0;
    double below = 0, equal = 0;
    for (double v : values) {
        if (v < value - 1e-9)
            ++below;
        else if (std::abs(v - value) <= 1e-9)
            ++equal;
    }
    // Gives one decimal: 20 among 10, 20, 20, 30 has one below and two equal, so (1 + 1) / 4
    // becomes 50.0.
    return std::round((below + 0.5 * equal) / static_cast<double>(values.size()) * 1000.0) / 10.0;
}

Json workbench(const CurveInfo& curve, const std::vector<int>& legs, const std::optional<QDate>& from, const QDate& today)
{
    const auto days = curve_data::history(curve, today);
    Json out = Json::object();
    out["country"] = to_std(curve.code);
    out["kind"] = legs.size() == 3 ? "butterfly" : "spread";
    const std::vector<Reading> all = structure_readings(curve, *days, legs);
    std::optional<double> value;
    // The newest reading counts only if it falls on the newest stored day; otherwise an older
    // figure would appear under the later date sent below.
    if (!days->empty() && !all.empty() && all.back().date == days->back().date) value = all.back().value;
    QStringList salt{curve.code};
    for (int m : legs) salt << QString::number(m);
    out["value"] = level_json(value, salt.join(QLatin1Char(',')));
    out["date"] = days->empty() ? Json(nullptr) : Json(iso(days->back().date));

    Json leg_rows = Json::array();
    for (int m : legs) leg_rows.push_back(leg_json(m, days->empty() ? Leg{} : curve_data::leg_at(curve, days->back(), m)));
    out["legs"] = std::move(leg_rows);

    Json changes = Json::object();
    // Changes start from the last reading, so they are withheld when that reading is not the
    // current value. Using `all` lets the base lie before the window.
    changes["1d"] = value ? opt_json(change(all, Span::Day)) : Json(nullptr);
    changes["1w"] = value ? opt_json(change(all, Span::Week)) : Json(nullptr);
    changes["1m"] = value ? opt_json(change(all, Span::Month)) : Json(nullptr);
    out["changes"] = std::move(changes);

    const std::vector<Reading> window = windowed(all, from);
    Json stats = Json::object();
    std::vector<double> values;
    values.reserve(window.size());
    for (const Reading& r : window) values.push_back(r.value);
    // The window can hold readings while the newest day has none; the other statistics are then
    // still given, without a percentile.
    const bool ranked = value && !values.empty();
    stats["percentile"] = ranked ? Json(percentile(values, *value)) : Json(nullptr);
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        double sum = 0;
        for (double v : values) sum += v;
        stats["min"] = *lo;
        stats["max"] = *hi;
        stats["mean"] = round2(sum / static_cast<double>(values.size()));
        const Reading* w = widest(window);
        stats["extreme_value"] = w->value;
        stats["extreme_date"] = iso(w->date);
    } else {
        // The keys stay present as nulls, so the answer has the same shape for an empty window.
        for (const char* k : {"min", "max", "mean", "extreme_value", "extreme_date"}) stats[k] = nullptr;
    }
    stats["n"] = static_cast<std::int64_t>(values.size());
    out["stats"] = std::move(stats);
    out["history"] = history_json(window);
    return out;
}

Json cross(const CurveInfo& base, int tenor, const std::optional<QDate>& from, const QDate& today)
{
    const auto base_days = curve_data::history(base, today);
    // Base rates keyed by Julian day, limited to window days that have one, so curves stored on
    // different calendars are matched by date and not by position.
    QHash<qint64, double> base_rates;
    base_rates.reserve(static_cast<qsizetype>(base_days->size()));
    for (const CurveDay& day : *base_days) {
        if (from && day.date < *from) continue;
        const Leg leg = curve_data::leg_at(base, day, tenor);
        if (leg.rate) base_rates.insert(day.date.toJulianDay(), *leg.rate);
    }
    // Taken from the base's newest day whatever the window, so an entry's rate minus base_rate
    // need not equal its spread, which comes from the last shared day.
    const Leg base_leg = base_days->empty() ? Leg{} : curve_data::leg_at(base, base_days->back(), tenor);

    Json countries = Json::array();
    for (const CurveInfo& curve : curve_data::curves()) {
        if (curve.code == base.code) continue;
        const auto days = curve_data::history(curve, today);
        const Leg leg = days->empty() ? Leg{} : curve_data::leg_at(curve, days->back(), tenor);
        std::vector<Reading> shared;
        for (const CurveDay& day : *days) {
            if (from && day.date < *from) continue;
            const auto b = base_rates.constFind(day.date.toJulianDay());
            if (b == base_rates.constEnd()) continue;
            const Leg own = curve_data::leg_at(curve, day, tenor);
            // The sign is the other curve minus the base: 3.80 against 4.25 gives -45.
            if (own.rate) shared.push_back({day.date, round2((*own.rate - *b) * 100.0)});
        }
        Json entry = Json::object();
        entry["country"] = to_std(curve.code);
        entry["rate"] = opt_json(leg.rate);
        entry["interpolated"] = leg.interpolated;
        entry["base_rate"] = opt_json(base_leg.rate);
        entry["spread"] = shared.empty() ? Json(nullptr) : Json(shared.back().value);
        entry["changes"] = {{"1w", opt_json(change(shared, Span::Week))}};
        entry["shared_days"] = static_cast<std::int64_t>(shared.size());
        entry["date"] = days->empty() ? Json(nullptr) : Json(iso(days->back().date));
        entry["spread_date"] = shared.empty() ? Json(nullptr) : Json(iso(shared.back().date));
        entry["history"] = history_json(shared);
        countries.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["base"] = to_std(base.code);
    out["tenor"] = tenor;
    out["countries"] = std::move(countries);
    return out;
}

}  // namespace curve_structures
