// The shared readers over the stand-in's real answers: every field the readers promise
// arrives and reads (numbers served as text included), and the joins between answers hold.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/app_clock.h"
#include "payloads/board_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/price_payloads.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// Starts one server for the whole run and reads its answers through get(), so the tests share
// server_ and token_ and change neither. Qt Test calls initTestCase before the first test and
// cleanupTestCase after the last, and skips the tests when the former fails. The test slots do not
// depend on one another.
class TestPayloadWire : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void index_board_and_closes_join_the_returns();
    void lists_and_positions();
    void currency_and_commodity_boards();
    void quotes_status_news_events_spreads();
    void metrics_history();
    void peers_ratios_and_statements();

private:
    // Needs the server and token that initTestCase sets up.
    Json get(const QString& path);
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestPayloadWire::initTestCase()
{
    // The order matters: the token can be asked for only once the server runs, and a failed
    // QVERIFY returns at once, so no token is requested from a server that did not start.
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestPayloadWire::cleanupTestCase() { server_.reset(); }

Json TestPayloadWire::get(const QString& path)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // On a mismatch QCOMPARE executes a bare return, which does not compile in a function that
    // returns Json. The lambda gives it a void function to leave; the failure is recorded and
    // get() carries on.
    [&] { QCOMPARE(r.status, 200); }();
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw, and
    // the caller's own checks then run on it.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestPayloadWire::index_board_and_closes_join_the_returns()
{
    const IndexBoard board = read_index_board(get(QStringLiteral("/v1/indices")));
    const IndexReturns returns = read_index_returns(get(QStringLiteral("/v1/indices/returns")));
    const IndexClosesBoard closes = read_index_closes(get(QStringLiteral("/v1/indices/board/closes?days=30")));
    QVERIFY(board.find(QStringLiteral("GSPC")));
    QCOMPARE(board.find(QStringLiteral("GSPC"))->security_id, 9001);
    QVERIFY(!board.find(QStringLiteral("HSI")));  // configured, but no security: no reader offers it
    for (const IndexEntry& e : returns.indices) {
        const IndexCloses* c = closes.find(e.code);
        // An index without a security has neither closes nor a last value. The continue also keeps
        // such an entry away from the dereference of e.last below.
        if (!e.security_id) {
            QVERIFY(!c && !e.last);
            continue;
        }
        QVERIFY2(c && c->closes.size() >= 15, qPrintable(e.code));
        // The newest close stands last in the list and has to agree with the last value of the
        // returns answer, which ties two separate answers together.
        QVERIFY(std::abs(c->closes.back() - *e.last) < 0.01);
    }
}

void TestPayloadWire::lists_and_positions()
{
    const WatchlistsPayload lists = read_watchlists(get(QStringLiteral("/v1/watchlists")));
    QVERIFY(!lists.watchlists.isEmpty());
    // The id comes from the previous answer, so the check that the list is not empty has to stand
    // before this index.
    const WatchlistPayload items = read_watchlist(get(QStringLiteral("/v1/watchlists/%1").arg(lists.watchlists[0].id)));
    QVERIFY(!items.items.isEmpty());
    for (const WatchlistItem& i : items.items) QVERIFY(i.security_id && !i.ticker.isEmpty() && !i.exchange.isEmpty());

    const PortfoliosPayload portfolios = read_portfolios(get(QStringLiteral("/v1/portfolios")));
    QVERIFY(portfolios.portfolios.size() >= 2);
    QCOMPARE(portfolios.portfolios[0].benchmark_id, 9004);
    const PositionsPayload p =
        read_positions(get(QStringLiteral("/v1/portfolios/%1/positions").arg(portfolios.portfolios[0].id)));
    QVERIFY(!p.positions.isEmpty());
    QVERIFY(!p.asof.isEmpty());
    // Every number reads, whether it came as a number or as text, and the product holds.
    for (const PositionRow& r : p.positions) {
        QVERIFY(r.id && r.security_id && *r.id == *r.security_id);
        // Makes sure the optionals are filled before the next line dereferences them, since
        // reading an empty one is undefined.
        QVERIFY(r.quantity && r.last_close && r.fx_rate && r.value && r.weight && r.cost_basis);
        // The value is quantity times last close times exchange rate, for example 120.5 * 281.4 *
        // 1 = 33908.7. The margin of 0.011 leaves room for a served value rounded to the cent.
        QVERIFY(std::abs(*r.quantity * *r.last_close * *r.fx_rate - *r.value) < 0.011);
    }
    QVERIFY(p.totals.value && p.totals.realized_pnl && p.totals.dividends_received);
    // The cast gives both sides the same type, which QCOMPARE wants, as the list's size is not a
    // qint64 by declaration.
    QCOMPARE(p.coverage.positions, qint64(p.positions.size()));
}

void TestPayloadWire::currency_and_commodity_boards()
{
    const FxReturns fx = read_fx_returns(get(QStringLiteral("/v1/fx/returns?base=USD&closes_days=30")));
    QCOMPARE(fx.base, QStringLiteral("USD"));
    QVERIFY(!fx.date.isEmpty());
    QVERIFY(fx.find(QStringLiteral("NOK")) && fx.find(QStringLiteral("EUR")));
    for (const FxRow& r : fx.currencies) {
        QVERIFY(r.spot && r.closes.size() >= 15);
        for (const QString& w : BOARD_WINDOWS()) QVERIFY(r.change(w));
    }
    // One request per window, kept as a list and not a hash, because the join takes its row order
    // from the order of the answers. Closes are asked for with "1d" alone, and the joined rows
    // have to carry them over from there.
    QList<std::pair<QString, CommodityReturns>> windows;
    for (const QString& w : BOARD_WINDOWS())
        windows.push_back({w, read_commodity_returns(get(QStringLiteral("/v1/commodities/returns?window=%1%2")
                                                             .arg(w, w == QLatin1String("1d") ? "&closes_days=30" : "")))});
    const QList<CommodityWindows> joined = join_commodity_windows(windows);
    // The join has as many rows as the first answer, so no later window brought in a code that the
    // first one lacks.
    QCOMPARE(joined.size(), windows.front().second.returns.size());
    for (const CommodityWindows& c : joined) {
        // One entry per board window; a window added to BOARD_WINDOWS() changes this count.
        QCOMPARE(c.change_pct.size(), 4);
        if (c.row.security_id) QVERIFY(c.row.has_closes && c.row.closes.size() >= 15);
    }
    QCOMPARE(windows.front().second.entries, qint64(joined.size()));
}

void TestPayloadWire::quotes_status_news_events_spreads()
{
    // Three ids are asked for and two rows come back: the server leaves out an id it has no quote
    // for, here 424242, and still answers 200.
    const QuotesPayload q = read_quotes(get(QStringLiteral("/v1/quotes?") + QStringLiteral("ids=") + quote_ids_param({1001, 2001, 424242})));
    QCOMPARE(q.by_id().size(), 2);
    QVERIFY(q.by_id().value(1001).price);

    const MarketStatusPayload s = read_market_status(get(QStringLiteral("/v1/markets/status")));
    // Whether a market is open depends on when the run takes place, so only the presence of a
    // status is checked.
    for (const char* code : {"US", "OL", "LSE"}) QVERIFY(s.is_open(QLatin1String(code)).has_value());

    const QList<NewsArticle> news = read_news(get(QStringLiteral("/v1/news?limit=40")));
    QCOMPARE(news.size(), 40);
    for (const NewsArticle& a : news) {
        QVERIFY(a.web_url().isValid());
        QVERIFY(!a.source().isEmpty());
        // Sixteen characters are a ten-character date, a blank and a five-character time, as in
        // "2024-05-02 09:31".
        QCOMPARE(a.published_label().size(), 16);
    }

    // The requested range and the check on future events below take their time from the same
    // app_clock, so they cannot disagree about the current day.
    const QDate today = app_clock::today();
    const QList<EconomicEvent> events = read_economic_events(
        get(QStringLiteral("/v1/events/economic?from=%1&to=%2&limit=2000")
                .arg(today.addDays(-30).toString(Qt::ISODate), today.addDays(30).toString(Qt::ISODate))));
    QVERIFY(events.size() > 30);
    int figures = 0;
    for (const EconomicEvent& e : events) {
        QVERIFY(e.release_time().isValid());
        // Words such as "Unchanged" count as printed but give no figure, so the total covers
        // readable numbers only.
        if (e.printed() && economic_figure_value(e.actual)) ++figures;
        // An event still to come must not have an actual figure. The five seconds allow for a
        // server clock slightly ahead of this one.
        if (e.release_time() > app_clock::now_utc().addSecs(5)) QVERIFY(!e.printed());
    }
    QVERIFY(figures > 10);

    const CurveSpreadsPayload spreads = read_curve_spreads(get(QStringLiteral("/v1/curves/spreads?short=24&long=120&from=%1")
                                                                   .arg(today.addDays(-90).toString(Qt::ISODate))));
    // The expected number comes from the server's own list of curve countries, so a country
    // dropped for lack of data would show up here.
    QCOMPARE(spreads.countries.size(), qsizetype(get(QStringLiteral("/v1/meta"))["curve_countries"].size()));
    const CurveSpreadCountry* no = spreads.find(QStringLiteral("NO"));
    // The short end asked for is 24, and for NO it is interpolated from a lower neighbour at 12.
    QVERIFY(no && no->short_ && no->short_->interpolated && no->short_->tenor_low == QStringLiteral("12"));
    QVERIFY(no->spread && !no->history.empty());
}

void TestPayloadWire::metrics_history()
{
    const MetricsHistory h = read_metrics_history(get(QStringLiteral("/v1/securities/2001/metrics/history?period=quarterly")));
    QVERIFY(h.annualized);
    QCOMPARE(h.factor, 4.0);
    QVERIFY(h.periods.size() >= 8);
    // As many points as periods means that no period lacks a readable roic. ISO dates sort as
    // text, and the strict comparison below also rules out a period served twice.
    const DatedValues roic = h.series(QStringLiteral("roic"));
    QCOMPARE(qsizetype(roic.size()), h.periods.size());
    for (std::size_t i = 1; i < roic.size(); ++i) QVERIFY(roic[i - 1].first < roic[i].first);
    for (const QString& key : METRICS_DRIVER_KEYS()) QVERIFY2(h.periods.front().value(key), qPrintable(key));
}

void TestPayloadWire::peers_ratios_and_statements()
{
    const PeerSet peers = read_peers(get(QStringLiteral("/v1/securities/1001/peers")));
    QCOMPARE(peers.security.ticker, QStringLiteral("EQNR"));
    QVERIFY(!peers.scope_label().isEmpty());
    QVERIFY(peers.peers.size() >= 3);
    for (const Peer& p : peers.peers) QVERIFY(p.id && p.values.value(QStringLiteral("market_cap")));
    QVERIFY(peers.metrics.contains(QStringLiteral("roic")) && is_fraction_metric(QStringLiteral("roic")));

    const RatiosHistory ratios = read_ratios(get(QStringLiteral("/v1/securities/2001/ratios?keys=pe_ttm")));
    const DatedValues pe = ratios.points(QStringLiteral("pe_ttm"));
    QVERIFY(pe.size() > 1000);
    // The last point carries the last day of the answer, so the newest day has a readable value
    // and was not dropped in the pairing.
    QCOMPARE(pe.back().first, ratios.dates.back());
    QVERIFY(ratios.points(QStringLiteral("pb")).empty());  // not asked for

    const FundamentalsHistory f = read_fundamentals(get(QStringLiteral("/v1/securities/2001/fundamentals?period=ttm")));
    QVERIFY(f.newest());
    QVERIFY(f.newest()->value(QStringLiteral("revenue")));
    QVERIFY(f.newest()->component_count > 0);
    // The value drivers join the statement columns by period end.
    const MetricsHistory drivers = read_metrics_history(get(QStringLiteral("/v1/securities/2001/metrics/history?period=ttm")));
    // The join is by exact text, so both answers have to write the period end alike.
    QVERIFY(drivers.period(f.newest()->period_end));
}

QTEST_MAIN(TestPayloadWire)
#include "test_payload_wire.moc"
