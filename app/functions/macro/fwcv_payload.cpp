/*
 * Turns the server's answer into plain spot and forward points for plotting. Both lists go through
 * one row reader, which drops a row unless its months and a finite rate both read, so no half-read
 * point gets out. Rows keep the answer's order; they are neither sorted nor deduplicated.
 */
#include "functions/macro/fwcv_payload.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "payloads/curve_payloads.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

// Whole months in range from a number or decimal text.
std::optional<int> months_at(const Json& row, const char* key)
{
    const Json* v = wire::member(row, key);
    if (!v || v->is_boolean()) return std::nullopt;
    const std::optional<double> n = wire::number(*v);
    // A tenor such as 1.5 or 0 is refused, not rounded. NaN fails the floor comparison, and the
    // upper bound is checked before the cast.
    if (!n || *n != std::floor(*n) || *n < 1 || *n > MAX_TENOR_MONTHS) return std::nullopt;
    return static_cast<int>(*n);
}

std::vector<std::pair<int, double>> points(const Json& answer, const char* list, const char* key)
{
    std::vector<std::pair<int, double>> out;
    for (const Json& row : wire::list(answer, list)) {
        const std::optional<int> months = months_at(row, key);
        const std::optional<double> rate = wire::number(row, "rate");
        if (months && rate && std::isfinite(*rate)) out.emplace_back(*months, *rate);
    }
    return out;
}

}  // namespace

CurveForwards read_curve_forwards(const Json& answer)
{
    CurveForwards out;
    out.date = wire::text_or_empty(answer, "date");
    out.method = wire::text_or_empty(answer, "method");
    out.compounding = wire::text_or_empty(answer, "compounding");
    out.spot = points(answer, "spot", "tenor_months");
    out.forwards = points(answer, "forwards", "start_months");
    return out;
}

}  // namespace functions::macro
