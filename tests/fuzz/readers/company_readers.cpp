// The company category in the payload fuzz harness: the company readers: the peer board,
// dividends (with the dividend arithmetic over what they read), cost of capital, the commodity
// board, profile, estimates, earnings and ratings, and the company context readers with their
// panels' checks.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/analytics/dividends.cpp
// fuzz source: app/core/palette.cpp
// fuzz source: app/functions/company/context_payloads.cpp
// fuzz source: app/functions/company/dividends_payload.cpp
// fuzz source: app/functions/company/nown_register.cpp
// fuzz source: app/functions/company/ownership_readers.cpp
// fuzz source: app/functions/company/qscr_payload.cpp
// fuzz source: app/functions/company/register_readers.cpp
// fuzz source: app/functions/company/rv_payload.cpp
// fuzz source: app/functions/company/wacc_payload.cpp
// fuzz source: app/functions/estimates/history_payloads.cpp
// fuzz source: app/payloads/board_payloads.cpp
// fuzz source: app/payloads/commodity_board.cpp
// fuzz source: app/payloads/estimates_payloads.cpp
// fuzz source: app/payloads/fundamentals_payloads.cpp
// fuzz source: app/payloads/fx_payloads.cpp
// fuzz source: app/payloads/list_payloads.cpp
// fuzz source: app/payloads/price_payloads.cpp
// fuzz source: app/payloads/screener_payloads.cpp
// fuzz source: app/payloads/security_profile.cpp
#include "fuzz/reader_checks.h"

#include <tuple>

#include "analytics/dividends.h"
#include "functions/company/context_payloads.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/nown_register.h"
#include "functions/company/ownership_readers.h"
#include "functions/company/qscr_payload.h"
#include "functions/company/register_readers.h"
#include "functions/company/rv_payload.h"
#include "functions/company/wacc_payload.h"
#include "functions/estimates/history_payloads.h"
#include "payloads/board_payloads.h"
#include "payloads/commodity_board.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/fx_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/price_payloads.h"
#include "payloads/screener_payloads.h"
#include "payloads/security_profile.h"

namespace {

using namespace reader_checks;

void check_dividends(const functions::company::DividendsPayload& p)
{
    for (const functions::company::DividendEvent& d : p.dividends)
        if ((d.amount && !std::isfinite(*d.amount)) || (d.amount_adj && !std::isfinite(*d.amount_adj))) finding();
    const QDate today(2026, 6, 30);
    const std::vector<dividends::DividendRow> rows = p.rows();
    const std::vector<dividends::YearlyTotal> totals = dividends::yearly_totals(rows);
    for (int years : {1, 3, 5}) (void)dividends::dps_cagr(totals, years, today);
    (void)dividends::trailing_dps(rows, today);
    (void)dividends::infer_frequency(p.ex_dates());
}

void check_wacc(const functions::company::WaccPayload& p)
{
    for (const std::optional<double>* v : {&p.beta, &p.rf, &p.erp, &p.country_risk_premium, &p.cost_of_debt,
                                           &p.tax_rate, &p.equity_mv, &p.debt, &p.cost_of_equity})
        if (*v && !std::isfinite(**v)) finding();
}

// The peer board: the shape check never throws, and every cell of an answer that reads
// prints as something (a figure or the dash), whatever the metric's name.
void check_peer_board(const Json& answer)
{
    if (!functions::company::peers_readable(answer)) return;
    const PeerSet set = read_peers(answer);
    for (const QString& metric : set.metrics) {
        if (functions::company::rv_metric_text(metric, set.security.values.value(metric)).isEmpty()) finding();
        for (const Peer& p : set.peers)
            if (functions::company::rv_metric_text(metric, p.values.value(metric)).isEmpty()) finding();
    }
}

void check_analyst(const AnalystSnapshot& a)
{
    for (const auto& v : {a.rating, a.strong_buy, a.buy, a.hold, a.sell, a.strong_sell, a.target_price,
                          a.wall_street_target, a.forward_pe})
        check(v);
    (void)a.counts_text();
}

void check_company(const Json& answer)
{
    const CommodityBoard board = read_commodity_board(answer);
    for (const CommodityEntry& e : board.commodities) {
        check(e.last);
        check(e.change);
        check(e.change_pct);
        if (e.security_id && board.entry_of(*e.security_id) == nullptr) finding();
    }
    const SecurityProfile profile = read_security_profile(answer);
    if (profile.restatements() && *profile.restatements() <= 0) finding();
    const EstimatesPayload estimates = read_estimates(answer);
    if (estimates.horizons.size() > 4) finding();
    for (const auto& [code, h] : estimates.horizons)
        for (const auto& v : h.values) check(v);
    if (estimates.analyst) check_analyst(*estimates.analyst);

    using namespace functions::estimates;
    const EarningsPayload earnings = read_earnings(answer);
    for (const EarningsQuarter& q : earnings.quarters) {
        for (const auto& v : {q.eps_actual, q.eps_estimate, q.eps_difference, q.surprise_pct}) check(v);
        (void)classify(q);
    }
    if (const auto s = streak(earnings.quarters); s && (s->second < 1 || s->second > earnings.quarters.size())) finding();
    (void)header_line(earnings);
    for (const auto& rows : read_estimates_history(answer).horizons)
        for (const RevisionRow& r : rows) {
            check(r.eps_avg);
            check(r.revenue_avg);
            check(r.eps_analysts);
        }
    for (const AnalystSnapshot& a : read_ratings(answer)) check_analyst(a);
}

// What the company context readers keep is finite; a command built from a listing's fields
// reads back as a GP command; a link kept is http(s).
void check_company_context(const Json& answer)
{
    using namespace functions::company;
    const QualityPayload q = read_quality(answer);
    for (const QualitySignal& s : q.checks) {
        finite(s.current);
        finite(s.prior);
    }
    finite(q.m_score);
    finite(q.accrual_ratio);
    const ValuationContextPayload v = read_valuation_context(answer);
    for (const ValuationRow& r : v.rows) {
        finite(r.current);
        finite(r.history.percentile);
        finite(r.peers.median);
    }
    if (const auto gap = basis_gap(v); gap && !(gap->first >= 0 && std::isfinite(gap->first))) finding();
    for (const LiquidityWindow& w : read_liquidity(answer).windows) {
        finite(w.adv_turnover);
        finite(w.days_to_liquidate);
    }
    for (const SharePoint& p : read_share_history(answer).points) finite(p.shares);
    const CrossListingsPayload x = read_cross_listings(answer);
    for (const ListingLine& l : x.lines) {
        finite(l.close);
        if (const auto command = listing_command(l.symbol, l.exchange)) {
            if (!command->endsWith(QStringLiteral(" GP")) || command->count(QLatin1Char(' ')) != 1) finding();
        }
    }
    const FilingsPayload f = read_filings(answer);
    for (const FilingRow& r : f.rows)
        if (const auto url = web_link(r.url); url && url->scheme() != QLatin1String("https") && url->scheme() != QLatin1String("http"))
            finding();
    if (const Json* n = wire::member(answer, "notional"))
        if (const auto t = wire::text(*n)) (void)parse_notional(*t);
}

// The register and ownership readers: any answer reads without a fault, a key they let into a
// path is nine digits (an organisation) or digits (a filer) and encodes as itself.
void check_registers(const Json& answer)
{
    using namespace functions::company;
    for (const auto& [list, field, valid] : {std::tuple{"companies", "orgnr", &is_orgnr}, std::tuple{"filers", "cik", &is_cik}}) {
        const QString key = first_key(answer, list, field, valid);
        if (!key.isEmpty() && (!valid(key) || path_segment(key) != key)) finding();
    }
    const Json* accounts = wire::object(answer, "accounts");
    const Json* roles = wire::object(answer, "roles");
    (void)nco_headcount(answer);
    (void)nco_status(answer, accounts, roles);
    (void)nco_no_match(answer);
    (void)(nco_search_readable(answer) && nco_profile_readable(answer) && nco_accounts_readable(answer) &&
           nco_roles_readable(answer) && nco_units_readable(answer));
    for (const char* label : {"1M", "12M"}) (void)insf_status(answer, insf_window(answer, QString::fromLatin1(label)));
    (void)insf_readable(answer);
    for (const char* kind : {"institutions", "funds"}) (void)phdc_status(answer, phdc_group(answer, phdc_group_key(QString::fromLatin1(kind))));
    (void)phdc_readable(answer);
    (void)invp_status(answer);
    if (invp_periods(answer).isEmpty()) finding();  // at least "latest"
    (void)invp_total_text(answer);
    (void)(invp_search_readable(answer) && invp_portfolio_readable(answer));
}

// The register readers keep finite stakes and counts that read, and the labels and cells made
// from whatever reads are never empty.
void check_register(const Json& answer)
{
    using namespace functions::company;
    if (const auto s = read_register_search(answer); s && years_span(s->coverage.years_loaded).isEmpty()) finding();
    if (const auto h = read_register_history(answer))
        for (const RegisterHistoryYear& y : h->years) finite(y.corporate_pct);
    if (const auto p = read_shareholders(answer)) {
        finite(p->other_pct);
        finite(p->corporate_pct);
        for (const ShareholderRow& r : p->shareholders) {
            finite(r.pct);
            if (holder_label(r.holder_name, r.current_name, is_treasury_holder(r.is_treasury, r.holder_orgnr, p->orgnr)).isEmpty() ||
                stake_cell(r.pct).isEmpty())
                finding();
        }
    }
    if (const auto h = read_register_holdings(answer))
        for (const RegisterHoldingRow& r : h->holdings)
            if (holding_label(r.company_name, r.current_name, r.is_treasury).isEmpty()) finding();
    if (const auto g = read_ownership_graph(answer))
        for (const OwnershipGraphEntry& e : g->nodes) {
            finite(e.pct);
            finite(e.path_pct);
        }
}

// The officers, holders, insider and ownership readers: any answer reads without a fault, the
// status lines are never empty, a role is never empty and plotted points are finite.
void check_ownership(const Json& answer)
{
    using namespace functions::company;
    (void)mgmt_readable(answer);
    for (const Json& o : wire::list(wire::object_or_empty(answer, "profile"), "officers")) (void)mgmt_born(o);
    if (hds_status(answer).first.isEmpty() || insd_status(answer).first.isEmpty()) finding();
    (void)(hds_readable(answer) && insd_readable(answer) && ownership_readable(answer));
    for (const Json& t : wire::list(answer, "transactions"))
        if (insd_role(t).isEmpty()) finding();
    for (const auto& [key, value] : own_rows(answer))
        if (value.isEmpty() && key != QLatin1String("as of")) finding();
    (void)own_figure(answer);
    (void)si_latest_line(answer);
    for (const QString& series : si_series()) {
        const auto [xs, ys] = si_points(wire::list(answer, "history"), si_field(series));
        if (xs.size() != ys.size()) finding();
        for (double y : ys) finite(std::optional<double>(y));
    }
}

void run(const Json& answer)
{
    check_registers(answer);
    check_ownership(answer);
    check_register(answer);
    check_peer_board(answer);
    check_dividends(functions::company::read_dividends(answer));
    check_wacc(functions::company::read_wacc(answer));
    check_company(answer);
    check_company_context(answer);
}

const Registrar registrar("company", run);

}  // namespace
