// W with 500 rows streaming 20 quotes a second each (10,000 messages a second on the panel's
// own socket: the stand-in's --quote-rate 10000), shown at 1500x900 in the terminal's look,
// for 10 s, while a 1 ms timer ticks on the same event loop. Target: the largest gap between
// ticks (the GUI thread's longest stall) under 16 ms, with the messages arriving at the full
// rate and the repaints coalesced (a few rebuilds a second, not one per message).
//
// The stand-in's security master holds about a hundred securities, so the 500 rows are its
// securities over and over: a real list of every one of them, loaded from the server, its
// items repeated to 500 rows and handed to the panel as an items answer. Every row is a real
// security the stream serves; each message moves the rows of its security.
//
// Counters: quotes/s (messages received), renders/s (row rebuilds that changed cells),
// max_gap_ms and p99_gap_ms (between ticks of the 1 ms timer), render_ms_p50 and _max (a
// rebuild with its repaint, from a render's first cell change to the end of the paint after
// it), longest_event_ms (the longest single event the GUI thread handled, with its type and
// receiver printed: where the largest gap comes from).
//
// BM_WatchlistCommand: Enter to painted panel on the real path, "W" typed into the command bar
// of a started terminal against a stand-in of its own (at its ordinary quote rate), timed to
// the first paint inside the panel once its first list shows every row priced. server_ms is
// the stand-in's own handling time of the panel's reads (lists, market status, items, quotes:
// the sum of its logged times); client_ms = the wall time minus server_ms (target: under 30);
// client_max_ms = the wall time minus the chain the panel waits on (lists, then items, then
// quotes), the upper bound, as the market status runs beside them. built_ms, rows_ms and
// priced_ms: Enter to the new panel in its dock, to its rows (the items answer) and to every
// row priced (the quotes answer, or the stream's first messages).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/api_client.h"
#include "command_bench.h"
#include "functions/portfolio/w_panel.h"
#include "core/quote_stream.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kRows = 500;
constexpr int kQuotesPerRow = 20;
constexpr int kSeconds = 10;

ServerProcess* g_server = nullptr;
QString g_token;

// Whether the board shows a price on some row: the first quotes have landed.
bool priced(const WPanel& w)
{
    for (const WRow& r : w.findChild<WModel*>(QStringLiteral("board_model"))->rows())
        if (r.last) return true;
    return false;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

Json parse(const QByteArray& body) { return Json::parse(body.begin(), body.end(), nullptr, false); }

// Every security of the stand-in, as the items of a real watchlist made of all of them.
Json every_security_items()
{
    // The ids the stand-in quotes: each venue's block of a hundred ids asked for at once.
    QStringList candidates;
    for (int block : {1000, 2000, 3000, 4000, 9000, 9500})
        for (int i = 1; i < 100; ++i) candidates << QString::number(block + i);
    const Json quotes = parse(g_server->call("GET", QStringLiteral("/v1/quotes?ids=") + candidates.join(','), {}, g_token).body);
    const Json made = parse(g_server->call("POST", QStringLiteral("/v1/watchlists"), R"({"name":"Every security"})", g_token).body);
    if (!quotes.contains("quotes") || !made.contains("id")) return Json();
    const qint64 list = made["id"].get<qint64>();
    for (const Json& q : quotes["quotes"])
        g_server->call("POST", QStringLiteral("/v1/watchlists/%1/items").arg(list),
                       QByteArray("{\"security_id\":") + QByteArray::number(q["id"].get<qint64>()) + "}", g_token);
    return parse(g_server->call("GET", QStringLiteral("/v1/watchlists/%1").arg(list), {}, g_token).body);
}

// The longest event the GUI thread handled while measuring (nested events count in theirs).
struct Longest {
    double ms = 0;
    int type = 0;
    QString receiver;
};
Longest g_longest;
std::vector<Longest> g_recent;
int depth = 0;
bool g_measure = false;

class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    // An event sent while another is handled is timed too; it is never the longer one.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!g_measure) return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        ++depth;
        const bool done = QApplication::notify(receiver, event);
        --depth;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (depth == 0 && ms > 0.3) g_recent.push_back({ms, type, QString::fromLatin1(receiver->metaObject()->className())});
        if (ms > g_longest.ms) g_longest = {ms, type, QString::fromLatin1(receiver->metaObject()->className())};
        return done;
    }
};

// Times a rebuild with its repaint: from the first cell change of a render to the end of the
// next paint of the table.
class RenderClock : public QObject {
public:
    std::vector<double> spans;
    qint64 renders = 0;
    // A cell changed: the first change since the last paint opens a span.
    void changed()
    {
        if (open_.isValid()) return;
        open_.start();
        ++renders;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && open_.isValid()) {
            // The paint runs after the filter returns: time it to the next turn of the loop.
            QTimer::singleShot(0, this, [this] {
                if (!open_.isValid()) return;
                spans.push_back(double(open_.nsecsElapsed()) / 1e6);
                open_.invalidate();
            });
        }
        return false;
    }

private:
    QElapsedTimer open_;
};

void BM_WatchlistStream(benchmark::State& state)
{
    const Json real = every_security_items();
    if (!real.contains("items") || real["items"].empty()) {
        state.SkipWithError("cannot make the list of every security");
        return;
    }
    Json answer = Json::object();
    answer["items"] = Json::array();
    for (int i = 0; i < kRows; ++i) answer["items"].push_back(real["items"][size_t(i) % real["items"].size()]);

    for (auto _ : state) {
        ApiClient api(g_server->base_url(), g_token);
        auto w = std::make_unique<WPanel>(api);
        w->resize(1500, 900);
        w->show();
        w->set_context(std::nullopt);
        QElapsedTimer wait;
        wait.start();
        // The panel's own first load (its first list, polled) and the stream, before the big list.
        const auto loaded = [&] { return w->findChild<StreamClient*>(QStringLiteral("stream"))->is_connected() && priced(*w); };
        while (!loaded() && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!loaded()) {
            state.SkipWithError("the panel did not load or the stream did not connect");
            return;
        }
        // The 500-row list, as the items answer of a load.
        w->on_items(answer);
        wait.restart();
        while (w->findChild<WModel*>(QStringLiteral("board_model"))->rowCount() != kRows && wait.elapsed() < 10000) QCoreApplication::processEvents();

        qint64 received = 0;
        QObject::connect(w->findChild<StreamClient*>(QStringLiteral("stream")), &StreamClient::quote, w.get(), [&] { ++received; });
        RenderClock clock;
        w->findChild<QTableView*>(QStringLiteral("board_view"))->viewport()->installEventFilter(&clock);
        QObject::connect(w->findChild<WModel*>(QStringLiteral("board_model")), &QAbstractItemModel::dataChanged, w.get(), [&] { clock.changed(); });
        // Warm up: the stream at full rate for a second.
        while (wait.elapsed() < 11000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        received = 0;
        clock.renders = 0;
        clock.spans.clear();
        g_longest = {};

        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QElapsedTimer since_tick;
        std::vector<double> gaps;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (since_tick.isValid()) gaps.push_back(double(since_tick.nsecsElapsed()) / 1e6);
            if (!gaps.empty() && gaps.back() > 9) {
                fprintf(stderr, "gap %.1f:", gaps.back());
                for (auto& e : g_recent) fprintf(stderr, " [%d %s %.1f]", e.type, qPrintable(e.receiver), e.ms);
                fprintf(stderr, "\n");
            }
            g_recent.clear();
            since_tick.start();
        });
        QElapsedTimer run;
        run.start();
        g_measure = true;
        ticker.start(1);
        while (run.elapsed() < kSeconds * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        g_measure = false;
        const qint64 renders = clock.renders;
        const double seconds = double(run.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);

        const double max_gap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        state.counters["quotes/s"] = double(received) / seconds;
        state.counters["renders/s"] = double(renders) / seconds;
        state.counters["max_gap_ms"] = max_gap;
        state.counters["p99_gap_ms"] = percentile(gaps, 0.99);
        state.counters["render_ms_max"] = clock.spans.empty() ? 0 : *std::max_element(clock.spans.begin(), clock.spans.end());
        state.counters["render_ms_p50"] = percentile(clock.spans, 0.5);
        state.counters["longest_event_ms"] = g_longest.ms;
        std::fprintf(stderr,
                     "%d rows: %lld quotes in %.1f s (%.0f/s of %d/s), %lld renders (%.1f/s); largest tick gap "
                     "%.1f ms, p99 %.2f ms; render+paint p50 %.2f ms, max %.2f ms\n",
                     kRows, static_cast<long long>(received), seconds, double(received) / seconds, kRows * kQuotesPerRow,
                     static_cast<long long>(renders), double(renders) / seconds, max_gap, percentile(gaps, 0.99),
                     percentile(clock.spans, 0.5),
                     clock.spans.empty() ? 0 : *std::max_element(clock.spans.begin(), clock.spans.end()));
        std::fprintf(stderr, "longest single event %.1f ms: type %d to %s\n", g_longest.ms, g_longest.type,
                     qPrintable(g_longest.receiver));
        w->detach();
        w.reset();
        (void)g_server->output();
    }
}

// Whether the panel shows its first list with every row priced.
bool has_data(Panel* panel)
{
    auto* w = qobject_cast<WPanel*>(panel);
    if (!w || w->findChild<WModel*>(QStringLiteral("board_model"))->rowCount() == 0) return false;
    for (const WRow& r : w->findChild<WModel*>(QStringLiteral("board_model"))->rows())
        if (!r.last) return false;
    return true;
}

// The panel's reads (lists, market status, items, quotes); the chain the panel waits on is
// lists, then items, then quotes, as the market status runs beside them.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    ServerTime t;
    for (const LoggedRead& r : reads) {
        const bool status = r.path == QLatin1String("/v1/markets/status");
        if (!status && !r.path.startsWith(QLatin1String("/v1/watchlists")) && r.path != QLatin1String("/v1/quotes")) continue;
        t.sum += r.ms;
        if (!status) t.chain += r.ms;
    }
    return t;
}

// Timed on the way: the new panel in its dock, its rows (the items answer) and every row
// priced (the quotes answer, or the stream's first messages).
void BM_WatchlistCommand(benchmark::State& state)
{
    const auto is_w = [](Panel* p) { return qobject_cast<WPanel*>(p) != nullptr; };
    const auto rows = [](Panel* p) {
        auto* w = qobject_cast<WPanel*>(p);
        return w && w->findChild<WModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    };
    run_command(state, {QStringLiteral("W"),
                        {},
                        has_data,
                        server_time,
                        {{"built_ms", is_w}, {"rows_ms", rows}, {"priced_ms", has_data}}});
}

}  // namespace

BENCHMARK(BM_WatchlistStream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WatchlistCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    init_theme();
    TimingApplication app(argc, argv);
    apply_theme(app);
    ServerProcess server({"--quote-rate", QString::number(kRows * kQuotesPerRow)});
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
    end_command_bench();
    g_server = nullptr;
    return 0;
}
