// What opening and replacing panels keeps: the started terminal against the stand-in at
// 1500x900, twenty panels opened in docks of their own, then 400 commands typed into one more
// dock, each replacing the panel before it after a short wait (so that some answers arrive for
// a panel already gone), while busy threads keep every core loaded twice over. The terminal's
// resident memory and thread count are read after the first 50 replacements and after the
// 400th, each once the answers still out have landed.
//
//   BM_PanelChurn    (one run)
//
// Counters: rss_50_mb, rss_400_mb and growth_mb (target: under 10); anon_growth_mb, what of it
// is anonymous memory (the rest is pages of the program, its libraries and fonts read in);
// heap_growth_mb, what the heap holds in use; threads_50 and threads_400, the terminal's own threads (the busy ones
// left out; target: equal).
#include "command_bench.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/request_pool.h"
#include "shell/main_window.h"
#include "support/terminal/started_terminal.h"

namespace {

// Before each reading: the heap trim (2 s after the last panel) has run and the request
// threads a burst started have idled out.
const int SETTLE_MS = std::max(3000, request_pool::IDLE_EXPIRY_MS + 1000);

const QStringList COMMANDS = {
    QStringLiteral("AAPL DES"),     QStringLiteral("AAPL GP"),     QStringLiteral("WEI"),
    QStringLiteral("AAPL FA"),      QStringLiteral("GSPC:INDX MEMB"), QStringLiteral("AAPL HP"),
    QStringLiteral("N"),            QStringLiteral("ECO"),         QStringLiteral("YC US"),
    QStringLiteral("W"),            QStringLiteral("PORT"),        QStringLiteral("AAPL CORR"),
    QStringLiteral("MOST"),         QStringLiteral("EQNR:OL DES"), QStringLiteral("FX"),
    QStringLiteral("NRGY"),         QStringLiteral("BSRC"),        QStringLiteral("AAPL EE"),
    QStringLiteral("IMAP"),         QStringLiteral("SCR"),
};

// A field of /proc/self/status ("VmRSS", "Threads") as its first number.
double status_field(const char* name)
{
    if (qEnvironmentVariable("TAVREL_CHURN_TRIM") == QLatin1String("1")) malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toDouble();
    return 0;
}

// What the heap has handed out and not had back, in MB.
double heap_in_use_mb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The event loop as the program runs it (deferred deletions included) for `ms`.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Threads that keep every core busy until stopped.
class Busy {
public:
    explicit Busy(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
            });
    }
    ~Busy()
    {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    int count() const { return int(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void BM_PanelChurn(benchmark::State& state)
{
    CommandBench& f = command_bench();
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    MainWindow& window = f.terminal->window();
    // TAVREL_CHURN_COMMANDS="AAPL DES;WEI" churns those instead, TAVREL_CHURN_BUSY=0 without the
    // busy threads: for finding what keeps memory.
    QStringList churn = COMMANDS;
    if (const QString only = qEnvironmentVariable("TAVREL_CHURN_COMMANDS"); !only.isEmpty())
        churn = only.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const bool loaded = qEnvironmentVariable("TAVREL_CHURN_BUSY") != QLatin1String("0");
    // TAVREL_CHURN_COUNT=N replaces N times instead of 400, and TAVREL_CHURN_EXIT=1 leaves at
    // once after the last reading, so that a heap profiler lists what was live then as kept.
    const int count = qEnvironmentVariableIsSet("TAVREL_CHURN_COUNT") ? qEnvironmentVariableIntValue("TAVREL_CHURN_COUNT") : 400;
    for (auto _ : state) {
        for (const QString& command : COMMANDS) {
            window.execute(command, QString(), true);
            pump(400);
        }
        window.execute(COMMANDS.front(), QString(), true);
        pump(400);
        const Busy busy(loaded ? 2 * std::max(1u, std::thread::hardware_concurrency()) : 0);
        double rss_50 = 0, anon_50 = 0, heap_50 = 0, threads_50 = 0;
        for (int i = 0; i < count; ++i) {
            window.execute(churn.at(i % churn.size()));
            pump(i % 3 == 0 ? 5 : 60);
            if (i == 49) {
                pump(SETTLE_MS);
                rss_50 = status_field("VmRSS") / 1024.0;
                anon_50 = status_field("RssAnon") / 1024.0;
                heap_50 = heap_in_use_mb();
                threads_50 = status_field("Threads") - busy.count();
            }
        }
        pump(SETTLE_MS);
        const double rss_400 = status_field("VmRSS") / 1024.0;
        state.counters["rss_50_mb"] = rss_50;
        state.counters["rss_400_mb"] = rss_400;
        state.counters["growth_mb"] = rss_400 - rss_50;
        state.counters["anon_growth_mb"] = status_field("RssAnon") / 1024.0 - anon_50;
        state.counters["heap_growth_mb"] = heap_in_use_mb() - heap_50;
        state.counters["threads_50"] = threads_50;
        state.counters["threads_400"] = status_field("Threads") - busy.count();
        if (qEnvironmentVariable("TAVREL_CHURN_EXIT") == QLatin1String("1")) _exit(0);
    }
}
BENCHMARK(BM_PanelChurn)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
