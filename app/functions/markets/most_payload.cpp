/*
 * Copies the JSON answer into plain rows in the order received; an answer that is not an object
 * gives an empty payload, not an error.
 */
#include "functions/markets/most_payload.h"

#include <nlohmann/json.hpp>

#include "payloads/payload_reading.h"
#include "core/wire.h"

namespace functions::markets {

MostActivePayload read_most_active(const Json& answer)
{
    namespace pr = payload_reading;
    MostActivePayload out;
    if (!answer.is_object()) return out;
    out.exchange = wire::text_or_empty(answer, "exchange");
    out.date = wire::text_or_empty(answer, "date");
    out.by = wire::text_or_empty(answer, "by");
    for (const Json& r : wire::list(answer, "rows")) {
        // An entry that is not an object is dropped, so there can be fewer rows than entries; an
        // object with missing fields still makes a row.
        if (!r.is_object()) continue;
        MostActiveRow row;
        row.ticker = wire::text_or_empty(r, "ticker");
        row.name = wire::text_or_empty(r, "name");
        row.currency = wire::text_or_empty(r, "currency");
        row.last = wire::number(r, "last");
        row.change_pct = wire::number(r, "change_pct");
        row.volume = wire::number(r, "volume");
        row.turnover = wire::number(r, "turnover");
        row.closes = pr::numbers(r, "closes");
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace functions::markets
