// The stand-in answering in parallel, on the real terminal-server binary over loopback.
//
// BM_FullHistories: clients (threads, each with its own keep-alive libcurl handle) asking for
// full daily price histories (GET /v1/securities/{id}/eod, about 650 KB each), every client
// its own securities. Target: 8 clients get at least 6x the requests per second of one.
// BM_FullHistoriesRatio measures 1 and 8 clients alternately in one run and reports the ratio.
//
// BM_Intraday: one intraday answer (about 40 KB) on a reused connection and on a new one. A
// server that writes its answer in two pieces with Nagle on stalls the reused case by the
// client's delayed ACK (about 40 ms).
//
// TAVREL_SERVER_BIN names the terminal-server binary to measure (stand_in_client.h).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <curl/curl.h>

#include "stand_in_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using stand_in_client::Client;

// Stocks, each client taking its own ones in turn.
const std::vector<int> STOCKS = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012,
                                 1013, 1014, 1015, 1016, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008};
constexpr int REQUESTS_PER_CLIENT = 6;

std::string eod_path(int id) { return "/v1/securities/" + std::to_string(id) + "/eod"; }

// `clients` threads, each asking for REQUESTS_PER_CLIENT full histories of its own stocks;
// the wall time in seconds. Failures are counted into `failures`.
double run_clients(std::vector<std::unique_ptr<Client>>& clients, int round, std::atomic<int>& failures)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    const int n = static_cast<int>(clients.size());
    for (int c = 0; c < n; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < REQUESTS_PER_CLIENT; ++i) {
                // Client c takes stocks c, c + n, c + 2n, ...: no two clients share one.
                const std::size_t k = static_cast<std::size_t>(c + n * ((round * REQUESTS_PER_CLIENT + i) % (24 / n)));
                if (clients[static_cast<std::size_t>(c)]->get(eod_path(STOCKS[k % STOCKS.size()])) != 200) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::unique_ptr<Client>> make_clients(int n)
{
    std::vector<std::unique_ptr<Client>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_unique<Client>());
    return out;
}

void BM_FullHistories(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto clients = make_clients(n);
    std::atomic<int> failures{0};
    int round = 0;
    for (auto _ : state) run_clients(clients, round++, failures);
    state.counters["failures"] = failures.load();
    state.counters["requests/s"] = benchmark::Counter(
        static_cast<double>(n * REQUESTS_PER_CLIENT) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FullHistoriesRatio(benchmark::State& state)
{
    auto one = make_clients(1);
    auto eight = make_clients(8);
    std::atomic<int> failures{0};
    double t1 = 0, t8 = 0;
    int round = 0;
    for (auto _ : state) {
        // Alternating, so a change in the machine's load hits both alike.
        t1 += run_clients(one, round, failures);
        t8 += run_clients(eight, round, failures);
        ++round;
    }
    const double rps1 = REQUESTS_PER_CLIENT * round / t1;
    const double rps8 = 8.0 * REQUESTS_PER_CLIENT * round / t8;
    state.counters["failures"] = failures.load();
    state.counters["rps_1"] = rps1;
    state.counters["rps_8"] = rps8;
    state.counters["ratio"] = rps8 / rps1;
}

void BM_Intraday(benchmark::State& state)
{
    const bool reused = state.range(0) != 0;
    Client client(!reused);
    const std::string path = "/v1/securities/2001/intraday";
    int failures = 0;
    if (client.get(path) != 200) ++failures;  // the connection (and the series) made
    for (auto _ : state)
        if (client.get(path) != 200) ++failures;
    state.counters["failures"] = failures;
    state.counters["bytes"] = static_cast<double>(client.body.size());
    state.SetLabel(reused ? "reused connection" : "new connection");
}

}  // namespace

BENCHMARK(BM_FullHistories)->ArgName("clients")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FullHistoriesRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Intraday)->ArgName("reused")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir data;
    QProcess server;
    if (!stand_in_client::start_and_sign_in(server, data.path(), QStringLiteral(TERMINAL_SERVER_BIN))) return 1;
    // Every series once, so the figures time answering, not the first generation.
    {
        Client warm;
        for (int id : STOCKS) warm.get(eod_path(id));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
