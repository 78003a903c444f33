// PriceChart over 10,000 daily bars with SMA 20/50, EMA 21, Bollinger, VWAP, RSI and MACD at
// 1600 x 900 offscreen: a full replot back to back, a single full replot after the program has
// been idle (caches cold, the core clocked down, the thread woken afresh), both again while
// every core is kept busy by spinning threads, and one pan step (range change, y refit,
// debounced re-render and replot). Target: a full replot under 8 ms in every case. Counters:
// median and p90 in milliseconds; the load average is printed before and after.
#include "widgets/price_chart.h"

#include "widgets/plot/plot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
                           {"ema", QVariantList{21}},
                           {"boll", QVariantList{20, 2.0}},
                           {"vwap", true},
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

// Keeps every core busy with spinning threads while it lives: the machine under load.
class BusyMachine {
public:
    BusyMachine() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyMachine() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = std::size_t(std::lround(p * double(values.size() - 1)));
    return values[i];
}

// Full replots of all 10,000 bars; `idle_ms` > 0 sleeps that long before each one (the single
// replot after idle), `loaded` keeps every core busy meanwhile.
void BM_FullReplot(benchmark::State& state, int idle_ms, bool loaded) {
    Setup& s = setup();
    s.chart.set_visible_window(0, 9999);
    s.chart.flush_range_change();
    s.chart.replot();
    std::unique_ptr<BusyMachine> busy;
    if (loaded) busy = std::make_unique<BusyMachine>();
    std::vector<double> times;
    for (auto _ : state) {
        if (idle_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
        const auto start = std::chrono::steady_clock::now();
        s.chart.replot();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p90_ms"] = percentile(times, 0.9);
}
BENCHMARK_CAPTURE(BM_FullReplot, back_to_back, 0, false)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_FullReplot, after_idle, 300, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FullReplot, back_to_back_loaded, 0, true)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_FullReplot, after_idle_loaded, 300, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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

std::string load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "?";
    return file.readAll().trimmed().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::fprintf(stderr, "load average before: %s\n", load_average().c_str());
    // TAVREL_BENCH_GRAB=<file.png> saves the measured chart, to see what is being timed.
    if (const QString grab = qEnvironmentVariable("TAVREL_BENCH_GRAB"); !grab.isEmpty()) {
        setup().chart.set_visible_window(0, 9999);
        setup().chart.flush_range_change();
        setup().chart.replot();
        setup().chart.grab().save(grab);
    }
    // TAVREL_BENCH_FRAMES=<folder> saves the chart at several windows and render modes, to
    // compare the pixels of two builds.
    if (const QString dir = qEnvironmentVariable("TAVREL_BENCH_FRAMES"); !dir.isEmpty()) {
        PriceChart& chart = setup().chart;
        const struct {
            int start, end;
            const char* mode;
        } frames[] = {{0, 9999, "auto"}, {9000, 9999, "auto"}, {9700, 9999, "auto"}, {9900, 9960, "auto"},
                      {8000, 9999, "bar"}, {9500, 9999, "area"}, {0, 9999, "candle"}};
        int k = 0;
        for (const auto& f : frames) {
            chart.set_render_mode(QString::fromLatin1(f.mode));
            chart.set_visible_window(f.start, f.end);
            chart.flush_range_change();
            chart.replot();
            chart.grab().save(QStringLiteral("%1/frame%2.png").arg(dir).arg(k++));
        }
        chart.set_render_mode(QStringLiteral("auto"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(stderr, "load average after: %s\n", load_average().c_str());
    g_setup.reset();
    return 0;
}
