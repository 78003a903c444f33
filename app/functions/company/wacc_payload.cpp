/*
 * Turns the server's answer into a flat WaccPayload. read_wacc() goes through the answer block by
 * block and reads each member by itself, so a value that cannot be read leaves just its own field
 * missing. non_empty() then drops blank text from the edition, the benchmark, the sources and the
 * notes.
 */
#include "functions/company/wacc_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::company {

namespace {

// Text of spaces alone counts as missing, but text that passes keeps its own spaces: the trim is
// for the test only.
std::optional<QString> non_empty(std::optional<QString> text)
{
    if (text && text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

WaccPayload read_wacc(const Json& answer)
{
    WaccPayload p;
    const Json& in = wire::object_or_empty(answer, "inputs");
    p.beta = wire::number(in, "beta");
    p.rf = wire::number(in, "rf");
    p.erp = wire::number(in, "erp");
    p.country_risk_premium = wire::number(in, "country_risk_premium");
    p.cost_of_debt = wire::number(in, "cost_of_debt");
    p.tax_rate = wire::number(in, "tax_rate");
    p.equity_mv = wire::number(in, "equity_mv");
    p.debt = wire::number(in, "debt");
    // The same key is read again from the assumptions block, in another unit: a fraction here,
    // percent there, so 0.25 stands beside 25. The two must not be swapped.
    p.inputs_statutory_tax_rate = wire::number(in, "statutory_tax_rate");

    p.cost_of_equity = wire::number(wire::object_or_empty(answer, "outputs"), "cost_of_equity");

    const Json& as = wire::object_or_empty(answer, "assumptions");
    p.reporting_currency = wire::text_or_empty(as, "reporting_currency");
    p.country = wire::text_or_empty(as, "country");
    p.sovereign_edition = non_empty(wire::text_or_number(as, "sovereign_edition"));
    p.constant_erp = wire::number(as, "constant_erp");
    p.benchmark = non_empty(wire::text(as, "benchmark"));
    p.beta_window_years = wire::number(as, "beta_window_years");
    p.statutory_tax_rate_pct = wire::number(as, "statutory_tax_rate");

    const Json& sources = wire::object_or_empty(answer, "sources");
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        const std::optional<QString> text = non_empty(wire::text(it.value()));
        if (text) p.sources.insert(QString::fromStdString(it.key()), *text);
    }
    for (const Json& note : wire::list(answer, "notes"))
        if (const std::optional<QString> text = non_empty(wire::text(note))) p.notes << *text;
    return p;
}

}  // namespace functions::company
