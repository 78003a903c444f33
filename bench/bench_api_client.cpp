// 1,000 small GETs (GET /health) against terminal-server on loopback, 8 requests in flight
// (and, for the per-request overhead, 1), through ApiClient (pool thread, JSON parse, queued hand-over to the event loop, delivery
// checks) and through a plain libcurl loop (8 threads, one reused easy handle each, body
// fetched but not parsed). Target: ApiClient at most 1.3x the plain loop's time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api_client.h"
#include "requester.h"
#include "support/server_process.h"

namespace {

constexpr int kRequests = 1000;
const char* const kPath = "/health";

ServerProcess* g_server = nullptr;
QString g_base_url;

// The server logs every request; its output pipe must be read or it stalls once full.
void drain_server_output()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (g_server) (void)g_server->output();
}

void BM_ApiClientGets(benchmark::State& state)
{
    const int in_flight = static_cast<int>(state.range(0));
    ApiClient api(g_base_url, QString());
    RequesterId who(QStringLiteral("shell:"));
    int failures = 0;
    for (auto _ : state) {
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
        state.PauseTiming();
        drain_server_output();
        state.ResumeTiming();
    }
    state.counters["failures"] = failures;
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kRequests) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

size_t sink(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_PlainCurlGets(benchmark::State& state)
{
    const int in_flight = static_cast<int>(state.range(0));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = g_base_url.toStdString() + kPath;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < in_flight; ++t) {
            threads.emplace_back([&] {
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
        state.PauseTiming();
        drain_server_output();
        state.ResumeTiming();
    }
    state.counters["failures"] = failures.load();
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(kRequests) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

// The argument is the number of requests in flight: 8 (the target's comparison) and 1
// (sequential, which shows the per-request overhead of the hand-overs).
BENCHMARK(BM_PlainCurlGets)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ApiClientGets)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // TAVREL_BENCH_SERVER names a terminal-server started by hand (its log then goes
    // elsewhere); otherwise one is started here, and its log pipe is read by this process's
    // event loop, which the ApiClient figures then include.
    ServerProcess server;
    g_base_url = qEnvironmentVariable("TAVREL_BENCH_SERVER");
    if (g_base_url.isEmpty()) {
        if (!server.start()) {
            fprintf(stderr, "terminal-server did not start\n");
            return 1;
        }
        g_server = &server;
        g_base_url = server.base_url();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
