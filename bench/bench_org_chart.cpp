// The ownership board with 500 boxes at 1500 x 900 offscreen: one pan step of a drag (a mouse
// move with the button held, then the repaint it asks for) at 100 %, at the compact and at
// the stakes tier, and with the whole board fitted on screen; and the first paint after a new
// board (layout and the boxes' texts). Target: a pan frame under 8 ms. Counters: median and
// p90 in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/palette.h"
#include "widgets/org_boards.h"  // the tests' synthetic boards (tests/widgets/)
#include "widgets/org_chart.h"
#include "widgets/theme.h"

namespace {

constexpr QSize SIZE(1500, 900);

void send_mouse(OrgChart& chart, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, chart.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart, &e);
}

void zoom_by(OrgChart& chart, int delta)
{
    const QPointF at(SIZE.width() / 2.0, SIZE.height() / 2.0);
    QWheelEvent e(at, chart.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &e);
}

void paint(OrgChart& chart, QImage& target)
{
    QPainter painter(&target);
    chart.render(&painter);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(std::lround(p * double(values.size() - 1)))];
}

struct Board500 {
    org_boards::Sides sides = org_boards::board_500();
    OrgChart chart;
    Board500()
    {
        chart.resize(SIZE);
        chart.set_board(sides.focus, sides.owners, sides.holdings, QStringLiteral("WHO OWNS THIS COMPANY"),
                        QStringLiteral("WHAT THIS COMPANY OWNS"), QStringLiteral("k"));
    }
};

// zoom: 0 stays at 100 %, otherwise a wheel delta from 100 %; fit: the whole board on screen.
void BM_PanFrame(benchmark::State& state, int wheel_delta, bool fit)
{
    Board500 b;
    if (fit) b.chart.fit();
    if (wheel_delta) zoom_by(b.chart, wheel_delta);
    QImage target(SIZE, QImage::Format_ARGB32_Premultiplied);
    paint(b.chart, target);  // the first paint lays out and prepares what is on screen
    QPointF at(700, 450);
    send_mouse(b.chart, QEvent::MouseButtonPress, at, Qt::LeftButton);
    double step = 12;
    int n = 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (++n % 40 == 0) step = -step;  // back and forth across the same ground
        at += QPointF(step, step / 3);
        const auto start = std::chrono::steady_clock::now();
        send_mouse(b.chart, QEvent::MouseMove, at, Qt::LeftButton);
        paint(b.chart, target);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(target.bits());
    }
    send_mouse(b.chart, QEvent::MouseButtonRelease, at, Qt::NoButton);
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p90_ms"] = percentile(times, 0.9);
    state.counters["zoom"] = b.chart.camera().zoom;
}
BENCHMARK_CAPTURE(BM_PanFrame, at_100, 0, false)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PanFrame, compact, -480, false)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PanFrame, stakes, -1000, false)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_PanFrame, fitted, 0, true)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A new board: layout, then the first paint at 100 % (the texts of the boxes on screen).
void BM_NewBoardFirstPaint(benchmark::State& state)
{
    Board500 b;
    QImage target(SIZE, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        b.chart.set_board(b.sides.focus, b.sides.owners, b.sides.holdings, {}, {}, QStringLiteral("k"));
        paint(b.chart, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_NewBoardFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    init_theme();
    apply_theme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
