// The curve readers and tenor functions: malformed and mistyped answers read as missing and
// never crash, tenors label and tick as the curve panels show them, and only plain codes may
// enter a curve path.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>

#include "payloads/curve_payloads.h"

using Json = nlohmann::ordered_json;

class TestCurvePayloads : public QObject {
    Q_OBJECT
private slots:
    void snapshot_reads_both_wire_forms();
    void malformed_snapshots_data();
    void malformed_snapshots();
    void malformed_histories_data();
    void malformed_histories();
    void tenor_labels_data();
    void tenor_labels();
    void log_tenor_ticks_of_a_full_curve();
    void country_codes_data();
    void country_codes();
    void meta_countries_keep_only_plain_codes();
    void typed_lookback_over_read_rows();
};

void TestCurvePayloads::snapshot_reads_both_wire_forms()
{
    const Json a = Json::parse(R"({"country":"US","date":"2025-03-14","points":[
        {"tenor_months":3,"rate":"4.420"},{"tenor_months":"24","rate":4.1},{"tenor_months":120,"rate":null},
        {"tenor_months":360,"rate":" 4.9 "}]})");
    const CurveSnapshot s = read_curve_snapshot(a);
    QCOMPARE(s.country, QStringLiteral("US"));
    QCOMPARE(s.date, QStringLiteral("2025-03-14"));
    // All four points stay, since a point needs only a readable tenor; the text tenor "24" and the
    // padded rate " 4.9 " read like plain numbers.
    QCOMPARE(s.points.size(), 4);
    QCOMPARE(s.tenors(), (std::vector<int>{3, 24, 120, 360}));  // the null rate's tenor counts
    // The two vectors run in parallel: with 120 left out, index 2 is the 360-month rate.
    const auto [tenors, rates] = curve_points(s);
    QCOMPARE(tenors, (std::vector<int>{3, 24, 360}));  // the null rate is left out, never 0
    QCOMPARE(rates[0], 4.42);
    QCOMPARE(rates[2], 4.9);
    QCOMPARE(curve_rates(s).value(24), 4.1);
    // contains() is asked because value() would give a default 0 for a missing tenor, which looks
    // like a rate.
    QVERIFY(!curve_rates(s).contains(120));
}

void TestCurvePayloads::malformed_snapshots_data()
{
    QTest::addColumn<QString>("answer");
    // points counts the points with a valid tenor, usable those that also have a finite rate.
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("usable");
    QTest::newRow("not an object") << R"([1,2,3])" << 0 << 0;
    QTest::newRow("points not a list") << R"({"points":{"tenor_months":3}})" << 0 << 0;
    QTest::newRow("points of numbers") << R"({"points":[1,"x",null]})" << 0 << 0;
    // A tenor that is not a positive whole number of months drops its whole point, readable rate
    // or not; 1.5 is not cut to 1.
    QTest::newRow("fractional tenor") << R"({"points":[{"tenor_months":1.5,"rate":4}]})" << 0 << 0;
    QTest::newRow("boolean tenor") << R"({"points":[{"tenor_months":true,"rate":4}]})" << 0 << 0;
    QTest::newRow("zero and negative tenors") << R"({"points":[{"tenor_months":0,"rate":4},{"tenor_months":-3,"rate":4}]})" << 0 << 0;
    // 1e300 is whole but far beyond the range of an int, so it must be refused before any
    // conversion.
    QTest::newRow("huge tenor") << R"({"points":[{"tenor_months":1e300,"rate":4}]})" << 0 << 0;
    // The tenors are good here, so three points stay and none is usable; 1e999 is too large for a
    // double.
    QTest::newRow("non-finite rates") << R"({"points":[{"tenor_months":3,"rate":"inf"},{"tenor_months":6,"rate":"1e999"},{"tenor_months":12,"rate":"nan"}]})" << 3 << 0;
    QTest::newRow("rate of wrong types") << R"({"points":[{"tenor_months":3,"rate":[4]},{"tenor_months":6,"rate":{"v":4}},{"tenor_months":12,"rate":"4,2"}]})" << 3 << 0;
    QTest::newRow("country and date of wrong types") << R"({"country":5,"date":[],"points":[{"tenor_months":"3","rate":"4"}]})" << 1 << 1;
}

void TestCurvePayloads::malformed_snapshots()
{
    QFETCH(QString, answer);
    QFETCH(int, points);
    QFETCH(int, usable);
    const CurveSnapshot s = read_curve_snapshot(Json::parse(answer.toStdString()));
    QCOMPARE(int(s.points.size()), points);
    QCOMPARE(int(curve_points(s).first.size()), usable);
    QVERIFY(s.country.isEmpty() || s.country == QStringLiteral("US"));
}

void TestCurvePayloads::malformed_histories_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("tenors");
    QTest::addColumn<int>("rows_of_first");
    QTest::addColumn<int>("readable_of_first");
    QTest::newRow("tenors not an object") << R"({"tenors":[["3",[]]]})" << QList<int>{} << 0 << 0;
    // The tenor is the key itself, so a key that is not a positive whole number takes its rows
    // with it.
    QTest::newRow("keys not months") << R"({"tenors":{"abc":[],"3.5":[],"0":[],"-12":[]}})" << QList<int>{} << 0 << 0;
    // A tenor whose rows are not a list is left out altogether, unlike 3 in the next case, whose
    // empty list keeps it.
    QTest::newRow("rows not a list") << R"({"tenors":{"3":{"date":"2025-01-01"}}})" << QList<int>{} << 0 << 0;
    QTest::newRow("rows of mixed kinds")
        << R"({"tenors":{"24":[1,{"date":"2025-01-02","rate":"4.1"},{"date":"2025-01-03","rate":null},{"date":"2025-01-06","rate":"1e999"}],"3":[]}})"
        << QList<int>{3, 24} << 0 << 1;
}

void TestCurvePayloads::malformed_histories()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, tenors);
    QFETCH(int, rows_of_first);
    QFETCH(int, readable_of_first);
    const CurveHistory h = read_curve_history(Json::parse(answer.toStdString()));
    QCOMPARE(h.tenors.keys(), tenors);
    // first() must not be called on an empty map. The checks below also fix 24 as a tenor with
    // three rows, so a new case that expects tenors has to serve it that way.
    if (tenors.isEmpty()) return;
    QCOMPARE(int(h.tenors.first().size()), rows_of_first);
    const curves::DatedRates& rows = h.tenors.value(24);
    QCOMPARE(int(rows.size()), 3);  // the number is no row; null and non-finite rates stay as gaps
    int readable = 0;
    for (const curves::DatedRate& r : rows) readable += r.value ? 1 : 0;
    // Counts the rows of tenor 24, whereas rows_of_first is held against the lowest tenor, 3: of
    // 4.1, null and 1e999 only 4.1 reads, so 1.
    QCOMPARE(readable, readable_of_first);
}

void TestCurvePayloads::tenor_labels_data()
{
    QTest::addColumn<int>("months");
    QTest::addColumn<QString>("label");
    QTest::newRow("1") << 1 << "1M";
    QTest::newRow("11") << 11 << "11M";
    QTest::newRow("12") << 12 << "1Y";
    QTest::newRow("18 rounds down") << 18 << "1Y";
    QTest::newRow("120") << 120 << "10Y";
    QTest::newRow("360") << 360 << "30Y";
}

void TestCurvePayloads::tenor_labels()
{
    QFETCH(int, months);
    QFETCH(QString, label);
    QCOMPARE(tenor_label(months), label);
}

void TestCurvePayloads::log_tenor_ticks_of_a_full_curve()
{
    const std::vector<int> stored{1, 2, 3, 4, 6, 12, 24, 36, 60, 84, 120, 240, 360};
    // Fourteen tenors go in, out of order and with 24 twice; thirteen ticks come out, sorted and
    // without the repeat.
    const auto ticks = log_tenor_ticks({360, 1, 2, 3, 4, 6, 12, 24, 36, 60, 84, 120, 240, 24});
    QCOMPARE(ticks.size(), stored.size());
    QStringList labels;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        QCOMPARE(ticks[i].first, std::log(double(stored[i])));
        labels << ticks[i].second;
    }
    QCOMPARE(labels, (QStringList{"1M", "2M", "3M", "4M", "6M", "1Y", "2Y", "3Y", "5Y", "7Y", "10Y", "20Y", "30Y"}));
    QCOMPARE(tenor_union({3, 120}, {24, 3}), (std::vector<int>{3, 24, 120}));
    QVERIFY(curve_falls({4.4, 4.0, 3.9}));
    QVERIFY(!curve_falls({3.9, 4.4}));
}

void TestCurvePayloads::country_codes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("path");
    QTest::newRow("US") << "US" << "/v1/curves/US/history";
    QTest::newRow("US-HQM") << "US-HQM" << "/v1/curves/US-HQM/history";
    QTest::newRow("digits") << "2Y" << "/v1/curves/2Y/history";
    QTest::newRow("sixteen") << "ABCDEFGHIJKLMNOP" << "/v1/curves/ABCDEFGHIJKLMNOP/history";
    QTest::newRow("seventeen") << "ABCDEFGHIJKLMNOPQ" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("lower case") << "us" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
    // The code becomes a segment of the request path, so a slash, a dot pair or an escaped slash
    // could point the request elsewhere.
    QTest::newRow("slash") << "US/../X" << "";
    QTest::newRow("percent") << "US%2F" << "";
    QTest::newRow("blank") << "U S" << "";
    QTest::newRow("non-ASCII letter") << QStringLiteral("NÖ") << "";
}

void TestCurvePayloads::country_codes()
{
    QFETCH(QString, code);
    QFETCH(QString, path);
    // The check and the path builder must agree: a path comes back exactly when the code is
    // accepted.
    QCOMPARE(is_curve_country(code), !path.isEmpty());
    QCOMPARE(curve_path(code, QStringLiteral("/history")).value_or(QString()), path);
}

void TestCurvePayloads::meta_countries_keep_only_plain_codes()
{
    // Ten entries leave four, in order of first appearance: the number, the null, the repeated US
    // and the three codes that are not plain go.
    const Json meta = Json::parse(R"({"curve_countries":["US","..","NO",5,null,"US","us","KR","A/B","US-HQM"]})");
    QCOMPARE(meta_curve_countries(&meta), (QStringList{"US", "NO", "KR", "US-HQM"}));
    QVERIFY(meta_curve_countries(nullptr).isEmpty());
    const Json wrong = Json::parse(R"({"curve_countries":"US"})");
    QVERIFY(meta_curve_countries(&wrong).isEmpty());
}

void TestCurvePayloads::typed_lookback_over_read_rows()
{
    // Thursday, Friday, then Monday; a gap on Friday is passed over.
    const curves::DatedRates rows{{"2025-03-06", 4.0}, {"2025-03-07", std::nullopt}, {"2025-03-10", 4.2}};
    // The result is an index into the rows: one step back from Monday passes Friday's gap and
    // lands on Thursday, row 0.
    QCOMPARE(*curves::lookback(rows, 1), std::size_t(0));
    // (4.2 - 4.0) * 100 = 20 basis points; the tolerance is there because 4.2 and the difference
    // are not exact in binary.
    QVERIFY(std::abs(*curves::delta_bp(rows, 1) - 20.0) < 1e-9);
    // Too short a history gives no value instead of the change from the oldest row.
    QVERIFY(!curves::delta_bp(rows, 5));
    // With the newest rate missing there is no change to give; the end point does not move back to
    // an older row.
    const curves::DatedRates last_missing{{"2025-03-06", 4.0}, {"2025-03-10", std::nullopt}};
    QVERIFY(!curves::delta_bp(last_missing, 1));
    const curves::DatedRates undated{{"2025-03-06", 4.0}, {"soon", 4.2}};
    QVERIFY(!curves::lookback(undated, 1));
    QVERIFY(!curves::lookback(curves::DatedRates{{"2025-03-06", 4.0}}, 0));
}

QTEST_MAIN(TestCurvePayloads)
#include "test_curve_payloads.moc"
