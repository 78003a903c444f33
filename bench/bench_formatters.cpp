// to_float and fmt_price over a million wire values of the kinds the payloads carry:
// JSON integers and floats, decimal text and nulls. The "per_value" counter is the time
// per value.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>

#include "core/formatters.h"

namespace {

constexpr int VALUES = 1'000'000;

// Both benchmarks call this before their timing loop, so the one-time build of the static array
// stays out of the measured time. The fixed seed gives both the same values in the same order.
const Json& wire_values() {
    static const Json values = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> price(0.01, 5000.0);
        std::uniform_int_distribution<int> kind(0, 9);
        Json out = Json::array();
        for (int i = 0; i < VALUES; ++i) {
            const double p = price(rng);
            // Ten equally likely kinds set the mix: about 10% nulls, 20% integers, 30% floats and,
            // by default, 40% decimal text.
            switch (kind(rng)) {
            case 0: out.push_back(nullptr); break;
            // The cast truncates, so a price of 1234.5678 goes in as the integer 123456.
            case 1: case 2: out.push_back(static_cast<std::int64_t>(p * 100)); break;
            case 3: case 4: case 5: out.push_back(p); break;
            default: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.4f", p);  // "1234.5678"
                out.push_back(std::string(buf));
            }
            }
        }
        return out;
    }();
    return values;
}

void set_per_value(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * VALUES);
    // The rate flag multiplies by the iterations and divides by the time; the inversion turns
    // values per second into seconds per value. An iteration of 50 ms reads as 50 ns.
    state.counters["per_value"] = benchmark::Counter(
        VALUES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_to_float(benchmark::State& state) {
    const Json& values = wire_values();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Json& v : values)
            if (const auto x = to_float(v)) sum += *x;
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
    set_per_value(state);
}
BENCHMARK(BM_to_float)->Unit(benchmark::kMillisecond);

void BM_fmt_price(benchmark::State& state) {
    const Json& values = wire_values();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const Json& v : values) chars += fmt_price(v).size();
        benchmark::DoNotOptimize(chars);
    }
    set_per_value(state);
}
BENCHMARK(BM_fmt_price)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
