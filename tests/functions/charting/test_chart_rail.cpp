/*
 * Tests the chart rail in two layers: the payload readers and the free functions that turn bars
 * into labelled entries, then the ChartRail widget that displays them. Synthetic bars or inline
 * JSON go in, and the checks compare displayed text with hand-derived figures or the formatters'
 * own output. The recurring rule is that a figure without enough data keeps its row and shows a
 * dash, while index rows disappear when their source is absent. Tests build their own data and
 * share nothing but constant helpers, so they don't depend on running order.
 */
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/app_clock.h"
#include "functions/charting/chart_rail.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "core/formatters.h"

using namespace functions::charting;

using Json = nlohmann::ordered_json;

namespace {

// `n` weekday-free daily bars ending on `last`, one per calendar day, closes rising by 1.
Candles daily(int n, QDate last = QDate(2024, 6, 28), double volume = 1000.0)
{
    // The result is oldest first, which the rail functions rely on when they treat back() as the
    // newest bar. The oldest close is 100 and the newest is 100 + n - 1, so daily(60) ends at 159;
    // the expected values in the tests are worked out from this.
    Candles out;
    for (int i = n - 1; i >= 0; --i) {
        const double c = 100.0 + (n - 1 - i);
        // Open, high and low are fixed offsets from the close, so the high of a window is its last
        // bar's close plus 1 and its low is its first bar's close minus 1.
        out.push_back({last.addDays(-i).toString(Qt::ISODate), c - 0.5, c + 1.0, c - 1.0, c, volume});
    }
    return out;
}

// Returns the first match as plain text. A key with no row gives "<absent>", which differs from
// DASH, so a test can tell a row that was left out from one that is present but blank.
QString value_of(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return plain_text(e.value);
    return QStringLiteral("<absent>");
}

// Keeps the order of the entries, so comparing against a list checks the row sequence as well as
// which rows exist.
QStringList keys_of(const KvEntries& entries)
{
    QStringList out;
    for (const KvEntry& e : entries) out << e.key;
    return out;
}

// The text an entry shows when its figure can't be computed.
const QString DASH = QStringLiteral("—");

// Maps exchanges to markets. XX is listed with a null market, which is a different case from an
// exchange that isn't listed at all.
Json meta_json()
{
    return Json::parse(R"({"markets": [{"exchange": "OL", "market": "NO"}, {"exchange": "US", "market": "US"},
                                       {"exchange": "XX", "market": null}]})");
}

// Order matters here: NO has three indices and the rail takes the first two, so OSEAX must stay
// last of them. OSEBX carries its figure as text and OBX has none, which covers a parsed value and
// a row whose index side is missing.
IndexReturns board()
{
    return read_index_returns(Json::parse(R"({"asof": "2024-06-28", "indices": [
        {"code": "GSPC", "country": "US", "returns": {"ytd": 10.0}},
        {"code": "OSEBX", "country": "NO", "returns": {"ytd": "4.5"}},
        {"code": "OBX", "country": "NO", "returns": {"ytd": null}},
        {"code": "OSEAX", "country": "NO", "returns": {"ytd": 1.0}}]})"));
}

}  // namespace

// Qt Test runs each private slot as a test, apart from index_rows_data, which it calls to supply
// the rows for index_rows. A new test must be declared here as a slot or it won't run.
class TestChartRail : public QObject {
    Q_OBJECT
private slots:
    void readers_follow_the_bar_rule();
    void intraday_label_keeps_exchange_time();
    void short_history_leaves_calendar_rows_blank();
    void windows_count_from_the_newest_bar();
    void fundamentals_missing_or_failed();
    void index_rows_data();
    void index_rows();
    void zero_volume_line();
    void one_bar();
    void sma_200_needs_200_closes();
    void recent_table_newest_first();
    void widget_hides_calendar_blocks_in_intraday_mode();
    void widget_follows_each_new_series();
};

void TestChartRail::readers_follow_the_bar_rule()
{
    // The four bars each probe one rule: gaps other than the close are filled, a null close drops
    // the bar, a close with a thousands separator is not read as a number, and numeric text such
    // as "700" is accepted.
    const EodPayload p = read_eod(Json::parse(R"({"currency": "NOK", "adjusted": "total", "bars": [
        {"date": "2024-01-02", "open": null, "high": "0", "low": 9.5, "close": "10.25", "volume": null},
        {"date": "2024-01-03", "open": 10, "high": 11, "low": 9, "close": null, "volume": 5},
        {"date": "2024-01-04", "open": 10, "high": 11, "low": 9, "close": "1,234", "volume": 5},
        {"date": "2024-01-05", "open": 10, "high": 12, "low": 9, "close": 11, "volume": "700"}]})"));
    QCOMPARE(p.currency, QStringLiteral("NOK"));
    QCOMPARE(p.adjusted, QStringLiteral("total"));
    QCOMPARE(p.bars.size(), std::size_t(2));  // null close and grouped text dropped
    const Candle& a = p.bars[0];
    QCOMPARE(a.day, QStringLiteral("2024-01-02"));
    QCOMPARE(a.open, 10.25);  // a null open and a zero high draw at the close
    QCOMPARE(a.high, 10.25);
    QCOMPARE(a.low, 9.5);
    QCOMPARE(a.volume, 0.0);  // a null volume counts as 0
    QCOMPARE(p.bars[1].volume, 700.0);
    // Null in place of the bar array reads as an empty series, not as an error.
    QCOMPARE(read_eod(Json::parse(R"({"bars": null})")).bars.size(), std::size_t(0));

    const MetricsSnapshot none = read_metrics(Json::parse(R"({"metrics": null})"));
    // A metric that is missing and one that is null look the same to the caller: metric() yields
    // something false, so it must be tested before it is dereferenced.
    QVERIFY(!none.metric(QStringLiteral("beta")));
    const MetricsSnapshot m = read_metrics(Json::parse(R"({"metrics": {"beta": "1.10", "dividend_yield": null}})"));
    QCOMPARE(*m.metric(QStringLiteral("beta")), 1.1);
    QVERIFY(!m.metric(QStringLiteral("dividend_yield")));
}

void TestChartRail::intraday_label_keeps_exchange_time()
{
    // The label is cut from the timestamp text: the T becomes a space, and seconds and offset are
    // dropped without any conversion. 09:30 at -04:00 therefore stays 09:30 whatever the zone of
    // the machine.
    QCOMPARE(intraday_label(QStringLiteral("2024-05-02T09:30:15-04:00")), QStringLiteral("2024-05-02 09:30"));
    QCOMPARE(intraday_label(QStringLiteral("2024-05-02T16:20")), QStringLiteral("2024-05-02 16:20"));
    const IntradayPayload p = read_intraday(Json::parse(R"({"interval": "5m", "requested_interval": null,
        "sessions": 1, "note": null, "currency": "NOK", "bars": [
        {"ts": "2024-05-02T09:00:00+02:00", "open": 1, "high": 2, "low": 0.5, "close": "1.5", "volume": 10},
        {"ts": "2024-05-02T16:20:00+02:00", "open": 1.5, "high": 1.5, "low": 1.5, "close": 1.5, "volume": null}]})"));
    QCOMPARE(p.bars.size(), std::size_t(2));
    QCOMPARE(p.bars[0].day, QStringLiteral("2024-05-02 09:00"));
    QCOMPARE(p.bars[1].volume, 0.0);
    // The session count arrives as a number but is kept as text, and null text fields become empty
    // strings.
    QCOMPARE(p.sessions, QStringLiteral("1"));
    QVERIFY(p.requested_interval.isEmpty() && p.note.isEmpty());
}

void TestChartRail::short_history_leaves_calendar_rows_blank()
{
    // 300 daily bars reach back 299 days, short of a year, so the 52-week and 1Y rows must be
    // blank although plenty of bars exist. Rows with shorter windows, such as ATR 14 and 3M, still
    // get values.
    const Candles bars = daily(300);
    const KvEntries range = chart_rail::range_entries(bars, nullptr);
    for (const char* key : {"52w high", "52w low", "% off high", "% off low"})
        QCOMPARE(value_of(range, QString::fromUtf8(key)), DASH);
    QVERIFY(value_of(range, QStringLiteral("ATR 14")) != DASH);
    QCOMPARE(value_of(range, QStringLiteral("Avg vol 30d")), QStringLiteral("1.00K"));
    const KvEntries returns = chart_rail::returns_entries(bars, nullptr, nullptr, nullptr, {});
    QCOMPARE(value_of(returns, QStringLiteral("1Y")), DASH);
    QCOMPARE(value_of(returns, QStringLiteral("3Y ann.")), DASH);
    for (const char* key : {"1W", "1M", "3M"}) QVERIFY(value_of(returns, QString::fromUtf8(key)) != DASH);

    // 400 days: the 52-week extremes are those of the last 366 days only.
    const Candles longer = daily(400);
    const KvEntries r2 = chart_rail::range_entries(longer, nullptr);
    // Prices rise throughout, so the high comes from the newest bar (499 + 1 = 500) and the low
    // from the first bar inside the window. That is index 400 - 367 = 33, exactly 366 days before
    // the newest, with low 133 - 1 = 132. Using the whole series would give 99.
    QCOMPARE(value_of(r2, QStringLiteral("52w high")), fmt_price(longer.back().high));
    QCOMPARE(value_of(r2, QStringLiteral("52w low")), fmt_price(longer[longer.size() - 367].low));
}

void TestChartRail::windows_count_from_the_newest_bar()
{
    // The series stopped three weeks ago: 1W is still measured back from its own newest bar.
    const Candles bars = daily(60, app_clock::today().addDays(-21));
    const KvEntries returns = chart_rail::returns_entries(bars, nullptr, nullptr, nullptr, {});
    // With one bar per calendar day, size() - 8 is the bar seven days before the newest: 159 / 152
    // - 1, about 4.61%.
    const double expect = (bars.back().close / bars[bars.size() - 8].close - 1.0) * 100.0;
    QCOMPARE(value_of(returns, QStringLiteral("1W")), fmt_signed_pct_direct(expect));
}

void TestChartRail::fundamentals_missing_or_failed()
{
    const Candles bars = daily(30);
    const MetricsSnapshot empty;
    // A null snapshot and an empty one must give the same blanks. The cast is needed because every
    // element of the braced list must have the same pointer type, which a bare nullptr lacks.
    for (const MetricsSnapshot* m : {static_cast<const MetricsSnapshot*>(nullptr), &empty}) {
        const KvEntries range = chart_rail::range_entries(bars, m);
        QCOMPARE(value_of(range, QStringLiteral("Beta")), DASH);
        QCOMPARE(value_of(range, QStringLiteral("Shares out")), DASH);
        QCOMPARE(value_of(chart_rail::returns_entries(bars, m, nullptr, nullptr, {}), QStringLiteral("Div yield")), DASH);
    }
    // Dividend yield is a fraction, so 0.0345 is shown as 3.5%, while beta is shown unscaled with
    // two decimals. The share count comes as text and is shortened to billions.
    const MetricsSnapshot full = read_metrics(
        Json::parse(R"({"metrics": {"beta": 0.8567, "shares_outstanding": "15500000000", "dividend_yield": 0.0345}})"));
    QCOMPARE(value_of(chart_rail::range_entries(bars, &full), QStringLiteral("Beta")), QStringLiteral("0.86"));
    QCOMPARE(value_of(chart_rail::range_entries(bars, &full), QStringLiteral("Shares out")), QStringLiteral("15.50B"));
    QCOMPARE(value_of(chart_rail::returns_entries(bars, &full, nullptr, nullptr, {}), QStringLiteral("Div yield")),
             QStringLiteral("3.5%"));
}

// An index row needs the whole chain: metadata that lists the exchange, a non-null market for it,
// and a board with indices of that country. Each of the last four cases breaks one link and
// expects no index rows at all.
void TestChartRail::index_rows_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<bool>("with_meta");
    QTest::addColumn<bool>("with_board");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("first two of the market") << "OL" << true << true << QStringList{"vs OSEBX YTD", "vs OBX YTD"};
    QTest::newRow("one index") << "US" << true << true << QStringList{"vs GSPC YTD"};
    QTest::newRow("no meta yet") << "OL" << false << true << QStringList{};
    QTest::newRow("board failed") << "OL" << true << false << QStringList{};
    QTest::newRow("exchange not listed") << "STO" << true << true << QStringList{};
    QTest::newRow("market null") << "XX" << true << true << QStringList{};
}

void TestChartRail::index_rows()
{
    QFETCH(QString, exchange);
    QFETCH(bool, with_meta);
    QFETCH(bool, with_board);
    QFETCH(QStringList, rows);
    // YTD of this series: from the last close of 2023 (100 + 183) to the newest close.
    const Candles bars = daily(365, QDate(2024, 6, 30));
    const Json meta = meta_json();
    const IndexReturns b = board();
    const KvEntries out = chart_rail::returns_entries(bars, nullptr, with_board ? &b : nullptr,
                                                      with_meta ? &meta : nullptr, exchange);
    // The fixed return rows always come first and the dividend yield last, even with no metrics;
    // the index rows go between them in board order.
    QStringList expect{"1W", "1M", "3M", "YTD", "1Y", "3Y ann."};
    expect += rows;
    expect << "Div yield";
    QCOMPARE(keys_of(out), expect);
    if (rows.contains("vs OSEBX YTD")) {
        const double ytd = *ytd_return(bars);
        // The comparison is a plain difference in percentage points between the series and the
        // index, not a ratio of the two returns.
        QCOMPARE(value_of(out, "vs OSEBX YTD"), fmt_signed_pct_direct(ytd - 4.5));
        QCOMPARE(value_of(out, "vs OBX YTD"), DASH);  // the index side is missing
    }
}

void TestChartRail::zero_volume_line()
{
    const Candles bars = daily(40, QDate(2024, 6, 28), 0.0);
    const KvEntries session = chart_rail::session_entries(bars);
    // Zero volume is a real figure for the session and the average, each in its own format, but
    // turnover is treated as missing.
    QCOMPARE(value_of(session, QStringLiteral("Volume")), QStringLiteral("0"));
    QCOMPARE(value_of(session, QStringLiteral("Turnover")), DASH);
    QCOMPARE(value_of(chart_rail::range_entries(bars, nullptr), QStringLiteral("Avg vol 30d")), QStringLiteral("0.00"));
}

void TestChartRail::one_bar()
{
    const Candles bars = daily(1);
    const KvEntries session = chart_rail::session_entries(bars);
    QCOMPARE(value_of(session, QStringLiteral("Close")), QStringLiteral("100.00"));
    QCOMPARE(value_of(session, QStringLiteral("Chg")), DASH);
    QCOMPARE(value_of(session, QStringLiteral("Chg%")), DASH);
    // Every row is blank, including the dividend yield, because no metrics are passed and a single
    // bar has nothing earlier to compare with.
    for (const KvEntry& e : chart_rail::returns_entries(bars, nullptr, nullptr, nullptr, {}))
        QCOMPARE(plain_text(e.value), DASH);
    const BoardEntries rows = chart_rail::recent_rows(bars);
    QCOMPARE(rows.size(), 1);
    // A change that can't be computed is stored as an invalid QVariant, not as zero, so it stays
    // distinct from an unchanged price.
    QVERIFY(!std::get<BoardRow>(rows[0]).value(QStringLiteral("chg")).isValid());
    // No bars at all: every session value is missing.
    for (const KvEntry& e : chart_rail::session_entries({})) QCOMPARE(plain_text(e.value), DASH);
}

void TestChartRail::sma_200_needs_200_closes()
{
    // One close too few blanks the average instead of averaging what is there.
    QCOMPARE(value_of(chart_rail::technical_entries(daily(199)), QStringLiteral("SMA 200")), DASH);
    const KvEntries t = chart_rail::technical_entries(daily(200));
    // The 200 closes run from 100 to 299, so their mean is 199.5.
    QCOMPARE(value_of(t, QStringLiteral("SMA 200")), fmt_price(100.0 + 199.0 / 2.0));
    // Rising closes: the close is above every average (green), RSI at 100, MACD positive.
    for (const KvEntry& e : t)
        if (e.key.startsWith(QLatin1String("SMA"))) QCOMPARE(e.colour, UP_GREEN);
    // With no falling closes there are no losses to weigh against the gains, which puts RSI at its
    // upper limit.
    QCOMPARE(value_of(t, QStringLiteral("RSI 14")), QStringLiteral("100.0"));
    QVERIFY(value_of(t, QStringLiteral("MACD")).startsWith(QLatin1Char('+')));
    QVERIFY(value_of(t, QStringLiteral("Realized σ 30d")).endsWith(QLatin1Char('%')));
}

void TestChartRail::recent_table_newest_first()
{
    const Candles bars = daily(20);
    const BoardEntries rows = chart_rail::recent_rows(bars);
    QCOMPARE(rows.size(), 12);
    const BoardRow first = std::get<BoardRow>(rows.front());
    const BoardRow last = std::get<BoardRow>(rows.back());
    // 20 bars give the rows for indices 19 down to 8. The last row's change is 108 / 107 - 1,
    // about 0.93%, so the table must look one bar beyond those it lists.
    QCOMPARE(first.value("date").toString(), bars.back().day);
    // The oldest of the twelve compares against the thirteenth newest bar.
    QCOMPARE(last.value("chg").toDouble(), (bars[8].close / bars[7].close - 1.0) * 100.0);
}

void TestChartRail::widget_hides_calendar_blocks_in_intraday_mode()
{
    ChartRail daily_rail(false);
    ChartRail intraday_rail(true);
    // isVisible() is true only once the parent widget is shown, so without these calls the checks
    // on the daily rail's boxes would fail.
    daily_rail.show();
    intraday_rail.show();
    QVERIFY(daily_rail.range_box()->isVisible() && daily_rail.returns_box()->isVisible());
    QVERIFY(!intraday_rail.range_box()->isVisible() && !intraday_rail.returns_box()->isVisible());
    QCOMPARE(intraday_rail.table_model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QCOMPARE(daily_rail.table_model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date"));

    const Candles bars = daily(30);
    const Json meta = meta_json();
    const IndexReturns b = board();
    daily_rail.refill_blocks(bars, nullptr, &b, &meta, QStringLiteral("OL"));
    daily_rail.refill_table(bars);
    QCOMPARE(ChartRail::shown(daily_rail.session_labels()).size(), 8);
    QCOMPARE(ChartRail::shown(daily_rail.returns_labels()).size(), 9);  // six returns, two vs rows, Div yield
    // Positions 0 to 5 hold the six returns and 6 holds OSEBX, so OBX at 7 confirms that its row
    // is shown even though its index return is null.
    QCOMPARE(ChartRail::shown(daily_rail.returns_labels()).at(7).first, QStringLiteral("vs OBX YTD"));
    // The same bars without a board: the two index rows must go, from 9 rows to 7, although
    // nothing derived from the bars has changed.
    daily_rail.refill_blocks(bars, nullptr, nullptr, &meta, QStringLiteral("OL"));
    QCOMPARE(ChartRail::shown(daily_rail.returns_labels()).size(), 7);
    // The table is filled by its own call, so the second refill of the blocks leaves its 12 rows,
    // capped from 30 bars, in place.
    QCOMPARE(daily_rail.table_model()->rowCount(), 12);
    QCOMPARE(daily_rail.session_box()->title_text(), QStringLiteral("SESSION"));
}

// The rail keeps the figures of the bars alone between refills: a refill with another series
// of the same length (the next symbol), or with the same one edited in place, shows the new
// figures, and a refill with the same series keeps them.
void TestChartRail::widget_follows_each_new_series()
{
    ChartRail rail(false);
    // Searches only the labels currently shown, so a hidden row counts as absent.
    auto value = [&rail](const KvPairs& labels, const QString& key) {
        for (const auto& [k, v] : ChartRail::shown(labels))
            if (k == key) return v;
        return QStringLiteral("<absent>");
    };
    const Candles first = daily(60);
    rail.refill_blocks(first, nullptr, nullptr, nullptr, {});
    QCOMPARE(value(rail.session_labels(), QStringLiteral("Close")), fmt_price(first.back().close));
    const QString first_sma = value(rail.technical_labels(), QStringLiteral("SMA 20"));

    Candles second = daily(60);
    // Length and dates stay the same and only the closes change, so a rail that recognised a
    // series by those alone would keep the old figures. The last close goes from 159 to 318.
    for (Candle& c : second) c.close *= 2.0;
    rail.refill_blocks(second, nullptr, nullptr, nullptr, {});
    QCOMPARE(value(rail.session_labels(), QStringLiteral("Close")), fmt_price(second.back().close));
    QVERIFY(value(rail.technical_labels(), QStringLiteral("SMA 20")) != first_sma);

    Candles edited = second;
    // A smaller difference still: one close in the last bar, from 318 to 319, with everything
    // before it equal.
    edited.back().close += 1.0;
    rail.refill_blocks(edited, nullptr, nullptr, nullptr, {});
    QCOMPARE(value(rail.session_labels(), QStringLiteral("Close")), fmt_price(edited.back().close));

    // Going back to an earlier series must reproduce its figures, and an empty one must clear them
    // to dashes instead of leaving the last values on screen.
    rail.refill_blocks(first, nullptr, nullptr, nullptr, {});
    QCOMPARE(value(rail.technical_labels(), QStringLiteral("SMA 20")), first_sma);
    rail.refill_blocks({}, nullptr, nullptr, nullptr, {});
    QCOMPARE(value(rail.session_labels(), QStringLiteral("Close")), DASH);
}

// Supplies main() and creates the application object, which must exist before the widget tests
// construct a ChartRail.
QTEST_MAIN(TestChartRail)
#include "test_chart_rail.moc"
