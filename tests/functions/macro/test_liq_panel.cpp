// LIQ on the US dashboard recipe: millions scaled to billions once, the facility's 0 as a
// real print, the composite only on the weeks all three legs share and its index, the gap to
// the published reserves with its colour, the two RRP numbers, the bands' Δ52w sums, and the
// re-indexed preset (a leg that reads 0 on the first shared week cannot be re-indexed); then
// against the stand-in.
#include <QtTest>

#include <QComboBox>

#include "core/palette.h"
#include "dashboard_handed.h"
#include "functions/macro/liq_panel.h"
#include "support/client/detached_panel.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Weekly Wednesdays: week i of n, the newest one week ago.
QDate week(int i, int n) { return today().addDays(-7 * (n - i)); }

DatedValues weekly(const std::vector<double>& values, int skip = -1)
{
    DatedValues out;
    const int n = int(values.size());
    for (int i = 0; i < n; ++i)
        if (i != skip) out.push_back({week(i, n), values[std::size_t(i)]});
    return out;
}

}  // namespace

class TestLiqPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void scaling_and_the_two_rrps();
    void composite_gap_data();
    void composite_gap();
    void reindexed_preset();
    void loads_from_the_stand_in();

private:
    PanelFixture fx_;
};

void TestLiqPanel::scaling_and_the_two_rrps()
{
    auto p = handed<LiqPanel>(fx_);
    hand(*p, QStringLiteral("US.FED.ASSETS"), weekly({6900000, 7000000}));
    hand(*p, QStringLiteral("US.FED.RRP"), weekly({310000, 300000}));
    hand(*p, QStringLiteral("US.RRP.ON"), {{today().addDays(-1), 0.0}});
    const BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("7,000.0"));
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("+100.0"));
    QCOMPARE(m->index(10, 1).data().toString(), QStringLiteral("0.0"));  // the facility's 0 is a print
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("RRP o/n"))->first, QStringLiteral("0.00bn"));
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("assets"))->first, QStringLiteral("7,000bn"));
    QCOMPARE(rail_value(p.get(), "rrp_box", QStringLiteral("Balance sheet, all cp")), QStringLiteral("300.0 bn"));
    QCOMPARE(rail_value(p.get(), "rrp_box", QStringLiteral("Facility, domestic")), QStringLiteral("0.0 bn"));
    QCOMPARE(rail_value(p.get(), "rrp_box", QStringLiteral("Difference")), QStringLiteral("+300.0 bn"));
    // Without TGA there is no composite.
    QCOMPARE(rail_value(p.get(), "netliq_box", QStringLiteral("Index")), QStringLiteral("\u2014"));
    QCOMPARE(rail_value(p.get(), "gap_box", QStringLiteral("Gap")), QStringLiteral("\u2014"));
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("vs reserves")), std::make_optional(std::make_pair(QStringLiteral("\u2014"), WHITE)));
    // Bands sum their Δ52w; none has one yet.
    QCOMPARE(m->index(0, m->columnCount() - 1).data().toString(), QStringLiteral("no data"));
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("3/8 series with history")));
}

void TestLiqPanel::composite_gap_data()
{
    QTest::addColumn<double>("reserves");  // millions, every week
    QTest::addColumn<QString>("overstatement");
    QTest::addColumn<QString>("colour");
    // Assets 4,000, TGA 700 and RRP 300 bn: a composite of 3,000 bn.
    QTest::newRow("below the reserves") << 3200000.0 << "-200 bn" << UP_GREEN;
    QTest::newRow("above the reserves") << 2800000.0 << "+200 bn" << DOWN_RED;
}

void TestLiqPanel::composite_gap()
{
    QFETCH(double, reserves);
    QFETCH(QString, overstatement);
    QFETCH(QString, colour);
    auto p = handed<LiqPanel>(fx_);
    // Five weeks; TGA lacks the first and RRP the third, so the composite has weeks 1, 3, 4.
    hand(*p, QStringLiteral("US.FED.ASSETS"), weekly({3800000, 3900000, 3950000, 3980000, 4000000}));
    hand(*p, QStringLiteral("US.FED.TGA"), weekly({700000, 700000, 700000, 700000, 700000}, 0));
    hand(*p, QStringLiteral("US.FED.RRP"), weekly({300000, 300000, 300000, 300000, 300000}, 2));
    hand(*p, QStringLiteral("US.FED.RESERVES"), weekly(std::vector<double>(5, reserves)));
    const Series composite = p->net_liquidity_series();
    QCOMPARE(int(composite.size()), 3);
    QCOMPARE(composite.front().second, 2900.0);
    QCOMPARE(composite.back().second, 3000.0);
    QCOMPARE(rail_value(p.get(), "netliq_box", QStringLiteral("Index (100 at start)")), QStringLiteral("103.4"));
    QCOMPARE(rail_value(p.get(), "netliq_box", QStringLiteral("Weeks")), QStringLiteral("3"));
    QCOMPARE(rail_value(p.get(), "netliq_box", QStringLiteral("\u039452w")), QStringLiteral("\u2014"));
    QCOMPARE(rail_value(p.get(), "gap_box", QStringLiteral("assets \u2212 TGA \u2212 RRP")), QStringLiteral("3,000 bn"));
    QCOMPARE(rail_value(p.get(), "gap_box", QStringLiteral("Overstatement")), overstatement);
    QCOMPARE(rail_colour(p.get(), "gap_box", QStringLiteral("Overstatement")), colour);
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("vs reserves"))->second, colour);
    QCOMPARE(rail_value(p.get(), "gap_box", QStringLiteral("Missing term")), QStringLiteral("currency in circulation"));
}

void TestLiqPanel::reindexed_preset()
{
    auto p = handed<LiqPanel>(fx_);
    auto* presets = find_named<QComboBox>(p.get(), "preset_box");
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    auto* note = find_named<ElidedLabel>(p.get(), "chartNote");
    presets->setCurrentIndex(3);
    // The composite waits on its missing leg, by name.
    hand(*p, QStringLiteral("US.FED.RESERVES"), weekly({3000000, 3100000, 3200000, 3300000}));
    QVERIFY2(note->text().endsWith(QStringLiteral(" \u00b7 loading\u2026")), qPrintable(note->text()));
    hand(*p, QStringLiteral("US.FED.ASSETS"), weekly({6000000, 6000000, 6100000, 6200000}, 0));
    hand(*p, QStringLiteral("US.FED.TGA"), weekly({500000, 500000, 500000, 500000}));
    hand_failure(*p, QStringLiteral("US.FED.RRP"), ApiError{500, QStringLiteral("boom")});
    QVERIFY2(note->text().endsWith(QStringLiteral(" \u00b7 US.FED.RRP failed")), qPrintable(note->text()));
    QCOMPARE(chart->series_count(), 0);
    // Both legs pass through 100 on the composite's first week, reserves earlier drawn too.
    hand(*p, QStringLiteral("US.FED.RRP"), weekly({200000, 200000, 200000, 200000}));
    QCOMPARE(chart->series_count(), 2);
    QVERIFY(!note->text().contains(QStringLiteral("cannot re-index")));
    // A reserves print of 0 on the first shared week cannot be re-indexed.
    hand(*p, QStringLiteral("US.FED.RESERVES"), weekly({3000000, 0, 3200000, 3300000}));
    QCOMPARE(chart->series_count(), 1);
    QVERIFY2(note->text().endsWith(QStringLiteral(" \u00b7 cannot re-index")), qPrintable(note->text()));
}

void TestLiqPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<LiqPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    for (const QString& key : p->keys()) QVERIFY2(!p->points(key).empty(), qPrintable(key));
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("1 stale \u00b7 ")), qPrintable(p->status_label()->text()));
    // The composite overstates the published reserves by 1.5 to 2.8 trillion.
    const std::optional<LiqGap> gap = p->composite_gap();
    QVERIFY(gap);
    QVERIFY2(gap->overstatement > 1500 && gap->overstatement < 2800, qPrintable(QString::number(gap->overstatement)));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 3);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("liq")));
}

QTEST_MAIN(TestLiqPanel)
#include "test_liq_panel.moc"
