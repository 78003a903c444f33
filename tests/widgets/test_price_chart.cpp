// The price chart: render modes by visible bar count, studies and rows, readout, clicks.
#include "widgets/price_chart.h"

#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/calendar_axis.h"
#include "widgets/plot/plot.h"

#include <QFontMetricsF>
#include <QVBoxLayout>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>

namespace {

// Weekday daily bars from 2023-01-02 with a gentle random walk.
std::vector<Bar> daily_bars(int n, double start = 100.0) {
    // The seed restarts at 7 on every call, so equal arguments give equal bars, and with the same
    // start a shorter series is the beginning of a longer one. Expected values in the tests rest
    // on this.
    std::vector<Bar> bars;
    QDate d(2023, 1, 2);
    double close = start;
    quint32 seed = 7;
    auto rnd = [&seed] {
        // Unsigned 32-bit arithmetic wraps by definition, so the sequence does not depend on the
        // platform. The shift keeps the top 24 bits, and dividing by 2^24 and taking off 0.5 gives
        // a value from -0.5 up to, but not including, 0.5.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24) - 0.5;
    };
    // The size is cast to int so that a negative n ends the loop at once; compared as unsigned it
    // would become a huge count.
    while (int(bars.size()) < n) {
        // Qt numbers Monday 1 and Sunday 7, so this skips Saturday and Sunday. Bars 0 to 4 are 2
        // to 6 January and bar 5 is Monday 9 January.
        if (d.dayOfWeek() <= 5) {
            const double open = close * (1 + rnd() * 0.01);
            close = open * (1 + rnd() * 0.03);
            // The factor is at least 1 here and at most 1 for the low, so the high and low enclose
            // both open and close whatever the draws are.
            const double high = std::max(open, close) * (1 + std::abs(rnd()) * 0.01);
            const double low = std::min(open, close) * (1 - std::abs(rnd()) * 0.01);
            bars.push_back({d.toString(Qt::ISODate), open, high, low, close, 1e6 * (1.5 + rnd())});
        }
        d = d.addDays(1);
    }
    return bars;
}

// Sends the move straight to the canvas instead of moving the real pointer, so the result does not
// depend on where the pointer is. The position is in canvas coordinates; callers pass scene
// coordinates from a view box unchanged, which needs the two systems to coincide.
void move_mouse(PriceChart& chart, QPointF pos) {
    QMouseEvent ev(QEvent::MouseMove, pos, chart.canvas()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(chart.canvas(), &ev);
}

// The tick phrase of the labelled ticks the price axis drew, and whether two of them run
// together in the axis's tick font.
QString drawn_phrase(PriceChart& chart) {
    plot::Axis* axis = chart.price_plot()->bottom_axis();
    // A tick without text is left out, since the phrase has to describe the labels a reader sees.
    // value() returns an empty string past the end of the label list, so a tick with no matching
    // label counts as unlabelled too.
    std::vector<int> ticks;
    const std::vector<double> at = axis->drawn_ticks();
    for (std::size_t i = 0; i < at.size(); ++i)
        if (!axis->drawn_labels().value(int(i)).isEmpty())
            ticks.push_back(int(std::lround(at[i])));
    return chart.date_axis()->tick_phrase(chart.date_axis()->level(), ticks);
}

// Walks the ticks from left to right and compares each label's left edge with the right edge of
// the labelled tick before it, so the ticks must come in ascending order. Two labels 40 px wide
// centred at 100 and 130 px have edges at 120 and 110 and are reported as a pair; labels that just
// touch are not.
QStringList overlapping_labels(PriceChart& chart) {
    plot::Axis* axis = chart.price_plot()->bottom_axis();
    const QFontMetricsF fm(axis->native()->tickLabelFont());
    QStringList out;
    // Far left of any pixel on the axis, so the first label has nothing to collide with.
    double prev_right = -1e9;
    QString prev;
    const std::vector<double> at = axis->drawn_ticks();
    for (std::size_t i = 0; i < at.size(); ++i) {
        const QString text = axis->drawn_labels().value(int(i));
        if (text.isEmpty())
            continue;
        const double centre = axis->native()->coordToPixel(at[i]);
        const double half = fm.horizontalAdvance(text) / 2.0;
        if (centre - half < prev_right)
            out << prev + QStringLiteral(" | ") + text;
        prev_right = centre + half;
        prev = text;
    }
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot it is named after. Each test builds its own chart or item, so their order does
// not matter.
class TestPriceChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void auto_mode_follows_visible_count();
    void wick_only_above_limit_data();
    void wick_only_above_limit();
    void flat_bar_is_green();
    void candles_keep_bar_order();
    void area_mode_fits_closes();
    void studies_reset_to_defaults();
    void volume_off_moves_caption();
    void bollinger_needs_full_window();
    void anchor_outside_bars();
    void readout_change_data();
    void readout_change();
    void readout_never_prints_overflowed_studies();
    void empty_series_clears();
    void clicks_report_bars();
    void bad_render_mode();
    void grab_full_chart();
    void caption_names_drawn_step_data();
    void caption_names_drawn_step();
    void crosshair_hides_on_leave();
    void shared_drawing_matches_one_thread_data();
    void shared_drawing_matches_one_thread();
};

// Checks both sides of the limit for candles in auto mode. Windows include both ends: 600 to 999
// is 400 bars and still draws candles, while 599 to 999 is 401 and turns into a line.
void TestPriceChart::auto_mode_follows_visible_count() {
    const auto bars = daily_bars(1000);
    PriceChart chart;
    chart.resize(1000, 600);
    chart.set_bars(bars);
    chart.set_visible_window(600, 999);
    // Runs the pending range change now instead of waiting for its timer. The spy is made after
    // this, so it counts the second change alone.
    chart.flush_range_change();
    QCOMPARE(chart.visible_bar_count(), 400);
    QCOMPARE(chart.drawn_mode(), QStringLiteral("candle"));
    QVERIFY(chart.showing_candles());
    QSignalSpy spy(&chart, &PriceChart::view_range_changed);
    chart.set_visible_window(599, 999);
    QCOMPARE(chart.visible_bar_count(), 401);
    QVERIFY(chart.showing_candles());  // re-rendered only after the debounce
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2000);
    QCOMPARE(chart.drawn_mode(), QStringLiteral("line"));
    QVERIFY(!chart.showing_candles());
    QVERIFY(chart.close_line()->is_visible());
}

void TestPriceChart::wick_only_above_limit_data() {
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("bodies");
    QTest::newRow("3000 visible") << 3000 << false;
    QTest::newRow("2500 visible") << 2500 << true;
}

void TestPriceChart::wick_only_above_limit() {
    QFETCH(int, visible);
    QFETCH(bool, bodies);
    const auto bars = daily_bars(3000);
    PriceChart chart;
    // Candles are forced here because auto mode would already have changed to a line at these
    // counts, and there would be no bodies or wicks to check.
    chart.set_render_mode(QStringLiteral("candle"));
    chart.set_bars(bars);
    // The window ends at the newest bar: 2500 visible gives 500 to 2999, both included.
    chart.set_visible_window(3000 - visible, 2999);
    chart.flush_range_change();
    QVERIFY(chart.showing_candles());
    QCOMPARE(chart.candle_item()->drew_bodies(), bodies);
}

// A bar whose close equals its open counts as up, and its body is a line instead of a rectangle of
// no height. The item is painted straight into a small image, so exact pixels can be checked
// without a chart.
void TestPriceChart::flat_bar_is_green() {
    std::vector<Bar> bars{{"2024-03-07", 10, 11, 9, 10, 100}};
    CandlestickItem item(&bars);
    // Before the first paint the item already reports bodies.
    QVERIFY(item.drew_bodies());
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    // x 0 at pixel 20 (0.35 bar = 7 px), y 10 at pixel 20.
    item.paint(&p, QTransform(20, 0, 0, -2, 20, 40));
    // The painter has to let go of the image before its pixels are read. Under the transform the
    // high of 11 lands at pixel 18 and the low of 9 at 22, so the two pixels tested at x 15 are
    // clear of the wick at x 20.
    p.end();
    QCOMPARE(img.pixelColor(15, 20), QColor(UP_GREEN));  // the flat body line
    QCOMPARE(img.pixelColor(15, 24), QColor(Qt::black));  // no rectangle below it
}

// Where bars share pixels (a dense window) the later bar's colour is on top, as when each bar
// is drawn in turn; a sparse window draws the same bodies, wicks and flat lines.
void TestPriceChart::candles_keep_bar_order() {
    // The remainders spread the opens over 100 to 110 and the closes over 3 below to 3 above the
    // open. The closes thus include rising, falling and flat bars: bar 4 opens and closes at 105.
    std::vector<Bar> bars;
    for (int i = 0; i < 400; ++i) {
        const double open = 100 + (i * 37 % 11), close = open + ((i * 13 % 7) - 3);
        bars.push_back({QString::number(i), open, std::max(open, close) + 1, std::min(open, close) - 1, close, 1});
    }
    for (const QString& style : {QStringLiteral("candle"), QStringLiteral("bar")}) {
        // At 0.3 px per bar about three bars share each pixel column, so the order of drawing
        // decides the colour. At 6 px the bars stand apart.
        for (const double px_per_bar : {0.3, 6.0}) {
            CandlestickItem item(&bars, style);
            const int w = int(400 * px_per_bar) + 10;
            const QTransform t(px_per_bar, 0, 0, -8, 5, 1000);
            // The second image starts as a shared copy of the first and gets its own pixels when
            // it is filled. Both fills are needed, as a new QImage holds undefined pixels that
            // would spoil the comparison.
            QImage drawn(w, 140, QImage::Format_RGB32), expected = drawn;
            drawn.fill(Qt::black);
            expected.fill(Qt::black);
            QPainter p(&drawn);
            item.paint(&p, t);
            p.end();
            QPainter q(&expected);
            q.setTransform(t);
            // This loop is the reference: each bar is finished, wick and body, before the next
            // begins, so a later bar covers an earlier one. The item may batch its drawing as it
            // likes, provided the pixels come out equal.
            for (int i = 0; i < int(bars.size()); ++i) {
                const Bar& b = bars[std::size_t(i)];
                const QColor c(b.close >= b.open ? UP_GREEN : DOWN_RED);
                // Width 0 makes a cosmetic pen, one pixel wide under any transform. A pen of width
                // 1 would be scaled with the bars, up to 8 px in height.
                q.setPen(QPen(c, 0));
                q.setBrush(c);
                q.drawLine(QPointF(i, b.low), QPointF(i, b.high));
                const double top = std::max(b.open, b.close), bottom = std::min(b.open, b.close);
                if (style == QLatin1String("bar")) {
                    q.drawLine(QPointF(i - 0.35, b.open), QPointF(i, b.open));
                    q.drawLine(QPointF(i, b.close), QPointF(i + 0.35, b.close));
                } else if (top == bottom) {
                    q.drawLine(QPointF(i - 0.35, top), QPointF(i + 0.35, top));
                } else {
                    q.drawRect(QRectF(i - 0.35, bottom, 0.7, top - bottom));
                }
            }
            q.end();
            QCOMPARE(drawn, expected);
        }
    }
}

// In area mode the view must fit the closes and not the fill below them. With a lowest close of 95
// and a view 20 high, the bottom of the view has to lie above 93, while the fill level lies lower
// still so that its edge is out of sight.
void TestPriceChart::area_mode_fits_closes() {
    const auto bars = daily_bars(100);
    PriceChart chart;
    chart.set_bars(bars);
    chart.set_render_mode(QStringLiteral("area"));
    QVERIFY(chart.close_line()->is_visible());
    QVERIFY(chart.area_item()->is_visible());
    QVERIFY(!chart.showing_candles());
    double lo = 1e300;
    for (const Bar& b : bars)
        lo = std::min(lo, b.close);
    const plot::Range y = chart.price_plot()->view_box()->y_range();
    QVERIFY(*chart.area_item()->fill_level() < y.lo);  // the fill level lies below the view
    QVERIFY(y.lo > lo - 0.1 * (y.hi - y.lo));
}

// Each call to set_studies replaces the whole choice. The second call names the RSI alone, so the
// moving average goes and the volume row, switched off by the first call, returns to its default.
void TestPriceChart::studies_reset_to_defaults() {
    const auto bars = daily_bars(120);
    PriceChart chart;
    chart.set_bars(bars);
    chart.set_studies({{"sma", QVariantList{20}}, {"volume", false}});
    QVERIFY(!chart.volume_in_layout());
    QCOMPARE(chart.study_values().size(), std::size_t(1));
    chart.set_studies({{"rsi", 14}});
    QVERIFY(chart.volume_in_layout());
    QCOMPARE(chart.study_items().size(), std::size_t(0));
    QVERIFY(chart.rsi_plot());
    QCOMPARE(chart.row_of(chart.rsi_plot()), 3);
    // The caption belongs to the lowest row, so it moves from the volume plot to the RSI plot. The
    // axis labels checked at the end show that the price plot does not carry it as well.
    QCOMPARE(chart.caption_host(), chart.rsi_plot());
    QCOMPARE(chart.study_values().front().first, QStringLiteral("RSI14"));
    // RSI's first value is at bar 14: earlier bars are gaps.
    QVERIFY(!chart.study_values().front().second[13].has_value());
    QVERIFY(chart.study_values().front().second[14].has_value());
    QVERIFY(!chart.rsi_plot()->bottom_axis()->label().isEmpty());
    QVERIFY(chart.price_plot()->bottom_axis()->label().isEmpty());
}

void TestPriceChart::volume_off_moves_caption() {
    const auto bars = daily_bars(60);
    PriceChart chart;
    chart.set_bars(bars);
    chart.set_studies({{"volume", false}});
    QCOMPARE(chart.caption_host(), chart.price_plot());
    QCOMPARE(chart.price_plot()->bottom_axis()->label(), chart.window_caption());
    QVERIFY(!chart.row_occupied(2));
    // A stretch of 0 keeps the empty volume row from holding any height, so the price row can grow
    // into it.
    QCOMPARE(chart.row_stretch(2), 0.0);
    QCOMPARE(chart.row_stretch(1), 4.0);
    chart.resize(800, 600);
    // The height check below needs real geometry, hence a window on screen and a replot before the
    // rectangle is read.
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.replot();
    // The price plot takes the whole height under the readout.
    QVERIFY(chart.price_plot()->scene_rect().bottom() >= chart.height() - 2);
}

void TestPriceChart::bollinger_needs_full_window() {
    PriceChart chart;
    const auto short_bars = daily_bars(15);
    // The studies are set before there are any bars, so they must be worked out again each time
    // bars arrive: 15 bars cannot fill a window of 20, and 21 can.
    chart.set_studies({{"boll", QVariantList{20, 2.0}}});
    chart.set_bars(short_bars);
    QCOMPARE(chart.study_items().size(), std::size_t(0));
    const auto bars = daily_bars(21);
    chart.set_bars(bars);
    QCOMPARE(chart.study_items().size(), std::size_t(3));  // two bands and the fill
    auto* upper = dynamic_cast<plot::Curve*>(chart.study_items()[0]);
    QVERIFY(upper);
    // The first full window of 20 covers bars 0 to 19, so the curve begins at x 19 and has no
    // points for the bars before it.
    QCOMPARE(upper->xs().front(), 19.0);
    QVERIFY(chart.study_values().empty());  // bands have no readout
}

void TestPriceChart::anchor_outside_bars() {
    const auto bars = daily_bars(30);
    PriceChart chart;
    chart.set_bars(bars);
    // With 30 bars the last index is 29, so an anchor of 30 lies one past the end and must draw
    // nothing instead of reading outside the series.
    chart.set_studies({{"vwap_anchor", 30}});
    QVERIFY(chart.study_items().empty());
    chart.set_studies({{"vwap_anchor", 5}, {"vwap", true}});
    QCOMPARE(chart.study_values().size(), std::size_t(2));
    // The anchored reading comes second although it is named first in the call. Its name carries
    // the label of the anchor bar, and the bars before the anchor, such as bar 4, hold no value.
    QCOMPARE(chart.study_values()[1].first, QStringLiteral("AVWAP ") + bars[5].label);
    QVERIFY(!chart.study_values()[1].second[4].has_value());
}

void TestPriceChart::readout_change_data() {
    QTest::addColumn<double>("prev");
    QTest::addColumn<double>("close");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("piece");  // empty: no change piece
    QTest::addColumn<QString>("colour");
    QTest::newRow("first bar") << 100.0 << 100.0 << 0 << "" << UP_GREEN;
    QTest::newRow("2.5 % down") << 100.0 << 97.5 << 1 << "  -2.50%" << DOWN_RED;
    QTest::newRow("up") << 100.0 << 101.23 << 1 << "  +1.23%" << UP_GREEN;
    // A change from 0 has no percentage, so the piece is left out instead of dividing by zero.
    // Where the piece is empty the test looks just for a missing % sign and does not use the
    // colour.
    QTest::newRow("previous close 0") << 0.0 << 5.0 << 1 << "" << UP_GREEN;
}

void TestPriceChart::readout_change() {
    QFETCH(double, prev);
    QFETCH(double, close);
    QFETCH(int, bar);
    QFETCH(QString, piece);
    QFETCH(QString, colour);
    std::vector<Bar> bars{{"2024-03-07", prev, prev, prev, prev, 1234567},
                          {"2024-03-08", close, close, close, close, 2000}};
    // With a single bar there is no previous close to compare with. It also makes the first bar
    // the one read out, which is why its volume of 1,234,567 is checked in that case alone.
    if (bar == 0)
        bars.resize(1);
    PriceChart chart;
    chart.set_bars(bars);
    const QString html = chart.readout_html();
    QVERIFY(html.contains(QStringLiteral("2024-03-0")));
    // A no-break space ties the letter to its figure, so a wrapped strip cannot part them.
    QVERIFY(html.contains(QStringLiteral("  O\u00a0")));
    if (piece.isEmpty()) {
        QVERIFY(!html.contains(QLatin1Char('%')));
    } else {
        QVERIFY2(html.contains(QStringLiteral("color:%1\">%2").arg(colour, piece)), qPrintable(html));
    }
    if (bar == 0)
        QVERIFY(html.contains(QStringLiteral("vol\u00a01,234,567")));
}

// Closes near the top of the double range: the studies' sums overflow. The strip prints such a
// reading as "—", never as inf or nan.
void TestPriceChart::readout_never_prints_overflowed_studies() {
    std::vector<Bar> bars = daily_bars(60);
    // Two such closes already add up to 3e308, past the largest double of about 1.8e308, so a sum
    // becomes inf; taking inf from inf then gives nan. Both words are looked for in the readout.
    for (Bar& b : bars) b.open = b.high = b.low = b.close = 1.5e308;
    PriceChart chart;
    chart.set_studies({{"sma", QVariantList{20, 50}}, {"macd", QVariantList{12, 26, 9}}, {"rsi", 14}});
    chart.set_bars(bars);
    const QString html = chart.readout_html();
    QVERIFY2(!html.contains(QLatin1String("inf")) && !html.contains(QLatin1String("nan")), qPrintable(html));
}

void TestPriceChart::empty_series_clears() {
    const auto bars = daily_bars(300);
    const std::vector<Bar> none;
    PriceChart chart;
    chart.set_studies({{"sma", QVariantList{20}}, {"rsi", 14}, {"macd", QVariantList{12, 26, 9}}});
    // Bars come first so that the study rows, items and caption exist. The empty series must then
    // remove them, although the studies are still chosen.
    chart.set_bars(bars);
    QVERIFY(chart.rsi_plot() && chart.macd_plot());
    chart.set_bars(none);
    QVERIFY(!chart.rsi_plot() && !chart.macd_plot());
    QVERIFY(chart.volume_plot()->view_box()->items().empty());
    QVERIFY(chart.study_items().empty());
    QVERIFY(chart.readout_html().isEmpty());
    QVERIFY(chart.window_caption().isEmpty());
    QVERIFY(chart.volume_plot()->bottom_axis()->label().isEmpty());
    QCOMPARE(chart.visible_window(), std::make_pair(0, 0));
    // The window (0, 0) would mean one bar if both ends were counted, so an empty series has to
    // report 0 on its own account.
    QCOMPARE(chart.visible_bar_count(), 0);
    QVERIFY(!chart.candle_item());
}

void TestPriceChart::clicks_report_bars() {
    const auto bars = daily_bars(20);
    PriceChart chart;
    chart.resize(800, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.set_bars(bars);
    chart.replot();
    QSignalSpy spy(&chart, &PriceChart::bar_clicked);
    plot::ViewBox* vb = chart.price_plot()->view_box();
    const double y = vb->scene_bounding_rect().center().y();
    // Just the x of this point is used. A price of 0 lies outside the view, so the click takes its
    // height from the middle of the plot.
    const QPoint on7 = vb->map_view_to_scene({7.0, 0}).toPoint();
    QTest::mouseClick(chart.canvas(), Qt::LeftButton, {}, QPoint(on7.x(), int(y)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 7);
    // Beyond the last bar: the right-edge slack lets the view run past it.
    chart.set_visible_window(10, 26);
    chart.replot();
    QVERIFY(vb->x_range().hi > 25);
    // One pixel inside the right edge is still within the plot but more than half a bar past bar
    // 19, the last one. The count staying at 1 shows that no bar is reported there.
    const QPoint past = QPoint(int(vb->scene_bounding_rect().right()) - 1, int(y));
    QVERIFY(vb->map_scene_to_view(past).x() > 19.5);
    QTest::mouseClick(chart.canvas(), Qt::LeftButton, {}, past);
    QCOMPARE(spy.count(), 1);
}

void TestPriceChart::bad_render_mode() {
    PriceChart chart;
    // The mode has to be checked before it is stored, so that a refused name leaves the chart in
    // its earlier mode. QFAIL returns from the test if nothing is thrown.
    try {
        chart.set_render_mode(QStringLiteral("pie"));
        QFAIL("no error");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("unknown render mode 'pie'"));
    }
    QCOMPARE(chart.render_mode(), QStringLiteral("auto"));
}

void TestPriceChart::grab_full_chart() {
    const auto bars = daily_bars(252, 180.0);
    PriceChart chart;
    chart.resize(1100, 700);
    chart.set_render_mode(QStringLiteral("auto"));
    chart.set_studies({{"sma", QVariantList{20, 50}},
                       {"boll", QVariantList{20, 2.0}},
                       {"rsi", 14},
                       {"macd", QVariantList{12, 26, 9}}});
    chart.set_bars(bars);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.flush_range_change();
    chart.replot();
    const QImage img = chart.grab().toImage();
    // The picture is kept for looking at; the checks that follow cover just the mode, 252 bars
    // being under the 400 limit, and that labels were drawn.
    QVERIFY(img.save(test_artifact_path(QStringLiteral("price_chart.png"))));
    QCOMPARE(chart.drawn_mode(), QStringLiteral("candle"));
    QVERIFY(!chart.price_plot()->bottom_axis()->drawn_labels().isEmpty());
}

// After a resize, and after a zoom that leaves room past the newest bar, the caption names
// the step of the ticks on screen and no two date labels run together.
void TestPriceChart::caption_names_drawn_step_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("lo");  // a view set afterwards, as a wheel zoom leaves it
    QTest::addColumn<double>("hi");
    // A pair of zeros means that no zoom follows; the test then shows bars 0 to 251 instead.
    QTest::newRow("narrower") << 1100 << 430 << 0.0 << 0.0;
    QTest::newRow("narrower than the caption") << 1100 << 240 << 0.0 << 0.0;
    QTest::newRow("wider") << 430 << 1300 << 0.0 << 0.0;
    QTest::newRow("zoomed past the newest bar") << 900 << 900 << 200.5 << 290.0;
    QTest::newRow("zoomed and narrowed") << 1100 << 520 << 190.5 << 300.0;
}

void TestPriceChart::caption_names_drawn_step() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const auto bars = daily_bars(252);
    // Inside a panel's layout, as the terminal shows it: the window is resized, the chart
    // follows on the next layout pass.
    QWidget host;
    // The layout makes the chart a child of the host, so the host deletes it at the end of the
    // test.
    auto* box = new QVBoxLayout(&host);
    auto* chart = new PriceChart;
    box->addWidget(chart);
    host.resize(from, 500);
    chart->set_bars(bars);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    chart->flush_range_change();
    chart->replot();
    // Made after the first layout, so a count above 0 means that the pass caused by the resize has
    // run.
    QSignalSpy laid_out(chart, &plot::PlotLayout::laid_out);
    host.resize(to, 500);
    // A panel applying its range meanwhile, before the chart has its new width.
    if (hi > lo)
        chart->price_plot()->view_box()->set_x_range(lo, hi);
    else
        chart->set_visible_window(0, 251);
    // The range is applied while the chart still has its old width. Ticks and caption chosen now
    // can be wrong for the new one, and the layout pass has to bring both up to date.
    chart->flush_range_change();
    if (hi > lo)
        QVERIFY(chart->price_plot()->view_box()->x_range().hi > 251.5);  // past the newest bar
    QTRY_VERIFY_WITH_TIMEOUT(laid_out.count() > 0, 2000);
    // Once the replots asked for have run, the caption names what the axis drew.
    const auto caption = [chart] { return chart->caption_host()->bottom_axis()->label(); };
    QTRY_VERIFY2_WITH_TIMEOUT(caption().endsWith(QStringLiteral("  ·  %1 ticks").arg(drawn_phrase(*chart))),
                              qPrintable(caption() + QStringLiteral(" / drawn ") + drawn_phrase(*chart)), 1000);
    QCOMPARE(chart->price_plot()->bottom_axis()->length_px(), double(chart->price_plot()->native()->rect().width()));
    const QStringList overlaps = overlapping_labels(*chart);
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral("; "))));
    // The caption drawn fits under the chart: cut with an ellipsis when the chart is narrow.
    plot::Axis* under = chart->caption_host()->bottom_axis();
    const QFontMetricsF fm(under->native()->labelFont());
    QVERIFY2(fm.horizontalAdvance(under->shown_label()) <= under->length_px(), qPrintable(under->shown_label()));
    // The shown text equals the full text exactly when the full text fits, so a caption is neither
    // cut without need nor left too long.
    QCOMPARE(under->shown_label() == under->label(), fm.horizontalAdvance(under->label()) <= under->length_px());
}

// The crosshair shows over a bar of the price plot and goes when the pointer leaves the
// chart, or moves where there is no bar.
void TestPriceChart::crosshair_hides_on_leave() {
    const auto bars = daily_bars(40);
    PriceChart chart;
    chart.resize(800, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.set_bars(bars);
    chart.replot();
    QVERIFY(!chart.crosshair_v()->is_visible());
    QVERIFY(!chart.crosshair_h()->is_visible());
    plot::ViewBox* vb = chart.price_plot()->view_box();
    const double y = vb->scene_bounding_rect().center().y();
    const QPointF on7(vb->map_view_to_scene({7.0, 0}).x(), y);
    move_mouse(chart, on7);
    // Waits, because the crosshair may appear some time after the move has been handled.
    QTRY_VERIFY(chart.crosshair_v()->is_visible());
    QVERIFY(chart.crosshair_h()->is_visible());
    QCOMPARE(chart.crosshair_v()->pos(), 7.0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.canvas(), &leave);
    // Checked without waiting: the lines must be hidden by the time the leave event has been
    // handled.
    QVERIFY(!chart.crosshair_v()->is_visible());
    QVERIFY(!chart.crosshair_h()->is_visible());
    chart.replot();  // and is painted away

    // Back over a bar it returns; over the volume row, where no bar of the price plot is,
    // it goes again.
    move_mouse(chart, on7 + QPointF(40, 0));
    QTRY_VERIFY(chart.crosshair_v()->is_visible());
    const QPointF volume = chart.volume_plot()->view_box()->scene_bounding_rect().center();
    move_mouse(chart, volume);
    QTRY_VERIFY(!chart.crosshair_v()->is_visible());
    QVERIFY(!chart.crosshair_h()->is_visible());
}

void TestPriceChart::shared_drawing_matches_one_thread_data() {
    // The window ends at bar 2999, so this first index sets the count: 2940 leaves 60 bars, which
    // auto mode draws as candles, and 0 leaves 3000, which it draws as a line.
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("mode");
    QTest::newRow("candles") << 2940 << QStringLiteral("auto");
    QTest::newRow("dense lines") << 0 << QStringLiteral("auto");
    QTest::newRow("bars") << 2700 << QStringLiteral("bar");
    QTest::newRow("area") << 1000 << QStringLiteral("area");
}

void TestPriceChart::shared_drawing_matches_one_thread() {
    // The chart's replot shares the drawing of its rows among threads; the plotting
    // library's own replot draws everything on one. Both give the same pixels.
    QFETCH(int, first);
    QFETCH(QString, mode);
    const auto bars = daily_bars(3000);
    PriceChart chart;
    chart.resize(1200, 800);
    chart.set_studies({{"sma", QVariantList{20, 50}},
                       {"ema", QVariantList{21}},
                       {"boll", QVariantList{20, 2.0}},
                       {"vwap", true},
                       {"vwap_anchor", 2500},
                       {"rsi", 14},
                       {"macd", QVariantList{12, 26, 9}}});
    chart.set_bars(bars);
    chart.set_render_mode(mode);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.set_visible_window(first, 2999);
    chart.flush_range_change();
    chart.replot();
    const QImage shared = chart.grab().toImage();
    // Nothing but the way of drawing changes between the two grabs. An immediate refresh repaints
    // before the call returns, so the second grab cannot show the earlier picture.
    chart.native()->replot(QCustomPlot::rpImmediateRefresh);
    const QImage one_thread = chart.grab().toImage();
    QCOMPARE(shared, one_thread);
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPriceChart)
#include "test_price_chart.moc"
