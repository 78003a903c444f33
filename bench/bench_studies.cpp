// The technical studies over 1,000 to 100,000 bars. Each runs in linear time: the
// "per_bar" counter (time per bar) stays flat across the sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <map>
#include <random>

#include "analytics/studies.h"

namespace {

struct Prices {
    studies::Values highs, lows, closes, volumes;
};

const Prices& prices(std::size_t n)
{
    static std::map<std::size_t, Prices> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> step(0.0, 0.015);
    std::lognormal_distribution<double> volume(13.0, 0.4);
    Prices p;
    double close = 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        close *= std::exp(step(rng));
        p.closes.push_back(close);
        p.highs.push_back(close * 1.01);
        p.lows.push_back(close * 0.99);
        p.volumes.push_back(volume(rng));
    }
    return cache.emplace(n, std::move(p)).first->second;
}

void per_bar(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_bar"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define STUDY_BENCH(NAME, EXPR)                                         \
    void NAME(benchmark::State& state)                                  \
    {                                                                   \
        const Prices& p = prices(static_cast<std::size_t>(state.range(0))); \
        for (auto _ : state) {                                          \
            auto out = EXPR;                                            \
            benchmark::DoNotOptimize(out);                              \
        }                                                               \
        per_bar(state);                                                 \
    }                                                                   \
    BENCHMARK(NAME)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

STUDY_BENCH(BM_Sma20, studies::sma(p.closes, 20))
STUDY_BENCH(BM_Ema20, studies::ema(p.closes, 20))
STUDY_BENCH(BM_Bollinger, studies::bollinger(p.closes))
STUDY_BENCH(BM_Rsi14, studies::rsi(p.closes))
STUDY_BENCH(BM_Macd, studies::macd(p.closes))
STUDY_BENCH(BM_RealizedVol, studies::realized_vol(p.closes, 21))
STUDY_BENCH(BM_Atr14, studies::atr(p.highs, p.lows, p.closes))

}  // namespace

int main(int argc, char** argv)
{
    // Outputs of 100,000 bars are megabytes: by default the allocator hands such blocks back
    // to the system when they are freed, and every call then pays for fresh zeroed pages,
    // which is the system's cost, not the study's. Keeping freed memory in the process
    // measures the studies themselves, as a long-running terminal that redraws charts sees
    // them once its heap has grown.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
