// Option calculator costs on the GUI thread: one American valuation on the default
// 200-step tree, and one implied-volatility solve (European and on the 100-step tree).
#include <benchmark/benchmark.h>

#include "analytics/options.h"

namespace {

void BM_BinomialAmerican200(benchmark::State& state)
{
    double spot = 50.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spot);
        const double v = options::binomial_american(spot, 50, 5.0 / 12, 0.4, 0.1, 0.0, false, 200);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_BinomialAmerican200)->Unit(benchmark::kMicrosecond);

void BM_ImpliedVolEuropean(benchmark::State& state)
{
    const double price = options::bs_price(100, 100, 1, 0.2, 0.05);
    for (auto _ : state) {
        const auto iv = options::implied_vol(price, 100, 100, 1, 0.05);
        benchmark::DoNotOptimize(iv);
    }
}
BENCHMARK(BM_ImpliedVolEuropean)->Unit(benchmark::kMicrosecond);

void BM_ImpliedVolAmerican(benchmark::State& state)
{
    const double price = options::binomial_american(100, 110, 1, 0.3, 0.05, 0.0, false, 100);
    for (auto _ : state) {
        const auto iv = options::implied_vol(price, 100, 110, 1, 0.05, 0.0, false, true);
        benchmark::DoNotOptimize(iv);
    }
}
BENCHMARK(BM_ImpliedVolAmerican)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
