#include "payloads/climate_archive.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace climate {

ArchiveDay archive_day(const Json& row)
{
    ArchiveDay d;
    if (!row.is_object())
        return d;
    d.date = wire::text_or_empty(row, "date");
    d.temp_max = wire::number(row, "temp_max");
    d.temp_mean = wire::number(row, "temp_mean");
    d.temp_min = wire::number(row, "temp_min");
    d.precipitation_mm = wire::number(row, "precipitation_mm");
    d.snowfall_cm = wire::number(row, "snowfall_cm");
    d.wind_gusts_max = wire::number(row, "wind_gusts_max");
    return d;
}

Archive archive_from_json(const Json& rows)
{
    Archive out;
    if (!rows.is_array())
        return out;
    out.reserve(rows.size());
    for (const Json& row : rows)
        out.push_back(archive_day(row));
    return out;
}

}  // namespace climate
