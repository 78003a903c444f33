// Bounded pan and zoom: the limit recipes, the right-edge slack and the right axis.
#include "widgets/bounded_zoom.h"

#include "widgets/plot/plot_items.h"
#include "widgets/plot/plot_widget.h"

#include <QtTest>

using plot::Limit;

namespace {
// Unit of the "extent" and "window" rows, whose x values are times; the "bars" rows count in bar
// indices instead.
constexpr double D = DAY_SECONDS;

// A shown 600 by 400 plot with one sine curve at x = 0 to n - 1, so an x value is also a bar
// index. Tests that send mouse events or map to pixels depend on the widget being exposed here
// first.
struct Fixture {
    plot::PlotWidget w;
    plot::Curve* curve = nullptr;
    explicit Fixture(int n = 100) {
        w.resize(600, 400);
        std::vector<double> xs, ys;
        for (int i = 0; i < n; ++i) {
            xs.push_back(i);
            ys.push_back(std::sin(i / 5.0));
        }
        curve = w.view_box()->add_curve();
        curve->set_data(xs, ys);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.replot();
    }
};
}  // namespace

class TestBoundedZoom : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recipes_data();
    void recipes();
    void partial_write_keeps_other_limits();
    void slack_follows_visible_span();
    void slack_ignores_missing_data_and_reentry();
    void mouse_stays_inside_data();
    void right_axis_locked();
    void right_axis_follows_resize();
};

// In the "extent" and "window" rows the largest span is 1.25 times the padded width: 1826 days get
// 3% on each side (54.78), making 1935.56 wide and 2419.45 at most. Short ranges get a fixed pad
// instead, one day for "extent" and two for "window".
void TestBoundedZoom::recipes_data() {
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<double>("x_lo");
    QTest::addColumn<double>("x_hi");
    QTest::addColumn<double>("y_lo");  // NaN: no y extent
    QTest::addColumn<double>("y_hi");
    QTest::addColumn<QList<double>>("x");  // x_min, x_max, min span, max span
    QTest::addColumn<QList<double>>("y");  // y_min, y_max, min height (empty: none)
    const double nan = qQNaN();
    QTest::newRow("extent, one date point") << "extent" << 0.0 << 0.0 << nan << nan
                                            << QList<double>{-D, D, D, 2.5 * D} << QList<double>{};
    // A flat series has no height of its own, so the y limits come from its level: 50 gives 45 to
    // 55, and 0, where a share of the level would be nothing, gives -1 to 1.
    QTest::newRow("extent, y all 50") << "extent" << 0.0 << 10 * D << 50.0 << 50.0
                                      << QList<double>{-D, 11 * D, 10 * D, 15 * D} << QList<double>{45, 55, 5};
    QTest::newRow("extent, y all 0") << "extent" << 0.0 << 10 * D << 0.0 << 0.0
                                     << QList<double>{-D, 11 * D, 10 * D, 15 * D} << QList<double>{-1, 1, 1};
    QTest::newRow("extent, 1000 days") << "extent" << 0.0 << 1000 * D << nan << nan
                                       << QList<double>{-100 * D, 1100 * D, 10 * D, 1500 * D} << QList<double>{};
    QTest::newRow("window, 1826 days") << "window" << 0.0 << 1826 * D << nan << nan
                                       << QList<double>{-54.78 * D, 1880.78 * D, 10 * D, 2419.45 * D}
                                       << QList<double>{};
    QTest::newRow("window, 30 days") << "window" << 0.0 << 30 * D << nan << nan
                                     << QList<double>{-2 * D, 32 * D, 10 * D, 42.5 * D} << QList<double>{};
    // For bars x_lo carries the bar count and x_hi is ignored. The largest span fits 1.25 * (n +
    // 1.5): 250 bars give 314.375.
    QTest::newRow("bars, 250") << "bars" << 250.0 << 0.0 << nan << nan << QList<double>{-1.5, 251, 10, 314.375}
                               << QList<double>{};
    // With fewer than 10 bars the smallest span is the bar count itself, here 5.
    QTest::newRow("bars, 5") << "bars" << 5.0 << 0.0 << nan << nan << QList<double>{-1.5, 6, 5, 8.125}
                             << QList<double>{};
}

void TestBoundedZoom::recipes() {
    QFETCH(QString, recipe);
    QFETCH(double, x_lo);
    QFETCH(double, x_hi);
    QFETCH(double, y_lo);
    QFETCH(double, y_hi);
    QFETCH(QList<double>, x);
    QFETCH(QList<double>, y);
    // NaN stands for "no y extent" in the table because a double column cannot hold an empty
    // optional; it is turned back into one here.
    std::optional<double> ylo = std::isnan(y_lo) ? std::nullopt : std::optional<double>(y_lo);
    std::optional<double> yhi = std::isnan(y_hi) ? std::nullopt : std::optional<double>(y_hi);
    std::optional<ZoomBounds> b;
    if (recipe == QLatin1String("extent"))
        b = extent_clamp_bounds(x_lo, x_hi, ylo, yhi, true);
    else if (recipe == QLatin1String("window"))
        b = window_clamp_bounds(x_lo, x_hi);
    else
        b = bar_clamp_bounds(int(x_lo));
    QVERIFY(b);
    // Relative tolerance with a floor: an expected 314.375 allows about 0.0003, and values below 1
    // allow 1e-6.
    auto near = [](double a, double e) { return std::abs(a - e) <= 1e-6 * std::max(1.0, std::abs(e)); };
    QVERIFY2(near(b->x_min, x[0]), qPrintable(QString::number(b->x_min)));
    QVERIFY2(near(b->x_max, x[1]), qPrintable(QString::number(b->x_max)));
    QVERIFY(near(*b->min_x_span, x[2]));
    QVERIFY2(near(*b->max_x_span, x[3]), qPrintable(QString::number(*b->max_x_span)));
    // The y limits come as a set: without a y extent y_min must be empty, and with one both ends
    // and a smallest height are present while the largest height stays unset.
    QCOMPARE(b->y_min.has_value(), !y.isEmpty());
    if (!y.isEmpty()) {
        QVERIFY(near(*b->y_min, y[0]));
        QVERIFY(near(*b->y_max, y[1]));
        QVERIFY(near(*b->min_y_span, y[2]));
        QVERIFY(!b->max_y_span);
    }
    // One missing end of the x range is enough to give no bounds at all, rather than bounds with
    // one side open.
    QVERIFY(!extent_clamp_bounds(std::nullopt, 5.0, std::nullopt, std::nullopt, false));
    QVERIFY(!window_clamp_bounds(1.0, std::nullopt));
}

void TestBoundedZoom::partial_write_keeps_other_limits() {
    Fixture f;
    plot::ViewBox* vb = f.w.view_box();
    apply_zoom_bounds(vb, bar_clamp_bounds(100));
    // A write names just the limits it changes. The two checks after it read limits left from the
    // 100-bar recipe, where 126.875 is 1.25 * 101.5.
    vb->set_limits({{Limit::XMax, 150.0}});
    QCOMPARE(*vb->limit(Limit::XMin), -1.5);
    QCOMPARE(*vb->limit(Limit::MaxXRange), 126.875);
    vb->set_limits({{Limit::XMin, std::nullopt}});  // none lifts it
    QVERIFY(!vb->limit(Limit::XMin));
    // The visible range obeys what is set at once.
    vb->set_x_range(-50, 20);
    QCOMPARE(vb->x_range().hi, 20.0);
    // Setting the limit alone must move the view: its low end goes from -50 to 0 with no further
    // range call.
    vb->set_limits({{Limit::XMin, 0.0}});
    QCOMPARE(vb->x_range().lo, 0.0);
}

// The right limit follows the view: newest bar plus the visible span, but at least 2 bars. With
// the newest bar at 999, a span of 100 gives 1099 and a span of 1.5 gives 999 + 2 = 1001.
void TestBoundedZoom::slack_follows_visible_span() {
    Fixture f(1000);
    plot::ViewBox* vb = f.w.view_box();
    apply_zoom_bounds(vb, bar_clamp_bounds(1000));
    install_right_slack(vb, [] { return std::optional<double>(999); }, RIGHT_SLACK_FRAC, 2.0);
    vb->set_x_range(800, 900);
    QCOMPARE(*vb->limit(Limit::XMax), 1099.0);
    // The newest bar can be brought to the left-hand axis, and no further.
    vb->set_x_range(999, 1099);
    QCOMPARE(vb->x_range().lo, 999.0);
    vb->set_x_range(1010, 1110);
    QCOMPARE(vb->x_range().hi, 1099.0);
    // Fewer than 2 bars visible: the slack floor of 2 bars.
    vb->set_limits({{Limit::MinXRange, 1.0}});
    vb->set_x_range(500, 501.5);
    QCOMPARE(*vb->limit(Limit::XMax), 1001.0);
}

void TestBoundedZoom::slack_ignores_missing_data_and_reentry() {
    Fixture f(1000);
    plot::ViewBox* vb = f.w.view_box();
    apply_zoom_bounds(vb, bar_clamp_bounds(1000));
    // Captured by reference, so the provider can start answering later without being installed
    // again.
    std::optional<double> newest;
    int calls = 0;
    install_right_slack(vb, [&] {
        ++calls;
        return newest;
    });
    vb->set_x_range(100, 200);
    QCOMPARE(*vb->limit(Limit::XMax), 1001.0);  // untouched while the provider answers none
    newest = 150.0;
    calls = 0;
    int notified = 0;
    connect(vb, &plot::ViewBox::x_range_changed, this, [&] { ++notified; });
    // The view ends at 210 while its limit becomes 170, so the slack write itself pushes the view
    // back. That makes two range notifications, but the provider may be asked once only: the
    // nested notification must not start a second slack update.
    vb->set_x_range(190, 210);  // the write (150 + 20) moves the view again, synchronously
    QCOMPARE(*vb->limit(Limit::XMax), 170.0);
    QCOMPARE(vb->x_range().hi, 170.0);
    QCOMPARE(notified, 2);
    QCOMPARE(calls, 1);
}

void TestBoundedZoom::mouse_stays_inside_data() {
    Fixture f;
    plot::ViewBox* vb = f.w.view_box();
    vb->set_mouse_enabled(true, false);
    vb->set_x_range(0, 50);
    apply_zoom_bounds(vb, bar_clamp_bounds(100));
    QWidget* c = f.w.canvas();
    // The scene position is used directly as a canvas position, so the test relies on both having
    // the same origin and scale.
    const QPoint mid = vb->scene_bounding_rect().center().toPoint();
    // Drag to the right: the view moves towards older data and stops at the lowest x.
    QTest::mousePress(c, Qt::LeftButton, {}, mid);
    // Moves in steps of 20 pixels up to 400, far more than the 1.5 units between the view's start
    // and the lower limit, so the drag certainly runs into it.
    for (int dx = 20; dx <= 400; dx += 20)
        QTest::mouseMove(c, mid + QPoint(dx, 0));
    QTest::mouseRelease(c, Qt::LeftButton, {}, mid + QPoint(400, 0));
    QCOMPARE(vb->x_range().lo, -1.5);
    // A pan stopped by a limit keeps its span; cutting off just the low end would have zoomed the
    // view.
    QCOMPARE(vb->x_range().span(), 50.0);
    QVERIFY(!vb->x_auto_range());
    auto wheel = [&](int delta, int times) {
        for (int i = 0; i < times; ++i) {
            // One event stands for one wheel notch, an angle delta of 120. sendEvent delivers it
            // synchronously, so the range can be read as soon as the loop ends.
            QWheelEvent e(QPointF(mid), c->mapToGlobal(QPointF(mid)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(c, &e);
        }
    };
    wheel(-120, 30);  // out
    QVERIFY(vb->x_range().span() <= 101.5 * 1.25 + 1e-9);
    QVERIFY(vb->x_range().lo >= -1.5);
    wheel(120, 60);  // in
    // Sixty notches are more than enough to reach the smallest span of 10 bars; the tolerance
    // absorbs rounding from the repeated scaling.
    QVERIFY(std::abs(vb->x_range().span() - 10.0) < 1e-9);
}

void TestBoundedZoom::right_axis_locked() {
    Fixture f;
    plot::ViewBox* right = attach_right_viewbox(f.w.plot(), false);
    plot::Curve* rc = right->add_curve();
    rc->set_data({0, 50, 99}, {1000, 2000, 1500});
    f.w.replot();
    // A copy taken before any input, with the series already fitted and some room left beyond 1000
    // and 2000. Drag and wheel must both leave it as it is.
    const plot::Range before = right->y_range();
    QVERIFY(before.lo < 1000 && before.hi > 2000);
    QWidget* c = f.w.canvas();
    const QRectF view = f.w.view_box()->scene_bounding_rect();
    // 15 pixels right of the plotting area, level with its middle, so the events land on the right
    // axis and not on the curves.
    const QPoint on_axis(int(view.right()) + 15, int(view.center().y()));
    QTest::mousePress(c, Qt::LeftButton, {}, on_axis);
    QTest::mouseMove(c, on_axis + QPoint(0, 60));
    QTest::mouseRelease(c, Qt::LeftButton, {}, on_axis + QPoint(0, 60));
    QWheelEvent e(QPointF(on_axis), c->mapToGlobal(QPointF(on_axis)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(c, &e);
    QCOMPARE(right->y_range().lo, before.lo);
    QCOMPARE(right->y_range().hi, before.hi);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, on_axis, c->mapToGlobal(on_axis));
    QCoreApplication::sendEvent(c, &menu);
    QCOMPARE(f.w.menus_shown(), 0);
}

void TestBoundedZoom::right_axis_follows_resize() {
    Fixture f;
    plot::ViewBox* right = attach_right_viewbox(f.w.plot());
    plot::Curve* rc = right->add_curve();
    rc->set_data({0, 99}, {5, 6});
    f.w.resize(900, 500);
    // The resize may arrive later through the event loop, so this waits for it; the replot after
    // it then lays out both view boxes at the new size.
    QTRY_COMPARE(f.w.width(), 900);
    f.w.replot();
    QCOMPARE(right->scene_bounding_rect(), f.w.view_box()->scene_bounding_rect());
    // The right series' last point sits on the master's x for the same value.
    const QPointF p = right->map_view_to_scene({99, 6});
    QCOMPARE(p.x(), f.w.view_box()->map_view_to_scene({99, 0}).x());
    QVERIFY(std::abs(p.y() - right->scene_bounding_rect().top()) < right->scene_bounding_rect().height() * 0.1);
}

QTEST_MAIN(TestBoundedZoom)
#include "test_bounded_zoom.moc"
