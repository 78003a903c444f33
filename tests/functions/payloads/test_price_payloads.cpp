/*
 * Feeds small JSON answers to the price payload readers and compares the structs that come back.
 * Two tests are table-driven: a _data function fills rows with JSON text and the expected result,
 * and Qt Test runs the matching body once per row, which parses that text into an otherwise good
 * answer. The other two tests use fixed literals. No server or window takes part, and nothing
 * carries over from one test to the next.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/payloads/price_payloads.h"

// Table columns travel through Qt's metatype system, so the optional is declared here for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestPricePayloads : public QObject {
    Q_OBJECT

private slots:
    void index_security_id_data();
    void index_security_id();
    void non_finite_numbers_read_as_missing();
    void counts_read_as_text();
    void eod_bars_need_a_day_and_a_close_data();
    void eod_bars_need_a_day_and_a_close();
};

// The board's security id is range-checked before it becomes an integer: an implausible id is
// missing, and the entry stays on the board.
void TestPricePayloads::index_security_id_data()
{
    QTest::addColumn<QString>("id");  // JSON text
    QTest::addColumn<std::optional<qint64>>("expected");
    using I = std::optional<qint64>;
    QTest::newRow("integer") << "9001" << I{9001};
    QTest::newRow("text") << "\"9001\"" << I{9001};
    QTest::newRow("whole float") << "9001.0" << I{9001};
    // 8.9e46 and 1e300 are finite doubles, but far above the qint64 maximum of about 9.2e18. A
    // check for finiteness alone would let them reach an integer cast whose result is undefined.
    QTest::newRow("8.9e46") << "8.9e46" << I{};
    QTest::newRow("1e300") << "1e300" << I{};
    QTest::newRow("-1e300") << "-1e300" << I{};
    QTest::newRow("nan text") << "\"nan\"" << I{};
    // Quoted because the JSON parser itself throws on a bare 1e999, which is beyond the largest
    // double.
    QTest::newRow("1e999 text") << "\"1e999\"" << I{};
    // Cutting 9001.5 down to 9001 could point at a different security, so a fraction counts as
    // missing.
    QTest::newRow("fraction") << "9001.5" << I{};
    QTest::newRow("null") << "null" << I{};
}

void TestPricePayloads::index_security_id()
{
    QFETCH(QString, id);
    QFETCH(std::optional<qint64>, expected);
    // Parsing the cell keeps its JSON type: 9001 arrives as a number and "9001" as a string.
    const Json answer = {{"indices", Json::array({Json{{"code", "GSPC"}, {"security_id", Json::parse(id.toStdString())}}})}};
    const IndexReturns board = read_index_returns(answer);
    QCOMPARE(board.indices.size(), 1);
    QCOMPARE(board.indices.front().code, QStringLiteral("GSPC"));
    QCOMPARE(board.indices.front().security_id, expected);
}

void TestPricePayloads::non_finite_numbers_read_as_missing()
{
    const Json metrics = Json::parse(R"({"metrics": {"pe_ttm": "inf", "pb": "nan", "ev": "1e999", "roic": "0.15"},
                                         "price": "-inf"})");
    const MetricsSnapshot snapshot = read_metrics(metrics);
    QCOMPARE(snapshot.metric("pe_ttm"), std::nullopt);
    QCOMPARE(snapshot.metric("pb"), std::nullopt);
    QCOMPARE(snapshot.metric("ev"), std::nullopt);
    // Served as text like the three above, so those are missing for being non-finite and not for
    // being strings.
    QCOMPARE(snapshot.metric("roic"), std::optional<double>(0.15));
    QCOMPARE(snapshot.price, std::nullopt);

    // A bar whose close does not read finitely is dropped; a non-finite open falls back to the close.
    const Json eod = Json::parse(R"({"bars": [{"date": "2024-05-01", "close": "nan"},
                                             {"date": "2024-05-02", "open": "inf", "close": "10"}]})");
    const EodPayload bars = read_eod(eod);
    QCOMPARE(bars.bars.size(), std::size_t(1));
    QCOMPARE(bars.bars.front().day, QStringLiteral("2024-05-02"));
    QCOMPARE(bars.bars.front().open, 10.0);
}

void TestPricePayloads::counts_read_as_text()
{
    const IntradayPayload p = read_intraday(Json::parse(R"({"sessions": 5, "interval": "5m", "note": null, "bars": []})"));
    QCOMPARE(p.sessions, QStringLiteral("5"));
    QCOMPARE(p.interval, QStringLiteral("5m"));
    // Qt treats a null and an empty QString as equal, so either passes.
    QCOMPARE(p.note, QString());
    QCOMPARE(read_intraday(Json::parse(R"({"sessions": "5"})")).sessions, QStringLiteral("5"));
}

// A bar is kept only with an ISO day and a readable close; the rest of the answer still reads.
void TestPricePayloads::eod_bars_need_a_day_and_a_close_data()
{
    QTest::addColumn<QString>("bar");  // JSON text of the one served bar
    QTest::addColumn<bool>("kept");
    QTest::newRow("good") << R"({"date": "2024-05-02", "close": "10.5"})" << true;
    QTest::newRow("number close") << R"({"date": "2024-05-02", "close": 10.5})" << true;
    QTest::newRow("day as number") << R"({"date": 0, "close": "10.5"})" << false;
    QTest::newRow("day as text") << R"({"date": "not a day", "close": "10.5"})" << false;
    QTest::newRow("day missing") << R"({"close": "10.5"})" << false;
    QTest::newRow("day null") << R"({"date": null, "close": "10.5"})" << false;
    // The text has the ISO shape, but February 2024 ends on the 29th; matching the pattern alone
    // would keep this bar.
    QTest::newRow("impossible day") << R"({"date": "2024-02-30", "close": "10.5"})" << false;
    QTest::newRow("close as word") << R"({"date": "2024-05-02", "close": "not a number"})" << false;
    QTest::newRow("close as object") << R"({"date": "2024-05-02", "close": {}})" << false;
    QTest::newRow("bar as list") << R"(["2024-05-02", 10.5])" << false;
    QTest::newRow("all wrong types") << R"({"date": 0, "open": "not a number", "close": "not a number", "volume": "not a number"})" << false;
}

void TestPricePayloads::eod_bars_need_a_day_and_a_close()
{
    QFETCH(QString, bar);
    QFETCH(bool, kept);
    Json answer = {{"currency", "USD"}, {"adjusted", "split"}};
    // The good bar of 1 May comes first, so the total is 2 when the row's bar is kept and 1 when
    // it is dropped.
    answer["bars"] = Json::array({Json{{"date", "2024-05-01"}, {"close", "10"}}, Json::parse(bar.toStdString())});
    const EodPayload p = read_eod(answer);
    QCOMPARE(p.bars.size(), std::size_t(kept ? 2 : 1));
    QCOMPARE(p.bars.front().day, QStringLiteral("2024-05-01"));
    QCOMPARE(p.currency, QStringLiteral("USD"));
}

QTEST_GUILESS_MAIN(TestPricePayloads)
#include "test_price_payloads.moc"
