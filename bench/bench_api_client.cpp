// 1,000 small GETs (GET /health) against terminal-server on loopback, 8 requests in flight
// (and, for the per-request overhead, 1), through ApiClient (pool thread, JSON parse, queued
// hand-over to the event loop, delivery checks) and through a plain libcurl loop (8 threads,
// one reused easy handle each, body fetched but not parsed). Target: ApiClient at most 1.3x
// the plain loop's time, on a quiet machine and under load. Run both side by side in one run
// and note the load average (the header prints it).
//
// BM_ApiClientVsCurl times both loops in one benchmark, alternating which goes first, each
// repetition of 1,000 GETs on its own; its second argument adds a busy thread per processor
// (normal priority) while it runs, so both loops see the same load. It reports the 10th,
// 50th and 90th percentile of each loop's repetitions in milliseconds and the ratio of the
// medians, and prints a histogram of the repetitions to standard error, where a bimodal
// spread shows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/api_client.h"
#include "core/requester.h"

namespace {

// "0.52 0.61 0.70" from /proc/loadavg, with its newline.
std::string load_average()
{
    std::string text = "?\n";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f) != nullptr) {
            text = buf;
            const size_t cut = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
            if (cut != std::string::npos) text = text.substr(0, cut) + "\n";
        }
        std::fclose(f);
    }
    return text;
}

constexpr int kRequests = 1000;
const char* const kPath = "/health";

QString g_base_url;

// terminal-server with its request log (a line per request on its standard error) thrown
// away: the terminal's GUI thread has no such pipe to serve, and neither loop measured here
// may have one.
class BenchServer {
public:
    ~BenchServer()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }

    // The server's address, empty when it did not start.
    QString start()
    {
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral(TERMINAL_SERVER_BIN), {"--port", "0", "--data", data_.path()});
        if (!process_.waitForStarted(15000)) return {};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(200)) {
                if (process_.state() != QProcess::Running) return {};
                continue;
            }
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("listening on ")) return QString::fromUtf8(line.mid(13));
        }
        return {};
    }

private:
    QTemporaryDir data_;
    QProcess process_;
};

// One repetition through ApiClient: kRequests GETs, in_flight at a time, each answer
// issuing the next from its callback on this (the GUI) thread.
void api_client_round(ApiClient& api, RequesterId& who, int in_flight, int& failures)
{
    int issued = 0;
    int finished = 0;
    std::function<void()> issue_one;
    issue_one = [&] {
        ++issued;
        api.get(
            who, QString::fromLatin1(kPath),
            [&](const Json&) {
                ++finished;
                if (issued < kRequests) issue_one();
            },
            [&](const ApiError&) {
                ++failures;
                ++finished;
                if (issued < kRequests) issue_one();
            });
    };
    for (int i = 0; i < in_flight; ++i) issue_one();
    while (finished < kRequests) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

size_t sink(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One repetition through plain libcurl: in_flight threads, one easy handle each, taking
// the next of kRequests GETs until none is left.
void plain_curl_round(const std::string& url, int in_flight, std::atomic<int>& failures)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < in_flight; ++t) {
        threads.emplace_back([&] {
            pthread_setname_np(pthread_self(), "plain-curl");
            CURL* h = curl_easy_init();
            std::string body;
            curl_easy_setopt(h, CURLOPT_URL, url.c_str());
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_PROXY, "");
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
            while (next.fetch_add(1) < kRequests) {
                body.clear();
                long status = 0;
                if (curl_easy_perform(h) != CURLE_OK) ++failures;
                curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
                if (status != 200) ++failures;
            }
            curl_easy_cleanup(h);
        });
    }
    for (auto& t : threads) t.join();
}

// A busy thread per processor at normal priority for as long as it lives: the machine as a
// build or another program keeps it loaded.
class BusyLoad {
public:
    explicit BusyLoad(bool on)
    {
        if (!on) return;
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            threads_.emplace_back([this] {
                pthread_setname_np(pthread_self(), "busy-load");
                std::uint64_t x = 88172645463325252ull;
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 4096; ++k) {
                        x ^= x << 13;
                        x ^= x >> 7;
                        x ^= x << 17;
                    }
                    sink_.fetch_add(x & 1, std::memory_order_relaxed);
                }
            });
        }
    }
    ~BusyLoad()
    {
        stop_.store(true);
        for (auto& t : threads_) t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double at = p * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// The repetitions' times in 10% steps of the fastest one, one line per loop.
void print_histogram(const char* name, const std::vector<double>& ms)
{
    if (ms.empty()) return;
    const double lo = *std::min_element(ms.begin(), ms.end());
    std::map<int, int> bins;
    for (double t : ms) ++bins[static_cast<int>(std::floor((t / lo - 1.0) * 10.0))];
    std::string line;
    for (const auto& [bin, count] : bins) {
        char cell[64];
        std::snprintf(cell, sizeof cell, " %.0f-%.0f:%d", lo * (1.0 + bin / 10.0), lo * (1.0 + (bin + 1) / 10.0),
                      count);
        line += cell;
    }
    std::fprintf(stderr, "  %-8s ms per repetition (count):%s\n", name, line.c_str());
}

void set_counters(benchmark::State& state, const char* prefix, const std::vector<double>& ms)
{
    const std::string p(prefix);
    state.counters[p + "_p10"] = percentile(ms, 0.10);
    state.counters[p + "_p50"] = percentile(ms, 0.50);
    state.counters[p + "_p90"] = percentile(ms, 0.90);
}

void BM_ApiClientGets(benchmark::State& state)
{
    const int in_flight = static_cast<int>(state.range(0));
    const BusyLoad load(state.range(1) != 0);
    ApiClient api(g_base_url, QString());
    RequesterId who(QStringLiteral("shell:"));
    int failures = 0;
    for (auto _ : state) api_client_round(api, who, in_flight, failures);
    state.counters["failures"] = failures;
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kRequests) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_PlainCurlGets(benchmark::State& state)
{
    const int in_flight = static_cast<int>(state.range(0));
    const BusyLoad load(state.range(1) != 0);
    const std::string url = g_base_url.toStdString() + kPath;
    std::atomic<int> failures{0};
    for (auto _ : state) plain_curl_round(url, in_flight, failures);
    state.counters["failures"] = failures.load();
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kRequests) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Both loops in one benchmark, alternating: the reported time is ApiClient's, the counters
// give both loops' percentiles (ms) and the ratio of the medians.
void BM_ApiClientVsCurl(benchmark::State& state)
{
    const int in_flight = static_cast<int>(state.range(0));
    const bool loaded = state.range(1) != 0;
    const std::string url = g_base_url.toStdString() + kPath;
    ApiClient api(g_base_url, QString());
    RequesterId who(QStringLiteral("shell:"));
    int api_failures = 0;
    std::atomic<int> curl_failures{0};
    // Warm both: the client's pool threads and connections, libcurl's first use.
    api_client_round(api, who, in_flight, api_failures);
    plain_curl_round(url, in_flight, curl_failures);

    const BusyLoad load(loaded);
    std::vector<double> api_ms;
    std::vector<double> curl_ms;
    bool api_first = false;
    for (auto _ : state) {
        api_first = !api_first;
        double api_time = 0.0;
        for (int leg = 0; leg < 2; ++leg) {
            const bool api_leg = (leg == 0) == api_first;
            const auto t0 = std::chrono::steady_clock::now();
            if (api_leg)
                api_client_round(api, who, in_flight, api_failures);
            else
                plain_curl_round(url, in_flight, curl_failures);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (api_leg ? api_ms : curl_ms).push_back(ms);
            if (api_leg) api_time = ms;
        }
        state.SetIterationTime(api_time / 1000.0);
    }
    set_counters(state, "api", api_ms);
    set_counters(state, "curl", curl_ms);
    state.counters["ratio"] = percentile(curl_ms, 0.5) > 0 ? percentile(api_ms, 0.5) / percentile(curl_ms, 0.5) : 0;
    state.counters["failures"] = api_failures + curl_failures.load();
    std::fprintf(stderr, "ApiClient vs curl, %d in flight%s, load average %s", in_flight,
                 loaded ? ", busy thread per processor" : "", load_average().c_str());
    print_histogram("curl", curl_ms);
    print_histogram("api", api_ms);
}

}  // namespace

// The arguments: the number of requests in flight, 8 (the target's comparison) or 1
// (sequential, which shows the per-request overhead of the hand-overs); and 1 for a busy
// thread per processor while it runs.
BENCHMARK(BM_ApiClientVsCurl)
    ->ArgsProduct({{8, 1}, {0, 1}})
    ->ArgNames({"in_flight", "loaded"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(BM_PlainCurlGets)
    ->ArgsProduct({{8, 1}, {0, 1}})
    ->ArgNames({"in_flight", "loaded"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ApiClientGets)
    ->ArgsProduct({{8, 1}, {0, 1}})
    ->ArgNames({"in_flight", "loaded"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // TAVREL_BENCH_SERVER names a terminal-server started by hand; otherwise one is started
    // here.
    BenchServer server;
    g_base_url = qEnvironmentVariable("TAVREL_BENCH_SERVER");
    if (g_base_url.isEmpty()) {
        g_base_url = server.start();
        if (g_base_url.isEmpty()) {
            fprintf(stderr, "terminal-server did not start\n");
            return 1;
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
