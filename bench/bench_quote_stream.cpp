// The stream client taking 5,000 quotes a second from terminal-server on loopback for 10 s
// (20 subscribed ids, --quote-rate 5000), each quote read into a StreamQuote, while a 1 ms
// timer ticks on the same event loop. Targets: the full rate arrives with no growing backlog
// (the age of the quotes at arrival stays flat from the first second to the last), and the
// largest gap between timer ticks stays under 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/quote_stream.h"
#include "support/server_process.h"

namespace {

constexpr int kRate = 5000;
constexpr int kSeconds = 10;

ServerProcess* g_server = nullptr;
QString g_token;

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_StreamQuotes(benchmark::State& state)
{
    for (auto _ : state) {
        StreamClient client(g_server->base_url(), g_token);
        QList<qint64> ids;
        for (qint64 id = 1001; id <= 1020; ++id) ids.append(id);
        client.set_subscriptions(ids);

        QElapsedTimer run;
        qint64 received = 0;
        qint64 unreadable = 0;
        std::vector<double> first_lags;  // age of each quote at arrival in ms, first second
        std::vector<double> last_lags;   // the same, last second
        std::vector<qint64> per_second(kSeconds, 0);
        QObject::connect(&client, &StreamClient::quote, [&](const QVariantMap& m) {
            if (!run.isValid()) return;
            const auto q = StreamQuote::from_map(m);
            if (!q || !q->price) {
                ++unreadable;
                return;
            }
            ++received;
            const qint64 at = run.elapsed();
            const qint64 second = at / 1000;
            if (second < kSeconds) ++per_second[static_cast<size_t>(second)];
            const QDateTime ts = QDateTime::fromString(q->ts, Qt::ISODateWithMs);
            // Against the stand-in's own clock, which runs on from its pinned reading.
            const double lag = static_cast<double>(ts.msecsTo(g_server->now()));
            if (second == 0) first_lags.push_back(lag);
            if (second == kSeconds - 1) last_lags.push_back(lag);
        });

        bool up = false;
        QObject::connect(&client, &StreamClient::connected_changed, [&](bool c) { up = c; });
        client.start();
        QElapsedTimer wait;
        wait.start();
        while (!up && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!up) {
            state.SkipWithError("stream did not connect");
            return;
        }
        // Let the first quotes arrive before measuring.
        while (wait.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QElapsedTimer since_tick;
        qint64 max_gap = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (since_tick.isValid()) max_gap = std::max(max_gap, since_tick.restart());
            else since_tick.start();
        });
        ticker.start(1);
        run.start();
        while (run.elapsed() < kSeconds * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        client.stop();
        (void)g_server->output();

        const double p50_first = percentile(first_lags, 0.5);
        const double p50_last = percentile(last_lags, 0.5);
        state.counters["quotes/s"] = static_cast<double>(received) / kSeconds;
        state.counters["min_quotes_in_a_second"] =
            static_cast<double>(*std::min_element(per_second.begin(), per_second.end()));
        state.counters["lag_p50_first_s_ms"] = p50_first;
        state.counters["lag_p50_last_s_ms"] = p50_last;
        state.counters["lag_p99_last_s_ms"] = percentile(last_lags, 0.99);
        state.counters["max_tick_gap_ms"] = static_cast<double>(max_gap);
        state.counters["unreadable"] = static_cast<double>(unreadable);
        std::fprintf(stderr,
                     "quotes %lld in %d s (%.0f/s, slowest second %lld); lag p50 %.1f ms first "
                     "second, %.1f ms last second; largest tick gap %lld ms\n",
                     static_cast<long long>(received), kSeconds, static_cast<double>(received) / kSeconds,
                     static_cast<long long>(*std::min_element(per_second.begin(), per_second.end())),
                     p50_first, p50_last, static_cast<long long>(max_gap));
    }
}

}  // namespace

BENCHMARK(BM_StreamQuotes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServerProcess server({"--quote-rate", QString::number(kRate)});
    if (!server.start()) {
        std::fprintf(stderr, "terminal-server did not start\n");
        return 1;
    }
    g_server = &server;
    g_token = server.demo_token();
    if (g_token.isEmpty()) {
        std::fprintf(stderr, "cannot sign in to terminal-server\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
