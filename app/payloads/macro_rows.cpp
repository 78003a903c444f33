/*
 * Reduces the macro answers to what the panels use. A latest row is rejected as a whole when it
 * has no key, whereas an observation is dropped singly when its date or value does not read, and
 * the remaining points are sorted by time.
 */
#include "payloads/macro_rows.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/formatters.h"
#include "core/wire.h"

namespace macro {

std::optional<MacroLatestRow> MacroLatestRow::from_json(const Json& row)
{
    if (!row.is_object()) return std::nullopt;
    MacroLatestRow r;
    r.key = wire::text_or_empty(row, "key");
    // The loader files rows under their key, so one without it could not be looked up.
    if (r.key.isEmpty()) return std::nullopt;
    r.title = wire::text_or_empty(row, "title");
    r.country = wire::text_or_empty(row, "country");
    r.category = wire::text_or_empty(row, "category");
    r.frequency = wire::text_or_empty(row, "frequency");
    r.unit = wire::text_or_empty(row, "unit");
    r.value = wire::number(row, "value");
    r.prev_value = wire::number(row, "prev_value");
    r.date = wire::text_or_empty(row, "date");
    r.stale = wire::boolean(row, "stale").value_or(false);
    return r;
}

MacroObservations MacroObservations::from_json(const Json& payload)
{
    MacroObservations out;
    if (!payload.is_object()) return out;
    out.unit = wire::text_or_empty(payload, "unit");
    const Json& list = wire::list(payload, "observations");
    out.points.reserve(list.size());
    for (const Json& o : list) {
        const Json* date = wire::member(o, "date");
        if (!date) continue;
        const std::optional<double> x = iso_to_epoch(*date);
        const std::optional<double> y = wire::number(o, "value");
        // Both halves are needed; a null print leaves a gap rather than a zero.
        if (x && y) out.points.emplace_back(*x, *y);
    }
    // Readers take the last point as the newest, so the order cannot be left to the server. Being
    // stable, the sort keeps points of the same instant in served order.
    std::stable_sort(out.points.begin(), out.points.end(),
                     [](const SeriesPoint& a, const SeriesPoint& b) { return a.first < b.first; });
    return out;
}

}  // namespace macro
