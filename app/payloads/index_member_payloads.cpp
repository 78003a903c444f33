/*
 * Copies an index's member returns into typed rows in served order, with the window's dates and
 * the coverage counts. An answer that is no object gives an empty result.
 */
#include "payloads/index_member_payloads.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

IndexMemberReturns read_index_member_returns(const Json& answer)
{
    IndexMemberReturns out;
    if (!answer.is_object()) return out;
    const auto text = [](const Json& j, std::string_view key) { return wire::text_or_empty(j, key); };
    out.start = text(answer, "start");
    out.end = text(answer, "end");
    // Without a coverage object both counts stay missing, which differs from a served count of
    // zero.
    if (const Json* coverage = wire::object(answer, "coverage")) {
        out.with_data = wire::integer(*coverage, "with_data");
        out.members = wire::integer(*coverage, "members");
    }
    for (const Json& r : wire::list(answer, "returns")) {
        if (!r.is_object()) continue;
        IndexMemberRow row;
        row.ticker = text(r, "ticker");
        row.exchange = text(r, "exchange");
        row.name = text(r, "name");
        row.sector = text(r, "sector");
        // A member whose return does not read keeps its row, so the list still shows the whole
        // index.
        row.change_pct = wire::number(r, "change_pct");
        row.weight = wire::number(r, "weight");
        row.market_cap_usd = wire::number(r, "market_cap_usd");
        row.last = wire::number(r, "last");
        row.currency = text(r, "currency");
        row.security_id = wire::integer(r, "security_id");
        out.returns.push_back(std::move(row));
    }
    return out;
}
