/*
 * Turns the surprises answer for one country into chart points and release rows. A list of the
 * wrong type refuses the whole answer, while a row that is not an object is skipped and a missing
 * actual or forecast becomes empty text.
 */
#include "functions/macro/ecsu_payload.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::macro {

std::optional<EcsuAnswer> EcsuAnswer::from_json(const Json& answer)
{
    if (!answer.is_object()) return std::nullopt;
    const Json* composite = wire::member(answer, "composite");
    const Json* releases = wire::member(answer, "releases");
    // A missing or null list passes this check; one of another type, such as a string or an
    // object, refuses the answer before any row is read.
    if ((composite && !composite->is_null() && !composite->is_array()) || (releases && !releases->is_null() && !releases->is_array()))
        return std::nullopt;
    EcsuAnswer out;
    const auto [xs, ys] = xy_points(wire::list(answer, "composite"), "date", "value");
    for (std::size_t i = 0; i < xs.size(); ++i) out.composite.emplace_back(xs[i], ys[i]);
    for (const Json& r : wire::list(answer, "releases")) {
        if (!r.is_object()) continue;
        EcsuRelease e;
        e.ts = wire::text_or_empty(r, "ts");
        e.event = wire::text_or_empty(r, "event");
        e.comparison = wire::text_or_empty(r, "comparison");
        e.period = wire::text_or_empty(r, "period");
        e.actual = wire::text_or_number(r, "actual").value_or(QString());
        e.forecast = wire::text_or_number(r, "forecast").value_or(QString());
        e.std_surprise = wire::number(r, "std_surprise");
        e.n_obs = wire::integer(r, "n_obs");
        out.releases << e;
    }
    // Lists of which no row reads are a malformed answer, not an empty one.
    const bool timed = std::any_of(out.releases.begin(), out.releases.end(), [](const EcsuRelease& r) { return !r.ts.isEmpty(); });
    // One release with a ts is enough: of three rows where two lack it, all three are kept. The
    // composite likewise needs just one point that reads.
    if ((out.composite.empty() && !wire::list(answer, "composite").empty()) || (!timed && !out.releases.isEmpty()))
        return std::nullopt;
    return out;
}

}  // namespace functions::macro
