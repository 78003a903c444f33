// The plotting layer: gaps, auto-range, items, legend, ticks, rows and the rate limiter.
#include "support/event_loop.h"
#include "widgets/plot/decimate.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/plot_widget.h"
#include "widgets/plot/rate_limiter.h"

#include <QFontMetricsF>
#include <QVBoxLayout>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <optional>

namespace {

// Warnings of a paint into a buffer of no size, counted while installed.
QStringList g_paint_warnings;
QtMessageHandler g_previous = nullptr;

void paint_warning_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("Paint device returned engine == 0")) ||
        message.contains(QLatin1String("paint buffer returned")))
        g_paint_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Numeric ticks that remember the axis length they were asked for.
class LengthProbe : public plot::AxisHooks {
public:
    std::vector<plot::TickLevel> tick_values(double min_x, double max_x, double length_px) override {
        last_length = length_px;
        return numeric_tick_values(min_x, max_x, length_px);
    }
    double last_length = -1;
};

}  // namespace

class TestPlotLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gaps_never_fit_as_zero();
    void visible_only_y_fit();
    void ignored_items_stay_out_of_fit();
    void fill_goes_with_its_curve();
    void legend_explicit_names();
    void fixed_ticks_and_crossing_labels();
    void legend_above_the_plot_area();
    void large_values_abbreviated_data();
    void large_values_abbreviated();
    void empty_chart_names_no_values();
    void narrow_date_axis_labels_do_not_touch_data();
    void narrow_date_axis_labels_do_not_touch();
    void rows_take_and_put();
    void rate_limiter_holds_newest();
    void decimation_keeps_extremes_and_gaps_data();
    void decimation_keeps_extremes_and_gaps();
    void dense_curve_draws_its_gap();
    void fill_below_depth_zero_shows();
    void surface_background_follows_colour();
    void no_paint_without_size();
    void ticks_made_for_the_drawn_length();
    void resizes_before_a_paint_draw_once();
    void kept_columns_follow_changes_data();
    void kept_columns_follow_changes();
};

void TestPlotLayer::gaps_never_fit_as_zero() {
    plot::PlotWidget w;
    plot::Curve* c = w.view_box()->add_curve();
    c->set_data({0, 1, 2, 3}, {10, qQNaN(), std::numeric_limits<double>::infinity(), 12});
    const auto e = c->extent();
    QVERIFY(e);
    QCOMPARE(e->y0, 10.0);
    QCOMPARE(e->y1, 12.0);
    QVERIFY(std::isnan(c->ys()[1]) && std::isnan(c->ys()[2]));  // kept as breaks
    QVERIFY(w.view_box()->y_range().lo > 9.0);
}

void TestPlotLayer::visible_only_y_fit() {
    plot::PlotWidget w;
    plot::ViewBox* vb = w.view_box();
    vb->set_x_auto_range(false);
    vb->set_auto_visible_only_y(true);
    std::vector<double> xs, ys;
    for (int i = 0; i < 100; ++i) {
        xs.push_back(i);
        ys.push_back(i < 50 ? 1.0 : 100.0);
    }
    vb->add_curve()->set_data(xs, ys);
    vb->set_x_range(0, 40);
    QVERIFY(vb->y_range().hi < 2.0);
    vb->set_x_range(60, 90);
    QVERIFY(vb->y_range().lo > 98.0);
    QVERIFY(vb->y_auto_range());
}

void TestPlotLayer::ignored_items_stay_out_of_fit() {
    plot::PlotWidget w;
    plot::ViewBox* vb = w.view_box();
    vb->add_curve()->set_data({0, 10}, {5, 6});
    plot::Curve* area = vb->add_curve(true);
    area->set_data({0, 10}, {5, 6});
    area->set_fill_level(-100, QBrush(Qt::red));
    vb->add_infinite_line(Qt::Horizontal, 1000, QPen(Qt::white));
    vb->add_region(-50, 50, QBrush(Qt::blue));
    QVERIFY(vb->y_range().lo > 4.0 && vb->y_range().hi < 7.0);
    QVERIFY(vb->x_range().lo > -1.0);
}

void TestPlotLayer::fill_goes_with_its_curve() {
    plot::PlotWidget w;
    plot::ViewBox* vb = w.view_box();
    plot::Curve* a = vb->add_curve();
    plot::Curve* b = vb->add_curve();
    a->set_data({0, 1}, {2, 3});
    b->set_data({0, 1}, {0, 1});
    plot::FillBetween* f = vb->add_fill_between(a, b, QBrush(Qt::green));
    QCOMPARE(f->extent()->y0, 0.0);
    QCOMPARE(vb->items().size(), std::size_t(3));
    vb->remove_item(a);
    QCOMPARE(vb->items().size(), std::size_t(1));
    vb->clear_items();
    QVERIFY(vb->items().empty());
}

void TestPlotLayer::legend_explicit_names() {
    plot::PlotWidget w;
    plot::ViewBox* vb = w.view_box();
    plot::Legend* legend = w.plot()->legend();
    plot::Curve* a = vb->add_curve();
    plot::Curve* b = vb->add_curve();
    legend->add_entry(a, QStringLiteral("Brent"));
    legend->add_entry(b, QString());
    QCOMPARE(legend->names(), QStringList{QStringLiteral("Brent")});
    w.plot()->clear();
    QCOMPARE(legend->entry_count(), 0);
}

void TestPlotLayer::fixed_ticks_and_crossing_labels() {
    plot::PlotWidget w;
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    plot::ViewBox* vb = w.view_box();
    vb->add_curve()->set_data({0, 10}, {0, 1});
    vb->set_x_range(0, 10);
    w.plot()->bottom_axis()->set_fixed_ticks({{0.0, "a long label at the edge"}, {5.0, "mid"}, {20.0, "off"}});
    w.replot();
    QCOMPARE(w.plot()->bottom_axis()->drawn_ticks(), (std::vector<double>{0.0, 5.0}));
    QCOMPARE(w.plot()->bottom_axis()->drawn_labels(), (QStringList{QString(), "mid"}));
    w.plot()->bottom_axis()->set_auto_ticks();
    w.replot();
    QVERIFY(w.plot()->bottom_axis()->drawn_ticks().size() > 2);
}

// The legend never covers the data: it has a band of its own above the plot area, at either
// side; without entries the plot area takes the band back.
void TestPlotLayer::legend_above_the_plot_area() {
    plot::PlotWidget w;
    w.resize(500, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    plot::ViewBox* vb = w.view_box();
    plot::Curve* a = vb->add_curve();
    a->set_data({0, 10}, {0, 1});
    w.replot();
    const int top_without = w.plot()->native()->rect().top();
    plot::Legend* legend = w.plot()->legend();
    legend->add_entry(a, QStringLiteral("Brent"));
    legend->add_entry(vb->add_curve(), QStringLiteral("WTI"));
    for (Qt::Alignment corner : {Qt::AlignTop | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight}) {
        legend->set_corner(corner);
        w.replot();
        const QRect area = w.plot()->native()->rect();
        const QRect box = legend->native()->rect();
        QVERIFY(box.height() > 10);
        QVERIFY2(box.bottom() < area.top(), qPrintable(QStringLiteral("%1 %2").arg(box.bottom()).arg(area.top())));
        QVERIFY(area.top() > top_without);
        QCOMPARE(box.left() < area.center().x(), !(corner & Qt::AlignRight));
    }
    legend->clear();
    w.replot();
    QCOMPARE(w.plot()->native()->rect().top(), top_without);
}

void TestPlotLayer::large_values_abbreviated_data() {
    QTest::addColumn<double>("top");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("trillions") << 2.5e12 << "T";
    QTest::newRow("millions") << 4.0e6 << "M";
    QTest::newRow("plain") << 900.0 << "";
}

// Tick values from a million up read as the formatter's abbreviations, each tick distinct.
void TestPlotLayer::large_values_abbreviated() {
    QFETCH(double, top);
    QFETCH(QString, suffix);
    plot::PlotWidget w;
    w.resize(400, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.view_box()->add_curve()->set_data({0, 1}, {0, top});
    w.view_box()->set_y_range(0, top);
    w.replot();
    const QStringList labels = w.plot()->left_axis()->drawn_labels();
    QVERIFY(labels.size() > 2);
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    for (const QString& label : labels) {
        QVERIFY2(!label.contains(QLatin1String("e+")), qPrintable(label));
        if (suffix.isEmpty()) QVERIFY2(label.back().isDigit(), qPrintable(label));
    }
    if (!suffix.isEmpty()) QVERIFY2(labels.last().endsWith(suffix), qPrintable(labels.join(',')));
    // Whole abbreviations where they are whole: "1T", never "1.0T".
    for (const QString& label : labels) QVERIFY2(!label.contains(QLatin1String(".0")), qPrintable(label));
}

// A chart with nothing drawn (a date axis over no data) labels no values on any axis.
void TestPlotLayer::empty_chart_names_no_values() {
    plot::PlotWidget w;
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.plot()->bottom_axis()->set_date_ticks();
    plot::Curve* curve = w.view_box()->add_curve();
    w.replot();
    QVERIFY(w.plot()->bottom_axis()->drawn_labels().isEmpty());
    QVERIFY(w.plot()->left_axis()->drawn_labels().isEmpty());
    curve->set_data({0, 86400 * 30}, {1, 2});
    w.view_box()->set_x_range(0, 86400 * 30);
    w.replot();
    QVERIFY(!w.plot()->bottom_axis()->drawn_labels().isEmpty());
}

// A date axis in a narrow chart draws only the labels that fit side by side (YC's history in
// a quarter dock read "Jan 20Apr 20Jul 2026"); at any width the drawn labels never touch.
void TestPlotLayer::narrow_date_axis_labels_do_not_touch_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("quarter dock chart") << 150;
    QTest::newRow("half dock chart") << 380;
    QTest::newRow("full width") << 1200;
}

void TestPlotLayer::narrow_date_axis_labels_do_not_touch() {
    QFETCH(int, width);
    plot::PlotWidget w;
    w.resize(width, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    plot::Axis* axis = w.plot()->bottom_axis();
    axis->set_date_ticks();
    const double day = 86400.0;
    const double start = 1735689600.0;  // 2025-01-01
    w.view_box()->add_curve()->set_data({start, start + 500 * day}, {1, 2});
    w.view_box()->set_x_range(start, start + 500 * day);
    w.replot();
    const std::vector<double> ticks = axis->drawn_ticks();
    const QStringList labels = axis->drawn_labels();
    QCOMPARE(std::size_t(labels.size()), ticks.size());
    const QFontMetricsF fm(axis->tick_font());
    std::optional<double> last_right;
    int shown = 0;
    for (int i = 0; i < labels.size(); ++i) {
        if (labels[i].isEmpty()) continue;
        ++shown;
        const double px = axis->native()->coordToPixel(ticks[std::size_t(i)]);
        const double half = fm.horizontalAdvance(labels[i]) / 2.0;
        if (last_right) QVERIFY2(px - half > *last_right, qPrintable(labels.join(QLatin1Char(','))));
        last_right = px + half;
    }
    QVERIFY(shown >= 1);
    if (width >= 1200) QVERIFY2(shown >= 3, qPrintable(labels.join(QLatin1Char(','))));
}

void TestPlotLayer::rows_take_and_put() {
    plot::PlotLayout layout;
    layout.resize(500, 600);
    plot::Plot* top = layout.add_plot(0);
    plot::Plot* bottom = layout.add_plot(1);
    bottom->set_maximum_height(100);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    layout.replot();
    QVERIFY(bottom->view_box()->scene_bounding_rect().height() <= 101);
    layout.take(bottom);
    QVERIFY(!layout.in_layout(bottom));
    layout.replot();
    QVERIFY(top->scene_rect().bottom() >= 595);  // an empty row takes no height
    QVERIFY(!bottom->contains_scene_pos({250, 590}));
    layout.put(bottom, 1);
    QCOMPARE(layout.row_of(bottom), 1);
    layout.replot();
    QVERIFY(bottom->contains_scene_pos({250, 590}));
    bottom->view_box()->link_x(top->view_box());
    top->view_box()->set_x_range(3, 7);
    QCOMPARE(bottom->view_box()->x_range().lo, 3.0);
    bottom->view_box()->set_x_range(1, 2);
    QCOMPARE(top->view_box()->x_range().hi, 2.0);
}

void TestPlotLayer::rate_limiter_holds_newest() {
    plot::RateLimiter limiter(45);
    QList<QPointF> got;
    connect(&limiter, &plot::RateLimiter::fired, this, [&](QPointF p) { got << p; });
    for (int i = 0; i < 10; ++i)
        limiter.push(QPointF(i, 0));
    QCOMPARE(got.size(), 1);  // the first goes through at once
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 500);
    QCOMPARE(got.last().x(), 9.0);  // then the newest held one
    // And nothing after it: the limiter's interval passes without another.
    outlast_timers(int(1000.0 / limiter.rate()));
    QCOMPARE(got.size(), 2);
}

namespace {
// Runs the column reduction over (pixel x, value) points; a break reads as "|".
QString reduce(const QList<double>& px, const QList<double>& ys) {
    QStringList out;
    plot::decimate_columns(
        int(px.size()), [&](int i) { return px[i]; }, [&](int i) { return ys[i]; },
        [&](int i) { out << (i < 0 ? QStringLiteral("|") : QString::number(i)); });
    return out.join(QLatin1Char(' '));
}
}  // namespace

void TestPlotLayer::decimation_keeps_extremes_and_gaps_data() {
    QTest::addColumn<QList<double>>("px");
    QTest::addColumn<QList<double>>("ys");
    QTest::addColumn<QString>("kept");
    const double nan = qQNaN();
    QTest::newRow("sparse: every point") << QList<double>{0, 1.5, 3} << QList<double>{1, 2, 3} << "0 1 2";
    // One column: first, low, high and last survive in their own order.
    QTest::newRow("column extremes in order") << QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}
                                              << QList<double>{5, 9, 1, 4, 6, 3} << "0 1 2 5";
    QTest::newRow("low before high") << QList<double>{0.1, 0.2, 0.3, 0.4} << QList<double>{5, 1, 9, 6} << "0 1 2 3";
    QTest::newRow("two columns") << QList<double>{0.1, 0.5, 0.9, 1.1, 1.5, 1.9}
                                 << QList<double>{2, 8, 4, 3, 0, 3} << "0 1 2 3 4 5";
    // A gap inside a crowded column stays a break between two groups.
    QTest::newRow("gap inside a column") << QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}
                                         << QList<double>{1, 7, 2, nan, 3, 9, 4} << "0 1 2 | 4 5 6";
    QTest::newRow("run of gaps is one break") << QList<double>{0, 1, 2, 3, 4}
                                              << QList<double>{1, nan, nan, nan, 2} << "0 | 4";
    QTest::newRow("leading and trailing gaps") << QList<double>{0, 1, 2, 3}
                                               << QList<double>{nan, 1, 2, nan} << "1 2 |";
    QTest::newRow("flat column keeps ends") << QList<double>{0.1, 0.2, 0.3, 0.4} << QList<double>{5, 5, 5, 5}
                                            << "0 3";
}

void TestPlotLayer::decimation_keeps_extremes_and_gaps() {
    QFETCH(QList<double>, px);
    QFETCH(QList<double>, ys);
    QFETCH(QString, kept);
    QCOMPARE(reduce(px, ys), kept);
}

namespace {
// Pixel columns of `img` inside `r` that hold a lit pixel (the curve, antialiased, on black).
QList<int> lit_columns(const QImage& img, const QRect& r) {
    QList<int> out;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.pixelColor(x, y).lightness() > 40) {
                out << x;
                break;
            }
    return out;
}
}  // namespace

void TestPlotLayer::dense_curve_draws_its_gap() {
    // 20,000 points over a few hundred pixels with a gap of 2,000 points in the middle and
    // one spike: the gap stays empty and the spike still reaches the top.
    plot::PlotWidget w;
    w.resize(400, 300);
    w.set_background(Qt::black);
    w.view_box()->set_background(Qt::black);
    w.view_box()->set_default_downsampling(true);
    plot::Curve* c = w.view_box()->add_curve();
    std::vector<double> xs, ys;
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(i);
        ys.push_back(i >= 9000 && i < 11000 ? qQNaN() : (i == 15001 ? 10.0 : std::sin(i * 0.01)));
    }
    c->set_data(xs, ys);
    c->set_pen(Qt::white, 1.0);
    w.view_box()->set_x_range(0, 19999);
    w.view_box()->set_y_range(-1.5, 10.5);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.replot();
    const QImage img = w.grab().toImage();
    const QRectF view = w.view_box()->scene_bounding_rect();
    const double gap_lo = w.view_box()->map_view_to_scene({9100, 0}).x();
    const double gap_hi = w.view_box()->map_view_to_scene({10900, 0}).x();
    QVERIFY(gap_hi - gap_lo > 20);
    const QRect gap(int(std::ceil(gap_lo)), int(view.top()) + 1, int(gap_hi - gap_lo) - 1, int(view.height()) - 2);
    QVERIFY(lit_columns(img, gap).isEmpty());
    // Data either side of the gap is drawn.
    const QRect left(int(view.left()) + 2, int(view.top()) + 1, int(gap_lo - view.left()) - 4, int(view.height()) - 2);
    QVERIFY(lit_columns(img, left).size() > left.width() * 9 / 10);
    // The one-point spike survives the reduction.
    const int spike_top = int(w.view_box()->map_view_to_scene({15001, 9.5}).y());
    const QRect top_band(int(gap_hi) + 1, int(view.top()) + 1, int(view.right() - gap_hi) - 2, spike_top - int(view.top()));
    QVERIFY(!lit_columns(img, top_band).isEmpty());
}

void TestPlotLayer::fill_below_depth_zero_shows() {
    // A fill placed under the curves (negative depth) must show over an opaque view colour.
    plot::PlotWidget w;
    w.resize(300, 200);
    w.view_box()->set_background(QColor(20, 20, 20));
    plot::ViewBox* vb = w.view_box();
    plot::Curve* a = vb->add_curve();
    plot::Curve* b = vb->add_curve();
    a->set_data({0, 10}, {8, 8});
    b->set_data({0, 10}, {2, 2});
    plot::FillBetween* f = vb->add_fill_between(a, b, QBrush(QColor(255, 0, 0)));
    f->set_z(-0.5);
    vb->set_x_range(0, 10);
    vb->set_y_range(0, 10);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.replot();
    const QImage img = w.grab().toImage();
    const QPointF mid = vb->map_view_to_scene({5, 5});
    QCOMPARE(img.pixelColor(mid.toPoint()), QColor(255, 0, 0));
}

void TestPlotLayer::surface_background_follows_colour() {
    // The surface paints its background colour, and a changed one on the next repaint.
    plot::PlotWidget w;
    w.resize(200, 150);
    w.view_box()->set_background(QColor());  // no view colour: the surface's shows
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint corner(2, 2);  // outside every axis
    for (const QColor& bg : {QColor(10, 20, 30), QColor(40, 50, 60), QColor(Qt::white)}) {
        w.set_background(bg);
        w.replot();
        QCOMPARE(w.grab().toImage().pixelColor(corner), bg);
    }
}

// A plot laid out to no height (a new tab before its first layout, a squeezed row) replots
// into no empty buffer, whatever asks for the replot; it draws once it has a size.
void TestPlotLayer::no_paint_without_size() {
    g_paint_warnings.clear();
    g_previous = qInstallMessageHandler(paint_warning_handler);
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    auto* w = new plot::PlotWidget;  // its surface queues a first replot of its own
    w->setFixedHeight(0);
    box->addWidget(w);
    box->addStretch(1);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    w->view_box()->add_curve()->set_data({0, 10}, {0, 1});
    w->request_replot();
    w->replot();
    QSignalSpy laid_out(w, &plot::PlotLayout::laid_out);
    w->setFixedHeight(200);
    QTRY_VERIFY(laid_out.count() > 0);
    QVERIFY(!w->plot()->bottom_axis()->drawn_ticks().empty());
    qInstallMessageHandler(g_previous);
    QVERIFY2(g_paint_warnings.isEmpty(), qPrintable(g_paint_warnings.value(0)));
}

// The library makes ticks before it lays the plots out: after a resize they are made again
// for the length the axis is drawn at (when the plot is next painted).
void TestPlotLayer::ticks_made_for_the_drawn_length() {
    plot::PlotWidget w;
    auto probe = std::make_shared<LengthProbe>();
    w.plot()->bottom_axis()->set_hooks(probe);
    w.view_box()->add_curve()->set_data({0, 10}, {0, 1});
    w.resize(900, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.replot();
    QCOMPARE(probe->last_length, w.plot()->bottom_axis()->length_px());
    for (const int width : {350, 1200}) {
        w.resize(width, 300);
        QTRY_VERIFY(w.canvas()->width() == width);
        w.canvas()->repaint();
        QCOMPARE(probe->last_length, w.plot()->bottom_axis()->length_px());
        QVERIFY(probe->last_length < width);
    }
}


// A panel's layout pass can resize a plot several times before it is painted: the layers are
// drawn once, at the size it is painted at.
void TestPlotLayer::resizes_before_a_paint_draw_once() {
    plot::PlotWidget w;
    w.view_box()->add_curve()->set_data({0, 10}, {0, 1});
    w.resize(600, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* surface = qobject_cast<QCustomPlot*>(w.canvas());
    QVERIFY(surface);
    surface->repaint();
    QSignalSpy drawn(surface, &QCustomPlot::afterReplot);
    for (const int width : {500, 420, 380}) {
        w.resize(width, 300);
        w.layout()->activate();  // the canvas takes each width now, as in a panel's layout pass
        QCOMPARE(surface->width(), width);
    }
    QCOMPARE(drawn.count(), 0);
    surface->repaint();
    QCOMPARE(drawn.count(), 1);
    QCOMPARE(surface->viewport().width(), 380);
    surface->repaint();  // a paint with nothing changed draws nothing again
    QCOMPARE(drawn.count(), 1);
}

namespace {
// A dense scene: a curve, a band between two curves and bars, 20,000 points each over a few
// hundred pixels, so that all three draw as pixel columns; the surface and the view have
// colours of their own.
struct DenseScene {
    double curve_phase = 0.0;
    double lower_shift = 0.0;
    double bar_scale = 1.0;
    plot::Range x{0, 19999};
    plot::Range y{-3, 3};
    QSize size{400, 300};
};

struct DenseItems {
    plot::Curve* curve;
    plot::Curve* lower;
    plot::Bars* bars;
};

std::vector<double> wave(double phase, double amplitude, double shift) {
    std::vector<double> ys;
    for (int i = 0; i < 20000; ++i)
        ys.push_back(shift + amplitude * std::sin(i * 0.003 + phase) + 0.2 * std::sin(i * 0.7));
    return ys;
}

DenseItems build(plot::PlotWidget& w, const DenseScene& s) {
    w.resize(s.size);
    w.set_background(QColor(40, 40, 40));  // unlike the view's: a frame left over would show
    plot::ViewBox* vb = w.view_box();
    vb->set_background(Qt::black);
    vb->set_default_downsampling(true);
    std::vector<double> xs;
    for (int i = 0; i < 20000; ++i)
        xs.push_back(i);
    plot::Bars* bars = vb->add_bars();
    bars->set_width(0.6);
    bars->set_brush(QColor(0, 0, 255, 140));
    std::vector<double> heights;
    for (int i = 0; i < 20000; ++i)
        heights.push_back(s.bar_scale * (1.0 + std::sin(i * 0.05)));
    bars->set_data(xs, heights);
    plot::Curve* upper = vb->add_curve();
    upper->set_pen(QColor(255, 200, 0), 1.0);
    upper->set_data(xs, wave(0.0, 1.0, 0.5));
    plot::Curve* lower = vb->add_curve();
    lower->set_pen(QColor(255, 200, 0), 1.0);
    lower->set_data(xs, wave(0.0, 1.0, -0.5 + s.lower_shift));
    vb->add_fill_between(upper, lower, QBrush(QColor(255, 200, 0, 60)))->set_z(-0.5);
    plot::Curve* curve = vb->add_curve();
    curve->set_pen(Qt::white, 1.2);
    curve->set_data(xs, wave(s.curve_phase, 2.0, 0.0));
    vb->set_x_range(s.x.lo, s.x.hi);
    vb->set_y_range(s.y.lo, s.y.hi);
    return {curve, lower, bars};
}

QImage drawn(plot::PlotWidget& w) {
    w.replot();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}  // namespace

void TestPlotLayer::kept_columns_follow_changes_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("curve data") << 0;
    QTest::newRow("lower curve of a band") << 1;
    QTest::newRow("bar data") << 2;
    QTest::newRow("x range") << 3;
    QTest::newRow("y range") << 4;
    QTest::newRow("size") << 5;
}

void TestPlotLayer::kept_columns_follow_changes() {
    // What dense items keep between replots must never outlive a change: the replot after a
    // change draws what a chart built in the new state draws, and differs from before.
    QFETCH(int, change);
    DenseScene before, after;
    switch (change) {
    case 0: after.curve_phase = 1.5; break;
    case 1: after.lower_shift = -1.0; break;
    case 2: after.bar_scale = 0.4; break;
    case 3: after.x = {2000, 19000}; break;
    case 4: after.y = {-4, 2}; break;
    case 5: after.size = {360, 260}; break;
    }
    plot::PlotWidget w;
    DenseItems items = build(w, before);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage first = drawn(w);
    QCOMPARE(drawn(w), first);  // a replot of nothing new draws the same
    std::vector<double> xs;
    for (int i = 0; i < 20000; ++i)
        xs.push_back(i);
    switch (change) {
    case 0: items.curve->set_data(xs, wave(after.curve_phase, 2.0, 0.0)); break;
    case 1: items.lower->set_data(xs, wave(0.0, 1.0, -0.5 + after.lower_shift)); break;
    case 2: {
        std::vector<double> heights;
        for (int i = 0; i < 20000; ++i)
            heights.push_back(after.bar_scale * (1.0 + std::sin(i * 0.05)));
        items.bars->set_data(xs, heights);
        break;
    }
    case 3: w.view_box()->set_x_range(after.x.lo, after.x.hi); break;
    case 4: w.view_box()->set_y_range(after.y.lo, after.y.hi); break;
    case 5: w.resize(after.size); break;
    }
    QTRY_COMPARE(w.size(), after.size);
    const QImage changed = drawn(w);
    QVERIFY(changed != first);

    plot::PlotWidget fresh;
    build(fresh, after);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(changed, drawn(fresh));
}

QTEST_MAIN(TestPlotLayer)
#include "test_plot_layer.moc"
