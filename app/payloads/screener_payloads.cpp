/*
 * Builds the screener request and reads its answers. Entries without a name or ticker are dropped,
 * since nothing could identify them, while gaps in the other members are kept as empty or missing
 * values. screen_result_readable separates an answer with no matches from one that is no screen at
 * all, which read_screen_result alone returns alike.
 */
#include "payloads/screener_payloads.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/wire.h"

QList<ScreenerField> read_screener_fields(const Json& answer)
{
    QList<ScreenerField> out;
    for (const Json& f : wire::list(answer, "fields")) {
        const std::optional<QString> name = wire::text(f, "name");
        if (!name || name->isEmpty()) continue;
        out.push_back({*name, wire::text_or_empty(f, "kind"), wire::text_or_empty(f, "group")});
    }
    return out;
}

Json screen_request_json(const ScreenRequest& request)
{
    // Starts as an explicit array, so with no clauses, or none finite, the body still carries []
    // and not null.
    Json filters = Json::array();
    for (const ScreenClause& c : request.filters)
        if (std::isfinite(c.value))
            filters.push_back({{"field", c.field.toStdString()}, {"op", c.op.toStdString()}, {"value", c.value}});
    Json exchanges = Json::array();
    for (const QString& e : request.exchanges) exchanges.push_back(e.toStdString());
    Json body = Json::object();
    body["filters"] = std::move(filters);
    body["exchanges"] = std::move(exchanges);
    // A set but empty list is sent as [], whereas an unset one leaves the key out.
    if (request.columns) {
        Json columns = Json::array();
        for (const QString& c : *request.columns) columns.push_back(c.toStdString());
        body["columns"] = std::move(columns);
    }
    body["sort"] = {{"field", request.sort_field.toStdString()}, {"desc", request.desc}};
    body["limit"] = request.limit;
    return body;
}

ScreenResult read_screen_result(const Json& answer)
{
    ScreenResult out;
    for (const Json& f : wire::list(answer, "fields"))
        if (const std::optional<QString> name = wire::text(f); name && !name->isEmpty()) out.fields << *name;
    for (const Json& r : wire::list(answer, "results")) {
        const std::optional<QString> ticker = wire::text(r, "ticker");
        if (!ticker || ticker->isEmpty()) continue;
        ScreenRow row;
        row.ticker = *ticker;
        row.exchange = wire::text_or_empty(r, "exchange");
        row.name = wire::text_or_empty(r, "name");
        row.sector = wire::text(r, "sector");
        row.industry = wire::text(r, "industry");
        row.asof = wire::text_or_empty(r, "asof");
        if (const Json* values = wire::object(r, "values")) {
            // Set even for an empty object, so it tells a row with no values member from one whose
            // values hold nothing.
            row.has_values = true;
            for (auto it = values->begin(); it != values->end(); ++it)
                row.values.insert(QString::fromStdString(it.key()), wire::number(it.value()));
        }
        out.results.push_back(std::move(row));
    }
    return out;
}

bool screen_result_readable(const Json& answer)
{
    const Json* results = wire::member(answer, "results");
    if (!results || !results->is_array()) return false;
    if (results->empty()) return true;
    // One ticker read as text is enough: [] is readable, [{}] is not, and a mixed list is.
    for (const Json& r : *results)
        if (wire::text(r, "ticker")) return true;
    return false;
}
