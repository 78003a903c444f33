// The reference-rate history reader: rows whose date or rate does not read are skipped (never
// read as 0), both wire forms of a rate are read, the chart points are sorted by time, and a
// pair is made only of currency codes.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "payloads/fx_payloads.h"

using Json = nlohmann::ordered_json;

class TestFxPayloads : public QObject {
    Q_OBJECT
private slots:
    void reads_both_forms_and_sorts_points()
    {
        const FxHistory h = read_fx_history(Json::parse(R"({"base":"USD","quote":"NOK","rates":[
            {"date":"2025-03-14","rate":"10.51"},{"date":"2025-03-12","rate":10.6},{"date":"2025-03-13","rate":" 10.55 "}]})"));
        QCOMPARE(h.base, QStringLiteral("USD"));
        QCOMPARE(h.quote, QStringLiteral("NOK"));
        QCOMPARE(h.rates.size(), std::size_t(3));
        QCOMPARE(h.rates.front().date, QStringLiteral("2025-03-14"));  // rows in answer order
        QCOMPARE(h.rates.front().rate, 10.51);
        const auto points = h.points();
        QCOMPARE(points.size(), std::size_t(3));
        QVERIFY(points[0].first < points[1].first && points[1].first < points[2].first);
        // Rows keep the served order but points sort by time, so the first point is 12 March at
        // 10.6, served second.
        QCOMPARE(points[0].second, 10.6);
    }

    void malformed_rows_are_skipped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        // Rows served of which none reads give false; no rows served counts as a readable, empty
        // history, also where rates is not a list.
        QTest::addColumn<bool>("readable");  // whether the panel takes the answer as a history
        QTest::newRow("not an object") << R"([{"date":"2025-03-14","rate":1}])" << 0 << false;
        QTest::newRow("rates not a list") << R"({"rates":{"date":"2025-03-14","rate":1}})" << 0 << true;
        QTest::newRow("no rates") << R"({"base":"USD","quote":"EUR","rates":[]})" << 0 << true;
        QTest::newRow("rows of other types") << R"({"rates":[1,"x",null,[2]]})" << 0 << false;
        QTest::newRow("non-finite rates") << R"({"rates":[{"date":"2025-03-14","rate":"inf"},{"date":"2025-03-13","rate":"1e999"},{"date":"2025-03-12","rate":"nan"}]})" << 0 << false;
        QTest::newRow("rates of wrong types") << R"({"rates":[{"date":"2025-03-14","rate":[1]},{"date":"2025-03-13","rate":"1,5"},{"date":"2025-03-12"}]})" << 0 << false;
        // 2025-02-30 has the ISO form but is no calendar day, so the form alone is not enough.
        QTest::newRow("dates that do not read") << R"({"rates":[{"date":"14.03.2025","rate":1},{"date":5,"rate":1},{"rate":1},{"date":"2025-02-30","rate":1}]})" << 0 << false;
        QTest::newRow("one good row among bad") << R"({"base":5,"quote":null,"rates":[{"date":"2025-03-14","rate":1.1},{"date":"x","rate":1}]})" << 1 << true;
    }
    void malformed_rows_are_skipped()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        QFETCH(bool, readable);
        const Json j = Json::parse(answer.toStdString());
        const FxHistory h = read_fx_history(j);
        QCOMPARE(int(h.rates.size()), rows);
        // Each kept row has a date that reads, so turning rows into points loses none.
        QCOMPARE(int(h.points().size()), rows);
        // The raw answer goes along because a history with no rows cannot tell an empty answer
        // from one whose rows all failed.
        QCOMPARE(fx_history_readable(h, j), readable);
        // Only one case gives a single row, and it serves 5 and null as the codes: both read as
        // empty without costing the row.
        if (rows == 1) QVERIFY(h.base.isEmpty() && h.quote.isEmpty());
    }

    void pairs_of_codes_only()
    {
        QCOMPARE(fx_pair_text(QStringLiteral("USD"), QStringLiteral("EUR")), std::optional<QString>(QStringLiteral("USDEUR")));
        // Lower case, two letters, four letters, a sign and nothing at all: a code is exactly
        // three capital letters.
        for (const char* bad : {"usd", "US", "USDX", "U$D", ""}) {
            QVERIFY2(!is_currency_code(QLatin1String(bad)), bad);
            // One bad side is enough to refuse the pair, though EUR is good.
            QCOMPARE(fx_pair_text(QLatin1String(bad), QStringLiteral("EUR")), std::nullopt);
        }
    }
};

QTEST_MAIN(TestFxPayloads)
#include "test_fx_payloads.moc"
