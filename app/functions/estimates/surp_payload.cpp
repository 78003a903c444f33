/*
 * Turns the JSON answers about earnings seasons into plain structs, field by field. The two
 * readers do not report a bad answer: an absent part leaves its strings empty, its optionals unset
 * and its lists without rows. Whether an answer was a scorecard at all is a separate question,
 * which scorecard_readable settles on the same JSON. The helpers in the unnamed namespace read the
 * row shapes that two lists share: one serves markets and sectors, the other beats and misses.
 */
#include "functions/estimates/surp_payload.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::estimates {
namespace {

// Markets and sectors go through this one reader, so a field added here reaches both lists. The
// callers check first that r is an object.
SeasonGroupRow group_row(const Json& r)
{
    SeasonGroupRow g;
    g.label = wire::text_or_empty(r, "label");
    g.reports = wire::number(r, "reports");
    g.scored = wire::number(r, "scored");
    g.beat = wire::number(r, "beat");
    g.miss = wire::number(r, "miss");
    g.met = wire::number(r, "met");
    g.scored_pct = wire::number(r, "scored_pct");
    g.beat_pct = wire::number(r, "beat_pct");
    g.median_surprise = wire::number(r, "median_surprise");
    g.p25_surprise = wire::number(r, "p25_surprise");
    g.p75_surprise = wire::number(r, "p75_surprise");
    g.mean_surprise = wire::number(r, "mean_surprise");
    g.classified_pct = wire::number(r, "classified_pct");
    return g;
}

// Keeps the order sent and skips entries that are not objects, so the result can be shorter than
// the list in the answer.
QList<SurpriseRow> surprises(const Json& answer, std::string_view key)
{
    QList<SurpriseRow> out;
    for (const Json& r : wire::list(answer, key)) {
        if (!r.is_object()) continue;
        // The values are matched to SurpriseRow by position; its three optionals share a type, so
        // two swapped lines would still compile.
        out.push_back({wire::text_or_empty(r, "ticker"), wire::text_or_empty(r, "exchange"),
                       wire::number(r, "eps_estimate"), wire::number(r, "eps_actual"),
                       wire::number(r, "surprise_pct")});
    }
    return out;
}

}  // namespace

SeasonIndex read_season_index(const Json& answer)
{
    SeasonIndex out;
    // A key that is present but empty is dropped too, while a repeated key is kept.
    for (const Json& s : wire::list(answer, "seasons"))
        if (const std::optional<QString> key = wire::text(s, "key"); key && !key->isEmpty()) out.seasons << *key;
    // These elements are read as bare texts, not as records with a named field.
    for (const Json& e : wire::list(answer, "exchanges"))
        if (const std::optional<QString> code = wire::text(e); code && !code->isEmpty()) out.exchanges << *code;
    out.default_key = wire::text_or_empty(answer, "default");
    return out;
}

SeasonScorecard read_season_scorecard(const Json& answer)
{
    SeasonScorecard out;
    const Json& season = wire::object_or_empty(answer, "season");
    out.key = wire::text_or_empty(season, "key");
    out.period_end_from = wire::text_or_empty(season, "period_end_from");
    out.period_end_to = wire::text_or_empty(season, "period_end_to");
    out.status = wire::text_or_empty(season, "status");
    out.days_to_settle = wire::number(season, "days_to_settle");
    out.scope = wire::text_or_empty(answer, "scope");
    const Json& summary = wire::object_or_empty(answer, "summary");
    out.reports = wire::number(summary, "reports");
    out.scored = wire::number(summary, "scored");
    out.no_estimate = wire::number(summary, "no_estimate");
    out.zero_estimate = wire::number(summary, "zero_estimate");
    out.beat_pct = wire::number(summary, "beat_pct");
    out.miss_pct = wire::number(summary, "miss_pct");
    out.median_surprise = wire::number(summary, "median_surprise");
    const Json& coverage = wire::object_or_empty(answer, "coverage");
    out.securities = wire::number(coverage, "securities");
    out.exchanges = wire::number(coverage, "exchanges");
    // The summary carries a pair of fields with the same names; the cov_ prefix keeps the two
    // pairs apart.
    out.cov_no_estimate = wire::number(coverage, "no_estimate");
    out.cov_zero_estimate = wire::number(coverage, "zero_estimate");
    out.with_sector = wire::number(coverage, "with_sector");
    out.rail_excluded = wire::number(coverage, "rail_excluded");
    out.future_dated = wire::number(coverage, "future_dated");
    for (const Json& r : wire::list(answer, "markets"))
        if (r.is_object()) out.markets.push_back(group_row(r));
    for (const Json& r : wire::list(answer, "sectors"))
        if (r.is_object()) out.sectors.push_back(group_row(r));
    for (const Json& r : wire::list(answer, "trend"))
        if (r.is_object())
            out.trend.push_back({wire::text_or_empty(r, "label"), wire::number(r, "scored"),
                                 wire::number(r, "beat_pct"), wire::number(r, "median_surprise")});
    out.beats = surprises(answer, "beats");
    out.misses = surprises(answer, "misses");
    // A week without a readable "future" flag counts as not in the future.
    for (const Json& w : wire::list(answer, "report_weeks"))
        if (w.is_object())
            out.report_weeks.push_back({wire::text_or_empty(w, "week"), wire::number(w, "reports"),
                                        wire::boolean(w, "future").value_or(false)});
    return out;
}

// Tests the key and nothing else, so summary, coverage and the lists may still be absent when this
// returns true.
bool scorecard_readable(const Json& answer)
{
    const Json* season = wire::object(answer, "season");
    return season && wire::text(*season, "key").has_value();
}

}  // namespace functions::estimates
