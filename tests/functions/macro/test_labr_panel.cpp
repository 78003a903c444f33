// LABR on the US dashboard recipe: its level and change formats on both sides of 1,000, the
// age of each print on the rail with its colour by age, the bands' youngest age, the slack
// block, the ribbon's abbreviated continued claims, and the quiet status line once every
// series is there; then against the stand-in.
#include <QtTest>

#include "core/palette.h"
#include "dashboard_handed.h"
#include "functions/macro/labr_panel.h"
#include "support/client/detached_panel.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

class TestLabrPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void formats_data();
    void formats();
    void release_ages_data();
    void release_ages();
    void bands_slack_ribbon_and_status();
    void loads_from_the_stand_in();

private:
    PanelFixture fx_;
};

void TestLabrPanel::formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("delta");
    QTest::newRow("a level of thousands") << 231500.4 << "231,500" << "+231,500";
    QTest::newRow("exactly one thousand") << 1000.0 << "1,000" << "+1,000";
    QTest::newRow("a negative thousand") << -1250.0 << "-1,250" << "-1,250";
    QTest::newRow("a rate") << 4.1 << "4.10" << "+4.10";
    QTest::newRow("a small change") << 12.5 << "12.50" << "+12.50";
    QTest::newRow("a small fall") << -0.3 << "-0.30" << "-0.30";
}

void TestLabrPanel::formats()
{
    QFETCH(double, value);
    QFETCH(QString, level);
    QFETCH(QString, delta);
    QCOMPARE(labr_level(value), level);
    QCOMPARE(labr_delta(value), delta);
    QCOMPARE(labr_level(QVariant()), QStringLiteral("\u2014"));
}

void TestLabrPanel::release_ages_data()
{
    QTest::addColumn<int>("days");  // the claims print's age; negative: in the future
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("two weeks") << 14 << "14d" << UP_GREEN;
    QTest::newRow("fifteen days") << 15 << "15d" << AMBER_DIM;
    QTest::newRow("sixty days") << 60 << "60d" << AMBER_DIM;
    QTest::newRow("sixty-one days") << 61 << "61d" << DOWN_RED;
    QTest::newRow("three days ahead") << -3 << "3d ahead" << UP_GREEN;
}

void TestLabrPanel::release_ages()
{
    QFETCH(int, days);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    auto p = handed<LabrPanel>(fx_);
    hand(*p, LabrPanel::INITIAL, {{today().addDays(-days - 7), 230000}, {today().addDays(-days), 231000}});
    QCOMPARE(p->print_age(LabrPanel::INITIAL), std::optional<long long>(days));
    QCOMPARE(rail_value(p.get(), "release_box", QStringLiteral("Claims (weekly)")), text);
    QCOMPARE(rail_colour(p.get(), "release_box", QStringLiteral("Claims (weekly)")), colour);
    // A release without data reads "—" in the caption colour.
    QCOMPARE(rail_value(p.get(), "release_box", QStringLiteral("JOLTS")), QStringLiteral("\u2014"));
    QCOMPARE(rail_colour(p.get(), "release_box", QStringLiteral("JOLTS")), AMBER_DIM);
    QCOMPARE(rail_value(p.get(), "release_box", QStringLiteral("Ranking")), QStringLiteral("timeliest first"));
}

void TestLabrPanel::bands_slack_ribbon_and_status()
{
    auto p = handed<LabrPanel>(fx_);
    // Claims band: ages 7, 12 and none.
    hand(*p, LabrPanel::INITIAL, {{today().addDays(-14), 225000}, {today().addDays(-7), 231000}});
    hand(*p, QStringLiteral("US.CLAIMS.INITIAL.MA4"), {{today().addDays(-12), 228000}});
    // JOLTS band: one print two days ahead.
    hand(*p, QStringLiteral("US.JOLTS.OPENINGS"), {{today().addDays(2), 7400}});
    hand(*p, QStringLiteral("US.UNEMP"), {{today().addDays(-40), 4.1}});
    const BoardModel* m = find_named<BoardModel>(p.get(), "board");
    const int last = m->columnCount() - 1;
    QCOMPARE(m->index(0, last).data().toString(), QStringLiteral("7d"));
    QCOMPARE(m->index(4, last).data().toString(), QStringLiteral("-2d"));
    QCOMPARE(m->index(10, last).data().toString(), QStringLiteral("no data"));
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("231,000"));
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("+6,000"));
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("claims"));
    QCOMPARE(m->index(1, last).data().toString(), QStringLiteral("7d"));

    // U-3 without U-6: the gap is missing.
    QCOMPARE(rail_value(p.get(), "slack_box", QStringLiteral("U-3")), QStringLiteral("4.1 %"));
    QCOMPARE(rail_value(p.get(), "slack_box", QStringLiteral("U-6")), QStringLiteral("\u2014"));
    QCOMPARE(rail_value(p.get(), "slack_box", QStringLiteral("U-6 \u2212 U-3")), QStringLiteral("\u2014"));
    hand(*p, QStringLiteral("US.UNEMP.U6"), {{today().addDays(-40), 7.85}});
    QCOMPARE(rail_value(p.get(), "slack_box", QStringLiteral("U-6 \u2212 U-3")), QStringLiteral("+3.8 pp"));

    // Continued claims of about 1.9 million read abbreviated on the ribbon.
    hand(*p, QStringLiteral("US.CLAIMS.CONTINUED"), {{today().addDays(-14), 1907000}});
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("continued"))->first, QStringLiteral("1.91M"));
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("U-3"))->first, QStringLiteral("4.1%"));
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("JOLTS age"))->first, QStringLiteral("2d ahead"));
    QCOMPARE(rail_value(p.get(), "claims_box", QStringLiteral("Continued")), QStringLiteral("1,907,000"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("6/16 series with history"));

    // Every series there, none stale, no error: the quiet line with the claims' age.
    for (const QString& key : p->keys())
        if (p->points(key).empty()) hand(*p, key, {{today().addDays(-30), 1.0}});
    QCOMPARE(p->status_label()->text(), QStringLiteral("16 series \u00b7 claims 7d old"));
    QVERIFY(p->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN);
    // Any error takes its place.
    hand_failure(*p, QStringLiteral("latest"), ApiError{500, QStringLiteral("boom")});
    QCOMPARE(p->status_label()->text(), QStringLiteral("latest: 500: boom"));
}

void TestLabrPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<LabrPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    for (const QString& key : p->keys()) QVERIFY2(!p->points(key).empty(), qPrintable(key));
    // The median duration feed is overdue on the stand-in.
    QVERIFY2(p->status_label()->text() == QStringLiteral("1 stale"), qPrintable(p->status_label()->text()));
    // Claims are a week or so old, the employment report weeks, JOLTS the same month basis.
    const std::optional<long long> claims = p->print_age(LabrPanel::INITIAL);
    QVERIFY(claims && *claims >= 2 && *claims <= 14);
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 2);
    QVERIFY(!find_named<MultiLineChart>(p.get(), "chart")->shading_spans().empty());
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("labr")));
}

QTEST_MAIN(TestLabrPanel)
#include "test_labr_panel.moc"
