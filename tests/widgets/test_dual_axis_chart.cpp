/*
 * Fills a DualAxisChart with left and right series and checks the ranges, limits, ticks and pixels
 * that result. Each side has its own y scale, while the x range is common to both. The data comes
 * from simple ramps, so the expected numbers can be worked out by hand. Order matters: series are
 * added first, autofit() then derives ranges and limits from them, and replot() comes before drawn
 * ticks or screen positions are read.
 */
#include <QtTest>

#include <QMouseEvent>

#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

using plot::Limit;

namespace {

// Time axes count in seconds, so one day is 86400 units of x.
constexpr double DAY = 86400.0;
constexpr double T0 = 1'700'000'000.0;

// Gives n times one day apart, starting `first` days from T0; a negative `first` starts before it.
// days(3) is T0, T0 + DAY and T0 + 2 * DAY.
std::vector<double> days(int n, int first = 0) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(T0 + (first + i) * DAY);
    return out;
}

// The last value is from + (n - 1) * step, since the first takes no step: ramp(48, -2.0, 0.2) ends
// at 7.4.
std::vector<double> ramp(int n, double from, double step) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(from + i * step);
    return out;
}

// Waits for the window to be exposed, so that the chart has its real size before positions are
// read from it.
void show(QWidget& w, QSize size = {800, 400}) {
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// A move has no button of its own, so the event's button is NoButton and the held ones are passed
// in `buttons`. A press or release names the left button.
void send_mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent ev(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

}  // namespace

class TestDualAxisChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void left_bars();
    void right_fill_and_independent_scale();
    void clear_all();
    void hour_axis_with_fixed_ticks();
    void autofit_lifts_old_limits_data();
    void autofit_lifts_old_limits();
    void resize_keeps_right_aligned();
    void drag_moves_both_sides();
    void grab();
};

void TestDualAxisChart::left_bars() {
    DualAxisChart chart;
    show(chart);
    chart.add_left_bars("Articles", {T0, T0 + 2 * DAY}, {4, 12}, QStringLiteral("#d0a040"));
    QCOMPARE(chart.left_bar_count(), 1);
    plot::Bars* bars = chart.left_bars().front();
    QCOMPARE(bars->size(), std::size_t(2));  // nothing is drawn for the day between
    // The two bars lie two days apart, yet the width is 0.7 of one day: it does not stretch over
    // the gap.
    QCOMPARE(bars->width(), 0.7 * DAY);
    QCOMPARE(bars->brush_color(), QColor("#d0a040"));
    auto e = chart.data_extents();
    // Bars stand on 0, so the extent starts there although the smallest value is 4. In x it
    // reaches half a day past the first and last bar, so that they are not cut at the edges.
    QCOMPARE(*e.y_min, 0.0);
    QCOMPARE(*e.y_max, 12.0);
    QCOMPARE(*e.x_min, T0 - DAY / 2);
    QCOMPARE(*e.x_max, T0 + 2 * DAY + DAY / 2);
    chart.autofit();
    plot::ViewBox* vb = chart.view_box();
    // The limits leave a tenth of the y span free on each side: the span is 12, so they are 0 -
    // 1.2 and 12 + 1.2.
    QCOMPARE(*vb->limit(Limit::YMin), -1.2);
    QCOMPARE(*vb->limit(Limit::YMax), 13.2);
    QVERIFY(vb->y_range().lo <= 0.0 && vb->y_range().hi >= 12.0);
    QCOMPARE(chart.plot()->legend()->names(), QStringList{"Articles"});

    // A bar series without data adds no item, so the count stays at 1.
    chart.add_left_bars("Empty", {}, {}, QStringLiteral("#ffffff"));
    QCOMPARE(chart.left_bar_count(), 1);
}

void TestDualAxisChart::right_fill_and_independent_scale() {
    DualAxisChart chart;
    show(chart);
    const auto xs = days(48);
    // The last argument turns on the symbols checked further down. In add_right() below, the last
    // argument asks for a fill down to 0.
    chart.add_left("Temp", xs, ramp(48, -2.0, 0.2), QStringLiteral("#e0e0e0"), true);
    chart.add_right("Precip", xs, ramp(48, 100.0, 2.0), QStringLiteral("#4080ff"), 1.0, true);
    QCOMPARE(chart.right_item_count(), 1);
    plot::Curve* right = chart.right_items().front();
    QCOMPARE(right->view_box(), chart.right_view_box());
    QCOMPARE(*right->fill_level(), 0.0);
    QVERIFY(right->z() < chart.left_lines().front()->z());  // beneath the left series
    QCOMPARE(right->graph() != nullptr, true);
    QVERIFY(chart.left_lines().front()->has_symbols());
    // The right series never widens the left y extent.
    QCOMPARE(*chart.data_extents().y_max, -2.0 + 47 * 0.2);

    chart.autofit();
    const plot::Range ry = chart.right_view_box()->y_range();
    // The data itself runs from 100 to 194, so a range reaching 0 comes from the fill. The upper
    // bound shows that the left values have not affected this side.
    QVERIFY(ry.lo <= 0.0 && ry.lo > -10.0);  // the fill reaches 0
    QVERIFY(ry.hi >= 194.0 && ry.hi < 200.0);
    const plot::Range ly = chart.view_box()->y_range();
    QVERIFY(ly.lo <= -2.0 && ly.hi >= 7.4 && ly.hi < 10.0);
    QCOMPARE(chart.plot()->legend()->names(), (QStringList{"Temp", "Precip"}));
}

void TestDualAxisChart::clear_all() {
    DualAxisChart chart;
    chart.add_left("L", days(3), {1, 2, 3}, QStringLiteral("#ffffff"));
    chart.add_left_bars("B", days(3), {1, 2, 3}, QStringLiteral("#ffffff"));
    chart.add_right("R", days(3), {1, 2, 3}, QStringLiteral("#ffffff"));
    // Unlike bars, a right series without data still counts as an item, and clear_all() has to
    // remove it too.
    chart.add_right("R2", {}, {}, QStringLiteral("#ffffff"));
    QCOMPARE(chart.right_item_count(), 2);
    chart.autofit();
    chart.clear_all();
    QCOMPARE(chart.left_bar_count(), 0);
    QCOMPARE(chart.right_item_count(), 0);
    QVERIFY(chart.left_lines().empty());
    QVERIFY(chart.view_box()->items().empty());
    QVERIFY(chart.right_view_box()->items().empty());
    QCOMPARE(chart.plot()->legend()->entry_count(), 0);
    // With no series there is no extent at all: the value is unset rather than 0.
    QVERIFY(!chart.data_extents().x_min);
    QVERIFY(chart.view_box()->limit(Limit::XMin));  // limits stay until the next fit
    chart.autofit();  // without data: no bounds written
    QVERIFY(!chart.view_box()->limit(Limit::XMin));
}

void TestDualAxisChart::hour_axis_with_fixed_ticks() {
    DualAxisChart::Options o;
    o.date_axis = false;
    DualAxisChart chart(o);
    show(chart);
    QVERIFY(!chart.date_axis());
    const auto hours = ramp(48, 0.0, 1.0);
    chart.add_left("Temp", hours, ramp(48, 5.0, 0.1), QStringLiteral("#ffffff"));
    chart.add_right("Precip", hours, ramp(48, 0.0, 0.05), QStringLiteral("#4080ff"), 1.0, true);
    std::vector<std::pair<double, QString>> ticks;
    QStringList labels;
    for (int h = 0; h < 48; h += 6) {
        // The labels start at 13:00 and wrap at midnight: h = 6 gives 19:00, h = 12 gives 01:00
        // and h = 42 gives 07:00.
        ticks.emplace_back(h, QStringLiteral("%1:00").arg((h + 13) % 24, 2, 10, QLatin1Char('0')));
        labels << ticks.back().second;
    }
    chart.set_bottom_ticks(ticks);
    chart.autofit();
    chart.replot();
    // Exactly the given ticks; the layer leaves out a label that would cross the axis end
    // (hour 0 sits 2 % of the span from it), every other label is shown as given.
    std::vector<double> positions;
    for (const auto& t : ticks)
        positions.push_back(t.first);
    QCOMPARE(chart.plot()->bottom_axis()->drawn_ticks(), positions);
    const QStringList drawn = chart.plot()->bottom_axis()->drawn_labels();
    QCOMPARE(drawn.size(), labels.size());
    QVERIFY(drawn.front().isEmpty() || drawn.front() == labels.front());
    QCOMPARE(drawn.mid(1), labels.mid(1));
    // The hours run from 0 to 47. The narrowest zoom is 2 % of that span, 0.94, and the left limit
    // lies 10 % of it before the first hour, at -4.7.
    QCOMPARE(*chart.view_box()->limit(Limit::MinXRange), 0.94);
    QCOMPARE(*chart.view_box()->limit(Limit::XMin), -4.7);
    // No date slack on an index axis: the right edge is the newest hour plus the visible span.
    QCOMPARE(*chart.view_box()->limit(Limit::XMax), 47.0 + chart.view_box()->x_range().span());
}

// The first fit covers 100 days from T0 at values near 10, so 3000 days and a level of 5000 either
// way are far outside its limits. The last row has data on the right side only.
void TestDualAxisChart::autofit_lifts_old_limits_data() {
    QTest::addColumn<int>("first_day");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("left_side");
    QTest::newRow("later, higher, left") << 3000 << 5000.0 << true;
    QTest::newRow("earlier, lower, left") << -3000 << -5000.0 << true;
    QTest::newRow("later, right side only") << 3000 << 5000.0 << false;
}

// A refill whose data lies outside the limits of the previous fit is brought fully into view.
void TestDualAxisChart::autofit_lifts_old_limits() {
    QFETCH(int, first_day);
    QFETCH(double, level);
    QFETCH(bool, left_side);
    DualAxisChart chart;
    show(chart);
    chart.add_left("L", days(100), ramp(100, 10, 0.1), QStringLiteral("#ffffff"));
    chart.autofit();
    // Leaves a narrow range behind, which the next autofit() has to replace along with the limits.
    chart.view_box()->set_x_range(T0 + 10 * DAY, T0 + 20 * DAY);  // as after a manual zoom

    chart.clear_all();
    const auto xs = days(200, first_day);
    if (left_side)
        chart.add_left("L", xs, ramp(200, level, 1.0), QStringLiteral("#ffffff"));
    else
        chart.add_right("R", xs, ramp(200, level, 1.0), QStringLiteral("#ffffff"));
    chart.autofit();
    const plot::Range x = chart.view_box()->x_range();
    QVERIFY2(x.lo <= xs.front() && x.hi >= xs.back(), qPrintable(QStringLiteral("%1 %2").arg(x.lo).arg(x.hi)));
    const plot::Range y = left_side ? chart.view_box()->y_range() : chart.right_view_box()->y_range();
    QVERIFY(y.lo <= level && y.hi >= level + 199.0);
    // The 200 points span 199 days, and the limit lies a tenth of that before the first. It is
    // read from the main view even when the data is on the right side.
    QCOMPARE(*chart.view_box()->limit(Limit::XMin), xs.front() - 0.1 * 199 * DAY);
}

void TestDualAxisChart::resize_keeps_right_aligned() {
    DualAxisChart chart;
    show(chart, {600, 300});
    const auto xs = days(30);
    chart.add_left("L", xs, ramp(30, 1, 1), QStringLiteral("#ffffff"));
    chart.add_right("R", xs, ramp(30, 1000, 10), QStringLiteral("#4080ff"));
    chart.autofit();
    chart.replot();
    // Grows the chart first and then shrinks it below its first size, so both directions are
    // covered.
    for (QSize size : {QSize(1000, 500), QSize(420, 260)}) {
        chart.resize(size);
        // A resize may reach the canvas later through the event loop, so this waits for it before
        // drawing.
        QTRY_COMPARE(chart.canvas()->size(), size);
        chart.replot();
        QCOMPARE(chart.right_view_box()->scene_bounding_rect(), chart.view_box()->scene_bounding_rect());
        // A right-hand point maps to the same pixel column as a left-hand point at its x.
        const QPointF l = chart.view_box()->map_view_to_scene({xs[10], 5});
        const QPointF r = chart.right_view_box()->map_view_to_scene({xs[10], 1100});
        QCOMPARE(l.x(), r.x());
        const QRectF view = chart.view_box()->scene_bounding_rect();
        QVERIFY(view.right() < size.width() - 20);  // the right axis keeps its own room
        // The top and bottom of the right range sit on the view's edges.
        const plot::Range ry = chart.right_view_box()->y_range();
        QVERIFY(std::abs(chart.right_view_box()->map_view_to_scene({xs[0], ry.hi}).y() - view.top()) <= 1.0);
        QVERIFY(std::abs(chart.right_view_box()->map_view_to_scene({xs[0], ry.lo}).y() - view.bottom()) <= 1.0);
    }
}

void TestDualAxisChart::drag_moves_both_sides() {
    DualAxisChart chart;
    show(chart);
    const auto xs = days(365);
    chart.add_left("L", xs, ramp(365, 1, 1), QStringLiteral("#ffffff"));
    chart.add_right("R", xs, ramp(365, 1000, 1), QStringLiteral("#4080ff"));
    chart.autofit();
    // Starts from days 100 to 200 of 365, which leaves data on both sides for the drag to move
    // into.
    chart.view_box()->set_x_range(xs[100], xs[200]);
    chart.replot();
    const plot::Range before = chart.view_box()->x_range();
    const QPointF start = chart.view_box()->scene_bounding_rect().center();
    QWidget* canvas = chart.canvas();
    // Press, five moves of 20 pixels each and a release at -100. The moves report the left button
    // as held, the release reports none.
    send_mouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        send_mouse(canvas, QEvent::MouseMove, start + QPointF(-20.0 * i, 0), Qt::LeftButton);
    send_mouse(canvas, QEvent::MouseButtonRelease, start + QPointF(-100, 0), Qt::NoButton);
    const plot::Range after = chart.view_box()->x_range();
    QVERIFY(after.lo > before.lo);  // dragged to the left: later dates come into view
    // The right view has to take over the dragged range exactly, or its series would slide against
    // the left one.
    QCOMPARE(chart.right_view_box()->x_range().lo, after.lo);
    QCOMPARE(chart.right_view_box()->x_range().hi, after.hi);
    QVERIFY(!chart.view_box()->x_auto_range());
}

void TestDualAxisChart::grab() {
    DualAxisChart::Options o;
    o.date_axis = false;
    DualAxisChart chart(o);
    show(chart);
    const auto hours = ramp(48, 0.0, 1.0);
    // The temperature swings between 3 and 13. The rain is 0 except from hour 21 to 33 and peaks
    // at hour 27, where (27 - 20) / 14 is one half and the sine is 1, giving 0.4.
    std::vector<double> temp, rain;
    for (int h = 0; h < 48; ++h) {
        temp.push_back(8.0 + 5.0 * std::sin((h - 8) / 24.0 * 2 * M_PI));
        rain.push_back(h > 20 && h < 34 ? 0.4 * std::sin((h - 20) / 14.0 * M_PI) : 0.0);
    }
    chart.add_left("Temperature °C", hours, temp, AMBER, true);
    chart.add_right("Precipitation mm", hours, rain, QStringLiteral("#4a90d9"), 1.0, true);
    std::vector<std::pair<double, QString>> ticks;
    for (int h = 0; h < 48; h += 6)
        ticks.emplace_back(h, QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0')));
    chart.set_bottom_ticks(ticks);
    chart.autofit();
    chart.replot();
    const QImage img = chart.grab().toImage();
    QVERIFY(img.save(test_artifact_path("dual_axis_chart.png")));
    // The precipitation fill is visible (the master view has no opaque fill over it).
    const QRgb bg = QColor(PANEL_BG).rgb();
    // At hour 27 the rain curve stands at 0.4, so the point at 0.05 lies below it, inside the
    // fill. A pixel in the background colour there would mean that the fill was not drawn or was
    // covered.
    const QPointF under = chart.right_view_box()->map_view_to_scene({27.0, 0.05});
    QVERIFY(img.pixel(under.toPoint()) != bg);
}

QTEST_MAIN(TestDualAxisChart)
#include "test_dual_axis_chart.moc"
