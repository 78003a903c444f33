/*
 * Turns the JSON answers of the two curve requests into plain structs, then judges whether an
 * answer could be read at all. The readers go member by member through the wire helpers, so a bad
 * member leaves a gap and the rest is still read. The two readable checks compare the finished
 * struct with the raw answer, so a caller runs the reader first and hands over both. No state is
 * kept between calls.
 */
#include "functions/macro/crvs_payload.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "payloads/curve_payloads.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "payloads/curve_legs.h"

namespace functions::macro {
namespace {

// iso_to_epoch serves only as a test here: the pair keeps the date as text. Rows stay in answer
// order, neither sorted nor stripped of duplicates.
DatedValues dated(const Json& parent, const char* list)
{
    DatedValues out;
    for (const Json& row : wire::list(parent, list)) {
        const std::optional<QString> date = wire::text(row, "date");
        const std::optional<double> value = wire::number(row, "value");
        if (date && value && iso_to_epoch(*date)) out.emplace_back(*date, *value);
    }
    return out;
}

std::optional<double> change(const Json& parent, const char* key)
{
    const Json* changes = wire::object(parent, "changes");
    return changes ? wire::number(*changes, key) : std::nullopt;
}

// Accepts whole months from 1 to MAX_TENOR_MONTHS: 24.0 gives 24, while 24.5 and 0 give none. The
// range is tested before the cast, so the conversion to int cannot overflow.
std::optional<int> tenor_of(const Json& row)
{
    const Json* v = wire::member(row, "tenor_months");
    // A boolean is refused up front, whatever number wire::number would make of it.
    if (!v || v->is_boolean()) return std::nullopt;
    const std::optional<double> n = wire::number(*v);
    if (!n || *n != std::floor(*n) || *n < 1 || *n > MAX_TENOR_MONTHS) return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

bool CurveStructurePayload::any_interpolated() const
{
    // An interpolated flag on a leg without a rate does not count.
    for (const StructureLeg& l : legs)
        if (l.leg.rate && l.leg.interpolated) return true;
    return false;
}

CurveStructurePayload read_curve_structure(const Json& answer)
{
    CurveStructurePayload out;
    out.kind = wire::text_or_empty(answer, "kind");
    out.value = wire::number(answer, "value");
    out.date = wire::text_or_empty(answer, "date");
    for (const Json& row : wire::list(answer, "legs")) {
        const std::optional<int> months = tenor_of(row);
        if (!months) continue;
        StructureLeg leg;
        leg.tenor_months = *months;
        // A leg with a good tenor but no readable curve leg stays in the list with a default
        // CurveLeg, so its tenor is not lost.
        leg.leg = curves::curve_leg(row).value_or(curves::CurveLeg{});
        out.legs.push_back(leg);
    }
    out.change_1d = change(answer, "1d");
    out.change_1w = change(answer, "1w");
    out.change_1m = change(answer, "1m");
    if (const Json* s = wire::object(answer, "stats")) {
        StructureStats stats;
        stats.percentile = wire::number(*s, "percentile");
        stats.min = wire::number(*s, "min");
        stats.max = wire::number(*s, "max");
        stats.mean = wire::number(*s, "mean");
        stats.extreme_value = wire::number(*s, "extreme_value");
        stats.extreme_date = wire::text_or_empty(*s, "extreme_date");
        const std::optional<qint64> n = wire::integer(*s, "n");
        if (n && *n >= 0) stats.n = n;
        out.stats = stats;
    }
    out.history = dated(answer, "history");
    return out;
}

CurveCrossPayload read_curve_cross(const Json& answer)
{
    CurveCrossPayload out;
    for (const Json& row : wire::list(answer, "countries")) {
        if (!row.is_object()) continue;
        CurveCrossRow c;
        // A row without a country is kept under an empty name; curve_cross_readable looks for at
        // least one name that is not empty.
        c.country = wire::text_or_empty(row, "country");
        c.rate = wire::number(row, "rate");
        c.interpolated = wire::boolean(row, "interpolated").value_or(false);
        c.base_rate = wire::number(row, "base_rate");
        c.spread = wire::number(row, "spread");
        c.change_1w = change(row, "1w");
        const std::optional<qint64> shared = wire::integer(row, "shared_days");
        c.shared_days = shared && *shared > 0 ? *shared : 0;
        c.date = wire::text_or_empty(row, "date");
        c.spread_date = wire::text_or_empty(row, "spread_date");
        c.history = dated(row, "history");
        out.countries.push_back(std::move(c));
    }
    return out;
}

bool curve_structure_readable(const CurveStructurePayload& payload, const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json* value = wire::member(answer, "value");
    // An absent or null level passes; one that is present but left payload.value unset fails.
    if (value && !value->is_null() && !payload.value) return false;
    return wire::list(answer, "history").empty() || !payload.history.empty();
}

bool curve_cross_readable(const CurveCrossPayload& payload, const Json& answer)
{
    if (!answer.is_object()) return false;
    for (const CurveCrossRow& row : payload.countries)
        if (!row.country.isEmpty()) return true;
    // Reached only when no row has a name, so the answer then passes only if its list was empty.
    return wire::list(answer, "countries").empty();
}

}  // namespace functions::macro
