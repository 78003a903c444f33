/*
 * Checks and parses the JSON answers behind the two sector boards. The readable checks judge an
 * answer's overall shape, while the readers reject nothing: an answer that is not an object yields
 * a default payload, and array elements that are not objects are skipped. Optional fields keep
 * "not sent" apart from a real value, whereas identifying text falls back to an empty string.
 */
#include "functions/markets/sect_payload.h"

#include <nlohmann/json.hpp>

#include "functions/markets/market_wire.h"
#include "core/wire.h"

namespace functions::markets {
bool rollup_readable(const Json& answer)
{
    if (!answer.is_object() || !wire::text(answer, "exchange")) return false;
    const Json* sectors = wire::member(answer, "sectors");
    // A rollup without a sectors member still passes; only a member that is found and is not an
    // array makes the answer unreadable.
    return !sectors || sectors->is_array();
}

bool listings_readable(const Json& answer)
{
    return answer.is_object() && wire::text(answer, "sort") && rows_keyed(answer, "rows", "ticker");
}

SectorRollupPayload read_sector_rollup(const Json& answer)
{
    SectorRollupPayload out;
    if (!answer.is_object()) return out;
    out.exchange = wire::text_or_empty(answer, "exchange");
    out.names = wire::integer(answer, "names");
    out.classified = wire::integer(answer, "classified");
    out.market_cap_usd = wire::number(answer, "market_cap_usd");
    out.cross_listing_dedup = wire::boolean(answer, "cross_listing_dedup").value_or(true);
    for (const Json& s : wire::list(answer, "sectors")) {
        if (!s.is_object()) continue;
        SectorEntry e;
        e.sector = wire::text(s, "sector");
        e.names = wire::integer(s, "names");
        e.weight_pct = wire::number(s, "weight_pct");
        e.change_pct = wire::number(s, "change_pct");
        // Unlike names, the two direction counts fall back to 0, so a caller cannot tell a missing
        // count from a sector where nothing moved.
        e.advancing = wire::integer(s, "advancing").value_or(0);
        e.declining = wire::integer(s, "declining").value_or(0);
        out.sectors.push_back(std::move(e));
    }
    return out;
}

ListingsPayload read_listings(const Json& answer)
{
    ListingsPayload out;
    if (!answer.is_object()) return out;
    out.sector = wire::text(answer, "sector");
    out.sort = wire::text_or_empty(answer, "sort");
    out.limit = wire::integer(answer, "limit");
    out.count = wire::integer(answer, "count");
    out.total = wire::integer(answer, "total");
    for (const Json& r : wire::list(answer, "rows")) {
        // A row that is not an object is dropped here, so rows can be shorter than the count the
        // server sent.
        if (!r.is_object()) continue;
        ListingRow row;
        row.ticker = wire::text_or_empty(r, "ticker");
        row.exchange = wire::text_or_empty(r, "exchange");
        row.name = wire::text_or_empty(r, "name");
        row.sector = wire::text(r, "sector");
        row.industry = wire::text(r, "industry");
        row.currency = wire::text_or_empty(r, "currency");
        row.last = wire::number(r, "last");
        row.change_pct = wire::number(r, "change_pct");
        row.turnover = wire::number(r, "turnover");
        row.market_cap_usd = wire::number(r, "market_cap_usd");
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace functions::markets
