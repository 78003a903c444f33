/*
 * Turns the server's composite answers into plain values through the wire readers and keeps no
 * state of its own. A list answer is all or nothing: each row goes through the reader for a single
 * definition, and one row without an id refuses the whole answer. Definitions and series are read
 * more leniently, since a leg without a security id or a point without a date or a number is
 * skipped and the rest is kept.
 */
#include "functions/tools/cix_payload.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::tools {

std::optional<CixDefinition> read_cix_definition(const Json& row)
{
    const std::optional<qint64> id = wire::integer(row, "id");
    if (!id) return std::nullopt;
    CixDefinition d;
    d.id = *id;
    d.code = wire::text_or_empty(row, "code");
    d.name = wire::text_or_empty(row, "name");
    d.kind = wire::text_or_empty(row, "kind");
    d.base_currency = wire::text_or_empty(row, "base_currency");
    d.adjusted = wire::text_or_empty(row, "adjusted");
    for (const Json& leg : wire::list(row, "legs")) {
        const std::optional<qint64> security = wire::integer(leg, "security_id");
        if (!security) continue;
        CixLeg l;
        l.security_id = *security;
        l.symbol = wire::text_or_empty(leg, "symbol");
        l.name = wire::text_or_empty(leg, "name");
        // A number or decimal text; a truth value is no weight.
        const std::optional<QString> text = wire::text_or_number(leg, "weight");
        // Text that is present but does not read as a number leaves both weight and weight_text
        // unset. The text is dereferenced below only once the weight is set, which needs the text
        // first.
        if (text) l.weight = wire::number(leg, "weight");
        if (l.weight) l.weight_text = text->trimmed();
        d.legs.push_back(std::move(l));
    }
    return d;
}

CixList read_cix_list(const Json& answer)
{
    CixList out;
    const Json* list = wire::member(answer, "cix");
    // A missing or null list passes this test and is not refused; a list of another type is.
    if (!answer.is_object() || (list && !list->is_null() && !list->is_array())) {
        out.refused = QStringLiteral("malformed composites answer");
        return out;
    }
    for (const Json& row : wire::list(answer, "cix")) {
        std::optional<CixDefinition> d = read_cix_definition(row);
        if (!d) {
            // Rows read before the bad one are dropped, so a refusal never comes with a partial
            // list.
            out.rows.clear();
            out.refused = QStringLiteral("malformed composites answer: a composite without an id");
            return out;
        }
        out.rows.push_back(std::move(*d));
    }
    return out;
}

CixSeries read_cix_series(const Json& answer)
{
    CixSeries s;
    if (const Json* cix = wire::object(answer, "cix")) {
        if (const auto code = wire::text(*cix, "code"); code && !code->isEmpty()) s.code = *code;
        s.kind = wire::text_or_empty(*cix, "kind");
    }
    const Json& dates = wire::list(answer, "dates");
    const Json& values = wire::list(answer, "values");
    // Dates and values pair by position, so the longer list loses its tail: 5 dates with 4 values
    // give at most 4 points.
    const std::size_t n = std::min(dates.size(), values.size());
    s.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<QString> date = wire::text(dates[i]);
        const std::optional<double> value = wire::number(values[i]);
        if (!date || date->isEmpty() || !value) continue;
        s.points.emplace_back(*date, *value);
    }
    if (const Json* method = wire::object(answer, "method")) {
        s.currency = wire::text_or_empty(*method, "currency");
        s.basis = wire::text_or_empty(*method, "basis");
    }
    if (const Json* coverage = wire::object(answer, "coverage")) {
        s.legs = wire::integer(*coverage, "legs").value_or(0);
        s.legs_with_data = wire::integer(*coverage, "legs_with_data").value_or(0);
        if (const auto first = wire::text(*coverage, "first_full_day"); first && !first->isEmpty())
            s.first_full_day = *first;
    }
    return s;
}

QString weight_shown(double weight)
{
    if (!std::isfinite(weight)) return {};
    return QString::number(weight, 'g', 6);
}

}  // namespace functions::tools
