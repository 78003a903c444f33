// The payloads category in the payload fuzz harness: the shared payload readers: prices (every
// daily bar kept has an ISO day and a finite close), metrics, the index board, fundamentals,
// lists, boards, quotes, markets, news, events and curves.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/news/news_aggregates.cpp
// fuzz source: app/functions/news/release_rules.cpp
// fuzz source: app/payloads/board_payloads.cpp
// fuzz source: app/payloads/estimates_payloads.cpp
// fuzz source: app/payloads/fundamentals_payloads.cpp
// fuzz source: app/payloads/fx_payloads.cpp
// fuzz source: app/payloads/list_payloads.cpp
// fuzz source: app/payloads/market_payloads.cpp
// fuzz source: app/payloads/note_payloads.cpp
// fuzz source: app/payloads/price_payloads.cpp
// fuzz source: app/payloads/screener_payloads.cpp
// fuzz source: app/functions/portfolio/wla_payload.cpp
// fuzz source: app/payloads/payload_reading.cpp
// fuzz source: app/analytics/curves.cpp
// fuzz source: app/payloads/curve_legs.cpp
// fuzz source: app/analytics/price_facts.cpp
// fuzz source: app/payloads/eod_bar_reading.cpp
// fuzz source: app/payloads/macro_rows.cpp
#include "fuzz/reader_checks.h"

#include "functions/news/news_aggregates.h"
#include "functions/news/release_rules.h"
#include "payloads/board_payloads.h"
#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/fx_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/note_payloads.h"
#include "payloads/price_payloads.h"
#include "payloads/screener_payloads.h"
#include "functions/portfolio/wla_payload.h"

namespace {

using namespace reader_checks;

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

void run(const Json& answer)
{
    const EodPayload eod = read_eod(answer);
    check_bars(eod.bars);
    for (const Candle& bar : eod.bars)
        if (!iso_date_days(bar.day)) finding();
    check_bars(read_intraday(answer).bars);
    (void)read_metrics(answer).metric(QStringLiteral("pe"));
    (void)read_index_returns(answer);
    (void)market_of_exchange(&answer, QStringLiteral("OL"));
    read_shared(answer);
}

const Registrar registrar("payloads", run);

}  // namespace
