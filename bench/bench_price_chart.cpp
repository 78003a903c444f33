// PriceChart over 10,000 daily bars with SMA 20/50, Bollinger, RSI and MACD rows at
// 1600 x 900 offscreen: a full replot, and one pan step (range change, y refit, debounced
// re-render and replot).
#include "widgets/price_chart.h"

#include "widgets/plot/plot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>

#include <cmath>
#include <memory>

namespace {

std::vector<Bar> make_bars(int n) {
    std::vector<Bar> bars;
    bars.reserve(std::size_t(n));
    QDate d(1985, 1, 2);
    double close = 100;
    quint32 seed = 11;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24) - 0.5;
    };
    while (int(bars.size()) < n) {
        if (d.dayOfWeek() <= 5) {
            const double open = close * (1 + rnd() * 0.01);
            close = open * (1 + rnd() * 0.03);
            bars.push_back({d.toString(Qt::ISODate), open, std::max(open, close) * 1.005,
                            std::min(open, close) * 0.995, close, 1e6 * (1.5 + rnd())});
        }
        d = d.addDays(1);
    }
    return bars;
}

struct Setup {
    std::vector<Bar> bars = make_bars(10000);
    PriceChart chart;
    Setup() {
        chart.resize(1600, 900);
        chart.set_studies({{"sma", QVariantList{20, 50}},
                           {"boll", QVariantList{20, 2.0}},
                           {"rsi", 14},
                           {"macd", QVariantList{12, 26, 9}}});
        chart.set_bars(bars);
        chart.show();
        QApplication::processEvents();
        chart.flush_range_change();
        chart.replot();
    }
};

// Made on first use and deleted before the application object goes.
std::unique_ptr<Setup> g_setup;
Setup& setup() {
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    return *g_setup;
}

void BM_FullReplot(benchmark::State& state) {
    Setup& s = setup();
    s.chart.set_visible_window(0, 9999);
    s.chart.flush_range_change();
    for (auto _ : state)
        s.chart.replot();
}
BENCHMARK(BM_FullReplot)->Unit(benchmark::kMillisecond);

void BM_PanStep(benchmark::State& state) {
    Setup& s = setup();
    s.chart.set_visible_window(9000, 9999);
    s.chart.flush_range_change();
    s.chart.replot();
    double shift = -5;
    for (auto _ : state) {
        const plot::Range r = s.chart.price_plot()->view_box()->x_range();
        if (r.lo < 8000)
            shift = 5;
        else if (r.hi > 9999)
            shift = -5;
        s.chart.price_plot()->view_box()->set_x_range(r.lo + shift, r.hi + shift);
        s.chart.flush_range_change();
        s.chart.replot();
    }
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
