// The composite and backtest readers on malformed and mistyped answers: wrong member types,
// nulls, non-finite and huge numbers, missing members. Nothing crashes, and what does not
// read is missing rather than zero.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/tools/cix_payload.h"
#include "functions/tools/eqbt_payload.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

// Makes Json known to Qt's meta-type system, which the addColumn<Json> and QFETCH(Json, ...) below
// rely on to carry an answer from a table row to its test. The macro belongs at global scope,
// ahead of the first such use.
Q_DECLARE_METATYPE(Json)

class TestToolsPayloads : public QObject {
    Q_OBJECT
private slots:
    // A list that is missing or null reads as empty and is not refused. A list of the wrong type,
    // or one bad row id, refuses the whole answer, so every refused row here expects 0 rows.
    void cix_lists_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("weights");  // each row's first leg: its weight text, "-" when missing
        // The weight is taken as Json so that one helper can build legs with a number, a text, a
        // boolean or a null.
        auto leg = [](const Json& weight) { return Json{{"security_id", 1001}, {"symbol", "EQNR.OL"}, {"weight", weight}}; };
        auto row = [](const Json& id, const Json& legs) { return Json{{"id", id}, {"code", "A"}, {"legs", legs}}; };
        QTest::newRow("numbers and text") << Json{{"cix", {row(1, Json::array({leg(0.5)})), row("2", Json::array({leg("-1")}))}}} << false << 2 << "0.5 -1";
        // "1e999" is past the range of a double, and true must not turn into 1. All four rows and
        // their legs stay; only the weights are missing.
        QTest::newRow("non-finite and boolean weights")
            << Json{{"cix", {row(1, Json::array({leg("1e999")})), row(2, Json::array({leg(true)})), row(3, Json::array({leg("nan")})), row(4, Json::array({leg(nullptr)}))}}} << false
            << 4 << "- - - -";
        // Thirty digits are more than a double can hold, so weight_text has to come from the
        // answer's own text and not from the parsed number.
        QTest::newRow("huge weight as text") << Json{{"cix", {row(1, Json::array({leg("123456789012345678901234567890")}))}}} << false << 1
                                             << "123456789012345678901234567890";
        // The first leg has no security_id and is dropped, which moves leg(2) to the front; hence
        // "2" and not "1".
        QTest::newRow("a leg without a security is left out") << Json{{"cix", {row(1, Json::array({Json{{"weight", 1}}, leg(2)}))}}} << false
                                                              << 1 << "2";
        QTest::newRow("missing list") << Json::object() << false << 0 << "";
        QTest::newRow("null list") << Json{{"cix", nullptr}} << false << 0 << "";
        QTest::newRow("list as text") << Json{{"cix", "many"}} << true << 0 << "";
        // The first row is sound, yet it is not returned either: 1.5 is no usable id, and that
        // refuses the list as a whole.
        QTest::newRow("a row without an id") << Json{{"cix", {row(1, Json::array({leg(1)})), row(1.5, Json::array({leg(1)}))}}} << true << 0 << "";
        QTest::newRow("answer is a list") << Json::array({1, 2}) << true << 0 << "";
    }

    void cix_lists()
    {
        QFETCH(Json, answer);
        QFETCH(bool, refused);
        QFETCH(int, rows);
        QFETCH(QString, weights);
        const CixList list = read_cix_list(answer);
        QCOMPARE(list.refused.has_value(), refused);
        QCOMPARE(list.rows.size(), rows);
        QStringList seen;
        for (const CixDefinition& d : list.rows) {
            // front() needs a leg to be there; QVERIFY leaves the test function on failure, so the
            // next line never reads an empty list.
            QVERIFY(!d.legs.isEmpty());
            seen << (d.legs.front().weight ? d.legs.front().weight_text : QStringLiteral("-"));
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), weights);
    }

    void cix_series_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("code");
        QTest::newRow("values as numbers and text")
            << Json{{"cix", {{"code", "X"}}}, {"dates", {"2024-01-02", "2024-01-03"}}, {"values", {100, "101.5"}}} << 2 << "X";
        // Only 1e300 survives, since it is huge but finite. A value that does not read takes its
        // date with it, so four dates give one point.
        QTest::newRow("nulls and non-finite left out")
            << Json{{"dates", {"2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05"}}, {"values", {nullptr, "inf", 1e300, "x"}}}
            << 1 << "?";
        // The second date has no value beside it, so it makes no point.
        QTest::newRow("shorter values") << Json{{"dates", {"2024-01-02", "2024-01-03"}}, {"values", {1}}} << 1 << "?";
        // A code that is a number is not turned into text: it shows "?", the same as a missing
        // one.
        QTest::newRow("dates of the wrong type") << Json{{"cix", {{"code", 5}}}, {"dates", {0, true}}, {"values", {1, 2}}} << 0 << "?";
        QTest::newRow("lists as objects") << Json{{"dates", {{"a", 1}}}, {"values", {{"b", 2}}}} << 0 << "?";
        QTest::newRow("coverage mistyped") << Json{{"coverage", {{"legs", "two"}, {"first_full_day", 3}}}} << 0 << "?";
    }

    void cix_series()
    {
        QFETCH(Json, answer);
        QFETCH(int, points);
        QFETCH(QString, code);
        const CixSeries s = read_cix_series(answer);
        QCOMPARE(int(s.points.size()), points);
        QCOMPARE(s.code, code);
        // Holds for every row of the table: either first_full_day is absent or, in the mistyped
        // coverage, it is the number 3, which does not read as a day.
        QVERIFY(!s.first_full_day);
        for (const auto& [date, value] : s.points) QVERIFY(!date.isEmpty() && std::isfinite(value));
    }

    void backtests_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("equity");  // the export texts of the equity, joined by blanks
        QTest::addColumn<bool>("stats");      // whether total_return read
        QTest::addColumn<int>("positions");
        const Json dates = Json::array({"2024-01-02", "2024-01-03", "2024-01-04"});
        QTest::newRow("numbers and text")
            << Json{{"dates", dates}, {"equity", {100, "101.25", 99.5}}, {"stats", {{"total_return", "0.05"}}},
                    {"holdings", Json::array({{{"date", "2024-01-02"}, {"positions", Json::array({{{"security_id", 1001}, {"weight", 1}}})}}})}}
            << "100 101.25 99.5" << true << 1;
        // Each unreadable value keeps its place as an empty text, so three of them join to two
        // blanks. Dropping them would shift later values against their dates.
        QTest::newRow("non-finite, null and boolean values")
            << Json{{"dates", dates}, {"equity", {"1e999", nullptr, true}}, {"stats", {{"total_return", "nan"}}}} << "  " << false << 0;
        // Each member has the wrong type, and the result is an empty one; this reader's test
        // expects no refusal, unlike that of the composite list.
        QTest::newRow("mistyped members")
            << Json{{"dates", "2024"}, {"equity", {{"a", 1}}}, {"stats", Json::array()}, {"holdings", {{"positions", "x"}}},
                    {"coverage", {{"universe", "many"}}}}
            << "" << false << 0;
        // The position is counted even though its security_id is the text "x", whereas a composite
        // leg without a security is left out. Its signal "inf" reads as missing.
        QTest::newRow("positions with text weights")
            << Json{{"holdings", Json::array({{{"positions", Json::array({{{"security_id", "x"}, {"weight", "0.5"}, {"signal_value", "inf"}}})}}})}}
            << "" << false << 1;
    }

    void backtests()
    {
        QFETCH(Json, answer);
        QFETCH(QString, equity);
        QFETCH(bool, stats);
        QFETCH(int, positions);
        const BacktestResult r = read_backtest(answer);
        QCOMPARE(QStringList(r.equity).join(QLatin1Char(' ')), equity);
        QCOMPARE(r.total_return.has_value(), stats);
        int n = 0;
        for (const BacktestRebalance& b : r.holdings)
            for (const BacktestPosition& p : b.positions) {
                ++n;
                QVERIFY(!p.signal_value || std::isfinite(*p.signal_value));
                // A missing signal must still print something, so that its cell is not left blank.
                QCOMPARE(fmt_signal(p.signal_value).isEmpty(), false);
            }
        QCOMPARE(n, positions);
        // The only universe in the table is the text "many", which must stay missing and not
        // become 0.
        QVERIFY(!r.universe);
    }

    void weights_shown_data()
    {
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("shown");
        // The rows fix the rule of six significant digits without trailing zeros: 2.0 shows as "2"
        // and 0.1234567 rounds to "0.123457".
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("seven digits") << 0.1234567 << "0.123457";
        QTest::newRow("negative") << -1.0 << "-1";
    }

    void weights_shown()
    {
        QFETCH(double, weight);
        QFETCH(QString, shown);
        QCOMPARE(weight_shown(weight), shown);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the class
// is complete.
QTEST_MAIN(TestToolsPayloads)
#include "test_tools_payloads.moc"
