/*
 * Turns the JSON answer into a plain struct and, separately, judges whether its shape can be
 * trusted to mean what it says. The reader never reports an error, it only leaves fields empty, so
 * a caller has to ask index_pe_readable first to tell a malformed answer from one with missing
 * values.
 */
#include "functions/markets/wpe_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::markets {
namespace {

// Whether the member is absent, null or reads with `read`.
template <class Read>
bool absent_or(const Json& parent, std::string_view key, Read read)
{
    const Json* m = wire::member(parent, key);
    return !m || m->is_null() || read(*m);
}

}  // namespace

IndexPePayload read_index_pe(const Json& answer)
{
    IndexPePayload out;
    if (!answer.is_object()) return out;
    out.pe_ttm = wire::number(answer, "pe_ttm");
    out.pe_ttm_median = wire::number(answer, "pe_ttm_median");
    out.market_cap_usd = wire::number(answer, "market_cap_usd");
    out.asof = wire::text_or_empty(answer, "asof");
    if (const Json* coverage = wire::object(answer, "coverage")) {
        out.with_pe = wire::integer(*coverage, "with_pe");
        out.members = wire::integer(*coverage, "members");
    }
    return out;
}

bool index_pe_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    const auto is_count = [](const Json& v) { return wire::integer(v).has_value(); };
    const auto is_text = [](const Json& v) { return v.is_string(); };
    if (!absent_or(answer, "asof", is_text)) return false;
    if (!absent_or(answer, "coverage", [](const Json& v) { return v.is_object(); })) return false;
    // Absent or null coverage passes as readable and its counts stay empty. The P/E and market cap
    // fields are not checked here, so a bad one is not a failure of the whole answer.
    if (const Json* coverage = wire::object(answer, "coverage"))
        return absent_or(*coverage, "with_pe", is_count) && absent_or(*coverage, "members", is_count);
    return true;
}

}  // namespace functions::markets
