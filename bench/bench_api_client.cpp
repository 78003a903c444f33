// 1,000 small GETs (GET /health) against terminal-server on loopback, 8 requests in flight
// (and, for the per-request overhead, 1), through ApiClient (pool thread, JSON parse, queued
// hand-over to the event loop, delivery checks) and through a plain libcurl loop (8 threads,
// one reused easy handle each, body fetched but not parsed). Target: ApiClient at most 1.3x
// the plain loop's time. Run both side by side in one run and note the load average (the
// header prints it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api_client.h"
#include "requester.h"

namespace {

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
