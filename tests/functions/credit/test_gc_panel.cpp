// GC against the stand-in: the HQM curve and the treasury curve of its date on one log-tenor
// chart, the spread at the tenors both store, the treasury leg's failure leaving the HQM curve
// up, and the HQM request's own failures.
#include <QtTest>

#include <QTableView>

#include <algorithm>

#include "functions/curve_panel_harness.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "support/fault_rows.h"
#include "functions/credit/gc_panel.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_axis.h"

using functions::credit::GcPanel;
using functions::credit::GcSpreadRow;
using functions::credit::GcSpreadModel;

namespace {

const GcSpreadModel& spreads(const GcPanel& gc) { return *find_named<GcSpreadModel>(gc, "spread_model"); }
const MultiLineChart& chart(const GcPanel& gc) { return *find_named<MultiLineChart>(gc, "chart"); }

// The HQM date the status line leads with ("HQM 2025-01-31 vs UST …").
QString hqm_date(const GcPanel& gc) { return gc.status_label()->text().section(QLatin1Char(' '), 1, 1); }

// Every label the chart's bottom axis holds, as an axis long enough to draw them all would.
QStringList tick_labels(const GcPanel& gc)
{
    const std::shared_ptr<plot::AxisHooks> hooks = chart(gc).plot()->bottom_axis()->hooks();
    const std::vector<plot::TickLevel> all = hooks->tick_values(-1e12, 1e12, 1.0);
    if (all.empty() || all.front().positions.empty()) return {};
    const auto [lo, hi] = std::minmax_element(all.front().positions.begin(), all.front().positions.end());
    // Over the span of the ticks themselves, on an axis wide enough that no label crowds another.
    const std::vector<plot::TickLevel> levels = hooks->tick_values(*lo, *hi, 1e6);
    return hooks->tick_strings(levels.front().positions, 1.0, levels.front().spacing);
}

}  // namespace

class TestGcPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void spread_text_data();
    void spread_text();
    void shared_tenors_only();
    void hqm_against_the_treasury_of_its_date();
    void treasury_leg_failure_keeps_the_hqm_curve();
    void hqm_failures_data();
    void hqm_failures();

private:
    CurvePanelHarness harness_;
};

void TestGcPanel::spread_text_data()
{
    QTest::addColumn<double>("bp");
    QTest::addColumn<QString>("text");
    QTest::newRow("just below zero") << -0.3 << "-0";
    QTest::newRow("zero") << 0.0 << "+0";
    QTest::newRow("wide") << 1234.4 << "+1234";
    QTest::newRow("negative") << -87.6 << "-88";
}

void TestGcPanel::spread_text()
{
    QFETCH(double, bp);
    QFETCH(QString, text);
    QCOMPARE(functions::credit::gc_spread_text(bp), text);
}

void TestGcPanel::shared_tenors_only()
{
    CurveSnapshot hqm{QStringLiteral("US-HQM"), QStringLiteral("2025-01-31"), {{6, 4.8}, {120, 5.8}, {300, 6.1}}};
    CurveSnapshot ust{QStringLiteral("US"), QStringLiteral("2025-01-30"), {{1, 4.3}, {120, 4.6}, {300, std::nullopt}}};
    const QList<GcSpreadRow> rows = functions::credit::gc_spread_rows(hqm, ust);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].tenor_months, 120);
    QVERIFY(std::abs(rows[0].spread_bp() - 120.0) < 1e-9);
}

void TestGcPanel::hqm_against_the_treasury_of_its_date()
{
    auto gc = harness_.open<GcPanel>({QStringLiteral("CORP")});
    QTRY_VERIFY_WITH_TIMEOUT(spreads(*gc).rowCount() > 0, 15000);
    QCOMPARE(gc->display_title(), QStringLiteral("GC CORP"));
    const QString hqm = hqm_date(*gc);
    const QDate month_end = QDate::fromString(hqm, Qt::ISODate);
    QCOMPARE(month_end.day(), month_end.daysInMonth());
    // The treasury curve is the one of the HQM date, or of the last trading day before it.
    const nlohmann::ordered_json ust = harness_.get(QStringLiteral("/v1/curves/US?date=%1").arg(hqm));
    const QString ust_date = QString::fromStdString(ust["date"].get<std::string>());
    QVERIFY(ust_date <= hqm);
    QCOMPARE(gc->status_label()->text(), QStringLiteral("HQM %1 vs UST %2 · 9 shared tenors").arg(hqm, ust_date));
    QCOMPARE(chart(*gc).series_count(), 2);
    QCOMPARE(spreads(*gc).rowCount(), 9);
    // Tenors only one curve stores get a tick and no row: 1M (UST) and 25Y (HQM).
    const QStringList ticks = tick_labels(*gc);
    QVERIFY(ticks.contains(QStringLiteral("1M")) && ticks.contains(QStringLiteral("25Y")));
    QCOMPARE(spreads(*gc).index(0, 0).data().toString(), QStringLiteral("6M"));
    QVERIFY(spreads(*gc).index(0, 1).data().toString().endsWith(QLatin1Char('%')));
    QVERIFY(spreads(*gc).index(0, 3).data().toString().startsWith(QLatin1Char('+')));
    const QStringList lines = gc->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Tenor,HQM,UST,Spread bp"));
    QCOMPARE(lines.size(), 10);
}

void TestGcPanel::treasury_leg_failure_keeps_the_hqm_curve()
{
    auto gc = harness_.open<GcPanel>();
    QTRY_VERIFY_WITH_TIMEOUT(spreads(*gc).rowCount() > 0, 15000);
    const QString hqm = hqm_date(*gc);
    QVERIFY(QDate::fromString(hqm, Qt::ISODate).isValid());
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/US"), QStringLiteral("500"), 0, true));
    gc->reload();
    QTRY_VERIFY_WITH_TIMEOUT(gc->status_label()->text().contains(QStringLiteral("UST leg unavailable")), 15000);
    QCOMPARE(gc->status_label()->text(),
             QStringLiteral("HQM %1 · UST leg unavailable (500: injected fault)").arg(hqm));
    QVERIFY(CurvePanelHarness::is_error(gc->status_label()));
    QCOMPARE(chart(*gc).series_count(), 1);
    QCOMPARE(spreads(*gc).rowCount(), 0);
    // An unreadable treasury answer reads as an empty curve.
    QVERIFY(harness_.clear_faults());
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/US"), QStringLiteral("wrong_types"), 0, true));
    gc->reload();
    QTRY_VERIFY_WITH_TIMEOUT(gc->status_label()->text().endsWith(QStringLiteral("(empty treasury curve)")), 15000);
    QVERIFY(harness_.clear_faults());
    gc->reload();
    QTRY_VERIFY_WITH_TIMEOUT(spreads(*gc).rowCount() == 9 && !CurvePanelHarness::is_error(gc->status_label()), 15000);
}

void TestGcPanel::hqm_failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "no HQM curve stored", .path = "/v1/curves/US-HQM"});
}

void TestGcPanel::hqm_failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto gc = harness_.open<GcPanel>();
    QTRY_VERIFY_WITH_TIMEOUT(spreads(*gc).rowCount() > 0, 15000);
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/US-HQM"), kind, 0, true));
    gc->reload();
    QTRY_COMPARE_WITH_TIMEOUT(gc->status_label()->text(), status, 15000);
    QVERIFY(CurvePanelHarness::is_error(gc->status_label()));
    QCOMPARE(chart(*gc).series_count(), 0);
    QCOMPARE(spreads(*gc).rowCount(), 0);
    QVERIFY(harness_.clear_faults());
    gc->reload();
    QTRY_VERIFY_WITH_TIMEOUT(spreads(*gc).rowCount() == 9, 15000);
}

QTEST_MAIN(TestGcPanel)
#include "test_gc_panel.moc"
