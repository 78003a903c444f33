// GC3D: sampling a stored history by week, month or quarter, the overlay's picks and tints,
// the surface's tint, and the panel against the stand-in: arguments in any order, the range's
// window, the view switch without a request, a single-tenor curve, the export and a failure
// that outlives a change of view.
#include <QtTest>

#include <QComboBox>
#include <QStackedWidget>
#include <QTableView>

#include "functions/curve_panel_harness.h"
#include "core/app_clock.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"  // links the fixture the harness is built on
#include "functions/macro/gc3d_panel.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

// Runs table-driven checks of the pure helpers first, then opens real panels through one harness
// that is started once and shared by the panel tests. Those tests go through `loaded`, which hands
// back a panel only after its surface has rows, so each begins from a finished load. They then
// drive the combo boxes by name and read the result from the models, the chart and the status
// line. A fault set on the harness outlasts the step that needed it, so the test that sets one
// also clears it for the next.
class TestGc3dPanel : public QObject {
    Q_OBJECT
private slots:
    // When this check fails Qt Test runs none of the test functions, so no panel is opened against
    // a harness that did not start.
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    // Qt Test calls a slot ending in `_data` before its namesake and runs the namesake once per
    // row; the name pairing is what links them.
    void sampling_data();
    void sampling();
    void overlay_picks_data();
    void overlay_picks();
    void tints();

    void arguments_in_any_order_data();
    void arguments_in_any_order();
    void range_sets_the_window_and_view_needs_no_request();
    void single_tenor_curve();
    void failure_outlives_a_change_of_view();

private:
    std::unique_ptr<Gc3dPanel> loaded(const QStringList& args);
    CurvePanelHarness harness_;
};

void TestGc3dPanel::sampling_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("kept");
    // Each group keeps its last date. 30 December 2024 is the Monday of ISO week 1 of 2025, so it
    // shares a group with 3 January and gives way to it; pairing the week number with the calendar
    // year would split them.
    QTest::newRow("1Y: one per ISO week, 30 December in week 1 of the next year")
        << QStringList{"2024-12-23", "2024-12-27", "2024-12-30", "2025-01-03", "2025-01-06"} << "1Y"
        << QStringList{"2024-12-27", "2025-01-03", "2025-01-06"};
    // The last stored day stands for its month. 3 March is kept although its month has barely
    // begun, so the newest date survives the sampling.
    QTest::newRow("5Y: one per month")
        << QStringList{"2025-01-30", "2025-01-31", "2025-02-03", "2025-02-28", "2025-03-03"} << "5Y"
        << QStringList{"2025-01-31", "2025-02-28", "2025-03-03"};
    // 31 January gives way to 31 March within the first quarter, and 1 April to 30 June within the
    // second.
    QTest::newRow("MAX: one per quarter")
        << QStringList{"2024-12-31", "2025-01-31", "2025-03-31", "2025-04-01", "2025-06-30"} << "MAX"
        << QStringList{"2024-12-31", "2025-03-31", "2025-06-30"};
    // The unreadable entry neither appears in the result nor splits the group around it: 30
    // January still gives way to 31 January.
    QTest::newRow("unreadable dates are passed over") << QStringList{"2025-01-30", "soon", "2025-01-31"} << "10Y"
                                                      << QStringList{"2025-01-31"};
}

void TestGc3dPanel::sampling()
{
    QFETCH(QStringList, dates);
    QFETCH(QString, range);
    QFETCH(QStringList, kept);
    QCOMPARE(sample_dates(dates, range), kept);
}

void TestGc3dPanel::overlay_picks_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("picks");
    // Spreading six picks over four rows would repeat some of them, so a short list is taken
    // whole.
    QTest::newRow("fewer than six: all") << 4 << QList<int>{0, 1, 2, 3};
    // Picks are spaced evenly from first to last and rounded: steps of 7 / 5 = 1.4 give 0, 1.4,
    // 2.8, 4.2, 5.6 and 7, hence 0, 1, 3, 4, 6, 7.
    QTest::newRow("eight") << 8 << QList<int>{0, 1, 3, 4, 6, 7};
    QTest::newRow("sixty-one") << 61 << QList<int>{0, 12, 24, 36, 48, 60};
    QTest::newRow("none") << 0 << QList<int>{};
}

void TestGc3dPanel::overlay_picks()
{
    QFETCH(int, n);
    QFETCH(QList<int>, picks);
    // The qualified name is needed: inside the class the test slot of the same name hides the free
    // function.
    const std::vector<int> got = functions::macro::overlay_picks(n);
    QCOMPARE(QList<int>(got.begin(), got.end()), picks);
}

void TestGc3dPanel::tints()
{
    const QColor ground = QColor::fromString(PANEL_BG);
    const QColor accent = QColor::fromString(AMBER);
    // A cell without a rate takes the plain background, the same colour as the lowest rate.
    QCOMPARE(surface_colour(std::nullopt, 1.0, 2.0), ground);
    // Equal rates: every cell the strongest tint.
    QCOMPARE(surface_colour(3.0, 3.0, 3.0), lerp_colour(ground, accent, GC3D_BLEND_MAX));
    QCOMPARE(surface_colour(1.0, 1.0, 2.0), ground);
    // (9 − 1) / (2 − 1) = 8 lies far outside the range and is held at 1, the full tint.
    QCOMPARE(surface_colour(9.0, 1.0, 2.0), lerp_colour(ground, accent, GC3D_BLEND_MAX));  // clamped
    // Halves go to the even neighbour: 10 + 5 × 0.5 = 12.5 gives 12, 11 + 5 × 0.5 = 13.5 gives 14.
    QCOMPARE(lerp_colour(QColor(10, 11, 0), QColor(15, 16, 0), 0.5), QColor(12, 14, 0));
    // Tenors are counted in months, so 120 reads as 10Y. The note brings its own separator because
    // it is appended to the status line.
    QCOMPARE(single_tenor_note({120}), QStringLiteral(" · single stored tenor (10Y)"));
    QCOMPARE(single_tenor_note({3, 120}), QString());
}

// Opens a panel and waits up to 15 seconds for the first rows. On a time-out it returns null, so
// callers must check the pointer before using it.
std::unique_ptr<Gc3dPanel> TestGc3dPanel::loaded(const QStringList& args)
{
    auto panel = harness_.open<Gc3dPanel>(args);
    const bool ok = QTest::qWaitFor([&] { return find_named<SurfaceModel>(*panel, "surface_model")->rowCount() > 0; }, 15000);
    // The explicit move is required: a conditional expression does not move a local by itself, and
    // a `unique_ptr` cannot be copied.
    return ok ? std::move(panel) : nullptr;
}

void TestGc3dPanel::arguments_in_any_order_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("range");
    QTest::newRow("country then range") << QStringList{"US-HQM", "MAX"} << "US-HQM" << "MAX";
    // Lower-case arguments are matched too, and the boxes show the upper-case form.
    QTest::newRow("range then country") << QStringList{"max", "us-hqm"} << "US-HQM" << "MAX";
    QTest::newRow("a range alone keeps the country") << QStringList{"10Y"} << "US" << "10Y";
}

void TestGc3dPanel::arguments_in_any_order()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, range);
    auto panel = loaded(args);
    QVERIFY(panel);
    QCOMPARE(find_named<QComboBox>(*panel, "country_box")->currentText(), country);
    QCOMPARE(find_named<QComboBox>(*panel, "range_box")->currentText(), range);
    QCOMPARE(panel->display_title(), QStringLiteral("GC3D %1").arg(country));
}

void TestGc3dPanel::range_sets_the_window_and_view_needs_no_request()
{
    auto panel = loaded({QStringLiteral("US")});
    QVERIFY(panel);
    // 5Y: every stored day from today minus 1830 days, sampled one per month, newest first.
    const QString from = app_clock::today().addDays(-1830).toString(Qt::ISODate);
    // ISO dates are zero-padded from year to day, so comparing them as text gives calendar order.
    QVERIFY(panel->grid().firstKey() >= from);
    // The ten days of slack allow for a window that opens on days without a stored curve.
    QVERIFY(panel->grid().firstKey() <= app_clock::today().addDays(-1820).toString(Qt::ISODate));
    const int rows = find_named<SurfaceModel>(*panel, "surface_model")->rowCount();
    // Sixty months are 1826 or 1827 days, so 1830 days reach three or four days further back. The
    // window therefore touches 61 calendar months, or 62 early in a month; 60 allows for an edge
    // month with no stored day yet.
    QVERIFY(rows >= 60 && rows <= 62);
    // The date column plus 13 tenors.
    QCOMPARE(find_named<SurfaceModel>(*panel, "surface_model")->columnCount(), 14);
    QCOMPARE(find_named<SurfaceModel>(*panel, "surface_model")->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date"));
    QCOMPARE(find_named<SurfaceModel>(*panel, "surface_model")->headerData(13, Qt::Horizontal).toString(), QStringLiteral("30Y"));
    // The model runs newest first, while the grid behind it is keyed oldest first.
    QVERIFY(find_named<SurfaceModel>(*panel, "surface_model")->dates().first() > find_named<SurfaceModel>(*panel, "surface_model")->dates().last());
    QVERIFY(panel->status_label()->text().startsWith(QStringLiteral("%1 dates × 13 tenors (").arg(rows)));
    // MAX sends no window: the whole stored history, one row per quarter.
    find_named<QComboBox>(*panel, "range_box")->setCurrentText(QStringLiteral("MAX"));
    // The 5Y grid starts long after 2001, so this can only pass once the new answer has replaced
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(panel->grid().firstKey() < QStringLiteral("2001"), 15000);
    QTRY_VERIFY(find_named<SurfaceModel>(*panel, "surface_model")->rowCount() > 90);
    // The overlay draws six curves from the stored grid without asking the server again.
    const CurveGrid before = panel->grid();
    // Set before the switch, so that a curve request sent by it would meet a 500.
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/"), QStringLiteral("500")));
    find_named<QComboBox>(*panel, "view_box")->setCurrentText(QStringLiteral("overlay"));
    // `QCOMPARE` needs the same type on both sides, and `currentWidget` returns a plain
    // `QWidget*`.
    QCOMPARE(find_named<QStackedWidget>(*panel, "view_stack")->currentWidget(), static_cast<QWidget*>(find_named<MultiLineChart>(*panel, "chart")));
    QCOMPARE(find_named<MultiLineChart>(*panel, "chart")->series_count(), 6);
    QVERIFY(panel->status_label()->text().startsWith(QStringLiteral("6 snapshots ")));
    QVERIFY(!CurvePanelHarness::is_error(panel->status_label()));
    QVERIFY(harness_.clear_faults());
    // The export is the surface as last filled, the date first.
    const QStringList lines = panel->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(lines.first().startsWith(QStringLiteral("Date,1M,2M,3M")));
    QCOMPARE(lines.size(), find_named<SurfaceModel>(*panel, "surface_model")->rowCount() + 1);
}

void TestGc3dPanel::single_tenor_curve()
{
    auto panel = loaded({QStringLiteral("KR"), QStringLiteral("1Y")});
    QVERIFY(panel);
    // The date and the one stored tenor.
    QCOMPARE(find_named<SurfaceModel>(*panel, "surface_model")->columnCount(), 2);
    QVERIFY(panel->status_label()->text().endsWith(QStringLiteral(" · single stored tenor (10Y)")));
    // One row per ISO week of the last year.
    QVERIFY(find_named<SurfaceModel>(*panel, "surface_model")->rowCount() >= 52 && find_named<SurfaceModel>(*panel, "surface_model")->rowCount() <= 54);
}

void TestGc3dPanel::failure_outlives_a_change_of_view()
{
    auto panel = loaded({QStringLiteral("DE")});
    QVERIFY(panel);
    // Cutting the answer short leaves a body that does not parse, which is the failure awaited
    // below.
    QVERIFY(harness_.fault(QStringLiteral("/v1/curves/<arg>/history"), QStringLiteral("truncate")));
    find_named<QComboBox>(*panel, "range_box")->setCurrentText(QStringLiteral("1Y"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->status_label()->text().contains(QStringLiteral("invalid JSON")), 15000);
    QVERIFY(CurvePanelHarness::is_error(panel->status_label()));
    // The grid of the last load stays on screen; a change of view keeps the failure in view.
    QVERIFY(find_named<SurfaceModel>(*panel, "surface_model")->rowCount() > 0);
    // Drawing the overlay from the kept grid would normally write its own snapshot line; the
    // earlier failure has to win over it.
    find_named<QComboBox>(*panel, "view_box")->setCurrentText(QStringLiteral("overlay"));
    QVERIFY(panel->status_label()->text().contains(QStringLiteral("invalid JSON")));
    QVERIFY(CurvePanelHarness::is_error(panel->status_label()));
    QVERIFY(find_named<QComboBox>(*panel, "country_box")->isEnabled());
    QVERIFY(harness_.clear_faults());
    // The fault must be cleared first, or the reload would fail in the same way. The overlay is
    // still chosen, so success shows as a snapshot count.
    panel->reload();
    QTRY_VERIFY_WITH_TIMEOUT(panel->status_label()->text().startsWith(QStringLiteral("6 snapshots")) &&
                                 !CurvePanelHarness::is_error(panel->status_label()),
                             15000);
}

QTEST_MAIN(TestGc3dPanel)
#include "test_gc3d_panel.moc"
