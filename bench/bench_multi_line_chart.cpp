// MultiLineChart with 6 daily series of 10,000 points each, 1200 × 600 pixels: a full replot
// of the whole history (target under 8 ms; also at a 1-pixel pen for comparison), a replot of a one-year window of a windowed chart, and a
// refill (clear, add, fit) as a panel does on every answer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <vector>

#include "widgets/multi_line_chart.h"
#include "widgets/plot/view_box.h"

namespace {

constexpr double DAY = 86400.0;
constexpr int SERIES = 6;
constexpr int POINTS = 10000;

// One x vector serves all the series: ys[s][i] is the value of series s at xs[i], so each inner
// vector holds POINTS values.
struct Data {
    std::vector<double> xs;
    std::vector<std::vector<double>> ys;
};

// Built on the first call and kept for the process, so later fills reuse the same points.
const Data& data() {
    static const Data d = [] {
        Data out;
        for (int i = 0; i < POINTS; ++i)
            out.xs.push_back(946'684'800.0 + i * DAY);
        for (int s = 0; s < SERIES; ++s) {
            std::vector<double> ys;
            double v = 100.0 + 10 * s;
            for (int i = 0; i < POINTS; ++i) {
                // Sines rather than random numbers, so each run draws the same lines. The fast
                // wave repeats about every 17 points; the slow one about every 571 for series 0
                // and every 95 for series 5.
                v += std::sin(i * 0.37 + s) * 0.8 + std::cos(i * 0.011 * (s + 1)) * 0.3;
                ys.push_back(v);
            }
            out.ys.push_back(std::move(ys));
        }
        return out;
    }();
    return d;
}

// Clearing first keeps the chart at six series however often this is called; without it
// BM_RefillAndFit would add six more on each iteration.
void fill(MultiLineChart& chart, double width = 1.5) {
    chart.clear_series();
    MultiLineChart::SeriesStyle st;
    st.width = width;
    for (int s = 0; s < SERIES; ++s)
        chart.add_series(QStringLiteral("S%1").arg(s), data().xs, data().ys[std::size_t(s)], st);
}

// Argument: pen width in tenths of a pixel (15 is the default width of a series).
void BM_ReplotFullHistory(benchmark::State& state) {
    MultiLineChart::Options o;
    o.date_axis = true;
    MultiLineChart chart(o);
    chart.resize(1200, 600);
    chart.show();
    // Arguments are integers, hence the tenths: 15 gives a 1.5 pixel pen, 10 a 1 pixel pen.
    fill(chart, double(state.range(0)) / 10.0);
    chart.autofit();
    // Handles the events pending from show and the fill before timing starts.
    QApplication::processEvents();
    for (auto _ : state)
        chart.replot();
}
BENCHMARK(BM_ReplotFullHistory)->Arg(15)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReplotWindowedYear(benchmark::State& state) {
    MultiLineChart::Options o;
    o.date_axis = true;
    o.windowed = true;
    MultiLineChart chart(o);
    chart.resize(1200, 600);
    chart.show();
    fill(chart);
    // With daily points this window spans 366 of the 10,000 in each series, both ends included.
    chart.set_visible_xrange(data().xs.back() - 365 * DAY, data().xs.back());
    QApplication::processEvents();
    for (auto _ : state)
        chart.replot();
}
BENCHMARK(BM_ReplotWindowedYear)->Unit(benchmark::kMillisecond);

void BM_PanStepWindowed(benchmark::State& state) {
    MultiLineChart::Options o;
    o.date_axis = true;
    o.windowed = true;
    MultiLineChart chart(o);
    chart.resize(1200, 600);
    chart.show();
    fill(chart);
    chart.set_visible_xrange(data().xs.back() - 3650 * DAY, data().xs.back());
    QApplication::processEvents();
    // The sign flips after each step, so the window goes one day back, then one day forward, and
    // never drifts off the data.
    double shift = -DAY;
    for (auto _ : state) {
        const plot::Range r = chart.view_box()->x_range();
        chart.view_box()->set_x_range(r.lo + shift, r.hi + shift);
        chart.replot();
        shift = -shift;
    }
}
BENCHMARK(BM_PanStepWindowed)->Unit(benchmark::kMillisecond);

void BM_RefillAndFit(benchmark::State& state) {
    MultiLineChart::Options o;
    o.date_axis = true;
    MultiLineChart chart(o);
    chart.resize(1200, 600);
    chart.show();
    QApplication::processEvents();
    for (auto _ : state) {
        fill(chart);
        chart.autofit();
        chart.replot();
    }
}
BENCHMARK(BM_RefillAndFit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
