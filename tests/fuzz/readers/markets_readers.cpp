// The markets category in the payload fuzz harness: the index member, member-returns and P/E
// readers, the screener, breadth and season readers, most active lines (MOST), sectors and
// listings (SECT), and CBQ's parts with its shape checks.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/company/dividends_payload.cpp
// fuzz source: app/functions/estimates/surp_payload.cpp
// fuzz source: app/functions/markets/brdt_payload.cpp
// fuzz source: app/functions/markets/cbq_payload.cpp
// fuzz source: app/functions/markets/memb_payload.cpp
// fuzz source: app/functions/markets/sect_payload.cpp
// fuzz source: app/functions/markets/wpe_payload.cpp
// fuzz source: app/payloads/estimates_payloads.cpp
// fuzz source: app/payloads/fundamentals_payloads.cpp
// fuzz source: app/payloads/index_member_payloads.cpp
// fuzz source: app/payloads/screener_payloads.cpp
// fuzz source: app/functions/markets/most_payload.cpp
// fuzz source: app/functions/markets/market_wire.cpp
// fuzz source: app/widgets/market_guard.cpp
#include "fuzz/reader_checks.h"

#include "functions/company/dividends_payload.h"
#include "functions/estimates/surp_payload.h"
#include "functions/markets/brdt_payload.h"
#include "functions/markets/cbq_payload.h"
#include "functions/markets/memb_payload.h"
#include "functions/markets/sect_payload.h"
#include "functions/markets/wpe_payload.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/index_member_payloads.h"
#include "payloads/screener_payloads.h"

namespace {

using namespace reader_checks;

// The index member readers: every number finite or missing, every member's drill one DES
// command.
void check_index_members(const Json& answer)
{
    for (const IndexMemberRow& r : read_index_member_returns(answer).returns)
        for (const auto& v : {r.change_pct, r.weight, r.market_cap_usd, r.last})
            if (!finite_or_missing(v)) finding();
    // A member's drill is one DES command on a symbol, or none.
    for (const functions::markets::IndexMember& m : functions::markets::read_index_members(answer).members) {
        if (!finite_or_missing(m.weight)) finding();
        if (const auto command = functions::markets::member_command(m);
            command && (!command->endsWith(QStringLiteral(" DES")) || command->count(QLatin1Char(' ')) != 1))
            finding();
    }
    (void)functions::markets::index_pe_readable(answer);
    const functions::markets::IndexPePayload pe = functions::markets::read_index_pe(answer);
    for (const auto& v : {pe.pe_ttm, pe.pe_ttm_median, pe.market_cap_usd})
        if (!finite_or_missing(v)) finding();
}

// The exchange readers of the markets category: most active lines (MOST), sectors and their
// listings (SECT), and CBQ's parts with the checks it makes before keeping an answer. Every
// number kept is finite; a part CBQ refuses keeps nothing.
void check_markets(const Json& answer)
{
    namespace mk = functions::markets;
    for (const mk::MostActiveRow& r : mk::read_most_active(answer).rows) {
        for (const auto& v : {r.last, r.change_pct, r.volume, r.turnover})
            if (!finite_or_missing(v)) finding();
        check(r.closes);
    }
    (void)mk::rollup_readable(answer);
    (void)mk::listings_readable(answer);
    const mk::SectorRollupPayload rollup = mk::read_sector_rollup(answer);
    if (!finite_or_missing(rollup.market_cap_usd)) finding();
    for (const mk::SectorEntry& e : rollup.sectors)
        for (const auto& v : {e.weight_pct, e.change_pct})
            if (!finite_or_missing(v)) finding();
    for (const mk::ListingRow& r : mk::read_listings(answer).rows)
        for (const auto& v : {r.last, r.change_pct, r.turnover, r.market_cap_usd})
            if (!finite_or_missing(v)) finding();

    (void)mk::market_wiring(&answer, QStringLiteral("OL"));
    (void)mk::exchange_of_country(&answer, QStringLiteral("NO"));
    for (const QString& part : {mk::cbq_part::INDICES, mk::cbq_part::FX, mk::cbq_part::ACTIVE, mk::cbq_part::NEWS,
                                mk::cbq_part::RATES, mk::cbq_part::MACRO, mk::cbq_part::SPREADS,
                                mk::cbq_part::DECISION}) {
        mk::CbqParts parts;
        if (!parts.accept(part, answer)) {
            if (!parts.active.rows.isEmpty() || !parts.macro.isEmpty() || !parts.rates_series.isEmpty()) finding();
            continue;
        }
        for (const QList<mk::CbqPrint>* prints : {&parts.rates_series, &parts.macro})
            for (const mk::CbqPrint& p : *prints) {
                if (!finite_or_missing(p.row.value) || !finite_or_missing(p.row.prev_value)) finding();
                if (p.row.key.isEmpty()) finding();
                if (!finite_or_missing(mk::cbq_series_value(parts, p.row.key))) finding();
            }
    }
}

// The screener, breadth and season readers: every number kept is finite, every kept row has
// its key, and a request built from what was read carries only finite values.
void check_screens(const Json& answer)
{
    for (const ScreenerField& f : read_screener_fields(answer))
        if (f.name.isEmpty()) finding();
    const ScreenResult screen = read_screen_result(answer);
    ScreenRequest request;
    for (const ScreenRow& r : screen.results) {
        if (r.ticker.isEmpty()) finding();
        for (const std::optional<double>& v : r.values) {
            if (!finite_or_missing(v)) finding();
            if (v) request.filters.push_back({QStringLiteral("f"), QStringLiteral("gt"), *v});
        }
    }
    (void)screen_request_json(request).dump();
    (void)screen_result_readable(answer);
    for (const functions::markets::BreadthScope& s : functions::markets::read_breadth_scopes(answer))
        if (s.code.isEmpty()) finding();
    for (const functions::markets::BreadthRow& r : functions::markets::read_breadth(answer).rows)
        for (const std::optional<double>* v : {&r.trin, &r.pct_above_sma50, &r.pct_above_sma200, &r.advancing_volume})
            if (!finite_or_missing(*v)) finding();
    const functions::estimates::SeasonScorecard card = functions::estimates::read_season_scorecard(answer);
    for (const auto& g : card.markets)
        if (!finite_or_missing(g.beat_pct) || !finite_or_missing(g.median_surprise)) finding();
    for (const auto& r : card.beats)
        if (!finite_or_missing(r.surprise_pct)) finding();
    (void)functions::estimates::read_season_index(answer);
}

void run(const Json& answer)
{
    check_index_members(answer);
    check_screens(answer);
    check_markets(answer);
}

const Registrar registrar("markets", run);

}  // namespace
