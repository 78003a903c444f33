// The shared payload readers on the answers' own rules: pairing, joins, defaults of missing
// members, the order kept, and the figures and links the readers derive.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "payloads/board_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"

using Json = nlohmann::ordered_json;

namespace {

// Throws on malformed JSON, since exceptions are left on, so a typo in a fixture stops the run and
// is not taken for an empty answer.
Json parse(const char* text) { return Json::parse(text); }

}  // namespace

// Hands literal JSON to the readers and compares the structs they return; the slots share no state
// and may run in any order. Qt Test finds its tests among the private slots, so a function moved
// out of that section no longer runs. A slot ending in _data fills a table, and the slot of the
// same name then runs once per row.
class TestPayloadReaders : public QObject {
    Q_OBJECT
private slots:
    void metrics_history_joins_and_sorts();
    void fundamentals_newest_first_and_ttm_components();
    void ratios_pair_days_with_values_data();
    void ratios_pair_days_with_values();
    void lists_skip_entries_without_ids();
    void positions_read_text_like_numbers();
    void peers_scope_and_fraction_metrics();
    void closes_keep_only_numbers();
    void commodity_windows_join_by_code();
    void quotes_and_market_status();
    void news_links_and_labels_data();
    void news_links_and_labels();
    void economic_figures_data();
    void economic_figures();
    void event_times_and_printing();
    void curve_spreads_keep_countries_without_data();
};

void TestPayloadReaders::metrics_history_joins_and_sorts()
{
    // The periods are out of date order on purpose: the ascending series checked below has to come
    // from the reader and not from the answer. The factor and some values are text, which has to
    // read like a number.
    const MetricsHistory h = read_metrics_history(parse(R"({
        "periods": [
            {"period_end": "2024-09-30", "values": {"roic": "0.14", "wacc": 0.08}},
            {"period_end": "2023-09-30", "values": {"roic": null, "wacc": "0.081"}},
            {"period_end": "2024-03-31", "values": {"roic": 0.13}}
        ],
        "annualized": true, "factor": "4"})"));
    QCOMPARE(h.periods.size(), 3);
    QVERIFY(h.annualized);
    QCOMPARE(h.factor, 4.0);
    // The statement-column join is by the period_end text.
    QVERIFY(h.period(QStringLiteral("2024-03-31")));
    QCOMPARE(h.period(QStringLiteral("2024-03-31"))->value(QStringLiteral("roic")), 0.13);
    // A well-formed date that the answer does not hold gives a null pointer, so callers test the
    // result before they use it.
    QVERIFY(!h.period(QStringLiteral("2024-06-30")));
    QVERIFY(!h.period(QString()));
    // Only readable values, ascending by period_end; a null is no point at 0.
    const DatedValues roic = h.series(QStringLiteral("roic"));
    // Three periods give two points: the null of 2023-09-30 drops out, leaving 0.13 for 2024-03-31
    // and the text "0.14" for 2024-09-30.
    QCOMPARE(roic.size(), std::size_t(2));
    QCOMPARE(roic[0].first, QStringLiteral("2024-03-31"));
    QCOMPARE(roic[1].second, 0.14);
    // The period 2024-03-31 has no wacc at all, which drops it just as a null would; the oldest
    // readable value, 0.081, comes first although its period stands second in the answer.
    QCOMPARE(h.series(QStringLiteral("wacc")).front().first, QStringLiteral("2023-09-30"));
    // Pins the number of driver keys, so adding or removing one in the payload header means
    // changing this figure too.
    QCOMPARE(METRICS_DRIVER_KEYS().size(), 11);

    // A text where a boolean belongs counts as false, and the missing list and factor read as
    // empty and as no value, without an error.
    const MetricsHistory bare = read_metrics_history(parse(R"({"annualized": "yes"})"));
    QVERIFY(bare.periods.isEmpty());
    QVERIFY(!bare.annualized);
    QVERIFY(!bare.factor);
}

void TestPayloadReaders::fundamentals_newest_first_and_ttm_components()
{
    // The fiscal year comes once as a number and once as text. Both have to end up as the same
    // kind of text, because the field is compared as a string below.
    const FundamentalsHistory f = read_fundamentals(parse(R"({
        "period": "ttm", "reporting_profile": "ifrs_quarterly",
        "periods": [
            {"period_end": "2024-12-31", "fiscal_period": "TTM", "fiscal_year": 2024, "currency": "NOK",
             "values": {"revenue": "1000.5", "total_equity": 400, "eps_actual": null},
             "components": [{}, {}, {}, {}]},
            {"period_end": "2023-12-31", "fiscal_period": "TTM", "fiscal_year": "2023", "currency": "NOK",
             "values": {"revenue": 900}}
        ]})"));
    QCOMPARE(f.period, QStringLiteral("ttm"));
    QCOMPARE(f.reporting_profile, QStringLiteral("ifrs_quarterly"));
    QVERIFY(f.newest());
    QCOMPARE(f.newest()->period_end, QStringLiteral("2024-12-31"));
    QCOMPARE(f.newest()->fiscal_year, QStringLiteral("2024"));
    QCOMPARE(f.periods[1].fiscal_year, QStringLiteral("2023"));
    // The count is the length of the components array, whatever its elements hold: four empty
    // objects give 4, and a period without the member gives 0.
    QCOMPARE(f.newest()->component_count, 4);
    QCOMPARE(f.periods[1].component_count, 0);
    QCOMPARE(f.newest()->value(QStringLiteral("revenue")), 1000.5);
    // A null value and a key the period does not carry read alike, as missing.
    QVERIFY(!f.newest()->value(QStringLiteral("eps_actual")));
    QVERIFY(!f.newest()->value(QStringLiteral("goodwill")));
    const DatedValues revenue = f.series(QStringLiteral("revenue"));
    // The series runs oldest first, the reverse of the period list: its front is 2023-12-31 with
    // 900 while newest() is 2024-12-31.
    QCOMPARE(revenue.front(), std::make_pair(QStringLiteral("2023-12-31"), 900.0));

    // Sums the keys over the concept groups, so a key listed in two groups would count twice. The
    // total is pinned and has to follow any change to the groups.
    int concepts = 0;
    for (const ConceptGroup& g : FUNDAMENTAL_CONCEPTS()) concepts += int(g.keys.size());
    QCOMPARE(concepts, 53);

    // An empty period list is no error: no newest period.
    QVERIFY(!read_fundamentals(parse(R"({"period": "annual", "periods": []})")).newest());
}

void TestPayloadReaders::ratios_pair_days_with_values_data()
{
    // The column types have to match the QFETCH types in the test exactly, since Qt Test checks
    // them at run time and not when compiling.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QList<double>>("values");
    // Days and values pair by index up to the end of the shorter list, so the third day, which has
    // no value, yields no point.
    QTest::newRow("more days than values")
        << QByteArray(R"({"dates":["2024-01-02","2024-01-03","2024-01-04"],"series":{"pb":[1.5,"1.6"]}})") << "pb"
        << QStringList{"2024-01-02", "2024-01-03"} << QList<double>{1.5, 1.6};
    QTest::newRow("more values than days")
        << QByteArray(R"({"dates":["2024-01-02"],"series":{"pb":[1.5,1.6,1.7]}})") << "pb" << QStringList{"2024-01-02"}
        << QList<double>{1.5};
    // The null takes its own day with it: "21" stays on 2024-01-04 and does not slide back to
    // 2024-01-03.
    QTest::newRow("a null is skipped, not 0")
        << QByteArray(R"({"dates":["2024-01-02","2024-01-03","2024-01-04"],"series":{"pe_ttm":[20,null,"21"]}})")
        << "pe_ttm" << QStringList{"2024-01-02", "2024-01-04"} << QList<double>{20, 21};
    // Here the unreadable day takes its value along. Were such days removed before pairing, the
    // value 2 would land on 2024-01-04 in place of 3.
    QTest::newRow("a day that is no text keeps the pairing")
        << QByteArray(R"({"dates":["2024-01-02",null,"2024-01-04"],"series":{"pb":[1,2,3]}})") << "pb"
        << QStringList{"2024-01-02", "2024-01-04"} << QList<double>{1, 3};
    // Asking for a series the answer does not hold gives an empty list, not an error.
    QTest::newRow("absent key") << QByteArray(R"({"dates":["2024-01-02"],"series":{"pb":[1]}})") << "ev_ebit"
                                << QStringList{} << QList<double>{};
}

void TestPayloadReaders::ratios_pair_days_with_values()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, key);
    QFETCH(QStringList, days);
    QFETCH(QList<double>, values);
    const DatedValues points = read_ratios(Json::parse(answer.toStdString())).points(key);
    // The sizes are compared first because a failed QCOMPARE leaves the function, which keeps the
    // loop below from indexing past the end of points.
    QCOMPARE(qsizetype(points.size()), days.size());
    for (qsizetype i = 0; i < days.size(); ++i) {
        QCOMPARE(points[std::size_t(i)].first, days[i]);
        QCOMPARE(points[std::size_t(i)].second, values[i]);
    }
}

void TestPayloadReaders::lists_skip_entries_without_ids()
{
    // An index is kept only with a readable security id: VIX has a null and SX5E has none, so both
    // go, while the text "9004" counts as an id. That moves OSEBX from fourth place to index 1.
    const IndexBoard board = read_index_board(parse(R"({"indices": [
        {"code": "GSPC", "name": "S&P 500", "security_id": 9001},
        {"code": "VIX", "name": "Volatility", "security_id": null},
        {"code": "SX5E", "name": "Stoxx"},
        {"code": "OSEBX", "name": "Oslo", "security_id": "9004"}]})"));
    QCOMPARE(board.indices.size(), 2);
    QCOMPARE(board.indices[1].code, QStringLiteral("OSEBX"));
    QCOMPARE(board.indices[1].security_id, 9004);
    // A dropped entry cannot be found by its code either, so a lookup does not bring back an index
    // without a security.
    QVERIFY(!board.find(QStringLiteral("VIX")));

    const WatchlistsPayload lists = read_watchlists(parse(R"({"watchlists": [{"id": 4, "name": "Oslo"}, {"name": "x"}]})"));
    QCOMPARE(lists.watchlists.size(), 1);
    QCOMPARE(lists.watchlists[0].name, QStringLiteral("Oslo"));

    // Watchlist items follow another rule than boards and lists: an item without a security id
    // stays, because its ticker and exchange still name it. The absent name reads as empty text.
    const WatchlistPayload items = read_watchlist(parse(R"({"items": [
        {"security_id": 1001, "ticker": "EQNR", "exchange": "OL", "name": "Equinor ASA", "currency": "NOK"},
        {"security_id": null, "ticker": "BRK.B", "exchange": "US"}]})"));
    QCOMPARE(items.items.size(), 2);
    QVERIFY(!items.items[1].security_id);
    QCOMPARE(items.items[1].ticker, QStringLiteral("BRK.B"));
    QVERIFY(items.items[1].name.isEmpty());

    // The nested benchmark object is reduced to its id, so a null benchmark becomes a missing
    // benchmark_id and the portfolio itself is kept.
    const PortfoliosPayload portfolios = read_portfolios(parse(R"({"portfolios": [
        {"id": 2, "name": "Main", "base_currency": "NOK", "benchmark": {"id": 9004, "code": "OSEBX"}, "trade_count": 14},
        {"id": 3, "name": "Side", "base_currency": "USD", "benchmark": null}]})"));
    QCOMPARE(portfolios.portfolios.size(), 2);
    QCOMPARE(portfolios.portfolios[0].benchmark_id, 9004);
    QCOMPARE(portfolios.portfolios[0].trade_count, 14);
    QVERIFY(!portfolios.portfolios[1].benchmark_id);
    QCOMPARE(portfolios.portfolios[1].trade_count, 0);  // missing reads 0
    QVERIFY(read_portfolios(parse(R"({"portfolios": []})")).portfolios.isEmpty());
}

void TestPayloadReaders::positions_read_text_like_numbers()
{
    // Two versions of one row that differ only in the quotes around the values. A figure changed
    // in one has to be changed in the other, as the two readings are compared with each other and
    // not with literals.
    const char* numbers = R"({"id": 1001, "security_id": 1001, "quantity": 120.5, "last_close": 281.4,
        "value": 33908.7, "cost_basis": 30000, "weight": 0.61, "fx_rate": 1})";
    const char* texts = R"({"id": "1001", "security_id": "1001", "quantity": "120.5", "last_close": "281.4",
        "value": "33908.7", "cost_basis": "30000", "weight": "0.61", "fx_rate": "1"})";
    // Wraps a row in a one-element positions list and reads it. The lambda returns the row by
    // value, which matters because the payload holding it is a temporary that is gone after the
    // return statement.
    auto one = [](const char* row) {
        return read_positions(Json::parse(QStringLiteral(R"({"positions": [%1]})").arg(QLatin1String(row)).toStdString()))
            .positions.front();
    };
    const PositionRow a = one(numbers);
    const PositionRow b = one(texts);
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.security_id, b.security_id);
    QCOMPARE(a.quantity, b.quantity);
    QCOMPARE(a.last_close, b.last_close);
    QCOMPARE(a.value, b.value);
    QCOMPARE(a.cost_basis, b.cost_basis);
    QCOMPARE(a.weight, b.weight);
    QCOMPARE(a.fx_rate, b.fx_rate);
    QVERIFY(!a.unrealized_pnl);  // absent stays missing

    // A null totals object and an absent coverage object still give structs that can be read, with
    // their fields missing, so callers need no check before reaching into them.
    const PositionsPayload empty = read_positions(parse(R"({"name": "Main", "totals": null})"));
    QVERIFY(empty.positions.isEmpty());
    QVERIFY(empty.asof.isEmpty());
    QVERIFY(!empty.totals.value);
    QVERIFY(!empty.coverage.positions);
}

void TestPayloadReaders::peers_scope_and_fraction_metrics()
{
    // The answer carries no scope, so the "industry" expected below is the reader's default, and
    // the label then comes from the security's industry.
    const PeerSet p = read_peers(parse(R"({
        "metrics": ["market_cap", "pe_ttm", "roic"],
        "security": {"ticker": "EQNR", "exchange": "OL", "industry": "Oil & Gas E&P", "sector": "Energy"},
        "peers": [{"id": null, "ticker": "SHEL", "exchange": "LSE", "values": {"pe_ttm": "8.1"}}]})"));
    QCOMPARE(p.scope, QStringLiteral("industry"));
    QCOMPARE(p.scope_label(), QStringLiteral("Oil & Gas E&P"));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the list at its commas into further macro arguments.
    QCOMPARE(p.metrics, (QStringList{"market_cap", "pe_ttm", "roic"}));
    QCOMPARE(p.peers.size(), 1);
    // A peer without an id is kept, unlike an index board entry, so code that opens a peer has to
    // check the id first.
    QVERIFY(!p.peers[0].id);
    QCOMPARE(p.peers[0].values.value(QStringLiteral("pe_ttm")), 8.1);
    // With the scope given as "sector", the label is taken from the security's sector instead.
    QCOMPARE(read_peers(parse(R"({"scope": "sector", "security": {"sector": "Energy"}})")).scope_label(),
             QStringLiteral("Energy"));

    // The two loops hold the border between metrics that are fractions and those that are not.
    // QVERIFY2 prints the key, without which a failure inside the loop would not tell which metric
    // was classed wrongly.
    for (const char* fraction : {"gross_margin", "roic", "revenue_cagr_3y", "dividend_yield", "tax_rate_used",
                                 "return_12m", "momentum_12_1", "pct_from_52w_high", "price_vs_sma200", "volatility_30d"})
        QVERIFY2(is_fraction_metric(QLatin1String(fraction)), fraction);
    for (const char* multiple : {"pe_ttm", "ev_ebitda", "pb", "market_cap", "beta"})
        QVERIFY2(!is_fraction_metric(QLatin1String(multiple)), multiple);
}

void TestPayloadReaders::closes_keep_only_numbers()
{
    // Of five closes three remain: the null and "n/a" drop out and the text "5010.5" reads as a
    // number. The gaps are closed up, so a position in the result no longer tells the position in
    // the answer.
    const IndexClosesBoard board =
        read_index_closes(parse(R"({"indices": [{"code": "GSPC", "closes": [5000, null, "5010.5", "n/a", 5020]},
                                                {"code": "N225"}]})"));
    QVERIFY(board.find(QStringLiteral("GSPC")));
    QCOMPARE(board.find(QStringLiteral("GSPC"))->closes, (std::vector<double>{5000, 5010.5, 5020}));
    // An index served without closes stays on the board with an empty list, whereas a code the
    // answer does not name gives a null pointer.
    QVERIFY(board.find(QStringLiteral("N225"))->closes.empty());
    QVERIFY(!board.find(QStringLiteral("FTSE")));

    // Changes are looked up by window name, and a window sent as null reads the same as one not
    // sent at all.
    const FxReturns fx = read_fx_returns(parse(R"({"base": "USD", "date": "2024-05-02",
        "currencies": [{"currency": "JPY", "spot": "0.0068", "change_pct": {"1d": -0.3, "ytd": null}}]})"));
    QCOMPARE(fx.base, QStringLiteral("USD"));
    QCOMPARE(fx.currencies[0].spot, 0.0068);
    QCOMPARE(fx.currencies[0].change(QStringLiteral("1d")), -0.3);
    QVERIFY(!fx.currencies[0].change(QStringLiteral("ytd")));
    QVERIFY(!fx.currencies[0].change(QStringLiteral("1w")));
    QVERIFY(fx.currencies[0].closes.empty());  // not asked for
    QVERIFY(read_fx_returns(parse(R"({"base": "USD"})")).currencies.isEmpty());
}

void TestPayloadReaders::commodity_windows_join_by_code()
{
    const CommodityReturns day = read_commodity_returns(parse(R"({"start": "2024-05-01", "end": "2024-05-02",
        "coverage": {"with_data": 2, "entries": 3},
        "returns": [{"code": "BRENT", "change_pct": 1.2, "closes": [80, 81]}, {"code": "GOLD", "change_pct": -0.4, "closes": []},
                    {"code": "NG", "change_pct": null}]})"));
    // This answer lists the same codes in another order than the first, so a join by position
    // would give GOLD the figures of BRENT.
    const CommodityReturns month = read_commodity_returns(parse(R"({"coverage": {},
        "returns": [{"code": "GOLD", "change_pct": 3.0}, {"code": "NG", "change_pct": "-8.5"}, {"code": "BRENT", "change_pct": 5.5}]})"));
    QCOMPARE(day.with_data, 2);
    QCOMPARE(day.entries, 3);
    QCOMPARE(month.with_data, 0);  // absent counts read 0
    // The flag separates an empty closes list from an absent one: GOLD was sent [] for the day and
    // counts as having closes, while the month's rows carry no such member.
    QVERIFY(day.returns[1].has_closes);
    QVERIFY(!month.returns[0].has_closes);

    // The order of this list decides the order of the rows. The month stands first, so its GOLD,
    // NG, BRENT is kept although the day starts with BRENT.
    const QList<CommodityWindows> joined =
        join_commodity_windows({{QStringLiteral("1m"), month}, {QStringLiteral("1d"), day}});
    QCOMPARE(joined.size(), 3);
    QCOMPARE(joined[0].row.code, QStringLiteral("GOLD"));  // first appearance across the answers
    // Both windows have to be present as keys in each row, even where the change itself is
    // missing, as for NG on the day.
    for (const CommodityWindows& c : joined) {
        QVERIFY(c.change_pct.contains(QStringLiteral("1m")));
        QVERIFY(c.change_pct.contains(QStringLiteral("1d")));
    }
    const CommodityWindows& brent = joined[2];
    QCOMPARE(brent.row.code, QStringLiteral("BRENT"));
    QCOMPARE(brent.change_pct.value(QStringLiteral("1m")), 5.5);
    QCOMPARE(brent.change_pct.value(QStringLiteral("1d")), 1.2);
    QCOMPARE(brent.row.closes, (std::vector<double>{80, 81}));  // from the answer that carried them
    // Row 1 is NG, whose day change was null: the key is there but holds no value, and the -8.5 of
    // the month is not used in its place.
    QVERIFY(!joined[1].change_pct.value(QStringLiteral("1d")));
}

void TestPayloadReaders::quotes_and_market_status()
{
    // The second quote has no stale member, which reads as false, and its mode "eod" is what makes
    // end_of_day() true.
    const QuotesPayload q = read_quotes(parse(R"({"quotes": [
        {"id": 1001, "price": "281.2", "change_pct": 0.4, "volume": 1200, "mode": "delayed", "stale": true},
        {"id": 2001, "price": 190.1, "mode": "eod"}]})"));
    const QHash<qint64, QuoteRow> by = q.by_id();
    QCOMPARE(by.size(), 2);
    QVERIFY(by.value(1001).stale);
    QVERIFY(!by.value(1001).end_of_day());
    QVERIFY(by.value(2001).end_of_day());
    QVERIFY(!by.value(2001).stale);
    QVERIFY(!by.contains(1002));  // a requested id without a row keeps its own figures

    // More ids than one request may carry: the parameter is cut to MAX_QUOTE_IDS entries without
    // an error, so 250 has to stay above that limit for the cut to show.
    QList<qint64> ids;
    for (qint64 i = 1; i <= 250; ++i) ids << i;
    const QString param = quote_ids_param(ids);
    QCOMPARE(param.split(QLatin1Char(',')).size(), MAX_QUOTE_IDS);
    QVERIFY(!param.contains(QLatin1Char(' ')));
    QCOMPARE(quote_ids_param({5, 7}), QStringLiteral("5,7"));

    const MarketStatusPayload s = read_market_status(parse(R"({"markets": [
        {"exchange": "OL", "is_open": true}, {"exchange": "US", "is_open": false}, {"exchange": "TSE", "is_open": null}]})"));
    QCOMPARE(s.is_open(QStringLiteral("OL")), std::optional<bool>(true));
    QCOMPARE(s.is_open(QStringLiteral("US")), std::optional<bool>(false));
    // The negation asks whether the optional is empty, not whether the market is closed: an
    // optional holding false, as for US, would fail here.
    QVERIFY(!s.is_open(QStringLiteral("TSE")));
    QVERIFY(!s.is_open(QStringLiteral("LSE")));  // absent: not taken to be closed
}

void TestPayloadReaders::news_links_and_labels_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("source");
    QTest::newRow("https") << "https://www.reuters.com/markets/x" << true << "reuters.com";
    QTest::newRow("http") << "http://e24.no/boers" << true << "e24.no";
    // An address whose scheme is not http or https gives an invalid web_url() and an empty source,
    // so there is nothing to open or to label.
    QTest::newRow("javascript") << "javascript:alert(1)" << false << "";
    QTest::newRow("file") << "file:///etc/passwd" << false << "";
    // A missing scheme is not filled in, even where the text looks like a web host.
    QTest::newRow("no scheme") << "www.ft.com/x" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestPayloadReaders::news_links_and_labels()
{
    QFETCH(QString, url);
    QFETCH(bool, web);
    QFETCH(QString, source);
    // The braces form an object because each inner pair starts with a string. The article list
    // below uses Json::array explicitly, as bare braces would leave nlohmann to choose between an
    // array and an object.
    Json article = {{"published_at", "2024-05-02T09:31:45+02:00"}, {"title", "Oil rises"}, {"url", url.toStdString()}};
    const QList<NewsArticle> news = read_news(Json{{"articles", Json::array({article})}});
    QCOMPARE(news.size(), 1);
    QCOMPARE(news[0].web_url().isValid(), web);
    QCOMPARE(news[0].source(), source);
    // Converting to UTC would give 07:31. The 45 seconds are cut off and not rounded up to 09:32.
    QCOMPARE(news[0].published_label(), QStringLiteral("2024-05-02 09:31"));  // its own wall-clock time
    QVERIFY(news[0].symbols.isEmpty());
    QVERIFY(!news[0].polarity);  // never scored: none, not 0
}

void TestPayloadReaders::economic_figures_data()
{
    QTest::addColumn<QString>("figure");
    QTest::addColumn<std::optional<double>>("value");
    // The percent sign is dropped without dividing, so "3.4%" is 3.4 and not 0.034.
    QTest::newRow("percent") << "3.4%" << std::optional<double>(3.4);
    QTest::newRow("thousands") << "1,234.5" << std::optional<double>(1234.5);
    // A closing letter scales the number: K by a thousand, B by 1e9 and T by 1e12, so 250K becomes
    // 250000.
    QTest::newRow("K") << "250K" << std::optional<double>(250000);
    QTest::newRow("negative B") << "-1.2B" << std::optional<double>(-1.2e9);
    QTest::newRow("T") << "1.1T" << std::optional<double>(1.1e12);
    QTest::newRow("plain") << "51.2" << std::optional<double>(51.2);
    QTest::newRow("words") << "Unchanged" << std::optional<double>();
    QTest::newRow("empty") << "" << std::optional<double>();
    QTest::newRow("only a letter") << "K" << std::optional<double>();
    QTest::newRow("inf") << "inf" << std::optional<double>();
    // 1e308 still fits a double, but times 1e12 it passes the largest one, about 1.8e308, and
    // turns infinite. The check for a finite result therefore has to come after the scaling.
    QTest::newRow("overflow") << "1e308T" << std::optional<double>();
}

void TestPayloadReaders::economic_figures()
{
    QFETCH(QString, figure);
    QFETCH(std::optional<double>, value);
    const std::optional<double> got = economic_figure_value(figure);
    // This comes before the comparison of values because a mismatch ends the function here, so
    // *got below is read only when it holds a value.
    QCOMPARE(got.has_value(), value.has_value());
    // Scaling may round in the last digits, hence the fuzzy comparison. It is relative, so an
    // expected value of 0 would match nothing but 0.
    if (value) QVERIFY(qFuzzyCompare(*got, *value));
}

void TestPayloadReaders::event_times_and_printing()
{
    const QList<EconomicEvent> events = read_economic_events(parse(R"({"events": [
        {"ts": "2024-05-02T12:30:00", "country": "US", "event": "Initial Jobless Claims", "actual": "", "forecast": "212K"},
        {"ts": "2024-05-02T10:00:00+02:00", "country": "EU", "event": "CPI", "comparison": "yoy", "actual": "2.4%"},
        {"ts": "later", "country": "UK", "event": "GDP", "actual": null}]})"));
    QCOMPARE(events.size(), 3);
    QVERIFY(!events[0].printed());  // an empty actual counts as not printed
    QVERIFY(events[1].printed());
    QVERIFY(!events[2].printed());
    QCOMPARE(events[0].release_time(), QDateTime(QDate(2024, 5, 2), QTime(12, 30), Qt::UTC));  // no offset: UTC
    // 10:00 at +02:00 is 08:00 UTC. QDateTime equality compares moments, so this fixes the instant
    // and not the zone the reader keeps.
    QCOMPARE(events[1].release_time(), QDateTime(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC));
    // An unreadable time does not drop the event; it stays in the list with an invalid release
    // time that callers have to check.
    QVERIFY(!events[2].release_time().isValid());
    QCOMPARE(events[1].comparison, QStringLiteral("yoy"));
}

void TestPayloadReaders::curve_spreads_keep_countries_without_data()
{
    const CurveSpreadsPayload p = read_curve_spreads(parse(R"({"countries": [
        {"country": "US", "date": "2024-05-02", "short": {"rate": 4.9, "interpolated": false},
         "long": {"rate": "4.5", "interpolated": true, "tenor_low": 84, "tenor_high": 120}, "spread": -0.4,
         "history": [{"date": "2024-04-30", "spread": -0.35}, {"date": "2024-05-01", "spread": null}, {"date": "2024-05-02", "spread": "-0.4"}]},
        {"country": "NO", "date": "", "short": null, "long": null, "spread": null}]})"));
    QCOMPARE(p.countries.size(), 2);
    const CurveSpreadCountry* us = p.find(QStringLiteral("US"));
    QVERIFY(us && us->has_data());
    QVERIFY(us->long_ && us->long_->interpolated);
    QCOMPARE(us->long_->rate, 4.5);
    // The tenor arrives as the number 84 but is kept as text, so it has to be compared with a
    // string.
    QCOMPARE(us->long_->tenor_low, QStringLiteral("84"));
    // The history has three entries, and the one with a null spread is left out; the text "-0.4"
    // counts as a number.
    QCOMPARE(us->history.size(), std::size_t(2));
    const CurveSpreadCountry* no = p.find(QStringLiteral("NO"));
    QVERIFY(no && !no->has_data());
    // Null ends and a null spread read as missing, not as zero rates, which would look like a flat
    // curve.
    QVERIFY(!no->short_ && !no->long_ && !no->spread);
}

// Runs without an application object, as the readers work on JSON in memory alone. The include
// after it is needed because a Q_OBJECT class declared in a .cpp gets its meta-object from that
// generated file.
QTEST_APPLESS_MAIN(TestPayloadReaders)
#include "test_payload_readers.moc"
