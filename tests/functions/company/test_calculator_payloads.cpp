// The readers of the dividend history and the cost-of-capital build-up on malformed answers:
// wrong member types, nulls, non-finite and huge numbers, missing members and blocks, and
// answers that are not objects at all. Nothing may fail, and every unreadable value is
// missing, never 0.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/company/dividends_payload.h"
#include "functions/company/wacc_payload.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

// Feeds malformed JSON to two readers, one table row at a time. Qt runs each test slot once for
// every row that the slot of the same name with the _data suffix adds, and the row's columns are
// fetched by name. Dividend rows carry expected counts, because usable entries must survive next
// to unreadable ones. The WACC rows carry only the answer: none of them holds a readable value, so
// one set of assertions fits them all.
class TestCalculatorPayloads : public QObject {
    Q_OBJECT
private slots:
    void dividends_data();
    void dividends();
    void wacc_data();
    void wacc();
};

void TestCalculatorPayloads::dividends_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("dividends");
    // Compared with paid_count(), which can be lower than the number of dividends read.
    QTest::addColumn<int>("paid");
    QTest::addColumn<int>("splits");
    QTest::addColumn<QString>("currency");
    QTest::newRow("not an object") << QByteArray("[1,2,3]") << 0 << 0 << 0 << "";
    QTest::newRow("null") << QByteArray("null") << 0 << 0 << 0 << "";
    QTest::newRow("lists of the wrong type") << QByteArray(R"({"dividends":{"a":1},"splits":"none","currency":5})") << 0 << 0
                                             << 0 << "";
    // List entries that are not objects are dropped, not kept as blank events, so both counts stay
    // 0.
    QTest::newRow("rows that are not objects") << QByteArray(R"({"dividends":[1,"x",null,[]],"splits":[true]})") << 0 << 0
                                               << 0 << "";
    // An object row is kept even when its members cannot be read: one dividend and one split
    // remain, and the readable top-level currency still comes through.
    QTest::newRow("wrong member types")
        << QByteArray(R"({"dividends":[{"ex_date":20240101,"amount":"abc","amount_adj":true,"currency":["NOK"]}],
                          "splits":[{"ex_date":null,"ratio":"4:1"}],"currency":"NOK"})")
        << 1 << 1 << 1 << "NOK";
    // All five dividends are kept but one counts as paid: 1e308 still fits a double, while "1e999"
    // overflows and "1,5" has a decimal comma.
    QTest::newRow("non-finite and huge")
        << QByteArray(R"({"dividends":[{"ex_date":"2024-01-02","amount_adj":"inf"},{"ex_date":"2024-02-02","amount_adj":"1e999"},
                          {"ex_date":"2024-03-02","amount_adj":"nan"},{"ex_date":"2024-04-02","amount_adj":1e308},
                          {"ex_date":"2024-05-02","amount_adj":"1,5"}],"splits":[{"ratio":"-inf"}]})")
        << 5 << 1 << 1 << "";
    QTest::newRow("decimal text") << QByteArray(R"({"dividends":[{"ex_date":"2024-01-02","amount_adj":" 0.25 "}]})") << 1 << 1
                                  << 0 << "";
}

void TestCalculatorPayloads::dividends()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, dividends);
    QFETCH(int, paid);
    QFETCH(int, splits);
    QFETCH(QString, currency);
    // Json::parse throws on broken syntax, so every row must be valid JSON that is wrong only in
    // shape or type.
    const DividendsPayload p = read_dividends(Json::parse(answer.toStdString()));
    QCOMPARE(int(p.dividends.size()), dividends);
    QCOMPARE(p.paid_count(), paid);
    QCOMPARE(int(p.splits.size()), splits);
    QCOMPARE(p.currency, currency);
    for (const DividendEvent& d : p.dividends) {
        if (d.amount) QVERIFY(std::isfinite(*d.amount));
        if (d.amount_adj) QVERIFY(std::isfinite(*d.amount_adj));
    }
    for (const SplitEvent& s : p.splits) QVERIFY(!s.ratio || std::isfinite(*s.ratio));
    // A number is not a date, a list not a currency, unreadable text no amount.
    if (answer.contains("20240101")) {
        // Only the "wrong member types" row contains 20240101. A failed QCOMPARE leaves the
        // function, so index 0 exists in both lists here.
        QVERIFY(p.dividends[0].ex_date.isEmpty());
        QVERIFY(!p.dividends[0].amount);
        QVERIFY(p.dividends[0].currency.isEmpty());
        QVERIFY(!p.splits[0].ratio);
    }
}

void TestCalculatorPayloads::wacc_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("not an object") << QByteArray("\"wacc\"");
    QTest::newRow("blocks of the wrong type") << QByteArray(R"({"inputs":[1],"outputs":"x","assumptions":7,"sources":[],"notes":{}})");
    // The blocks are objects here and only their members are wrong. The number 978 must not turn
    // into the text "978".
    QTest::newRow("wrong member types")
        << QByteArray(R"({"inputs":{"beta":"high","rf":[0.04],"erp":{"v":1},"equity_mv":"big"},
                          "outputs":{"cost_of_equity":"abc"},
                          "assumptions":{"reporting_currency":978,"country":null,"sovereign_edition":{},"benchmark":1,
                                         "beta_window_years":"five","constant_erp":"x"},
                          "sources":{"beta":5,"rf":null},"notes":[1,null,{"t":"x"}]})");
    // The values are quoted because JSON has no literal for infinity or NaN, and the parser itself
    // would reject a bare 1e999 as out of range.
    QTest::newRow("non-finite")
        << QByteArray(R"({"inputs":{"beta":"inf","rf":"-inf","erp":"nan","equity_mv":"1e999","debt":"-1e999"},
                          "outputs":{"cost_of_equity":"1e400"},"assumptions":{"statutory_tax_rate":"inf"}})");
}

void TestCalculatorPayloads::wacc()
{
    QFETCH(QByteArray, answer);
    const WaccPayload p = read_wacc(Json::parse(answer.toStdString()));
    // Members that a row never mentions are checked too, so absent and unreadable must look the
    // same.
    for (const std::optional<double>* v : {&p.beta, &p.rf, &p.erp, &p.country_risk_premium, &p.cost_of_debt, &p.tax_rate,
                                           &p.equity_mv, &p.debt, &p.cost_of_equity, &p.constant_erp,
                                           &p.beta_window_years, &p.statutory_tax_rate_pct})
        QVERIFY(!v->has_value());
    QVERIFY(p.reporting_currency.isEmpty());
    QVERIFY(p.country.isEmpty());
    QVERIFY(!p.benchmark);
    QVERIFY(!p.sovereign_edition);
    // A source whose value is not text is left out entirely, not kept as a key with an empty
    // value.
    QVERIFY(p.sources.isEmpty());
    QVERIFY(p.notes.isEmpty());
}

// The readers need no widgets, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestCalculatorPayloads)
#include "test_calculator_payloads.moc"
