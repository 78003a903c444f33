/*
 * Turns the catalogue's answer into rows, one for each object in the list; elements of another
 * type are skipped, while an object without a key or title still gives a row, with those texts
 * empty.
 */
#include "payloads/macro_catalog.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

QList<MacroCatalogRow> read_macro_catalog(const Json& answer)
{
    QList<MacroCatalogRow> out;
    if (!answer.is_array()) return out;
    for (const Json& row : answer) {
        if (!row.is_object()) continue;
        MacroCatalogRow r;
        r.key = wire::text_or_empty(row, "key");
        r.country = wire::text_or_empty(row, "country");
        r.category = wire::text_or_empty(row, "category");
        r.title = wire::text_or_empty(row, "title");
        r.frequency = wire::text_or_empty(row, "frequency");
        r.unit = wire::text_or_empty(row, "unit");
        r.stale = wire::boolean(row, "stale").value_or(false);
        out.push_back(std::move(r));
    }
    return out;
}
