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
    r.key = wire::text(row, "key").value_or(QString());
    if (r.key.isEmpty()) return std::nullopt;
    r.title = wire::text(row, "title").value_or(QString());
    r.country = wire::text(row, "country").value_or(QString());
    r.category = wire::text(row, "category").value_or(QString());
    r.frequency = wire::text(row, "frequency").value_or(QString());
    r.unit = wire::text(row, "unit").value_or(QString());
    r.value = wire::number(row, "value");
    r.prev_value = wire::number(row, "prev_value");
    r.date = wire::text(row, "date").value_or(QString());
    r.stale = wire::boolean(row, "stale").value_or(false);
    return r;
}

MacroObservations MacroObservations::from_json(const Json& payload)
{
    MacroObservations out;
    if (!payload.is_object()) return out;
    out.unit = wire::text(payload, "unit").value_or(QString());
    const Json& list = wire::list(payload, "observations");
    out.points.reserve(list.size());
    for (const Json& o : list) {
        const Json* date = wire::member(o, "date");
        if (!date) continue;
        const std::optional<double> x = iso_to_epoch(*date);
        const std::optional<double> y = wire::number(o, "value");
        if (x && y) out.points.emplace_back(*x, *y);
    }
    std::stable_sort(out.points.begin(), out.points.end(),
                     [](const SeriesPoint& a, const SeriesPoint& b) { return a.first < b.first; });
    return out;
}

}  // namespace macro
