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
        r.key = wire::text(row, "key").value_or(QString());
        r.country = wire::text(row, "country").value_or(QString());
        r.category = wire::text(row, "category").value_or(QString());
        r.title = wire::text(row, "title").value_or(QString());
        r.frequency = wire::text(row, "frequency").value_or(QString());
        r.unit = wire::text(row, "unit").value_or(QString());
        r.stale = wire::boolean(row, "stale").value_or(false);
        out.push_back(std::move(r));
    }
    return out;
}
