/*
 * Checks how the price readers treat values that are odd but can arrive: ids and counts out of
 * range, numbers that are not finite, bars without a day or a close. Hand-written JSON goes
 * through a reader and the resulting fields are compared. Daily bars can also be read straight
 * from text: read_eod_text takes a plain shape and returns nothing for the rest, while
 * read_eod_body falls back to the general parse. For both, read_eod on the parsed answer is the
 * reference. The tests share no state.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <bit>

#include "payloads/price_payloads.h"

// Lets a Qt Test table hold an optional id, as addColumn and QFETCH need a type known to Qt's
// meta-type system.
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
    void eod_text_reads_as_the_parsed_answer_data();
    void eod_text_reads_as_the_parsed_answer();
    void eod_body_that_is_not_json();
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
    // A float without a fraction is accepted as an id, while the 9001.5 further down is refused
    // and not cut to 9001.
    QTest::newRow("whole float") << "9001.0" << I{9001};
    // Far beyond 64 bits. Converting such a double to an integer is undefined in C++, which is why
    // the range has to be checked before the cast.
    QTest::newRow("8.9e46") << "8.9e46" << I{};
    QTest::newRow("1e300") << "1e300" << I{};
    QTest::newRow("-1e300") << "-1e300" << I{};
    // As text, "nan" and "1e999" can come out of a number parser as values that are not finite, so
    // reading text needs the same check as reading numbers.
    QTest::newRow("nan text") << "\"nan\"" << I{};
    QTest::newRow("1e999 text") << "\"1e999\"" << I{};
    QTest::newRow("fraction") << "9001.5" << I{};
    QTest::newRow("null") << "null" << I{};
}

void TestPricePayloads::index_security_id()
{
    QFETCH(QString, id);
    QFETCH(std::optional<qint64>, expected);
    // The id is parsed by itself and set in as it is, so it keeps its JSON type: a number, a text
    // or a null.
    const Json answer = {{"indices", Json::array({Json{{"code", "GSPC"}, {"security_id", Json::parse(id.toStdString())}}})}};
    const IndexReturns board = read_index_returns(answer);
    // The entry count stays 1 for the refused ids too; here a bad id costs the id and not the
    // index.
    QCOMPARE(board.indices.size(), 1);
    QCOMPARE(board.indices.front().code, QStringLiteral("GSPC"));
    QCOMPARE(board.indices.front().security_id, expected);
}

void TestPricePayloads::non_finite_numbers_read_as_missing()
{
    // JSON has no literal for infinity or nan, so they can arrive only as text. "1e999" looks like
    // an ordinary number but lies beyond the range of a double.
    const Json metrics = Json::parse(R"({"metrics": {"pe_ttm": "inf", "pb": "nan", "ev": "1e999", "roic": "0.15"},
                                         "price": "-inf"})");
    const MetricsSnapshot snapshot = read_metrics(metrics);
    QCOMPARE(snapshot.metric("pe_ttm"), std::nullopt);
    QCOMPARE(snapshot.metric("pb"), std::nullopt);
    QCOMPARE(snapshot.metric("ev"), std::nullopt);
    // A readable metric beside the unreadable ones keeps its value.
    QCOMPARE(snapshot.metric("roic"), std::optional<double>(0.15));
    QCOMPARE(snapshot.price, std::nullopt);

    // A bar whose close does not read finitely is dropped; a non-finite open falls back to the close.
    const Json eod = Json::parse(R"({"bars": [{"date": "2024-05-01", "close": "nan"},
                                             {"date": "2024-05-02", "open": "inf", "close": "10"}]})");
    const EodPayload bars = read_eod(eod);
    QCOMPARE(bars.bars.size(), std::size_t(1));
    QCOMPARE(bars.bars.front().day, QStringLiteral("2024-05-02"));
    // The open was "inf", so the bar takes its close of 10 and is not dropped: the close is
    // required, the open is not.
    QCOMPARE(bars.bars.front().open, 10.0);
}

void TestPricePayloads::counts_read_as_text()
{
    // The count arrives as a number and is kept as text for display; the null note reads as empty
    // text and not as the word "null".
    const IntradayPayload p = read_intraday(Json::parse(R"({"sessions": 5, "interval": "5m", "note": null, "bars": []})"));
    QCOMPARE(p.sessions, QStringLiteral("5"));
    QCOMPARE(p.interval, QStringLiteral("5m"));
    QCOMPARE(p.note, QString());
    QCOMPARE(read_intraday(Json::parse(R"({"sessions": "5"})")).sessions, QStringLiteral("5"));
    // A count the wire got wrong is shown as missing, never as the number it arrived as.
    for (const char* bad : {"18446744073709551615", "-1", "2.5", "\"nan\"", "\"1e999\"", "1e300"})
        QCOMPARE(read_intraday(Json::parse(std::string(R"({"sessions": )") + bad + "}")).sessions, QStringLiteral("—"));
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
    // The text has the right shape but February has no 30th, so the day has to be checked against
    // the calendar and not just its pattern.
    QTest::newRow("impossible day") << R"({"date": "2024-02-30", "close": "10.5"})" << false;
    QTest::newRow("close as word") << R"({"date": "2024-05-02", "close": "not a number"})" << false;
    // A close of the wrong JSON type drops the bar like an unreadable one and must not throw.
    QTest::newRow("close as object") << R"({"date": "2024-05-02", "close": {}})" << false;
    QTest::newRow("bar as list") << R"(["2024-05-02", 10.5])" << false;
    QTest::newRow("all wrong types") << R"({"date": 0, "open": "not a number", "close": "not a number", "volume": "not a number"})" << false;
}

void TestPricePayloads::eod_bars_need_a_day_and_a_close()
{
    QFETCH(QString, bar);
    QFETCH(bool, kept);
    Json answer = {{"currency", "USD"}, {"adjusted", "split"}};
    // A good bar goes in ahead of the one under test, so the result holds two bars or one, and its
    // front is 2024-05-01 either way. A bad bar must not take its neighbour along.
    answer["bars"] = Json::array({Json{{"date", "2024-05-01"}, {"close", "10"}}, Json::parse(bar.toStdString())});
    const EodPayload p = read_eod(answer);
    QCOMPARE(p.bars.size(), std::size_t(kept ? 2 : 1));
    QCOMPARE(p.bars.front().day, QStringLiteral("2024-05-01"));
    QCOMPARE(p.currency, QStringLiteral("USD"));
}

// The answer read from its text equals read_eod of the parsed answer, whether the text takes
// the direct reading (the plain shape the server writes) or falls back to the general parse.
void TestPricePayloads::eod_text_reads_as_the_parsed_answer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("direct");  // read_eod_text reads it itself
    // Of these twelve bars six have both a real day and a finite close. The numbers are picked for
    // their spelling: exponents, both ends of the 64-bit range, a decimal that needs full
    // precision. An unquoted -0 is an integer to nlohmann and becomes +0.0, where a plain double
    // conversion gives -0.0; the bitwise comparison tells them apart.
    QTest::newRow("served mix") << R"({"bars": [
        {"date": "2024-05-01", "open": 10.25, "high": 11, "low": 9.5, "close": "10.75", "volume": 1200},
        {"date": "2024-05-02", "open": 0, "high": 1e1, "low": 9.125E0, "close": 10.1, "volume": "900"},
        {"date": "2024-05-03", "open": null, "high": -0, "low": 0.1, "close": 0.30000000000000004, "volume": null},
        {"date": "2024-05-06", "close": 18446744073709551615, "volume": -9223372036854775808},
        {"date": "2024-05-07", "open": " 12.5 ", "close": "1e999", "volume": 3},
        {"date": "2024-05-08", "open": true, "close": 2.5e-3, "volume": false},
        {"date": "2024-02-30", "close": 5},
        {"date": null, "close": 5},
        {"date": "2024-05-09", "close": "nan"},
        {"date": "2024-05-10", "open": "inf", "close": "7"},
        {"date": "2024-05-13"},
        {}
      ], "currency": "NOK", "adjusted": "total"})" << true;
    // Blanks between the tokens, including tabs and line ends, and another order of the members do
    // not force the general parse.
    QTest::newRow("blanks and order") << " \r\n{ \"adjusted\" :\"raw\" ,\"currency\":null,\"bars\":[ ]\t} \n" << true;
    QTest::newRow("no bars") << R"({"currency": "USD"})" << true;
    QTest::newRow("empty object") << "{}" << true;
    // An unknown member is not skipped on the direct path; the text is handed to the general
    // parse, which ignores it and gives the same result.
    QTest::newRow("other member") << R"({"bars": [], "currency": "USD", "note": "x"})" << false;
    QTest::newRow("other bar member") << R"({"bars": [{"date": "2024-05-01", "close": 1, "vwap": 1}]})" << false;
    // The general parse keeps the last of two equal names, here a close of 2. The direct reading
    // leaves such a text to it and does not settle the matter itself.
    QTest::newRow("repeated member") << R"({"bars": [{"date": "2024-05-01", "close": 1, "close": 2}]})" << false;
    QTest::newRow("repeated bars") << R"({"bars": [{"date": "2024-05-01", "close": 1}], "bars": []})" << false;
    QTest::newRow("escaped text") << R"({"bars": [{"date": "2024-05-01", "close": "1\u0030"}]})" << false;
    QTest::newRow("non-ASCII text") << R"({"bars": [], "currency": "€"})" << false;
    // This is 2^64, one more than the largest unsigned 64-bit integer, at which the general parser
    // changes over to a double.
    QTest::newRow("number beyond 64 bits") << R"({"bars": [{"date": "2024-05-01", "close": 18446744073709551616}]})" << false;
    QTest::newRow("day as number") << R"({"bars": [{"date": 20240501, "close": 1}]})" << false;
    QTest::newRow("bars not a list") << R"({"bars": {"date": "2024-05-01"}})" << false;
    QTest::newRow("bar as list") << R"({"bars": [["2024-05-01", 1]]})" << false;
    QTest::newRow("not an object") << R"([{"date": "2024-05-01", "close": 1}])" << false;
}

void TestPricePayloads::eod_text_reads_as_the_parsed_answer()
{
    QFETCH(QString, text);
    QFETCH(bool, direct);
    const std::string body = text.toStdString();
    // Parses with exceptions on, so each row of the table has to be valid JSON; broken texts
    // belong in the last test.
    const EodPayload expected = read_eod(Json::parse(body));
    // Checks which route was taken, while the lines below check that the outcome is the same on
    // either route.
    QCOMPARE(read_eod_text(body).has_value(), direct);
    const std::optional<EodPayload> read = read_eod_body(body);
    QVERIFY(read.has_value());
    QCOMPARE(read->currency, expected.currency);
    QCOMPARE(read->adjusted, expected.adjusted);
    // Has to come before the loop, which indexes both lists by the expected size.
    QCOMPARE(read->bars.size(), expected.bars.size());
    for (std::size_t i = 0; i < expected.bars.size(); ++i) {
        const Candle& a = read->bars[i];
        const Candle& b = expected.bars[i];
        QCOMPARE(a.day, b.day);
        // Bit for bit: the same double, not a near one.
        for (const auto& [x, y] : {std::pair{a.open, b.open}, std::pair{a.high, b.high}, std::pair{a.low, b.low},
                                   std::pair{a.close, b.close}, std::pair{a.volume, b.volume}})
            QCOMPARE(std::bit_cast<quint64>(x), std::bit_cast<quint64>(y));
    }
}

void TestPricePayloads::eod_body_that_is_not_json()
{
    // A number beyond a double's range is no JSON value to the general parser either.
    for (const char* text : {"{\"bars\": [", "{\"bars\": []} x", "{\"bars\": [01]}", "nope",
                             "{\"bars\": [{\"date\": \"2024-05-01\", \"close\": 1e400}]}"}) {
        // Both readers have to refuse: the text is cut short, has something after its end, writes
        // a number with a leading zero, or is no JSON at all. Falling back to the general parse
        // does not rescue any of them.
        QVERIFY2(!read_eod_text(text), text);
        QVERIFY2(!read_eod_body(text), text);
    }
    // An empty answer reads as no bars, as a 204 does.
    const std::optional<EodPayload> empty = read_eod_body({});
    QVERIFY(empty && empty->bars.empty() && empty->currency.isEmpty());
}

// Creates a core application without a GUI, so the run needs no display.
QTEST_GUILESS_MAIN(TestPricePayloads)
#include "test_price_payloads.moc"
