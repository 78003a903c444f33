/*
 * Exercises a vertical bar chart with an optional line on a right-hand axis, and a set of
 * horizontal bar rows with a limit mark and a tick scale. Each test builds its own widgets, drives
 * them through their setters, then reads the result back through accessors, widget geometry or the
 * pixels of a grabbed image. Slots ending in _data fill the table that the slot of the same name
 * fetches row by row. Checks that depend on a pending layout pass use the retrying QTRY macros,
 * while values set directly are compared at once. Two tests also save an image as an artifact.
 */
#include <QtTest>

#include <QContextMenuEvent>
#include <QLabel>
#include <QWheelEvent>

#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/bar_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

namespace {

using Values = std::vector<std::optional<double>>;
// Lets a brace list of Values mix numbers and gaps, as in {1.0, none, 3.0}.
constexpr auto none = std::nullopt;

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// carries on with its next line.
void show(QWidget& w, QSize size = {600, 300}) {
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Derives the texts from the fraction, so 0.62 gives "62.0 GB" and "62%". The fraction is stored
// unclamped, and the default colour is an invalid QColor, which leaves the choice to the chart;
// the pooling test expects AMBER for it.
HBar bar(const QString& label, double fraction, const QColor& colour = QColor()) {
    HBar b;
    b.label = label;
    b.value = QStringLiteral("%1 GB").arg(fraction * 100, 0, 'f', 1);
    b.percent = QStringLiteral("%1%").arg(fraction * 100, 0, 'f', 0);
    b.fraction = fraction;
    b.colour = colour;
    return b;
}

// Rows of a track image (x fixed) that hold the given colour.
QList<int> rows_with(const QImage& img, int x, const QColor& colour) {
    // Rows are collected from the top down, so front() is the topmost match and back() the lowest.
    // QColor::rgb() reports an opaque alpha, so the comparison looks at red, green and blue alone.
    QList<int> out;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y).rgb() == colour.rgb())
            out << y;
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared here. A _data slot is not
// a test of its own; it is called to fill the table for its partner.
class TestBarCharts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void translucent_colour();
    void bars_with_gap_and_labels();
    void zero_bars_use_floor_data();
    void zero_bars_use_floor();
    void highlight_beyond_values();
    void clear_bars_resets_ticks();
    void right_line_data();
    void right_line();
    void bar_chart_ignores_mouse();
    void bar_chart_grab();

    void hbar_rows_pool_and_scale_moves();
    void hbar_limit_on_every_track();
    void hbar_fraction_clamped_data();
    void hbar_fraction_clamped();
    void hbar_limit_caption_stays_inside();
    void scale_label_placement_data();
    void scale_label_placement();
    void hbar_texts_are_plain();
    void hbar_grab();
};

void TestBarCharts::translucent_colour() {
    const QColor c = translucent(QStringLiteral("#ff8000"), 0.55);
    // 0.55 * 255 is 140.25, so the alpha rounds to 140. Opacities outside 0 to 1 end at the
    // nearest bound: 1.7 gives 255 and -1 gives 0.
    QCOMPARE(c.red(), 255);
    QCOMPARE(c.green(), 128);
    QCOMPARE(c.alpha(), qRound(0.55 * 255));
    QCOMPARE(translucent(QStringLiteral("#00ff00"), 1.7).alpha(), 255);
    QCOMPARE(translucent(QStringLiteral("#00ff00"), -1).alpha(), 0);
}

void TestBarCharts::bars_with_gap_and_labels() {
    BarChart chart;
    show(chart);
    // The gap keeps its slot: the bars stand at 0 and 2, not at 0 and 1. A highlight of 1 takes in
    // the bar at 0 and leaves the bar at 2 dim, so each group holds one bar.
    chart.set_bars(Values{1.0, none, 3.0}, {"a", "", "c"}, {.highlight = 1});
    QCOMPARE(chart.bar_count(), 2);
    QVERIFY(chart.highlight_bars() && chart.dim_bars());
    QCOMPARE(chart.highlight_bars()->xs(), std::vector<double>{0.0});
    QCOMPARE(chart.highlight_bars()->brush_color(), QColor(AMBER));
    QCOMPARE(chart.dim_bars()->xs(), std::vector<double>{2.0});
    QCOMPARE(chart.dim_bars()->heights(), std::vector<double>{3.0});
    QCOMPARE(chart.dim_bars()->brush_color(), QColor(AMBER_DIM));
    QCOMPARE(chart.dim_bars()->width(), 0.7);
    // The x range reaches half a slot past the first and last positions, 0 and 2. The y range
    // starts at 0 and leaves a fifth of headroom, 3.0 * 1.2 = 3.6; QCOMPARE on doubles is fuzzy,
    // so the rounding of that product does not matter.
    const plot::Range x = chart.view_box()->x_range();
    QCOMPARE(x.lo, -0.5);
    QCOMPARE(x.hi, 2.5);
    QCOMPARE(chart.view_box()->y_range().lo, 0.0);
    QCOMPARE(chart.view_box()->y_range().hi, 3.6);
    // The drawn ticks and labels are read after an explicit replot, so they belong to the bars
    // just set. Position 1, a gap with an empty label, must get no tick.
    chart.replot();
    QCOMPARE(chart.plot()->bottom_axis()->drawn_ticks(), (std::vector<double>{0.0, 2.0}));
    QCOMPARE(chart.plot()->bottom_axis()->drawn_labels(), (QStringList{"a", "c"}));
}

void TestBarCharts::zero_bars_use_floor_data() {
    QTest::addColumn<double>("y_floor");
    QTest::addColumn<double>("top");
    QTest::newRow("default floor") << 1.0 << 1.0;
    QTest::newRow("floor 5") << 5.0 << 5.0;
}

void TestBarCharts::zero_bars_use_floor() {
    QFETCH(double, y_floor);
    QFETCH(double, top);
    BarChart chart;
    show(chart);
    // With a largest value of 0 the usual headroom would leave an empty y range, so the floor
    // becomes the top. It is used as given, without the extra fifth: a floor of 5 gives 5.0, not
    // 6.0.
    chart.set_bars(Values{0.0, 0.0, 0.0}, {}, {.y_floor = y_floor});
    QCOMPARE(chart.bar_count(), 3);
    QCOMPARE(chart.view_box()->y_range().lo, 0.0);
    QCOMPARE(chart.view_box()->y_range().hi, top);
    QVERIFY(!chart.plot()->bottom_axis()->has_fixed_ticks());
}

void TestBarCharts::highlight_beyond_values() {
    BarChart chart;
    // A highlight longer than the data is accepted: all three bars join the highlighted group, and
    // the dim group is null rather than an empty item.
    chart.set_bars(Values{1, 2, 3}, {}, {.highlight = 10});
    QVERIFY(chart.highlight_bars());
    QVERIFY(!chart.dim_bars());
    QCOMPARE(chart.highlight_bars()->size(), std::size_t(3));
}

void TestBarCharts::clear_bars_resets_ticks() {
    BarChart chart;
    show(chart);
    chart.set_bars(Values{1, 2}, {"x", "y"});
    QVERIFY(chart.plot()->bottom_axis()->has_fixed_ticks());
    // Remembered to show that a call without any present value leaves the x range of the two
    // earlier bars in place, while their fixed ticks go away.
    const auto before = chart.view_box()->x_range();
    chart.set_bars(Values{none, none});  // nothing present: nothing drawn, ranges kept
    QCOMPARE(chart.bar_count(), 0);
    QVERIFY(!chart.plot()->bottom_axis()->has_fixed_ticks());
    QVERIFY(chart.view_box()->items().empty());
    QCOMPARE(chart.view_box()->x_range().hi, before.hi);
    // An empty list takes the same way out as a list of gaps and must not fail on a missing
    // maximum.
    chart.set_bars(Values{});
    QCOMPARE(chart.bar_count(), 0);
}

void TestBarCharts::right_line_data() {
    QTest::addColumn<Values>("values");
    QTest::addColumn<std::optional<std::vector<double>>>("x");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<std::vector<double>>("xs");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    using X = std::optional<std::vector<double>>;
    // The right axis pads the data by 15 % of its span on each side: 10 to 20 gives 8.5 to 21.5,
    // and 1 to 3 gives 0.7 to 3.3. Equal values have no span to pad, so 5 and 5 get one unit each
    // way, 4 to 6.
    QTest::newRow("flat") << Values{5.0, 5.0} << X{} << true << std::vector<double>{0, 1} << 4.0 << 6.0;
    QTest::newRow("range") << Values{10.0, none, 20.0} << X{} << true << std::vector<double>{0, 2} << 8.5 << 21.5;
    // Explicit positions replace the default 0, 1, 2, so the points can stand on every third bar.
    QTest::newRow("positions") << Values{1.0, 2.0, 3.0} << X{std::vector<double>{0.0, 3.0, 6.0}} << true
                               << std::vector<double>{0, 3, 6} << 0.7 << 3.3;
    // The bounds in this row are placeholders: the test returns before it reads them when no line
    // is drawn.
    QTest::newRow("all none") << Values{none, none} << X{} << false << std::vector<double>{} << 0.0 << 0.0;
}

void TestBarCharts::right_line() {
    QFETCH(Values, values);
    QFETCH(std::optional<std::vector<double>>, x);
    QFETCH(bool, drawn);
    QFETCH(std::vector<double>, xs);
    QFETCH(double, lo);
    QFETCH(double, hi);
    BarChart chart;
    show(chart);
    QVERIFY(!chart.plot()->right_axis()->is_visible());  // hidden until a line is set
    // Seven bars span -0.5 to 6.5, wider than the points of any row here, so an x range taken over
    // by the line would show in the checks below.
    chart.set_bars(Values{1, 2, 3, 4, 5, 6, 7});
    chart.set_line(values, {.name = "Temp", .color = "#ff0000", .x = x});
    QCOMPARE(chart.has_line(), drawn);
    QCOMPARE(chart.plot()->right_axis()->is_visible(), drawn);
    if (!drawn)
        return;
    QCOMPARE(chart.line()->xs(), xs);
    // The line must live in the right view box; in the bars' own box it would share their y scale.
    QCOMPARE(chart.line()->view_box(), chart.right_view_box());
    QCOMPARE(chart.line()->pen().color(), QColor("#ff0000"));
    QCOMPARE(chart.line()->pen().widthF(), 1.5);
    QCOMPARE(chart.right_view_box()->y_range().lo, lo);
    QCOMPARE(chart.right_view_box()->y_range().hi, hi);
    // The x range belongs to the bars.
    QCOMPARE(chart.view_box()->x_range().lo, -0.5);
    QCOMPARE(chart.view_box()->x_range().hi, 6.5);
    chart.clear_line();
    QVERIFY(!chart.has_line());
    QVERIFY(!chart.plot()->right_axis()->is_visible());
}

void TestBarCharts::bar_chart_ignores_mouse() {
    BarChart chart;
    show(chart);
    chart.set_bars(Values{1, 2, 3});
    chart.set_line(Values{3, 2, 1});
    chart.replot();
    QVERIFY(!chart.view_box()->mouse_x() && !chart.view_box()->mouse_y());
    QVERIFY(!chart.right_view_box()->mouse_x() && !chart.right_view_box()->mouse_y());
    QVERIFY(!chart.right_view_box()->menu_enabled());
    const auto x = chart.view_box()->x_range();
    const auto y = chart.view_box()->y_range();
    const auto ry = chart.right_view_box()->y_range();
    QWidget* canvas = chart.canvas();
    const QRectF view = chart.view_box()->scene_bounding_rect();
    // The gestures are made twice: in the middle of the bars, and 10 pixels past their right edge,
    // on the side of the right axis. Both axes must hold still.
    for (QPointF pos : {view.center(), QPointF(view.right() + 10, view.center().y())}) {
        // A delta of 240 is two notches of an ordinary wheel. sendEvent delivers synchronously, so
        // the ranges can be compared right after the loop.
        QWheelEvent wheel(pos, canvas->mapToGlobal(pos), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QTest::mousePress(canvas, Qt::LeftButton, {}, pos.toPoint());
        QTest::mouseMove(canvas, (pos + QPointF(-80, 40)).toPoint());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, (pos + QPointF(-80, 40)).toPoint());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos.toPoint(), canvas->mapToGlobal(pos.toPoint()));
        QApplication::sendEvent(canvas, &menu);
    }
    QCOMPARE(chart.view_box()->x_range().lo, x.lo);
    QCOMPARE(chart.view_box()->x_range().hi, x.hi);
    QCOMPARE(chart.view_box()->y_range().hi, y.hi);
    QCOMPARE(chart.right_view_box()->y_range().hi, ry.hi);
    QCOMPARE(chart.menus_shown(), 0);
}

void TestBarCharts::bar_chart_grab() {
    BarChart chart;
    show(chart, {700, 300});
    Values values;
    QStringList labels;
    std::vector<std::optional<double>> temps;
    for (int i = 0; i < 18; ++i) {
        // Heights cycle through 0.2, 0.5, 0.8, 1.1 and 1.4, with a gap at position 7. Each third
        // bar is labelled in five-minute steps from 14:00, so i = 3 reads 14:15 and i = 12 reads
        // 15:00.
        values.push_back(i == 7 ? std::optional<double>() : std::optional<double>(0.2 + 0.3 * (i % 5)));
        labels << (i % 3 == 0 ? QStringLiteral("%1:%2").arg(14 + i / 12).arg((i * 5) % 60, 2, 10, QLatin1Char('0'))
                              : QString());
        temps.push_back(4.0 + 0.2 * i);
    }
    chart.set_bars(values, labels, {.highlight = 6});
    chart.set_line(temps, {.name = "Temperature", .color = "#e06060"});
    chart.replot();
    const QImage img = chart.grab().toImage();
    QVERIFY(img.save(test_artifact_path("bar_chart.png")));
    // Positions 1 and 11 lie on either side of the highlight of 6, and both bars are 0.5 high.
    // Probing at 0.1 stays inside them and below the temperature line, which would otherwise
    // colour the pixel. The scene points are used as image pixels, which relies on a device pixel
    // ratio of 1.
    const QPointF bright = chart.view_box()->map_view_to_scene({1.0, 0.1});
    const QPointF dim = chart.view_box()->map_view_to_scene({11.0, 0.1});
    const QPointF gap = chart.view_box()->map_view_to_scene({7.0, 0.05});
    QCOMPARE(img.pixelColor(bright.toPoint()).rgb(), QColor(AMBER).rgb());
    QCOMPARE(img.pixelColor(dim.toPoint()).rgb(), QColor(AMBER_DIM).rgb());
    QVERIFY(img.pixelColor(gap.toPoint()).rgb() != QColor(AMBER_DIM).rgb());
}

void TestBarCharts::hbar_rows_pool_and_scale_moves() {
    HBarChart chart;
    chart.set_ticks({"0", "50%", "100%"});
    show(chart, {600, 200});
    chart.set_bars({bar("Used", 0.6), bar("Database", 0.3), bar("Other", 0.3), bar("Free", 0.4)});
    QCOMPARE(chart.pool_size(), 4);
    // Kept to prove by address that the fourth row survives a shorter fill.
    HBarTrack* fourth = chart.track(3);
    QTRY_VERIFY(chart.scale()->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so adding 1 means the scale starts
    // directly beneath the track.
    QTRY_COMPARE(chart.scale()->geometry().top(), fourth->geometry().bottom() + 1);

    chart.set_bars({bar("Used", 0.6), bar("Database", 0.3), bar("Free", 0.4)});
    QCOMPARE(chart.pool_size(), 4);
    QCOMPARE(chart.track(3), fourth);  // pooled, not rebuilt
    QVERIFY(!fourth->isVisible());
    QVERIFY(!chart.label_widget(3)->isVisible() && !chart.value_widget(3)->isVisible() &&
            !chart.percent_widget(3)->isVisible());
    QTRY_COMPARE(chart.scale()->geometry().top(), chart.track(2)->geometry().bottom() + 1);
    // Rows are refilled by position, not followed by label: "Free" moves from the fourth row to
    // the third and brings its fraction along.
    QCOMPARE(chart.label_widget(2)->text(), QStringLiteral("Free"));
    QCOMPARE(chart.track(2)->fraction(), 0.4);
    QCOMPARE(chart.track(0)->colour(), QColor(AMBER));
    QCOMPARE(int(chart.bars().size()), 3);

    chart.set_bars({});  // no bars: the scale sits under the caption row
    QTRY_COMPARE(chart.scale()->geometry().top(), 0);
    chart.set_ticks({});
    QVERIFY(!chart.scale()->isVisible());
}

void TestBarCharts::hbar_limit_on_every_track() {
    HBarChart chart;
    show(chart, {900, 200});
    // Set while there are no rows yet. The first fill then creates two rows and the second adds a
    // third, so both ways of making a row must pick the limit up.
    chart.set_limit(QStringLiteral("alarm 85%"), 0.85);
    chart.set_bars({bar("Used", 0.9), bar("Free", 0.1)});  // rows made after the limit take it
    chart.set_bars({bar("Used", 0.9), bar("Free", 0.1), bar("Other", 0.2)});
    QCOMPARE(*chart.limit(), qMakePair(QStringLiteral("alarm 85%"), 0.85));
    QTRY_VERIFY(chart.limit_caption()->isVisible());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(*chart.track(i)->limit(), 0.85);

    // On a 400-pixel track the dashed line is at x = 340, 3 pixels beyond the strip each way.
    HBarTrack track;
    track.resize(400, HBarChart::ROW_HEIGHT);
    // The fill ends at x = 200, well short of the limit at 340, so it cannot hide the line.
    track.set_bar(0.5, QColor("#00ff00"));
    track.set_limit(0.85);
    const QImage img = track.grab().toImage();
    const QColor red(DOWN_RED);
    const int top = track.strip_top();
    const QList<int> rows = rows_with(img, 340, red);
    QVERIFY(!rows.isEmpty());
    // The strip is 12 pixels high, from top to top + 11. The lower end is checked as a span of
    // rows because the dash pattern may end in a gap before reaching top + 14. A solid line would
    // cover 12 + 6 = 18 rows, so fewer means dashes, and the clean neighbouring columns show it is
    // one pixel wide.
    QCOMPARE(rows.front(), top - 3);
    QVERIFY(rows.back() <= top + 11 + 3 && rows.back() >= top + 11);
    QVERIFY(rows.size() < (12 + 6));  // dashed: gaps along the line
    QVERIFY(rows_with(img, 339, red).isEmpty());
    QVERIFY(rows_with(img, 341, red).isEmpty());

    // A missing value removes the limit even though a caption text is given, and the removal must
    // reach the rows that already exist.
    chart.set_limit(QStringLiteral("alarm"), std::nullopt);
    QVERIFY(!chart.limit());
    QVERIFY(!chart.limit_caption()->isVisible());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!chart.track(i)->limit());
    chart.set_limit(QString(), 0.5);  // a limit without caption
    QVERIFY(!chart.limit_caption()->isVisible());
    QCOMPARE(*chart.track(0)->limit(), 0.5);
}

void TestBarCharts::hbar_fraction_clamped_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("filled");  // filled columns of a 200-pixel track
    QTest::newRow("above 1") << 1.4 << 200;
    QTest::newRow("below 0") << -0.2 << 0;
    QTest::newRow("half") << 0.5 << 100;
    // NaN compares false with either bound, so a clamp built on comparisons can let it through;
    // the row demands an empty track.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestBarCharts::hbar_fraction_clamped() {
    QFETCH(double, fraction);
    QFETCH(int, filled);
    HBarTrack track;
    track.resize(200, HBarChart::ROW_HEIGHT);
    const QColor fill("#00ff00");
    track.set_bar(fraction, fill);
    const QImage img = track.grab().toImage();
    // Halfway down the 12-pixel strip, so the outline's top and bottom rows are not sampled.
    const int y = track.strip_top() + 6;  // inside the outline
    int count = 0;
    for (int x = 0; x < img.width(); ++x)
        count += img.pixelColor(x, y).rgb() == fill.rgb();
    // The 1-pixel outline covers the outer columns.
    QVERIFY2(std::abs(count - filled) <= 2, qPrintable(QString::number(count)));
    // Just above the strip the track must still show its background, the same colour as its
    // topmost row: the fill may not spill over.
    QCOMPARE(img.pixelColor(100, track.strip_top() - 1).rgb(), img.pixelColor(100, 0).rgb());
}

void TestBarCharts::hbar_limit_caption_stays_inside() {
    HBarLimitLabel label;
    label.resize(300, HBarChart::LIMIT_LABEL_HEIGHT);
    label.set_limit(QStringLiteral("threshold 99%"), 0.99);
    // The expected widths have to be measured at the pixel size the caption uses, or the positions
    // would be off by the difference in text width.
    QFont f = label.font();
    f.setPixelSize(HBarChart::TICK_PIXEL_SIZE);
    const int tw = QFontMetrics(f).horizontalAdvance(QStringLiteral("threshold 99%"));
    // The caption is centred on its limit and then pushed inside. At 0.99 the centre is 297 of
    // 300, so the text ends at the right edge; at 0.01 it is 3, so the text starts at 0; at 0.5 it
    // fits and stays centred on 150. Where nothing fits, the left edge wins.
    QCOMPARE(label.text_left(300), 300 - tw);
    label.set_limit(QStringLiteral("threshold 1%"), 0.01);
    QCOMPARE(label.text_left(300), 0);
    label.set_limit(QStringLiteral("x"), 0.5);
    const int xw = QFontMetrics(f).horizontalAdvance(QStringLiteral("x"));
    QCOMPARE(label.text_left(300), 150 - xw / 2);
    QCOMPARE(label.text_left(0), 0);  // narrower than the text
}

void TestBarCharts::scale_label_placement_data() {
    QTest::addColumn<std::vector<int>>("widths");
    QTest::addColumn<int>("w");
    QTest::addColumn<std::vector<std::optional<int>>>("expected");
    using P = std::vector<std::optional<int>>;
    // The left edges are spread over the width less one label: (400 - 20) / 4 = 95 per step. On
    // 100 pixels the step is 20, so neighbours would touch, and the second and fourth labels are
    // left out, shown as nullopt. Where the two ends collide, the first label is kept.
    QTest::newRow("five on a wide track") << std::vector<int>{20, 20, 20, 20, 20} << 400 << P{0, 95, 190, 285, 380};
    QTest::newRow("five on a narrow track") << std::vector<int>{20, 20, 20, 20, 20} << 100
                                            << P{0, std::nullopt, 40, std::nullopt, 80};
    QTest::newRow("ends collide") << std::vector<int>{20, 20} << 30 << P{0, std::nullopt};
    QTest::newRow("single") << std::vector<int>{20} << 100 << P{0};
    QTest::newRow("wider than the track") << std::vector<int>{150, 150} << 100 << P{0, std::nullopt};
    QTest::newRow("none") << std::vector<int>{} << 100 << P{};
}

void TestBarCharts::scale_label_placement() {
    QFETCH(std::vector<int>, widths);
    QFETCH(int, w);
    QFETCH(std::vector<std::optional<int>>, expected);
    QCOMPARE(HBarAxisTicks::place(widths, w), expected);
}

void TestBarCharts::hbar_texts_are_plain() {
    HBarChart chart;
    HBar b = bar(QStringLiteral("<b>disk</b>"), 0.5);
    b.value = QStringLiteral("<i>12 GB</i>");
    b.value_colour = QStringLiteral("#ff0000");
    // The chart is not shown here: the labels get their text, format and minimum width during the
    // fill itself.
    chart.set_bars({b});
    QCOMPARE(chart.label_widget(0)->textFormat(), Qt::PlainText);
    QCOMPARE(chart.value_widget(0)->textFormat(), Qt::PlainText);
    QCOMPARE(chart.percent_widget(0)->textFormat(), Qt::PlainText);
    QCOMPARE(chart.label_widget(0)->text(), QStringLiteral("<b>disk</b>"));
    // A colour no tone carries: in the label's palette.
    QCOMPARE(chart.value_widget(0)->palette().color(chart.value_widget(0)->foregroundRole()), QColor(QStringLiteral("#ff0000")));
    QCOMPARE(chart.label_widget(0)->minimumWidth(), HBarChart::LABEL_MIN);
    QCOMPARE(chart.value_widget(0)->minimumWidth(), HBarChart::VALUE_MIN);
    QCOMPARE(chart.percent_widget(0)->minimumWidth(), HBarChart::PERCENT_MIN);
}

void TestBarCharts::hbar_grab() {
    // The terminal's stylesheet colours the texts, as in a panel; the frame is the panel's ground.
    qApp->setStyleSheet(render_qss() + QStringLiteral("\n#hbarGround { background: %1; }").arg(PANEL_BG));
    QWidget frame;
    frame.setObjectName(QStringLiteral("hbarGround"));
    // The frame owns the chart and deletes it at the end of the test, so it needs no cleanup of
    // its own.
    auto* chart = new HBarChart(&frame);
    chart->move(10, 10);
    chart->resize(680, 140);
    chart->set_limit(QStringLiteral("alarm 85%"), 0.85);
    chart->set_ticks({"0", "25%", "50%", "75%", "100%"});
    chart->set_bars({bar("Used", 0.62, translucent(AMBER, 0.55)), bar("Database", 0.41, translucent(AMBER, 0.55)),
                     bar("Other files", 0.21, translucent(MUTED, 0.55)),
                     bar("Free", 0.38, translucent(UP_GREEN, 0.35))});
    frame.resize(700, 160);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(run_deferred_work());
    // The image is saved for looking at; beyond a successful save, nothing in it is compared.
    QVERIFY(frame.grab().toImage().save(test_artifact_path("hbar_chart.png")));
    // The style sheet belongs to the whole application, so it is removed again before other
    // widgets are built in this process.
    qApp->setStyleSheet(QString());
}

// Supplies main() with an application object. The moc include that follows is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestBarCharts)
#include "test_bar_charts.moc"
