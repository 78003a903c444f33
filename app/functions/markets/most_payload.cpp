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
    out.exchange = wire::text(answer, "exchange").value_or(QString());
    out.date = wire::text(answer, "date").value_or(QString());
    out.by = wire::text(answer, "by").value_or(QString());
    for (const Json& r : wire::list(answer, "rows")) {
        if (!r.is_object()) continue;
        MostActiveRow row;
        row.ticker = wire::text(r, "ticker").value_or(QString());
        row.name = wire::text(r, "name").value_or(QString());
        row.currency = wire::text(r, "currency").value_or(QString());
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
