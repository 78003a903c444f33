/*
 * Turns the server's quality answer into one plain value for the panel to hold. The Piotroski,
 * Beneish and accruals sections are read independently, so an absent one leaves just its own
 * fields at their defaults. Nothing here rejects an answer: a final step judges from the periods
 * and checks whether the members came with usable types and leaves that verdict in `readable` for
 * the caller.
 */
#include "functions/company/qscr_payload.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::company {

QualityPayload read_quality(const Json& answer)
{
    QualityPayload out;
    out.symbol = wire::text_or_empty(answer, "symbol");
    out.period_type = wire::text_or_empty(answer, "period_type");
    out.periods = read_fundamentals(answer).periods;

    if (const Json* p = wire::object(answer, "piotroski")) {
        out.score = wire::integer(*p, "score");
        out.computable = wire::integer(*p, "computable");
        out.total = wire::integer(*p, "total");
        out.verdict = wire::text_or_empty(*p, "verdict");
        for (const Json& s : wire::list(*p, "signals")) {
            // Malformed entries are dropped, so `checks` can hold fewer items than the `total` the
            // server sent.
            if (!s.is_object()) continue;
            QualitySignal signal;
            signal.group = wire::text_or_empty(s, "group");
            signal.label = wire::text_or_empty(s, "label");
            signal.current = wire::number(s, "current");
            signal.prior = wire::number(s, "prior");
            signal.passed = wire::boolean(s, "passed");
            // Non-text, empty and repeated keys are skipped; the contains test keeps first-seen
            // order.
            for (const Json& m : wire::list(s, "missing"))
                if (const auto key = wire::text(m); key && !key->isEmpty() && !signal.missing.contains(*key))
                    signal.missing << *key;
            out.checks.push_back(std::move(signal));
        }
    }
    if (const Json* b = wire::object(answer, "beneish")) {
        out.m_score = wire::number(*b, "score");
        out.flagged = wire::boolean(*b, "flagged");
        for (const Json& i : wire::list(*b, "indices")) {
            if (!i.is_object()) continue;
            out.indices.push_back({wire::text_or_empty(i, "label"), wire::number(i, "value"),
                                   wire::number(i, "coefficient"), wire::number(i, "contribution")});
        }
    }
    // An empty object leaves `accruals` false, while a non-empty one sets it even if none of the
    // five figures can be read.
    if (const Json* a = wire::object(answer, "accruals"); a && !a->empty()) {
        out.accruals = true;
        out.accrual_ratio = wire::number(*a, "accrual_ratio");
        out.total_accruals = wire::number(*a, "total_accruals");
        out.cfo_to_net_income = wire::number(*a, "cfo_to_net_income");
        out.fcf = wire::number(*a, "fcf");
        out.average_assets = wire::number(*a, "average_assets");
    }
    for (const Json& n : wire::list(answer, "notes"))
        if (const auto t = wire::text(n)) out.notes << *t;

    // One readable day is enough, and an answer with no periods passes, since having no data is
    // not a type error.
    const bool dated = out.periods.isEmpty() ||
                       std::any_of(out.periods.begin(), out.periods.end(),
                                   [](const FundamentalsPeriod& p) { return iso_date_days(p.period_end).has_value(); });
    const bool grouped = out.checks.isEmpty() ||
                         std::any_of(out.checks.begin(), out.checks.end(),
                                     [](const QualitySignal& s) { return !s.group.isEmpty(); });
    // Both tests must hold: three checks that all lack a group make the answer unreadable even
    // when its periods are dated.
    out.readable = dated && grouped;
    return out;
}

}  // namespace functions::company
