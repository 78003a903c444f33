/*
 * Checks how rate histories and curve legs held as JSON turn into basis points, comparison rows,
 * changes over time and display text. Histories run oldest first, and the last row sets the date
 * from which days are counted back. Values may arrive as numbers, as numeric text or as null, and
 * an unusable one must give nothing or a dash, never 0.
 */
#include "analytics/curves.h"
#include "payloads/curve_legs.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <cmath>

namespace {

// Builds an array of row objects in the order given, so callers list the oldest date first. The
// key names the value field.
Json history(std::initializer_list<std::pair<const char*, Json>> rows, const char* key = "rate")
{
    Json out = Json::array();
    // The inner lists are pairs that start with a string, which nlohmann turns into one object
    // with two members instead of nested arrays.
    for (const auto& [date, value] : rows)
        out.push_back({{"date", date}, {key, value}});
    return out;
}

// Makes a row pointer comparable with a table cell, a null pointer becoming "missing". The get
// call throws if the date is not text, so a wrongly chosen row with a null date also fails the
// test.
QString chosen_date(const Json* row)
{
    if (!row)
        return QStringLiteral("missing");
    return QString::fromStdString((*row)["date"].get<std::string>());
}

} // namespace

class CurvesTest : public QObject {
    Q_OBJECT
private slots:
    void bp_reads_wire_values()
    {
        // One percent is 100 basis points, so 4.42 becomes 442, from a number or from text.
        QCOMPARE(curves::bp(4.42), std::optional<double>(442.0));
        QVERIFY(std::abs(*curves::bp("4.42") - 442.0) < 1e-9);
        const Json null;
        QVERIFY(!curves::bp(null));
        QVERIFY(!curves::bp("n/a"));
    }

    void lookback_data()
    {
        QTest::addColumn<QString>("rows");  // JSON text
        QTest::addColumn<int>("days_back");
        QTest::addColumn<QString>("expected");

        // Thursday, Friday, then Monday 2025-03-10.
        const QString daily = QStringLiteral(
            R"([{"date":"2025-03-06","rate":4.0},{"date":"2025-03-07","rate":4.1},)"
            R"({"date":"2025-03-10","rate":4.2}])");
        // The target day is the last row's date less the days back, and the latest row on or
        // before it wins. 10 March less 1 is Sunday the 9th, so Friday the 7th is chosen; less 4
        // is the 6th, which matches exactly.
        QTest::newRow("Monday one day back is Friday") << daily << 1 << "2025-03-07";
        QTest::newRow("Monday four days back is Thursday") << daily << 4 << "2025-03-06";
        QTest::newRow("before the history") << daily << 5 << "missing";

        const QString monthly = QStringLiteral(
            R"([{"date":"2025-01-01","rate":4.0},{"date":"2025-02-01","rate":4.1},)"
            R"({"date":"2025-03-01","rate":4.2}])");
        // 1 March less 7 days is 22 February, and less 31 days is 29 January. Each falls back to
        // the first of its month.
        QTest::newRow("monthly 7 days back is February") << monthly << 7 << "2025-02-01";
        QTest::newRow("monthly 31 days back is January") << monthly << 31 << "2025-01-01";

        // The target is 7 March. That row has no rate and the one on the 6th has null, so the
        // search goes on to the 5th, whose rate is text.
        QTest::newRow("null value passed over") << QStringLiteral(
            R"([{"date":"2025-03-05","rate":"4.0"},{"date":"2025-03-06","rate":null},)"
            R"({"date":"2025-03-07"},{"date":"2025-03-10","rate":4.2}])")
                                                << 3 << "2025-03-05";
        QTest::newRow("unreadable date passed over") << QStringLiteral(
            R"([{"date":"2025-03-05","rate":4.0},{"date":"junk","rate":4.1},)"
            R"({"date":"2025-03-10","rate":4.2}])")
                                                     << 1 << "2025-03-05";
        // The last row is not compared with itself, even at 0 days back.
        QTest::newRow("one row") << QStringLiteral(R"([{"date":"2025-03-10","rate":4.2}])") << 0
                                 << "missing";
        // Without a date on the last row there is no day to count from, and the earlier row does
        // not take its place.
        QTest::newRow("last date unreadable") << QStringLiteral(
            R"([{"date":"2025-03-05","rate":4.0},{"date":null,"rate":4.2}])")
                                              << 1 << "missing";
        QTest::newRow("not an array") << QStringLiteral(R"({"date":"2025-03-05"})") << 1 << "missing";
    }
    void lookback()
    {
        QFETCH(QString, rows);
        QFETCH(int, days_back);
        QFETCH(QString, expected);
        const Json parsed = Json::parse(rows.toStdString());
        QCOMPARE(chosen_date(curves::lookback(parsed, days_back)), expected);
    }

    void delta_bp_over_a_year()
    {
        // 2024 is a leap year, so 365 days before 2 January 2025 is 3 January 2024. The row of the
        // 2nd applies: 442 - 410 = 32. Going back 367 days lands on the 1st, before the history
        // starts.
        const Json rows = history({{"2024-01-02", 4.10}, {"2024-06-03", 4.30}, {"2025-01-02", 4.42}});
        QVERIFY(std::abs(*curves::delta_bp(rows, 365) - 32.0) < 1e-9);
        QVERIFY(!curves::delta_bp(rows, 367));
        // The spread history carries its value under another key.
        const Json spreads = history({{"2025-03-07", "1.25"}, {"2025-03-10", "1.5"}}, "spread");
        // 150 - 125 = 25. The same rows without the key argument give nothing, because the default
        // key is absent from them.
        QCOMPARE(curves::delta_bp(spreads, 1, "spread"), std::optional<double>(25.0));
        QVERIFY(!curves::delta_bp(spreads, 1));
        // The newest row without a value has no change.
        const Json stale = history({{"2025-03-07", 4.0}, {"2025-03-10", nullptr}});
        QVERIFY(!curves::delta_bp(stale, 1));
    }

    void leg_text_data()
    {
        QTest::addColumn<QString>("leg");  // JSON text
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing leg") << "null" << 2 << "\u2014";
        QTest::newRow("null rate") << R"({"rate":null,"interpolated":false})" << 2 << "\u2014";
        QTest::newRow("rounded") << R"({"rate":4.4235,"interpolated":false})" << 2 << "4.42";
        // The rate is padded to the requested decimals first, then the star marks it as
        // interpolated.
        QTest::newRow("interpolated text rate") << R"({"rate":"4.4","interpolated":true})" << 2 << "4.40*";
        QTest::newRow("three decimals, negative") << R"({"rate":-0.1234})" << 3 << "-0.123";
        // Fixed notation would print over three hundred digits, so a huge rate switches to
        // exponent form. Infinity is treated as no rate at all.
        QTest::newRow("implausible rate") << R"({"rate":1e308})" << 2 << "1.00e+308";
        QTest::newRow("non-finite rate") << R"({"rate":"inf"})" << 2 << "\u2014";
    }
    void leg_text()
    {
        QFETCH(QString, leg);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(curves::leg_text(curves::curve_leg(Json::parse(leg.toStdString())), decimals), text);
    }

    void leg_tip()
    {
        const auto interpolated = curves::curve_leg(
            Json::parse(R"({"rate":4.4,"interpolated":true,"tenor_low":3,"tenor_high":6})"));
        QCOMPARE(curves::leg_tip(interpolated, true),
                 std::optional<QString>(QStringLiteral("interpolated between the stored 3m and 6m tenors")));
        const auto stored = curves::curve_leg(Json::parse(R"({"rate":4.4,"interpolated":false})"));
        QVERIFY(!curves::leg_tip(stored, true));
        // The flag matters for an absent leg: true gives the standard explanation, false gives no
        // tip. A stored leg has no tip even when the flag is true.
        QCOMPARE(curves::leg_tip(std::nullopt, true), std::optional<QString>(curves::NO_LEG_TIP));
        QVERIFY(!curves::leg_tip(std::nullopt, false));
    }
};

QTEST_MAIN(CurvesTest)
#include "test_curves.moc"
