// Writes on the real terminal-server binary over loopback, several clients at once.
//
// BM_NoteUpdatesRatio: clients (threads, each with its own keep-alive libcurl handle and its
// own note of the demo account) sending PUT /v1/notes/{id} back to back; 1 and 8 clients are
// measured alternately in one run. Reports the requests per second of each, their ratio
// (target: 8 clients at least 4x one), the p99 answer time at 8 clients (target: under 20 ms)
// and the writes that did not answer 2xx (target: none).
//
// BM_UsageBesideTrades: one account posting its usage (POST /v1/activity) back to back while
// it saves trades (POST /v1/portfolios/{id}/trades), as the client's usage flush does beside
// a user's saves. Reports the share of trades that did not answer 2xx (target: none).
//
// BM_MemoryAfterBadInput: the server's resident memory idle after its start, right after a
// run of bad input (8 clients sending 1 MB bodies: preference lists of 100,000 items, a
// 900,000-character display name, oversized notes, bodies past the limit) and idle 3 s later.
// Target: idle after the run within 50 MB of the idle figure before it.
//
// TAVREL_SERVER_BIN names the terminal-server binary to measure (stand_in_client.h).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <curl/curl.h>

#include "stand_in_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using stand_in_client::Client;

qint64 g_server_pid = 0;

// The server's resident set in MB, from /proc.
double server_rss_mb()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(g_server_pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

bool ok(long status) { return status >= 200 && status < 300; }

constexpr int UPDATES_PER_CLIENT = 40;

// A client and the note it updates.
struct Writer {
    std::unique_ptr<Client> client = std::make_unique<Client>();
    long long note_id = 0;
};

std::vector<Writer> make_writers(int n)
{
    std::vector<Writer> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Writer& w = out[static_cast<std::size_t>(i)];
        const std::string made = "{\"title\":\"bench note " + std::to_string(i) + "\",\"body\":\"first\"}";
        if (ok(w.client->send("POST", "/v1/notes", made))) w.note_id = w.client->answered_id();
    }
    return out;
}

// Each writer sends UPDATES_PER_CLIENT updates of its note; the wall time in seconds. Answer
// times go to `latencies_ms` when given; writes not answered 2xx are counted into `failures`.
double run_writers(std::vector<Writer>& writers, int round, std::atomic<int>& failures,
                   std::vector<double>* latencies_ms)
{
    const int n = static_cast<int>(writers.size());
    std::vector<std::vector<double>> times(static_cast<std::size_t>(n));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < n; ++c) {
        threads.emplace_back([&, c] {
            Writer& w = writers[static_cast<std::size_t>(c)];
            const std::string path = "/v1/notes/" + std::to_string(w.note_id);
            for (int i = 0; i < UPDATES_PER_CLIENT; ++i) {
                const std::string body = "{\"title\":\"bench note " + std::to_string(c) + "\",\"body\":\"round " +
                                         std::to_string(round) + " update " + std::to_string(i) +
                                         "\\nsome more text of the note\"}";
                const auto t0 = std::chrono::steady_clock::now();
                if (!ok(w.client->send("PUT", path, body))) ++failures;
                times[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        });
    }
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (latencies_ms)
        for (const auto& t : times) latencies_ms->insert(latencies_ms->end(), t.begin(), t.end());
    return wall;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void BM_NoteUpdatesRatio(benchmark::State& state)
{
    auto one = make_writers(1);
    auto eight = make_writers(8);
    std::atomic<int> failures{0};
    std::vector<double> latencies8;
    double t1 = 0, t8 = 0;
    int round = 0;
    for (auto _ : state) {
        // Alternating, so a change in the machine's load hits both alike.
        t1 += run_writers(one, round, failures, nullptr);
        t8 += run_writers(eight, round, failures, &latencies8);
        ++round;
    }
    const double rps1 = UPDATES_PER_CLIENT * round / t1;
    const double rps8 = 8.0 * UPDATES_PER_CLIENT * round / t8;
    state.counters["failures"] = failures.load();
    state.counters["rps_1"] = rps1;
    state.counters["rps_8"] = rps8;
    state.counters["ratio"] = rps8 / rps1;
    state.counters["p50_8_ms"] = percentile(latencies8, 0.50);
    state.counters["p99_8_ms"] = percentile(latencies8, 0.99);
}

void BM_UsageBesideTrades(benchmark::State& state)
{
    Client setup;
    const long made = setup.send("POST", "/v1/portfolios",
                                 "{\"name\":\"bench book\",\"base_currency\":\"NOK\",\"benchmark_security_id\":null}");
    const long long portfolio = ok(made) ? setup.answered_id() : 0;
    const std::string trades_path = "/v1/portfolios/" + std::to_string(portfolio) + "/trades";
    const std::string trade = "{\"security_id\":1001,\"side\":\"buy\",\"trade_date\":\"2024-03-01\",\"quantity\":\"1\","
                              "\"price\":\"100\",\"currency\":\"NOK\",\"fees\":\"0\",\"note\":null}";
    const std::string usage = "{\"events\":[{\"mnemonic\":\"GP\",\"symbol\":\"EQNR:OL\"},{\"mnemonic\":\"DES\"}]}";
    int trades = 0, failed_trades = 0, posts = 0, failed_posts = 0;
    for (auto _ : state) {
        std::atomic<bool> saving{true};
        std::atomic<int> round_posts{0}, round_failed_posts{0};
        std::thread flush([&] {
            Client c;
            while (saving.load()) {
                ++round_posts;
                if (!ok(c.send("POST", "/v1/activity", usage))) ++round_failed_posts;
            }
        });
        Client c;
        for (int i = 0; i < 50; ++i) {
            ++trades;
            if (!ok(c.send("POST", trades_path, trade))) ++failed_trades;
        }
        saving = false;
        flush.join();
        posts += round_posts.load();
        failed_posts += round_failed_posts.load();
    }
    state.counters["trades"] = trades;
    state.counters["failed_trades_pct"] = trades ? 100.0 * failed_trades / trades : 0;
    state.counters["usage_posts"] = posts;
    state.counters["failed_posts_pct"] = posts ? 100.0 * failed_posts / posts : 0;
}

void BM_MemoryAfterBadInput(benchmark::State& state)
{
    std::string list = "[";
    for (int i = 0; i < 100000; ++i) list += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    list += "]";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"/v1/prefs", "{\"prefs\":{\"chart/ranges\":" + list + "}}"},
        {"/v1/auth/me", "{\"display_name\":\"" + std::string(900000, 'n') + "\"}"},
        {"/v1/notes", "{\"title\":\"t\",\"body\":\"" + std::string(1000000, 'b') + "\"}"},
        {"/v1/prefs", std::string(1100000, ' ') + "{}"},
    };
    double fresh = 0, after = 0, idle = 0;
    int refused = 0;
    for (auto _ : state) {
        fresh = server_rss_mb();
        std::vector<std::thread> threads;
        std::atomic<int> refusals{0};
        for (int c = 0; c < 8; ++c)
            threads.emplace_back([&, c] {
                Client client;
                for (int i = 0; i < 24; ++i) {
                    const auto& [path, body] = bad[static_cast<std::size_t>(c + i) % bad.size()];
                    const char* method = path == "/v1/notes" ? "POST" : "PUT";
                    const long status = client.send(method, path, body);
                    if (status >= 400 && status < 500) ++refusals;
                }
            });
        for (auto& t : threads) t.join();
        after = server_rss_mb();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        idle = server_rss_mb();
        refused = refusals.load();
    }
    state.counters["rss_fresh_mb"] = fresh;
    state.counters["rss_after_run_mb"] = after;
    state.counters["rss_idle_3s_mb"] = idle;
    state.counters["refused"] = refused;
}

}  // namespace

BENCHMARK(BM_NoteUpdatesRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_UsageBesideTrades)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_MemoryAfterBadInput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir data;
    QProcess server;
    if (!stand_in_client::start_and_sign_in(server, data.path(), QStringLiteral(TERMINAL_SERVER_BIN))) return 1;
    g_server_pid = server.processId();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
