/*
 * Drives MultiLineChart through its public calls and checks what they leave on the plot
 * underneath: curves, legend, axis ticks, view limits and extra items. Tests build their own chart
 * and feed it small lists or the sine series from daily(). Where ranges matter, the chart is shown
 * and given data before autofit or set_visible_xrange, because the limits come from the data and
 * the right one also from the visible span. Range and hover reports arrive late from the chart, so
 * they are awaited with a timeout.
 */
#include <QtTest>

#include <QMouseEvent>

#include <cmath>
#include <limits>

#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

using plot::Limit;

namespace {

// Date axes here count x in epoch seconds, so every span in days is multiplied by this.
constexpr double DAY = 86400.0;
constexpr double T0 = 1'600'000'000.0;  // an epoch second in 2020
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Series {
    std::vector<double> xs, ys;
};

// Daily points starting at T0 + first_day × DAY.
Series daily(int days, int first_day = 0, double base = 100.0) {
    // The values stay within 10 of base and one full wave takes about 188 days. The first and last
    // points lie days - 1 days apart, so daily(1001) spans 1,000 days.
    Series s;
    for (int i = 0; i < days; ++i) {
        s.xs.push_back(T0 + (first_day + i) * DAY);
        s.ys.push_back(base + 10.0 * std::sin(i / 30.0));
    }
    return s;
}

void show(QWidget& w) {
    // A fixed size and a wait for exposure give the view box real geometry before a test reads
    // ranges or maps mouse positions.
    w.resize(800, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

void move_mouse(MultiLineChart& chart, QPointF pos) {
    // The event goes straight to the canvas and is handled before sendEvent returns; the real
    // pointer stays where it is. pos is in canvas coordinates.
    QMouseEvent ev(QEvent::MouseMove, pos, chart.canvas()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(chart.canvas(), &ev);
}

}  // namespace

class TestMultiLineChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colour_cycle();
    void legend_and_answer();
    void y_extent_data();
    void y_extent();
    void plain_date_chart_bounds();
    void second_autofit_lifts_old_bounds();
    void extra_extents_widen_bounds();
    void window_divergence_data();
    void window_divergence();
    void windowed_autofit_keeps_x();
    void shading();
    void band();
    void bottom_ticks();
    void crosshair();
    void grab();
};

void TestMultiLineChart::colour_cycle() {
    QVERIFY(SERIES_COLORS.size() >= 8);
    MultiLineChart chart;
    const Series s = daily(10);
    QCOMPARE(chart.add_series("a", s.xs, s.ys), SERIES_COLORS.at(0));
    MultiLineChart::SeriesStyle pinned;
    pinned.color = QStringLiteral("#123456");
    // A pinned colour is handed back as given and takes no place in the cycle, so "b" still gets
    // colour 1.
    QCOMPARE(chart.add_series("pinned", s.xs, s.ys, pinned), QStringLiteral("#123456"));
    QCOMPARE(chart.add_series("b", s.xs, s.ys), SERIES_COLORS.at(1));
    QCOMPARE(chart.add_series("c", s.xs, s.ys), SERIES_COLORS.at(2));
    QCOMPARE(chart.series_count(), 4);
    // Curves keep the order of adding, pinned ones included, so index 2 is "b".
    QCOMPARE(chart.series_curves().at(2)->pen().color(), QColor(SERIES_COLORS.at(1)));

    // Here i is also the position in the colour cycle: "a", "b" and "c" used 0 to 2, and these six
    // take 3 to 8. With eight colours, position 8 is back at colour 0.
    for (int i = 3; i < 9; ++i)
        chart.add_series(QString::number(i), s.xs, s.ys);
    QCOMPARE(chart.add_series("wraps", s.xs, s.ys), SERIES_COLORS.at(1));  // position 9 mod 8

    chart.clear_series();
    QCOMPARE(chart.series_count(), 0);
    QVERIFY(chart.series_curves().empty());
    // Clearing also starts the colour cycle again.
    QCOMPARE(chart.add_series("again", s.xs, s.ys), SERIES_COLORS.at(0));
}

void TestMultiLineChart::legend_and_answer() {
    MultiLineChart chart;
    const Series s = daily(5);
    MultiLineChart::SeriesStyle style;
    style.dashed = true;
    style.symbols = true;
    style.width = 2.0;
    const QString used = chart.add_series("named", s.xs, s.ys, style);
    // A series without a name is drawn and counted but gets no legend entry.
    chart.add_series(QString(), s.xs, s.ys);
    QCOMPARE(chart.plot()->legend()->names(), QStringList{"named"});
    QCOMPARE(chart.series_count(), 2);
    plot::Curve* c = chart.series_curves().front();
    QCOMPARE(c->pen().color(), QColor(used));
    QCOMPARE(c->pen().style(), Qt::DashLine);
    QCOMPARE(c->pen().widthF(), 2.0);
    QVERIFY(c->has_symbols());
    QVERIFY(!chart.series_curves().back()->has_symbols());
    chart.clear_series();
    QCOMPARE(chart.plot()->legend()->entry_count(), 0);
}

void TestMultiLineChart::y_extent_data() {
    QTest::addColumn<std::vector<double>>("ys");
    QTest::addColumn<bool>("has_y");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are not finite are skipped one by one, so a single good value is both the low
    // and the high.
    QTest::newRow("3, none, nan") << std::vector<double>{3.0, NaN, NaN} << true << 3.0 << 3.0;
    QTest::newRow("infinities") << std::vector<double>{inf, 2.0, -inf, 5.0} << true << 2.0 << 5.0;
    // The two zeros only fill the columns; they are not compared when has_y is false.
    QTest::newRow("nothing finite") << std::vector<double>{NaN, NaN} << false << 0.0 << 0.0;
    QTest::newRow("negative") << std::vector<double>{-4.0, 1.0} << true << -4.0 << 1.0;
}

void TestMultiLineChart::y_extent() {
    QFETCH(std::vector<double>, ys);
    QFETCH(bool, has_y);
    QFETCH(double, lo);
    QFETCH(double, hi);
    MultiLineChart chart;
    std::vector<double> xs;
    for (std::size_t i = 0; i < ys.size(); ++i)
        xs.push_back(double(i));
    chart.add_series("s", xs, ys);
    const auto e = chart.data_extents();
    QCOMPARE(*e.x_min, 0.0);
    // x counts every point, even where y is not finite: the row with 3, NaN, NaN still reaches x =
    // 2.
    QCOMPARE(*e.x_max, double(ys.size() - 1));
    QCOMPARE(bool(e.y_min), has_y);
    if (has_y) {
        QCOMPARE(*e.y_min, lo);
        QCOMPARE(*e.y_max, hi);
    }

    // Empty lists count as a series but widen nothing; a fit without data writes no bounds.
    MultiLineChart empty;
    empty.add_series("e", {}, {});
    QCOMPARE(empty.series_count(), 1);
    QVERIFY(!empty.data_extents().x_min);
    empty.autofit();
    QVERIFY(!empty.view_box()->limit(Limit::XMin));
    empty.set_visible_xrange(0, 10);
    // With no data the window is not taken on, so there is nothing to diverge from later.
    QVERIFY(!empty.applied_window());
}

void TestMultiLineChart::plain_date_chart_bounds() {
    MultiLineChart::Options o;
    o.date_axis = true;
    MultiLineChart chart(o);
    show(chart);
    const Series s = daily(1001);  // 1,000 days from the first point to the last
    chart.add_series("s", s.xs, s.ys);
    chart.autofit();
    plot::ViewBox* vb = chart.view_box();
    QVERIFY(vb->x_range().lo <= s.xs.front() && vb->x_range().hi >= s.xs.back());
    // The margin is a tenth of the 1,000-day span, so 100 days. The widest view is the span with
    // both margins, times 1.25: (1000 + 200) x 1.25 = 1500 days.
    QCOMPARE(*vb->limit(Limit::XMin), s.xs.front() - 100 * DAY);
    QCOMPARE(*vb->limit(Limit::MinXRange), 10 * DAY);
    QCOMPARE(*vb->limit(Limit::MaxXRange), 1500 * DAY);
    // One visible span past the last point lets the user pan until the newest point reaches the
    // left edge.
    QCOMPARE(*vb->limit(Limit::XMax), s.xs.back() + vb->x_range().span());

    // Panning far to the left stops 100 days before the first point.
    const double span = vb->x_range().span();
    vb->set_x_range(s.xs.front() - 500 * DAY, s.xs.front() - 500 * DAY + span);
    QCOMPARE(vb->x_range().lo, s.xs.front() - 100 * DAY);
    // Zoom stays between 10 and 1,500 days.
    vb->set_x_range(T0 + 500 * DAY, T0 + 501 * DAY);
    // One day was asked for and the view is widened to the 10-day minimum.
    QCOMPARE(vb->x_range().span(), 10 * DAY);
    vb->set_x_range(T0 - 2000 * DAY, T0 + 3000 * DAY);
    QVERIFY(vb->x_range().span() <= 1500 * DAY + 1e-6);
    // The right edge follows the visible span: newest point plus one span.
    vb->set_x_range(T0 + 800 * DAY, T0 + 900 * DAY);
    QCOMPARE(*vb->limit(Limit::XMax), s.xs.back() + 100 * DAY);
    // The last point is day 1,000 and the view spans 100 days, so the right edge stops at day
    // 1,100 instead of 2,100.
    vb->set_x_range(T0 + 2000 * DAY, T0 + 2100 * DAY);
    QCOMPARE(vb->x_range().hi, s.xs.back() + 100 * DAY);
}

void TestMultiLineChart::second_autofit_lifts_old_bounds() {
    MultiLineChart::Options o;
    o.date_axis = true;
    MultiLineChart chart(o);
    show(chart);
    plot::ViewBox* vb = chart.view_box();
    const Series first = daily(100);
    chart.add_series("s", first.xs, first.ys);
    chart.autofit();
    vb->set_x_range(T0 + 10 * DAY, T0 + 30 * DAY);  // a manual zoom switches auto-range off

    // Starts at day 2,000, while the first series ended at day 99. If autofit set the new range
    // with the old limits still in force, it would be clamped away from the new data.
    const Series later = daily(300, 2000, 500.0);  // far outside the old limits, x and y
    chart.clear_series();
    chart.add_series("s", later.xs, later.ys);
    chart.autofit();
    QVERIFY(vb->x_range().lo <= later.xs.front());
    QVERIFY(vb->x_range().hi >= later.xs.back());
    QVERIFY(vb->y_range().lo <= 490.0 && vb->y_range().hi >= 510.0);
    // The new points span 299 days, so the margin is 29.9 days.
    QCOMPARE(*vb->limit(Limit::XMin), later.xs.front() - 0.1 * (later.xs.back() - later.xs.front()));
}

void TestMultiLineChart::extra_extents_widen_bounds() {
    MultiLineChart chart;
    show(chart);
    chart.set_extra_extents(96.5, 103.5, 96.5, 103.5);
    // These points lie wholly inside the extra extents, so the limits checked below can only come
    // from the extents.
    chart.add_series("s", {98, 99, 100, 101}, {98, 101, 99, 100});
    chart.clear_series();  // extra extents survive a clear
    chart.add_series("s", {98, 99, 100, 101}, {98, 101, 99, 100});
    chart.autofit();
    plot::ViewBox* vb = chart.view_box();
    // 96.5 … 103.5 spans 7: margin 0.7.
    QCOMPARE(*vb->limit(Limit::XMin), 96.5 - 0.7);
    QCOMPARE(*vb->limit(Limit::YMin), 96.5 - 0.7);
    QCOMPARE(*vb->limit(Limit::YMax), 103.5 + 0.7);
    // The rule is the same as on a date axis: the span of 7 with 0.7 on both sides, times 1.25,
    // gives 10.5.
    QCOMPARE(*vb->limit(Limit::MaxXRange), (7.0 + 1.4) * 1.25);
    // The slack starts from the extra extents' right edge, not the data's 101.
    QCOMPARE(*vb->limit(Limit::XMax), 103.5 + vb->x_range().span());
}

void TestMultiLineChart::window_divergence_data() {
    QTest::addColumn<double>("pan_days");
    QTest::addColumn<int>("diverged");
    QTest::newRow("4 days right") << 4.0 << 1;
    QTest::newRow("4 days left") << -4.0 << 1;
    QTest::newRow("1 day") << 1.0 << 0;
    QTest::newRow("no pan") << 0.0 << 0;
}

void TestMultiLineChart::window_divergence() {
    QFETCH(double, pan_days);
    QFETCH(int, diverged);
    MultiLineChart::Options o;
    o.date_axis = true;
    o.windowed = true;
    MultiLineChart chart(o);
    show(chart);
    const Series s = daily(1827);  // five years
    chart.add_series("s", s.xs, s.ys);
    const double x1 = s.xs.back();
    const double x0 = x1 - 365 * DAY;
    chart.set_visible_xrange(x0, x1);
    plot::ViewBox* vb = chart.view_box();
    // The window is shown with two days of air on both sides, and divergence is judged against a
    // view that already includes them.
    QCOMPARE(vb->x_range().lo, x0 - 2 * DAY);
    QCOMPARE(vb->x_range().hi, x1 + 2 * DAY);
    QVERIFY(chart.applied_window());
    // Window clamp over all data: 1,826 days, margin 54.78 days.
    QCOMPARE(*vb->limit(Limit::XMin), s.xs.front() - 0.03 * 1826 * DAY);

    // The spies can be attached after the window was set because its range report is still waiting
    // in the debounce.
    QSignalSpy div(&chart, &MultiLineChart::window_diverged);
    QSignalSpy changed(&chart, &MultiLineChart::view_range_changed);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 1000);  // the window itself, after the debounce
    QCOMPARE(div.count(), 0);
    // Counting starts afresh, so the pan's own report is number 1.
    changed.clear();

    const plot::Range r = vb->x_range();
    if (pan_days != 0.0) {
        // Both ends move by the same amount, so the span stays and only the position can count as
        // leaving the window.
        vb->set_x_range(r.lo + pan_days * DAY, r.hi + pan_days * DAY);
        QCOMPARE(changed.count(), 0);  // coalesced: nothing before 120 ms
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 1000);
    }
    QCOMPARE(div.count(), diverged);
    // Leaving the window also forgets it; a pan of one day is tolerated and keeps it.
    QCOMPARE(bool(chart.applied_window()), diverged == 0);

    // Once left, further pans raise nothing until the next window.
    const plot::Range now = vb->x_range();
    vb->set_x_range(now.lo - 20 * DAY, now.hi - 20 * DAY);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), pan_days != 0.0 ? 2 : 1, 1000);
    // One for every row, by two routes: the 4-day pans had already diverged and must not report
    // again, while the other rows leave their window only now, with this 20-day pan.
    QCOMPARE(div.count(), 1);
    // A new window raises nothing either: its range change has been handled once it is
    // reported.
    const int reported = int(changed.count());
    // Applying a window arms the check again, so its own range change is the one that could
    // wrongly count as a divergence.
    chart.set_visible_xrange(x0, x1);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), reported + 1, 1000);
    QCOMPARE(div.count(), 1);
}

void TestMultiLineChart::windowed_autofit_keeps_x() {
    MultiLineChart::Options o;
    o.date_axis = true;
    o.windowed = true;
    MultiLineChart chart(o);
    show(chart);
    plot::ViewBox* vb = chart.view_box();
    // A windowed chart lets the mouse change x only; y is left to the fit.
    QVERIFY(vb->mouse_x());
    QVERIFY(!vb->mouse_y());
    Series s = daily(1000);
    // Days 0 to 899 sit at 1000 and the last hundred climb from 10 to 109, so a y fit over all the
    // data would reach far above the 200 allowed below.
    for (std::size_t i = 0; i < s.ys.size(); ++i)
        s.ys[i] = i < 900 ? 1000.0 : 10.0 + double(i - 900);  // the last 100 days are low
    chart.add_series("s", s.xs, s.ys);
    chart.set_visible_xrange(s.xs.back() - 50 * DAY, s.xs.back());
    const plot::Range x_before = vb->x_range();
    // Auto-range is switched off and y set far too wide, so autofit has to restore both.
    vb->set_y_auto_range(false);
    vb->set_y_range(-5000, 5000);
    chart.autofit();
    QCOMPARE(vb->x_range().lo, x_before.lo);
    QCOMPARE(vb->x_range().hi, x_before.hi);
    QVERIFY(vb->y_auto_range());
    // y fits only the visible points (50 … 110), not the 1,000 before the window.
    QVERIFY(vb->y_range().hi < 200.0);
    QVERIFY(vb->y_range().lo > 0.0);
}

void TestMultiLineChart::shading() {
    MultiLineChart chart;
    show(chart);
    chart.add_series("s", {0, 10}, {1, 2});
    // The second span begins far left of the data, which runs from 0 to 10, to test that shading
    // is left out of the fit.
    chart.set_shading({{1, 2}, {-1000, 5}});
    QCOMPARE(chart.shading_spans(), (std::vector<std::pair<double, double>>{{1, 2}, {-1000, 5}}));
    QCOMPARE(int(chart.shading_items().size()), 2);
    for (plot::Region* r : chart.shading_items()) {
        // Lower than the band fill's -40, so shading is painted behind a band.
        QCOMPARE(r->z(), -50.0);
        QVERIFY(r->ignores_bounds());
        QCOMPARE(r->brush().color().alpha(), 56);
        // rgb() leaves the alpha out, so this compares the hue alone; the alpha is checked
        // separately above.
        QCOMPARE(r->brush().color().rgb(), QColor(SERIES_DIM).rgb());
    }
    chart.autofit();
    QVERIFY(chart.view_box()->x_range().lo > -10);  // a long band never stretches the fit

    chart.clear_series();
    // Shading outlives clear_series, unlike a band, which goes with the series.
    QCOMPARE(int(chart.shading_spans().size()), 2);
    QCOMPARE(int(chart.shading_items().size()), 2);
    chart.set_shading({{3, 4}}, QStringLiteral("#ff0000"));
    QCOMPARE(chart.shading_items().front()->brush().color(), QColor(255, 0, 0, 56));
    chart.set_shading({});
    QVERIFY(chart.shading_spans().empty());
    // The view box itself is searched, because an empty shading list would not prove that the
    // items left the plot.
    for (plot::PlotItem* item : chart.view_box()->items())
        QVERIFY(!dynamic_cast<plot::Region*>(item));
}

void TestMultiLineChart::band() {
    MultiLineChart chart;
    show(chart);
    const std::size_t before = chart.view_box()->items().size();
    std::vector<double> xs, lows, highs;
    for (int i = 0; i < 10; ++i) {
        xs.push_back(i);
        lows.push_back(-i);
        highs.push_back(i * 2.0);
    }
    // highs is one value short. Lists of unequal length make no band at all, and no item is added.
    chart.set_band(xs, lows, std::vector<double>(highs.begin(), highs.end() - 1));
    QVERIFY(!chart.band_extent());
    QCOMPARE(chart.view_box()->items().size(), before);
    chart.set_band({}, {}, {});
    QVERIFY(!chart.band_extent());

    // The series lies between 0.5 and 0.7, well inside the band, so the y minimum of -9 below must
    // come from the band.
    chart.add_series("s", {2, 3}, {0.5, 0.7});
    // One NaN in the middle must not spoil the extent: the low is still -9 and the high 18, both
    // from the last point.
    lows[4] = NaN;
    chart.set_band(xs, lows, highs);
    QVERIFY(chart.band_extent());
    QCOMPARE(chart.band_extent()->x0, 0.0);
    QCOMPARE(chart.band_extent()->x1, 9.0);
    QCOMPARE(chart.band_extent()->y_low, -9.0);
    QCOMPARE(chart.band_extent()->y_high, 18.0);
    QCOMPARE(*chart.data_extents().y_min, -9.0);
    QCOMPARE(chart.view_box()->items().size(), before + 4);  // series, two curves, fill
    int fills = 0;
    for (plot::PlotItem* item : chart.view_box()->items())
        if (auto* f = dynamic_cast<plot::FillBetween*>(item)) {
            ++fills;
            QCOMPARE(f->z(), -40.0);
            QCOMPARE(f->brush().color().alpha(), 64);
            // Unlike shading, the band counts in the fit.
            QVERIFY(!f->ignores_bounds());
        }
    QCOMPARE(fills, 1);
    chart.autofit();  // the band is inside the fit
    QVERIFY(chart.view_box()->y_range().lo <= -9.0 && chart.view_box()->y_range().hi >= 18.0);

    // A second band replaces the first.
    chart.set_band(xs, highs, highs);
    // The same total again: had the first band stayed, its two curves and fill would make it three
    // higher.
    QCOMPARE(chart.view_box()->items().size(), before + 4);

    chart.clear_series();
    QVERIFY(!chart.band_extent());
    QCOMPARE(chart.view_box()->items().size(), before);
}

void TestMultiLineChart::bottom_ticks() {
    MultiLineChart chart;
    show(chart);
    chart.add_series("curve", {0.25, 1, 2, 5, 10, 30}, {4.1, 4.0, 3.9, 3.8, 3.9, 4.2});
    chart.set_bottom_ticks({{0.25, "3M"}, {1, "1Y"}, {5, "5Y"}, {10, "10Y"}, {30, "30Y"}});
    chart.autofit();
    chart.replot();
    // The point at 2 has data but no tick, as only the given positions are marked. 3M and 1Y are
    // just 0.75 apart on an axis about 30 wide, yet both labels must be drawn.
    QCOMPARE(chart.plot()->bottom_axis()->drawn_ticks(), (std::vector<double>{0.25, 1, 5, 10, 30}));
    QCOMPARE(chart.plot()->bottom_axis()->drawn_labels(), (QStringList{"3M", "1Y", "5Y", "10Y", "30Y"}));
}

void TestMultiLineChart::crosshair() {
    MultiLineChart::Options o;
    o.crosshair = true;
    MultiLineChart chart(o);
    show(chart);
    chart.add_series("s", {0, 100}, {0, 100});
    chart.autofit();
    chart.replot();
    plot::InfiniteLine* line = chart.crosshair_line();
    QVERIFY(line);
    QVERIFY(!line->is_visible());
    // The line follows the mouse, so it must not count as data when the view is fitted.
    QVERIFY(line->ignores_bounds());
    QCOMPARE(line->pen().style(), Qt::DashLine);
    QCOMPARE(line->pen().color(), QColor(AMBER_DIM));

    QSignalSpy hovered(&chart, &MultiLineChart::hovered);
    const QRectF view = chart.view_box()->scene_bounding_rect();
    // The scene position is used directly as a canvas position, which holds only while the two
    // coordinate systems coincide.
    const QPointF inside = view.center();
    move_mouse(chart, inside);
    QTRY_COMPARE_WITH_TIMEOUT(hovered.count(), 1, 500);
    const QPointF expected = chart.view_box()->map_scene_to_view(inside);
    QCOMPARE(hovered.at(0).at(0).toDouble(), expected.x());
    QCOMPARE(hovered.at(0).at(1).toDouble(), expected.y());
    QVERIFY(line->is_visible());
    QCOMPARE(line->pos(), expected.x());

    // Moves faster than 45 a second are thinned, the newest still arrives.
    const QPointF last = inside + QPointF(30, 0);
    for (int i = 1; i <= 30; ++i)
        move_mouse(chart, inside + QPointF(i, 0));
    QTRY_COMPARE_WITH_TIMEOUT(line->pos(), chart.view_box()->map_scene_to_view(last).x(), 500);
    // Thirty moves sent in one go, plus the first hover, must give fewer than ten reports.
    QVERIFY(hovered.count() < 10);

    // The newest move was the last one held: nothing of the inside moves is left to come.
    hovered.clear();
    move_mouse(chart, QPointF(-20, -20));
    // The line hides in the same step that would report a hover.
    QTRY_VERIFY_WITH_TIMEOUT(!line->is_visible(), 500);
    QCOMPARE(hovered.count(), 0);
    // Leaving the chart takes the line away too, also when no move lands outside it.
    move_mouse(chart, inside);
    QTRY_VERIFY_WITH_TIMEOUT(line->is_visible(), 500);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.canvas(), &leave);
    // Checked without waiting: a Leave event hides the line at once, not at the next thinned step.
    QVERIFY(!line->is_visible());

    // A chart without crosshair has no line and never reports.
    MultiLineChart plain;
    QVERIFY(!plain.crosshair_line());
}

void TestMultiLineChart::grab() {
    MultiLineChart::Options o;
    o.date_axis = true;
    o.crosshair = true;
    MultiLineChart chart(o);
    show(chart);
    const Series a = daily(730, 0, 100.0);
    Series b = daily(730, 0, 80.0);
    // Mirrors the curve about 90: 80 + 10 sin becomes 100 - 10 sin, so Beta swings against Alpha
    // and crosses it at 100.
    for (double& y : b.ys)
        y = 180.0 - y;
    chart.set_shading({{T0 + 200 * DAY, T0 + 320 * DAY}});
    chart.add_series("Alpha", a.xs, a.ys);
    MultiLineChart::SeriesStyle dashed;
    dashed.dashed = true;
    chart.add_series("Beta (dashed)", b.xs, b.ys, dashed);
    std::vector<double> lows, highs;
    for (double y : a.ys) {
        lows.push_back(y - 4);
        highs.push_back(y + 4);
    }
    chart.set_band(a.xs, lows, highs);
    chart.autofit();
    // Puts the crosshair on the picture as well; the wait is needed because the move is handled
    // with a delay.
    move_mouse(chart, chart.view_box()->scene_bounding_rect().center());
    QTRY_VERIFY(chart.crosshair_line()->is_visible());
    chart.replot();
    const QImage img = chart.grab().toImage();
    // save() returns false when the file cannot be written, so a bad output path fails the test.
    QVERIFY(img.save(test_artifact_path("multi_line_chart.png")));
    // The series colour is on the picture.
    bool found = false;
    const QRgb want = QColor(SERIES_COLORS.at(0)).rgb();
    for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
            found = img.pixel(x, y) == want;
    QVERIFY(found);
}

QTEST_MAIN(TestMultiLineChart)
#include "test_multi_line_chart.moc"
