// The cost of the stand-in's generated histories: one stock's whole daily history (the walk
// with its market, sector and industry moves), an index's history from its cached path, the
// first build of an index from its members' walks, and every listing's history as the price
// cache fills on a server's first screen.
#include <benchmark/benchmark.h>

#include "server/market_data.h"
#include "server/security_master.h"

namespace {

const QDate TODAY(2026, 12, 24);

void BM_stock_history(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(market_data::daily_bars(2001, market_data::epoch(), TODAY, TODAY));
}
BENCHMARK(BM_stock_history)->Unit(benchmark::kMillisecond);

void BM_index_history_cached(benchmark::State& state)
{
    market_data::daily_bars(9001, market_data::epoch(), TODAY, TODAY);  // the path is made once
    for (auto _ : state) benchmark::DoNotOptimize(market_data::daily_bars(9001, market_data::epoch(), TODAY, TODAY));
}
BENCHMARK(BM_index_history_cached)->Unit(benchmark::kMillisecond);

// Each iteration asks a later year than any before, so the path is built afresh from the
// members' walks (27 for GSPC).
void BM_index_build(benchmark::State& state)
{
    int year = 2030;
    for (auto _ : state) {
        const QDate to(year++, 6, 1);
        benchmark::DoNotOptimize(market_data::daily_bars(9001, to.addDays(-10), to, to));
    }
}
BENCHMARK(BM_index_build)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_every_listing(benchmark::State& state)
{
    for (auto _ : state)
        for (const Security& s : all_securities())
            benchmark::DoNotOptimize(market_data::daily_bars(s.id, market_data::epoch(), TODAY, TODAY));
}
BENCHMARK(BM_every_listing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
