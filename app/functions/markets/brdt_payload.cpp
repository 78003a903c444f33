/*
 * Turns the two breadth answers into plain structs field by field, so a value that cannot be read
 * leaves only its own member unset and the rest of the row still stands. Both readers keep the
 * served order, hold no state and report no failure; breadth_readable is the separate check on the
 * raw answer that tells a malformed one from an empty one.
 */
#include "functions/markets/brdt_payload.h"

#include <nlohmann/json.hpp>

#include "functions/markets/market_wire.h"
#include "core/wire.h"

namespace functions::markets {

QList<BreadthScope> read_breadth_scopes(const Json& answer)
{
    QList<BreadthScope> out;
    for (const Json& s : wire::list(answer, "scopes")) {
        const std::optional<QString> code = wire::text(s, "code");
        const QString kind = wire::text_or_empty(s, "kind");
        // The kind is compared case-sensitively, so an entry of kind "Index" is dropped like one
        // without a code.
        if (!code || code->isEmpty() || (kind != QLatin1String("exchange") && kind != QLatin1String("index"))) continue;
        out.push_back({*code, kind});
    }
    return out;
}

BreadthPayload read_breadth(const Json& answer)
{
    BreadthPayload out;
    out.count = wire::integer(answer, "count");
    out.stored_sessions = wire::integer(answer, "stored_sessions");
    out.stored_from = wire::text_or_empty(answer, "stored_from");
    for (const Json& r : wire::list(answer, "rows")) {
        // Only entries that are no object are dropped; an object without a date still becomes a
        // row, with an empty date.
        if (!r.is_object()) continue;
        BreadthRow row;
        row.date = wire::text_or_empty(r, "date");
        row.names = wire::integer(r, "names");
        row.advancing = wire::integer(r, "advancing");
        row.declining = wire::integer(r, "declining");
        row.unchanged = wire::integer(r, "unchanged");
        row.net_advances = wire::integer(r, "net_advances");
        row.ad_line = wire::integer(r, "ad_line");
        row.advancing_volume = wire::number(r, "advancing_volume");
        row.declining_volume = wire::number(r, "declining_volume");
        row.trin = wire::number(r, "trin");
        row.new_high_52w = wire::integer(r, "new_high_52w");
        row.new_low_52w = wire::integer(r, "new_low_52w");
        row.pct_above_sma50 = wire::number(r, "pct_above_sma50");
        row.pct_above_sma200 = wire::number(r, "pct_above_sma200");
        row.with_sma200 = wire::integer(r, "with_sma200");
        out.rows.push_back(std::move(row));
    }
    return out;
}

bool breadth_readable(const Json& answer) { return rows_keyed(answer, "rows", "date"); }

}  // namespace functions::markets
