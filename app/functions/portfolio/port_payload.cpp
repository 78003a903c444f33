/*
 * Checks the JSON answers about portfolios, positions and performance, and turns a performance
 * answer into a PerformancePayload. The malformed checks return the text of the first fault they
 * meet, or none; a list that is missing or null is no fault. The reader rejects nothing itself and
 * leaves a number it cannot read as missing, so a caller that wants a bad shape reported runs the
 * check first.
 */
#include "functions/portfolio/port_payload.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

std::vector<std::optional<double>> levels(const Json& list)
{
    std::vector<std::optional<double>> out;
    // A value that is no array gives no levels. Inside an array an unreadable member keeps its
    // place as none: [1.0, null, 1.1] gives three entries, so index i still belongs to date i.
    if (!list.is_array()) return out;
    out.reserve(list.size());
    for (const Json& v : list) out.push_back(wire::number(v));
    return out;
}

// A list member that is present but no list (nor null).
bool not_a_list(const Json& answer, std::string_view key)
{
    const Json* m = wire::member(answer, key);
    return m && !m->is_null() && !m->is_array();
}

}  // namespace

PerformancePayload read_performance(const Json& answer)
{
    PerformancePayload out;
    for (const Json& d : wire::list(answer, "dates")) out.dates.push_back(wire::text_or_empty(d));
    if (const Json* twr = wire::member(answer, "twr")) out.twr = levels(*twr);
    // Left unset unless the member is an array, so "no benchmark" stays distinct from an empty
    // series.
    if (const Json* bench = wire::member(answer, "benchmark_twr"); bench && bench->is_array())
        out.benchmark_twr = levels(*bench);
    if (const Json* b = wire::object(answer, "benchmark")) out.benchmark_ticker = wire::text_or_empty(*b, "ticker");
    if (const Json* s = wire::object(answer, "stats")) {
        out.stats.twr_pct = wire::number(*s, "twr_pct");
        out.stats.vol = wire::number(*s, "vol");
        out.stats.beta = wire::number(*s, "beta");
        out.stats.sharpe = wire::number(*s, "sharpe");
        out.stats.max_drawdown = wire::number(*s, "max_drawdown");
    }
    for (const Json& c : wire::list(answer, "contribution")) {
        const std::optional<qint64> id = wire::integer(c, "id");
        const std::optional<double> v = wire::number(c, "contribution");
        // An entry needs both its id and its value; if an id comes twice, the later value replaces
        // the earlier one.
        if (id && v) out.contribution.insert(*id, *v);
    }
    return out;
}

std::optional<QString> malformed_portfolios(const Json& answer)
{
    if (!answer.is_object() || not_a_list(answer, "portfolios")) return QStringLiteral("malformed portfolios answer");
    for (const Json& p : wire::list(answer, "portfolios"))
        if (!wire::integer(p, "id") || !wire::text(p, "name"))
            return QStringLiteral("malformed portfolios answer: a portfolio without an id or a name");
    return std::nullopt;
}

std::optional<QString> malformed_positions(const Json& answer)
{
    if (!answer.is_object() || not_a_list(answer, "positions")) return QStringLiteral("malformed positions answer");
    for (const Json& p : wire::list(answer, "positions"))
        if (!wire::integer(p, "id") || !wire::text(p, "ticker"))
            return QStringLiteral("malformed positions answer: a position without a security");
    return std::nullopt;
}

// A benchmark_twr of the wrong type is not reported here; read_performance then reads it as no
// benchmark.
std::optional<QString> malformed_performance(const Json& answer)
{
    if (!answer.is_object() || not_a_list(answer, "dates") || not_a_list(answer, "twr") ||
        not_a_list(answer, "contribution"))
        return QStringLiteral("malformed performance answer");
    for (const Json& d : wire::list(answer, "dates"))
        if (!d.is_string()) return QStringLiteral("malformed performance answer: a date that is no text");
    return std::nullopt;
}

}  // namespace functions::portfolio
