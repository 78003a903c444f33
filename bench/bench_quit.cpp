// How long the terminal takes to quit once its window closes.
//
//   BM_Quit/idle   a fresh terminal process (the real function table and main window against
//                  the stand-in, signed in through the keyring where one answers) opens a
//                  chart and waits for it, leaves a preference push pending and usage records
//                  unsent, then closes its window
//   BM_Quit/busy   the same, but the chart's requests are still in flight at the close (the
//                  stand-in stalls them), as when a user quits while a panel loads
//
// The time runs from the close to the end of the process: the shut-down writes, the final
// posts, the request workers and everything else main() does after its event loop (target:
// under 500 ms). Counter "posted" is the share of runs whose final usage post reached the
// server.
//
// The child is this program re-run with a switch and ends as main() ends.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "functions/charting/chart_panel.h"
#include "functions/function_table.h"
#include "shell/main_window.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "shell/terminal_application.h"
#include "core/usage_reporter.h"

namespace {

qint64 now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The terminal as main() runs it; it closes its window once the chart has loaded (idle) or
// has been opened (busy), printing the moment of the close.
int child_quit(int argc, char** argv)
{
    TerminalApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    const bool busy = qEnvironmentVariableIsSet("TAVREL_BENCH_BUSY");
    // The session goes through the keyring as a signed-in start reads it, where one answers.
    const QString token = qEnvironmentVariable("TAVREL_BENCH_TOKEN");
    save_session(token);
    ClientSettings settings = load_settings();
    if (settings.session_token.isEmpty()) settings.session_token = token;
    register_all();
    MainWindow window(settings);
    window.show();

    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        const auto* chart = window.findChild<functions::charting::ChartPanel*>();
        const bool ready = chart && (busy || chart->findChild<PriceChart*>(QStringLiteral("chart"))->bar_count() > 0);
        if (!ready && clock.elapsed() < 20000) return;
        poll.stop();
        // A synced write leaves a preference push pending, as a change in SETTINGS does, and
        // a marker in the usage records tells the parent whether the final post arrived.
        window.store().setValue(QStringLiteral("chart/GP/type"), QStringLiteral("line"));
        window.activity().record(QStringLiteral("QUIT"), qEnvironmentVariable("TAVREL_BENCH_RUN"));
        std::printf("closing %lld %d\n", static_cast<long long>(now_ns()), ready ? 1 : 0);
        std::fflush(stdout);
        window.close();
    });
    bool opened = false;
    QObject::connect(window.session(), &SessionController::probes_finished, &window, [&] {
        if (std::exchange(opened, true)) return;
        window.execute(QStringLiteral("AAPL GP"));
        poll.start(10);
    });
    run_terminal(app, window);
}

struct Run {
    double ms = -1;
    bool posted = false;
};

Run time_quit(ServerProcess& server, const QString& token, bool busy, int run_id)
{
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TERMINAL_API_URL"), server.base_url());
    env.insert(QStringLiteral("TAVREL_BENCH_TOKEN"), token);
    env.insert(QStringLiteral("TAVREL_BENCH_RUN"), QStringLiteral("RUN%1").arg(run_id));
    if (busy) env.insert(QStringLiteral("TAVREL_BENCH_BUSY"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--child-quit")});
    child.start();
    if (!child.waitForStarted(10000)) return {};
    QByteArray out;
    while (!out.contains('\n')) {
        if (!child.waitForReadyRead(30000)) return {};
        out += child.readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() < 3 || words.at(0) != "closing" || words.at(2) != "1") return {};
    const qint64 closed = words.at(1).toLongLong();
    if (!child.waitForFinished(30000)) return {};
    Run run;
    run.ms = static_cast<double>(now_ns() - closed) / 1e6;
    // The newest usage record of the account is the child's marker when its post arrived.
    const ServerProcess::Reply reply = server.call("GET", QStringLiteral("/v1/activity/recent?limit=1"), {}, token);
    const QJsonArray events = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("events")).toArray();
    run.posted = !events.isEmpty() &&
                 events.last().toObject().value(QStringLiteral("symbol")).toString() == QStringLiteral("RUN%1").arg(run_id);
    return run;
}

void BM_Quit(benchmark::State& state, bool busy)
{
    ServerProcess server({QStringLiteral("--test-routes")});
    if (!server.start()) {
        state.SkipWithError("no stand-in server");
        return;
    }
    const QString token = server.demo_token();
    if (busy) {
        // The chart's bars and metrics never come: they are in flight when the window closes.
        server.call("POST", QStringLiteral("/test/faults"),
                    R"({"prefix": "/v1/securities/", "kind": "stall"})");
    }
    int posted = 0;
    int run_id = 0;
    for (auto _ : state) {
        const Run run = time_quit(server, token, busy, ++run_id);
        if (run.ms < 0) {
            state.SkipWithError("the terminal did not open its chart or did not quit");
            return;
        }
        if (run.posted) ++posted;
        state.SetIterationTime(run.ms / 1000.0);
    }
    state.counters["posted"] = static_cast<double>(posted) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_Quit, idle, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Quit, busy, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--child-quit") == 0) return child_quit(argc, argv);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
