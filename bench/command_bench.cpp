#include "command_bench.h"

#include "core/heap_trim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "core/api_client.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "shell/navigation/command_bar.h"

double quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank: the median of two runs is the lower, the p90 of five the slowest.
    const auto rank = static_cast<std::size_t>(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double cpu_clock_ms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

ServerTime two_step_time(const std::vector<LoggedRead>& reads, const std::function<bool(const QString&)>& counted,
                         const std::function<bool(const QString&)>& dependent)
{
    ServerTime t;
    double first = 0, second = 0;
    for (const LoggedRead& r : reads) {
        if (!counted(r.path)) continue;
        t.sum += r.ms;
        if (dependent(r.path))
            second = std::max(second, r.ms);
        else
            first = std::max(first, r.ms);
    }
    t.chain = first + second;
    return t;
}

namespace {

std::unique_ptr<CommandBench> g_bench;

// The GETs the stand-in logged since the last call.
std::vector<LoggedRead> reads_since_last(ServerProcess& server)
{
    static const QRegularExpression line(QStringLiteral("^GET (\\S+) \\d{3} ([0-9.]+)ms$"));
    static qsizetype seen = 0;
    const QByteArray all = server.output();
    const QByteArray fresh = all.mid(seen);
    seen = all.size();
    std::vector<LoggedRead> reads;
    for (const QByteArray& l : fresh.split('\n')) {
        const auto m = line.match(QString::fromUtf8(l.trimmed()));
        if (m.hasMatch()) reads.push_back({m.captured(1), m.captured(2).toDouble()});
    }
    return reads;
}

// Notes the first paint inside the watched panel that happens while its data is there, and
// on the way the first moment each stage held.
class PaintWatch : public QObject {
public:
    PaintWatch(MainWindow& window, const CommandCase& c) : window_(window), case_(c) {}

    void arm()
    {
        previous_ = window_.dock_shell()->focused_panel();
        painted = false;
        stages.assign(case_.stages.size(), std::nullopt);
        clock_.start();
    }

    bool painted = false;
    std::vector<std::optional<double>> stages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted) return false;
        Panel* p = window_.dock_shell()->focused_panel();
        const bool mine = p && (case_.mnemonic.isEmpty() ? p != previous_ : p->MNEMONIC() == case_.mnemonic);
        if (!mine) return false;
        for (size_t i = 0; i < stages.size(); ++i)
            if (!stages[i] && case_.stages[i].second(p)) stages[i] = double(clock_.nsecsElapsed()) / 1e6;
        if (event->type() != QEvent::Paint) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == p || p->isAncestorOf(w)) && case_.has_data(p)) painted = true;
        return false;
    }

private:
    MainWindow& window_;
    const CommandCase& case_;
    Panel* previous_ = nullptr;
    QElapsedTimer clock_;
};

// The time during which at least one request of the terminal was out (handed to the pool and
// not yet answered) since arm(): the stand-in's handling of each read lies inside its request's
// time out, so where reads run side by side this bounds the server time the wall time holds,
// which the sum of their handling times then overstates.
class RequestsOut : public QObject {
public:
    explicit RequestsOut(ApiClient& api)
    {
        connect(&api, &ApiClient::requested, this, [this](const QString&, int) {
            if (out_++ == 0) since_ = clock_.nsecsElapsed();
        });
        connect(&api, &ApiClient::answered, this, [this](const QString&, int, bool) {
            if (out_ > 0 && --out_ == 0) out_ns_ += clock_.nsecsElapsed() - since_;
        });
        clock_.start();
    }
    void arm()
    {
        out_ns_ = 0;
        since_ = clock_.nsecsElapsed();
    }
    double out_ms() const { return double(out_ns_ + (out_ > 0 ? clock_.nsecsElapsed() - since_ : 0)) / 1e6; }

private:
    QElapsedTimer clock_;
    int out_ = 0;
    qint64 since_ = 0;
    qint64 out_ns_ = 0;
};

}  // namespace

CommandBench::CommandBench(bool wait_for_start_up) : server(std::make_unique<ServerProcess>())
{
    if (!server->start()) return;
    terminal = std::make_unique<StartedTerminal>(ClientSettings{server->base_url(), server->demo_token()});
    ok = terminal->show({1500, 900}) && (!wait_for_start_up || terminal->wait_for_start_up());
}

CommandBench::~CommandBench() = default;

CommandBench& command_bench(bool wait_for_start_up)
{
    if (!g_bench) g_bench = std::make_unique<CommandBench>(wait_for_start_up);
    return *g_bench;
}

void end_command_bench() { g_bench.reset(); }

void run_command(benchmark::State& state, const CommandCase& c, bool wait_for_start_up)
{
    CommandBench& f = command_bench(wait_for_start_up);
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    MainWindow& window = f.terminal->window();
    CommandBar* bar = window.command_bar();
    PaintWatch watch(window, c);
    RequestsOut requests(window.api());
    qApp->installEventFilter(&watch);
    std::vector<double> server_runs, client_runs, chain_runs, cpu_runs;
    std::vector<std::vector<double>> stage_runs(c.stages.size());
    for (auto _ : state) {
        // Settle the previous panel and forget the server lines printed so far.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        reads_since_last(*f.server);
        bar->setFocus();
        bar->setText(c.command);
        watch.arm();
        requests.arm();

        // The loop sleeps between events as the terminal's own does, so the GUI thread's
        // processor time below is the work the command cost it.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(20000);
        QElapsedTimer clock;
        clock.start();
        const double cpu_before = cpu_clock_ms(CLOCK_THREAD_CPUTIME_ID);
        QTest::keyClick(bar, Qt::Key_Return);
        while (!watch.painted && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double wall = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = cpu_clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_before;
        if (!watch.painted) {
            Panel* p = window.dock_shell()->focused_panel();
            qWarning() << "not painted:" << (p ? p->MNEMONIC() : QStringLiteral("no panel"))
                       << (p && p->status_label() ? p->status_label()->text() : QString());
            state.SkipWithError("panel never painted with data");
            break;
        }
        const ServerTime served = c.timing(reads_since_last(*f.server));
        // Reads served side by side overlap: no more than the time some request was out.
        const double overlapped = std::min(served.sum, requests.out_ms());
        state.SetIterationTime(wall / 1000.0);
        server_runs.push_back(served.sum);
        client_runs.push_back(wall - overlapped);
        cpu_runs.push_back(cpu);
        chain_runs.push_back(wall - std::min(served.chain, overlapped));
        for (size_t i = 0; i < stage_runs.size(); ++i) stage_runs[i].push_back(watch.stages[i].value_or(0));
    }
    qApp->removeEventFilter(&watch);
    if (!client_runs.empty()) {
        state.counters["server_ms"] = quantile(server_runs, 0.5);
        state.counters["client_ms"] = quantile(client_runs, 0.5);
        state.counters["client_p90_ms"] = quantile(client_runs, 0.9);
        state.counters["client_first_ms"] = client_runs.front();
        state.counters["client_max_ms"] = quantile(chain_runs, 0.5);
        state.counters["gui_cpu_ms"] = quantile(cpu_runs, 0.5);
        for (size_t i = 0; i < stage_runs.size(); ++i) state.counters[c.stages[i].first] = quantile(stage_runs[i], 0.5);
    }
}



int command_bench_main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the terminal's own start does.
    limit_heap_arenas();
    init_theme();
    QApplication app(argc, argv);
    apply_theme(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    end_command_bench();
    return 0;
}
