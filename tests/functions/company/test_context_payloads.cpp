// The company context readers on malformed and mistyped answers: wrong member types, nulls,
// non-finite and huge numbers, missing members and the wrong kind of document read as
// missing (never as zero, never a crash), decimal text reads as its number, and an answer of
// the wrong types says so (readable false) so its panel shows "malformed answer".
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/company/context_payloads.h"
#include "functions/company/qscr_payload.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

class TestContextPayloads : public QObject {
    Q_OBJECT
private slots:
    void malformed_documents_data();
    void malformed_documents();
    void members_of_the_wrong_kind();
    void decimal_text_and_non_finite();
};

void TestContextPayloads::malformed_documents_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("null") << "null";
    QTest::newRow("array") << "[1,2,3]";
    QTest::newRow("number") << "1e999";
    QTest::newRow("string") << "\"rows\"";
    QTest::newRow("empty object") << "{}";
    QTest::newRow("lists as objects") << R"({"rows":{},"windows":{},"points":{},"lines":{},"pairs":{},"items":{},"lags":{}})";
    QTest::newRow("lists of scalars") << R"({"rows":[1,null,"x"],"windows":[true],"points":[[]],"lines":[7],"pairs":[null],"lags":["x"]})";
}

void TestContextPayloads::malformed_documents()
{
    QFETCH(QString, body);
    const Json answer = Json::parse(body.toStdString(), nullptr, false);
    QVERIFY(read_valuation_context(answer).rows.isEmpty());
    QVERIFY(!basis_gap(read_valuation_context(answer)));
    QVERIFY(read_liquidity(answer).windows.isEmpty());
    QVERIFY(read_share_history(answer).points.isEmpty());
    QVERIFY(read_cross_listings(answer).lines.isEmpty());
    QVERIFY(read_cross_listings(answer).pairs.isEmpty());
    QVERIFY(read_filings(answer).rows.isEmpty());
    QVERIFY(read_quality(answer).checks.isEmpty());
    // Nothing was served, so nothing of the wrong type was: an empty answer is no fault.
    QVERIFY(read_liquidity(answer).readable && read_filings(answer).readable);
}

void TestContextPayloads::members_of_the_wrong_kind()
{
    // Every member typed wrongly: numbers as objects, texts as numbers, flags as texts.
    const Json v = Json::parse(R"({"rows":[{"key":5,"current":{},"snapshot":[1],"history":"x","peers":7}]})");
    const ValuationContextPayload vc = read_valuation_context(v);
    QCOMPARE(vc.rows.size(), 1);
    QVERIFY(!vc.rows[0].current && !vc.rows[0].snapshot && !vc.rows[0].history.percentile);
    QVERIFY(!vc.readable);

    const Json l = Json::parse(R"({"windows":[{"label":1,"sessions":"many","adv_turnover":{},"spread_pairs":{}}],
                                    "notional":[1],"participation":"x"})");
    const LiquidityPayload lq = read_liquidity(l);
    QVERIFY(!lq.readable);
    QVERIFY(!lq.windows[0].sessions && !lq.windows[0].adv_turnover && !lq.windows[0].spread_pairs);
    QVERIFY(!lq.notional && !lq.participation);

    const Json x = Json::parse(R"({"lines":[{"security_id":"1001","symbol":5,"is_primary":"yes","close":"abc"}],
                                    "pairs":[{"security_id":1.5,"par":"true","history":{"day":1}}]})");
    const CrossListingsPayload cl = read_cross_listings(x);
    QVERIFY(!cl.lines[0].is_primary && !cl.lines[0].close && cl.lines[0].symbol.isEmpty());
    QVERIFY(!cl.pairs[0].par && cl.pairs[0].history.isEmpty());

    const Json f = Json::parse(R"({"rows":[{"accession_number":7,"lag_days":"late","exhibits":{},"sections":"s","url":3}],
                                    "counts":{"10-K":"x","8-K":[2]},"forms":[1,"10-K",null]})");
    const FilingsPayload fp = read_filings(f);
    QVERIFY(!fp.readable);
    QVERIFY(!fp.rows[0].lag_days && fp.rows[0].exhibits.isEmpty() && fp.rows[0].sections.isEmpty() && fp.rows[0].url.isEmpty());
    QCOMPARE(fp.forms, QStringList{QStringLiteral("10-K")});
    QVERIFY(!fp.counts.value(QStringLiteral("10-K")) && !fp.counts.value(QStringLiteral("8-K")));

    const Json s = Json::parse(R"({"points":[{"period_end":20250930,"shares":{},"change":"-"}],"summary":[1]})");
    const ShareHistoryPayload sh = read_share_history(s);
    QVERIFY(!sh.readable);
    QVERIFY(!sh.points[0].shares && !sh.points[0].change && !sh.shares);

    const QualityPayload q = read_quality(Json::parse(R"({"piotroski":{"score":"x","signals":[{"group":3,"passed":"no"}]}})"));
    QVERIFY(!q.readable);
    QVERIFY(!q.score && !q.checks[0].passed);
}

void TestContextPayloads::decimal_text_and_non_finite()
{
    const Json l = Json::parse(R"({"windows":[{"label":"1M","adv_turnover":"9.87e9","days_to_liquidate":"inf",
                                                "amihud":1e308,"zero_volume_pct":"nan","spread_pairs":"251"}]})");
    const LiquidityWindow w = read_liquidity(l).windows[0];
    QCOMPARE(w.adv_turnover.value_or(0), 9.87e9);
    QVERIFY(!w.days_to_liquidate && !w.zero_volume_pct);
    QCOMPARE(w.amihud.value_or(0), 1e308);
    QVERIFY(!parse_notional(QStringLiteral("1e999")) && !parse_notional(QStringLiteral("-inf")));
    QCOMPARE(parse_notional(QStringLiteral("25 000 000")).value_or(0), 2.5e7);

    // A snapshot against a zero or negative reading leaves no gap, and a huge one is finite.
    const Json v = Json::parse(R"({"rows":[{"key":"ev_ebit","current":-3,"snapshot":5},{"key":"pb","current":"1e-300","snapshot":1e300}]})");
    const auto gap = basis_gap(read_valuation_context(v));
    QVERIFY(!gap || std::isfinite(gap->first));
}

QTEST_MAIN(TestContextPayloads)
#include "test_context_payloads.moc"
