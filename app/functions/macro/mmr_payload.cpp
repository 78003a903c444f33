/*
 * Turns the raw funding-stress answer into typed spreads and corridor bounds, then judges whether
 * that reading succeeded. The reader works entry by entry, so one bad member costs a field, a
 * history point or a spread but not the whole answer. The check needs the reader's result and the
 * same raw answer, so it runs second.
 */
#include "functions/macro/mmr_payload.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

// A leg without its object comes back with an empty key and no value, and the spread itself is
// kept.
StressLeg leg_of(const Json& row, const char* name)
{
    StressLeg leg;
    if (const Json* l = wire::object(row, name)) {
        leg.key = wire::text_or_empty(*l, "key");
        leg.value = wire::number(*l, "value");
    }
    return leg;
}

}  // namespace

FundingStressPayload read_funding_stress(const Json& answer)
{
    FundingStressPayload out;
    for (const Json& row : wire::list(answer, "spreads")) {
        StressSpread s;
        s.key = wire::text_or_empty(row, "key");
        if (s.key.isEmpty()) continue;
        s.label = wire::text_or_empty(row, "label");
        s.caption = wire::text_or_empty(row, "caption");
        s.value = wire::number(row, "value");
        s.prev = wire::number(row, "prev");
        s.date = wire::text_or_empty(row, "date");
        s.long_ = leg_of(row, "long");
        s.short_ = leg_of(row, "short");
        s.high_1m = wire::number(row, "high_1m");
        s.low_1m = wire::number(row, "low_1m");
        if (const Json* stats = wire::object(row, "stats")) {
            s.percentile = wire::number(*stats, "percentile");
            s.stdev = wire::number(*stats, "stdev");
            s.extreme_value = wire::number(*stats, "extreme_value");
            s.extreme_date = wire::text_or_empty(*stats, "extreme_date");
            const std::optional<qint64> n = wire::integer(*stats, "n");
            // A missing, zero or negative count becomes 0, so n is never below zero.
            s.n = n && *n > 0 ? *n : 0;
        }
        for (const Json& h : wire::list(row, "history")) {
            const std::optional<QString> date = wire::text(h, "date");
            const std::optional<double> value = wire::number(h, "value");
            // A point needs a date that parses and a value that reads; otherwise it is dropped,
            // not stored as a gap.
            if (date && value && iso_to_epoch(*date)) s.history.emplace_back(*date, *value);
        }
        out.spreads.push_back(std::move(s));
    }
    // A bound whose value does not read still gets its key, holding an empty optional.
    if (const Json* corridor = wire::object(answer, "corridor"))
        for (auto it = corridor->begin(); it != corridor->end(); ++it)
            out.corridor.insert(QString::fromStdString(it.key()), wire::number(it.value(), "value"));
    return out;
}

bool funding_stress_readable(const FundingStressPayload& payload, const Json& answer)
{
    // Three entries that all lack a key give a non-empty list but no spreads, hence false.
    return answer.is_object() && (wire::list(answer, "spreads").empty() || !payload.spreads.isEmpty());
}

}  // namespace functions::macro
