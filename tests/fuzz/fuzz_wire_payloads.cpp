// The JSON member readers and the payload readers on arbitrary answers: the end-of-day,
// intraday, metrics and index-board readers, the fundamentals, list, board, quote, market,
// news, news trend and topic ranking, event (with the release rules over what they read) and curve-spread readers, the dividend history and cost-of-capital readers
// with the dividend arithmetic over what they read, the yield-curve, curve-history and
// forward readers with the lookbacks over what they read, the curve workbench, cross-curve,
// funding-stress and reference-rate readers with the workbench's texts over what they read,
// the exchange readers (most active, sectors and listings, CBQ's parts and its shape checks),
// the correlation matrix reader, the peer board's shape check and cells, the composite list and series readers, the
// backtest reader, the commodity board, company profile, estimates, earnings,
// revision and ratings readers (with the earnings results and streak), the company context readers (earnings quality,
// valuation in context, liquidity, share history, cross-listings and filings, with the checks
// their panels make: the basis gap, a listing's GP command, a filing's link), the bond and
// sovereign credit readers, the index member, member-returns and index P/E readers (with each
// member's drill), the security summary, and the member readers on every member of the first object.
// Besides the sanitizers' checks: a summary's id is the member reader's integer, no bar,
// amount, number or rate a reader keeps is not finite, every daily bar kept has an ISO day,
// every tenor kept lies in its range, and every curve country the metadata reader keeps is a
// code that may enter a path.
#include "analytics/dividends.h"
#include "command/security_summary.h"
#include "functions/charting/corr_payload.h"
#include "functions/company/context_payloads.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/qscr_payload.h"
#include "functions/company/rv_payload.h"
#include "functions/company/wacc_payload.h"
#include "functions/credit/bond_format.h"
#include "functions/credit/sovereign_payload.h"
#include "functions/macro/crvs_payload.h"
#include "functions/macro/fwcv_payload.h"
#include "functions/macro/mmr_payload.h"
#include "functions/markets/cbq_payload.h"
#include "functions/markets/memb_payload.h"
#include "functions/markets/sect_payload.h"
#include "functions/markets/wpe_payload.h"
#include "functions/news/news_aggregates.h"
#include "functions/payloads/board_payloads.h"
#include "functions/payloads/curve_payloads.h"
#include "functions/payloads/fundamentals_payloads.h"
#include "functions/payloads/fx_payloads.h"
#include "functions/payloads/index_member_payloads.h"
#include "functions/payloads/list_payloads.h"
#include "functions/payloads/note_payloads.h"
#include "functions/portfolio/wla_payload.h"
#include "functions/payloads/market_payloads.h"
#include "functions/news/release_rules.h"
#include "functions/estimates/history_payloads.h"
#include "functions/estimates/surp_payload.h"
#include "functions/markets/brdt_payload.h"
#include "functions/payloads/screener_payloads.h"
#include "functions/payloads/commodity_board.h"
#include "functions/payloads/estimates_payloads.h"
#include "functions/payloads/price_payloads.h"
#include "functions/portfolio/port_payload.h"
#include "functions/payloads/macro_catalog.h"
#include "functions/tools/cix_payload.h"
#include "functions/tools/eqbt_payload.h"
#include "functions/payloads/security_profile.h"
#include "widgets/formatters.h"
#include "widgets/wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void finding() { std::abort(); }

void read_members(const Json& value)
{
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        (void)wire::text(value, key);
        (void)wire::text_or_number(value, key);
        (void)wire::number(value, key);
        (void)wire::integer(value, key);
        (void)wire::boolean(value, key);
        (void)wire::list(value, key);
        (void)wire::object(value, key);
        (void)to_float(it.value());
    }
}

void check_bars(const Candles& bars)
{
    for (const Candle& bar : bars)
        if (!std::isfinite(bar.close)) finding();
}

void check(const std::optional<double>& v)
{
    if (v && !std::isfinite(*v)) finding();
}

void check(const NumberMap& values)
{
    for (const auto& v : values) check(v);
}

void check(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v)) finding();
}

void check(const DatedValues& points)
{
    for (const auto& p : points)
        if (!std::isfinite(p.second)) finding();
}

// Every number the shared readers keep of the answer.
void read_shared(const Json& answer)
{
    const MetricsHistory history = read_metrics_history(answer);
    check(history.factor);
    for (const MetricsPeriod& p : history.periods) check(p.values);
    for (const QString& key : METRICS_DRIVER_KEYS()) check(history.series(key));
    const FundamentalsHistory statements = read_fundamentals(answer);
    for (const FundamentalsPeriod& p : statements.periods) check(p.values);
    (void)statements.newest();
    const RatiosHistory ratios = read_ratios(answer);
    for (const QString& key : RATIO_KEYS()) check(ratios.points(key));

    (void)read_index_board(answer);
    (void)read_watchlists(answer);
    (void)read_watchlist(answer);
    (void)read_notes(answer);
    (void)read_note_counts(answer);
    (void)read_wla(answer);
    (void)read_portfolios(answer);
    const PositionsPayload positions = read_positions(answer);
    for (const PositionRow& r : positions.positions)
        for (const auto& v : {r.quantity, r.last_close, r.day_change_pct, r.value, r.cost_basis, r.weight,
                              r.unrealized_pnl, r.unrealized_pnl_pct, r.dividends_received, r.fx_rate})
            check(v);
    for (const auto& v : {positions.totals.value, positions.totals.day_change_pct, positions.totals.unrealized_pnl,
                          positions.totals.realized_pnl, positions.totals.dividends_received})
        check(v);
    const PeerSet peers = read_peers(answer);
    check(peers.security.values);
    for (const Peer& p : peers.peers) check(p.values);
    (void)peers.scope_label();

    for (const IndexCloses& c : read_index_closes(answer).indices) check(c.closes);
    for (const FxRow& r : read_fx_returns(answer).currencies) {
        check(r.spot);
        check(r.change_pct);
        check(r.closes);
    }
    const CommodityReturns commodities = read_commodity_returns(answer);
    for (const CommodityRow& r : commodities.returns) {
        check(r.last);
        check(r.change_pct);
        check(r.closes);
    }
    for (const CommodityWindows& c : join_commodity_windows({{QStringLiteral("1d"), commodities}})) check(c.change_pct);

    for (const QuoteRow& q : read_quotes(answer).quotes) {
        check(q.price);
        check(q.change_pct);
        check(q.volume);
    }
    (void)read_market_status(answer).is_open(QStringLiteral("OL"));
    for (const NewsArticle& a : read_news(answer)) {
        check(a.polarity);
        (void)a.published_label();
        (void)a.source();
    }
    (void)news_trend_reads(answer);
    const NewsTrendPayload trend = read_news_trend(answer);
    for (const NewsTrendDay& d : trend.series) {
        check(d.avg_polarity);
        check(d.vendor_score);
    }
    check(trend.totals.avg_polarity);
    check(trend.baseline.avg_polarity);
    check(trend.vendor.coverage);
    check(trend.vendor.avg_score);
    (void)news_tags_read(answer);
    const NewsTagsPayload tags = read_news_tags(answer);
    for (const NewsTagEntry& t : tags.tags) check(t.avg_polarity);
    check(tags.baseline.avg_polarity);
    for (const EconomicEvent& e : read_economic_events(answer)) {
        (void)e.release_time();
        check(economic_figure_value(e.actual));
        check(economic_figure_value(e.forecast));
        check(functions::news::eco::surprise(e.actual, e.forecast));
        const auto stamp = functions::news::eco::split_ts(e.ts, QDate(2026, 12, 15));
        (void)functions::news::eco::countdown(stamp.instant, QDateTime::currentDateTimeUtc());
        (void)functions::news::eco::event_text(e);
    }
    for (const Json& e : wire::list(answer, "events")) (void)functions::news::eco::well_formed(e);
    for (const CurveSpreadCountry& c : read_curve_spreads(answer).countries) {
        check(c.spread);
        check(c.history);
        if (c.short_) check(c.short_->rate);
        if (c.long_) check(c.long_->rate);
    }
}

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

bool finite_or_missing(const std::optional<double>& v) { return !v || std::isfinite(*v); }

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

// The correlation grid is square to its names and every coefficient kept is finite.
void check_relative(const Json& answer)
{
    const functions::charting::CorrelationPayload corr = functions::charting::read_correlation(answer);
    if (corr.matrix.size() != std::size_t(corr.securities.size()) || corr.overlap.size() != corr.matrix.size()) finding();
    for (const auto& row : corr.matrix) {
        if (row.size() != corr.matrix.size()) finding();
        for (const auto& v : row)
            if (v && !std::isfinite(*v)) finding();
    }
}

void check_tenor(int months)
{
    if (months < 1 || months > MAX_TENOR_MONTHS) finding();
    if (tenor_label(months).isEmpty()) finding();
}

void check_curves(const Json& answer)
{
    const CurveSnapshot snapshot = read_curve_snapshot(answer);
    for (const CurvePoint& p : snapshot.points) {
        check_tenor(p.tenor_months);
        if (!finite_or_missing(p.rate)) finding();
    }
    const auto [tenors, rates] = curve_points(snapshot);
    for (double x : log_xs(tenors))
        if (!std::isfinite(x)) finding();
    (void)log_tenor_ticks(snapshot.tenors());
    (void)curve_falls(rates);
    (void)curve_path(snapshot.country, QStringLiteral("/history"));

    const CurveHistory history = read_curve_history(answer);
    for (auto it = history.tenors.constBegin(); it != history.tenors.constEnd(); ++it) {
        check_tenor(it.key());
        for (const curves::DatedRate& r : *it)
            if (!finite_or_missing(r.value)) finding();
        for (int days : {1, 7, 31, 366})
            if (!finite_or_missing(curves::delta_bp(*it, days))) finding();
    }

    // The legs as the curve boards print them (their numbers are checked with the spreads).
    for (const CurveSpreadCountry& c : read_curve_spreads(answer).countries)
        for (const std::optional<curves::CurveLeg>* leg : {&c.short_, &c.long_}) {
            (void)curves::leg_text(*leg);
            (void)curves::leg_tip(*leg, c.has_data());
        }

    const functions::macro::CurveForwards f = functions::macro::read_curve_forwards(answer);
    for (const auto* list : {&f.spot, &f.forwards})
        for (const auto& [months, rate] : *list) {
            check_tenor(months);
            if (!std::isfinite(rate)) finding();
        }

    for (const QString& code : meta_curve_countries(&answer))
        if (!is_curve_country(code) || !curve_path(code)) finding();
}

void check_rates(const Json& answer)
{
    const functions::macro::CurveStructurePayload s = functions::macro::read_curve_structure(answer);
    for (const std::optional<double>* v : {&s.value, &s.change_1d, &s.change_1w, &s.change_1m}) check(*v);
    for (const functions::macro::StructureLeg& l : s.legs) {
        check_tenor(l.tenor_months);
        check(l.leg.rate);
    }
    if (s.stats) {
        for (const std::optional<double>* v : {&s.stats->percentile, &s.stats->min, &s.stats->max, &s.stats->mean,
                                               &s.stats->extreme_value})
            check(*v);
        if (s.stats->n && *s.stats->n < 0) finding();
    }
    check(s.history);
    (void)functions::macro::curve_structure_readable(s, answer);
    const functions::macro::CurveCrossPayload cross = functions::macro::read_curve_cross(answer);
    (void)functions::macro::curve_cross_readable(cross, answer);
    for (const functions::macro::CurveCrossRow& c : cross.countries) {
        for (const std::optional<double>* v : {&c.rate, &c.base_rate, &c.spread, &c.change_1w}) check(*v);
        if (c.shared_days < 0) finding();
        check(c.history);
    }
    const functions::macro::FundingStressPayload f = functions::macro::read_funding_stress(answer);
    for (const functions::macro::StressSpread& sp : f.spreads) {
        if (sp.key.isEmpty() || sp.n < 0) finding();
        for (const std::optional<double>* v : {&sp.value, &sp.prev, &sp.high_1m, &sp.low_1m, &sp.percentile, &sp.stdev,
                                               &sp.extreme_value, &sp.long_.value, &sp.short_.value})
            check(*v);
        check(sp.history);
    }
    for (const auto& bound : f.corridor) check(bound);
    (void)functions::macro::funding_stress_readable(f, answer);
    const FxHistory fx = read_fx_history(answer);
    (void)fx_history_readable(fx, answer);
    for (const FxRate& r : fx.rates)
        if (!std::isfinite(r.rate) || !iso_date_days(r.date)) finding();
    const auto points = fx.points();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].first) || (i > 0 && points[i].first < points[i - 1].first)) finding();
    (void)fx_pair_text(fx.base, fx.quote);
    const functions::portfolio::PerformancePayload perf = functions::portfolio::read_performance(answer);
    for (const std::optional<double>& v : perf.twr) check(v);
    if (perf.benchmark_twr)
        for (const std::optional<double>& v : *perf.benchmark_twr) check(v);
    for (const std::optional<double>* v :
         {&perf.stats.twr_pct, &perf.stats.vol, &perf.stats.beta, &perf.stats.sharpe, &perf.stats.max_drawdown})
        check(*v);
    for (double c : perf.contribution)
        if (!std::isfinite(c)) finding();
    (void)functions::portfolio::malformed_portfolios(answer);
    (void)functions::portfolio::malformed_positions(answer);
    (void)functions::portfolio::malformed_performance(answer);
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

// The bond registry's hits and the sovereign edition: every number finite or missing, every
// drill code a plain code, every cell text printable.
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

// The composite readers: every weight and value kept is finite, every point has a date.
void check_tools(const Json& answer)
{
    for (const functions::tools::CixDefinition& d : functions::tools::read_cix_list(answer).rows)
        for (const functions::tools::CixLeg& leg : d.legs) {
            check(leg.weight);
            if (leg.weight && leg.weight_text.isEmpty()) finding();
        }
    (void)read_macro_catalog(answer);
    const functions::tools::CixSeries series = functions::tools::read_cix_series(answer);
    for (const auto& [date, value] : series.points)
        if (date.isEmpty() || !std::isfinite(value)) finding();
    const functions::tools::BacktestResult backtest = functions::tools::read_backtest(answer);
    for (const auto& v : {backtest.total_return, backtest.cagr, backtest.vol, backtest.sharpe, backtest.max_drawdown,
                          backtest.avg_turnover})
        check(v);
    // Every served value kept for the export reads as a finite number.
    for (const QList<QString>* values : {&backtest.equity, &backtest.benchmark})
        for (const QString& v : *values)
            if (!v.isEmpty() && (!to_float(v) || !std::isfinite(*to_float(v)))) finding();
    for (const functions::tools::BacktestRebalance& r : backtest.holdings)
        for (const functions::tools::BacktestPosition& p : r.positions) {
            check(p.weight);
            check(p.signal_value);
            (void)functions::tools::fmt_signal(p.signal_value);
        }
}

void check_credit(const Json& answer)
{
    for (const Json& row : wire::list(answer, "results")) {
        const functions::credit::BondHit h = functions::credit::read_bond_hit(row);
        if (!finite_or_missing(h.coupon) || !finite_or_missing(h.years_to_maturity)) finding();
        if (functions::credit::is_bond_code(h.code) && h.code.contains(QLatin1Char(' '))) finding();
        if (functions::credit::fmt_coupon(h.coupon).isEmpty() || functions::credit::fmt_years(h.years_to_maturity).isEmpty())
            finding();
        (void)functions::credit::display_name(h.name, h.code);
    }
    const functions::credit::SovereignCreditPayload s = functions::credit::read_sovereign_credit(answer);
    for (const functions::credit::SovereignCountryRow& r : s.countries)
        for (const auto& v : {r.cds_spread, r.cds_spread_net_of_switzerland, r.adj_default_spread,
                              r.country_risk_premium, r.equity_risk_premium}) {
            if (!finite_or_missing(v)) finding();
            if (functions::credit::fmt_bp_fraction(v).isEmpty() || functions::credit::fmt_premium(v).isEmpty()) finding();
        }
}

}  // namespace

void finite(const std::optional<double>& v)
{
    if (v && !std::isfinite(*v)) finding();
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Json answer = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded()) return 0;

    const EodPayload eod = read_eod(answer);
    check_bars(eod.bars);
    for (const Candle& bar : eod.bars)
        if (!iso_date_days(bar.day)) finding();
    check_bars(read_intraday(answer).bars);
    (void)read_metrics(answer).metric(QStringLiteral("pe"));
    (void)read_index_returns(answer);
    (void)market_of_exchange(&answer, QStringLiteral("OL"));
    read_shared(answer);
    check_relative(answer);
    check_peer_board(answer);
    check_dividends(functions::company::read_dividends(answer));
    check_wacc(functions::company::read_wacc(answer));
    check_curves(answer);
    check_rates(answer);
    check_company(answer);
    check_credit(answer);
    check_index_members(answer);
    check_company_context(answer);
    check_tools(answer);
    check_screens(answer);
    check_markets(answer);
    read_members(answer);
    if (answer.is_array() && !answer.empty()) read_members(answer.front());

    if (answer.is_object()) {
        const SecuritySummary security(answer);
        if (security.id() != wire::integer(answer, "id")) finding();
        (void)security.symbol();
        (void)security.type();
        (void)(security == SecuritySummary(answer));
    }
    return 0;
}
