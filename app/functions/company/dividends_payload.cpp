/*
 * Turns the dividends answer into vectors that keep the answer's order, and derives from them what
 * the dividend panels share. Missing values stay visible as empty text or empty optionals, so the
 * caller decides how to treat them.
 */
#include "functions/company/dividends_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::company {

namespace {

// Spans tried in order for a dividend growth rate.
constexpr int CAGR_FALLBACK[] = {3, 5, 1};

}  // namespace

std::vector<dividends::DividendRow> DividendsPayload::rows() const
{
    std::vector<dividends::DividendRow> out;
    out.reserve(dividends.size());
    // A dividend without an adjusted amount keeps its row, so the result is as long as the
    // dividend list.
    for (const DividendEvent& d : dividends) out.push_back({d.ex_date, d.amount_adj});
    return out;
}

std::vector<QString> DividendsPayload::ex_dates() const
{
    std::vector<QString> out;
    out.reserve(dividends.size());
    for (const DividendEvent& d : dividends) out.push_back(d.ex_date);
    return out;
}

int DividendsPayload::paid_count() const
{
    int n = 0;
    for (const DividendEvent& d : dividends)
        if (d.amount_adj) ++n;
    return n;
}

DividendsPayload read_dividends(const Json& answer)
{
    DividendsPayload p;
    for (const Json& row : wire::list(answer, "dividends")) {
        // A non-object entry is dropped, but an object with no readable members still adds an
        // event.
        if (!row.is_object()) continue;
        p.dividends.push_back({wire::text_or_empty(row, "ex_date"), wire::number(row, "amount"),
                               wire::number(row, "amount_adj"), wire::text_or_empty(row, "currency")});
    }
    for (const Json& row : wire::list(answer, "splits")) {
        if (!row.is_object()) continue;
        p.splits.push_back({wire::text_or_empty(row, "ex_date"), wire::number(row, "ratio")});
    }
    p.currency = wire::text_or_empty(answer, "currency");
    return p;
}

std::optional<CagrPick> fallback_cagr(const std::vector<dividends::YearlyTotal>& totals, const QDate& today)
{
    // A rate of 0.0 is a result and ends the search. With none over 3 years and 0.04 over 5, the
    // pick is {0.04, 5}.
    for (int years : CAGR_FALLBACK)
        if (const std::optional<double> g = dividends::dps_cagr(totals, years, today)) return CagrPick{*g, years};
    return std::nullopt;
}

}  // namespace functions::company
