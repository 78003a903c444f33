// The company-side readers shared across categories: the commodity board, the company
// profile and the consensus estimates with their analyst snapshot.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "payloads/commodity_board.h"
#include "payloads/estimates_payloads.h"
#include "payloads/security_profile.h"

namespace {

using Json = nlohmann::ordered_json;

// Throws on text that is not JSON, so a slip in a fixture fails its test instead of reading as an
// empty answer. The ordered type also keeps the keys as written, which the horizon test relies on.
Json parse(const char* text) { return Json::parse(text); }

}  // namespace

class TestCompanyPayloads : public QObject {
    Q_OBJECT
private slots:
    void commodity_board_entries();
    // Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two
    // must be renamed together.
    void profile_fallbacks_data();
    void profile_fallbacks();
    void estimates_horizons_in_order();
    void analyst_counts_text_data();
    void analyst_counts_text();
};

void TestCompanyPayloads::commodity_board_entries()
{
    const CommodityBoard board = read_commodity_board(parse(R"({"commodities":[
        {"code":"XPTUSD","name":"Platinum","currency":"USD","unit":"troy oz","group":"Precious metals","last":null,
         "change":null,"change_pct":null,"date":null,"security_id":null},
        {"code":"XAUUSD","name":"Gold","currency":"USD","unit":"troy oz","group":null,"last":"2301.5","change":"1e999",
         "change_pct":0.55,"date":"2024-05-02","security_id":9501},
        {"code":"XAUUSD2","security_id":9501,"last":1},
        "not an entry"]})"));
    // Four entries go in: the bare string is dropped, while XAUUSD2 stays although it repeats an
    // id and lacks most fields.
    QCOMPARE(board.commodities.size(), 3);
    // A line without a security is a board row all the same, never matched by an id.
    QCOMPARE(board.commodities[0].code, QStringLiteral("XPTUSD"));
    QVERIFY(!board.commodities[0].security_id);
    QVERIFY(!board.commodities[0].last);
    // Id 0 is asked for because a null id read as 0 would answer here.
    QVERIFY(!board.entry_of(0));
    // The first entry of an id wins; a null group reads empty; a non-finite change is missing.
    const CommodityEntry* gold = board.entry_of(9501);
    // A failed QVERIFY leaves the slot, so the dereferences below never meet a null entry.
    QVERIFY(gold);
    QCOMPARE(gold->code, QStringLiteral("XAUUSD"));
    QCOMPARE(gold->group, QString());
    QCOMPARE(*gold->last, 2301.5);
    QVERIFY(!gold->change);
    QCOMPARE(*gold->change_pct, 0.55);
    QCOMPARE(gold->date, QStringLiteral("2024-05-02"));
    QVERIFY(!board.entry_of(9502));
}

void TestCompanyPayloads::profile_fallbacks_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("sector");
    QTest::addColumn<QString>("employees");
    QTest::addColumn<int>("restatements");  // -1: none
    QTest::addColumn<int>("officers");
    // The served 21000 becomes text without grouping, and the empty officer object still counts,
    // which makes 2.
    QTest::newRow("top level wins")
        << QByteArray(R"({"profile":{"sector":"Energy","employees":21000,"officers":[{"title":"CEO","name":"A"},{}]},"sector":"Oil & Gas","restatement_count":2})")
        << "Oil & Gas" << "21000" << 2 << 2;
    // An empty sector counts as not given, so the profile's Energy shows; employees sent as text
    // keep their comma, and a count of 0 reads as none, hence -1.
    QTest::newRow("empty top level falls back")
        << QByteArray(R"({"profile":{"sector":"Energy","employees":"21,000"},"sector":"","restatement_count":0})")
        << "Energy" << "21,000" << -1 << 0;
    QTest::newRow("profile null")
        << QByteArray(R"({"profile":null,"sector":"Energy","restatement_count":"3"})") << "Energy" << "" << 3 << 0;
    // Text in place of the officer list gives no officers, and 1.5 is refused rather than cut to
    // 1.
    QTest::newRow("restatements not whole")
        << QByteArray(R"({"profile":{"officers":"none"},"restatement_count":1.5})") << "" << "" << -1 << 0;
}

void TestCompanyPayloads::profile_fallbacks()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, sector);
    QFETCH(QString, employees);
    QFETCH(int, restatements);
    QFETCH(int, officers);
    const SecurityProfile p = read_security_profile(Json::parse(answer.toStdString()));
    QCOMPARE(p.sector_shown(), sector);
    QCOMPARE(p.employees, employees);
    QCOMPARE(p.restatements() ? int(*p.restatements()) : -1, restatements);
    QCOMPARE(p.officers.size(), officers);
}

void TestCompanyPayloads::estimates_horizons_in_order()
{
    // +1y is written before 0q to prove that the reader sets the order itself.
    const EstimatesPayload e = read_estimates(parse(R"({"horizons":{
        "+1y":{"period_end":"2025-12-31","eps_avg":"7.1","revenue_low":null},
        "9z":{"eps_avg":1},
        "0q":{"period_end":"2024-06-30","eps_avg":1.5,"eps_high":"abc"},
        "+1q":null},
      "analyst":null})"));
    // The count covers every key served, also the unknown 9z and the null +1q; only the two known
    // horizons that hold an object reach the list.
    QCOMPARE(e.horizon_entries, 4);
    QCOMPARE(e.horizons.size(), 2);
    QCOMPARE(e.horizons[0].first, QStringLiteral("0q"));
    QCOMPARE(e.horizons[1].first, QStringLiteral("+1y"));
    const EstimateHorizon& q = e.horizons[0].second;
    QCOMPARE(q.period_end, QStringLiteral("2024-06-30"));
    QCOMPARE(*q.value(QStringLiteral("eps_avg")), 1.5);
    // Present and unreadable: held, but missing; null: not held at all.
    QVERIFY(q.has(QStringLiteral("eps_high")) && !q.value(QStringLiteral("eps_high")));
    QVERIFY(!e.horizons[1].second.has(QStringLiteral("revenue_low")));
    QVERIFY(!e.analyst);

    QCOMPARE(read_estimates(parse(R"({"horizons":null})")).horizon_entries, 0);
}

void TestCompanyPayloads::analyst_counts_text_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<QString>("counts");
    // The counts run from strong buy to strong sell: 5, the text "10", 2, then null and 0, which
    // print alike.
    QTest::newRow("as sent, missing and zero as 0")
        << QByteArray(R"({"strong_buy":5,"buy":"10","hold":2,"sell":null,"strong_sell":0})") << "5/10/2/0/0";
    // Neither many nor inf is a finite number, and the three absent keys read as 0 too.
    QTest::newRow("unreadable as 0") << QByteArray(R"({"strong_buy":"many","buy":"inf"})") << "0/0/0/0/0";
    QTest::newRow("none") << QByteArray("{}") << "0/0/0/0/0";
}

void TestCompanyPayloads::analyst_counts_text()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(QString, counts);
    QCOMPARE(read_analyst_snapshot(Json::parse(snapshot.toStdString())).counts_text(), counts);
}

// Runs without an application object, so a reader that came to need one would not work here.
QTEST_APPLESS_MAIN(TestCompanyPayloads)
#include "test_company_payloads.moc"
