// Start-up and command latency of the terminal itself, on the real path.
//
//   BM_ColdStart/<platform>/<start>   the real `terminal` binary, started against the stand-in
//       with its real settings, catalogue and keyring, timed from exec to exit; it quits
//       after the first painted frame of HOME (TAVREL_EXIT_AFTER_FIRST_PAINT=1, a switch
//       for measurement only). Alternately in the same run, a bare QMainWindow with a label
//       (bench/bare_window.cpp) timed the same way. <platform> is offscreen or xcb (under
//       Xvfb); <start> is "first" (no settings at all) or "signed_in" (a sealed session in
//       the settings and the keyring, from an earlier start). Counters: min and median of
//       both programs in milliseconds, and ratio = terminal median / bare median (target:
//       at most 1.5); ratio_min likewise from the minima; term_cpu_med, bare_cpu_med and
//       cpu_ratio the same from the processor time each program used (steadier under load).
//   BM_Command/<case>   the real MainWindow on the real function table, signed in to the
//       stand-in: a command typed into the command bar, Enter, until the new panel's first
//       paint (paint_ms) and until its first paint with data (data_ms); server_ms is the
//       handler time the stand-in logged for the requests answered in between, and
//       client_ms = data_ms - server_ms (targets: under 30 ms for HOME and HELP, GP under
//       30 ms plus the server time). Medians, and min_ of each; polish and repolish count the
//       widgets styled for the first time and styled again on the way; first_data is data_ms of
//       the very first command, unmeasured (a cold start of what panels keep between openings,
//       and for GP the stand-in's first series). The cases are the table in
//       command_cases(): add a row to time another function.
//
// TAVREL_BENCH_TERMINAL=<path> times another build of the terminal instead (an earlier commit
// built with the same switch), for a before-and-after figure from one machine.
//
// The program runs itself inside a private sandbox, as the tests do: its own HOME and XDG
// folders, a private session bus with an unlocked keyring (dbus-run-session and
// gnome-keyring-daemon), and, when xvfb-run is installed and no display is set, under Xvfb so
// that the xcb starts can run. The load average is printed before and after (the machine is
// shared: compare ratios from one run, never absolute times from different runs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QMainWindow>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "functions/charting/chart_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "shell/navigation/command_bar.h"
#include "widgets/price_chart.h"

extern char** environ;

namespace {

// ---- The sandbox ----------------------------------------------------------------------------

constexpr char SANDBOX_VAR[] = "TAVREL_BENCH_SANDBOX";

std::string load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "?";
    return file.readAll().trimmed().toStdString();
}

bool on_path(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs this program again inside a fresh sandbox and answers its exit status; the sandbox is
// removed afterwards.
int run_in_sandbox(int argc, char** argv)
{
    char pattern[] = "/tmp/tavrel-bench.XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string sandbox(root);
    for (const char* sub : {"home", "config", "data", "state", "cache", "runtime"}) {
        const std::string path = sandbox + "/" + sub;
        if (mkdir(path.c_str(), 0700) != 0) {
            std::perror("mkdir");
            return 1;
        }
    }
    setenv("HOME", (sandbox + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (sandbox + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (sandbox + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (sandbox + "/runtime").c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv(SANDBOX_VAR, sandbox.c_str(), 1);
    for (const char* name : {"TERMINAL_API_URL", "TERMINAL_UPDATE_URL", "LOCALAPPDATA", "DBUS_SESSION_BUS_ADDRESS"})
        unsetenv(name);

    std::vector<std::string> args;
    if (!getenv("DISPLAY") && on_path("xvfb-run")) {
        for (const char* a : {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp"}) args.emplace_back(a);
    }
    if (on_path("dbus-run-session") && on_path("gnome-keyring-daemon")) {
        QByteArray password(18, '\0');
        for (auto& c : password) c = static_cast<char>('a' + std::rand() % 26);
        setenv("TAVREL_KEYRING_PW", password.constData(), 1);
        for (const char* a : {"dbus-run-session", "--", "sh", "-c",
                              "printf %s \"$TAVREL_KEYRING_PW\" | gnome-keyring-daemon --unlock "
                              "--components=secrets >/dev/null 2>&1; unset TAVREL_KEYRING_PW; exec \"$@\"",
                              "sh"})
            args.emplace_back(a);
    } else {
        std::fprintf(stderr, "bench_startup: no dbus-run-session or gnome-keyring-daemon: no keyring\n");
    }
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);

    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    int status = 1;
    if (posix_spawnp(&pid, cargs[0], nullptr, nullptr, cargs.data(), environ) == 0) {
        waitpid(pid, &status, 0);
    } else {
        std::perror("posix_spawnp");
    }
    const std::string remove = "rm -rf '" + sandbox + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "bench_startup: could not remove %s\n", root);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

QString sandbox_path(const QString& sub)
{
    return QDir(qEnvironmentVariable(SANDBOX_VAR)).filePath(sub);
}

// ---- The stand-in ---------------------------------------------------------------------------

ServerProcess* g_server = nullptr;

// ---- Statistics -----------------------------------------------------------------------------

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// ---- Cold starts ----------------------------------------------------------------------------

// Milliseconds from spawning `program` with `overrides` added to the environment to its exit;
// negative when it could not be started or did not exit cleanly. `cpu_ms`, when given, receives
// the processor time the program used (user and system, all its threads).
double time_process(const char* program, const std::vector<std::string>& overrides, double* cpu_ms = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return o.compare(0, key.size() + 1, key + "=") == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!getenv("TAVREL_BENCH_VERBOSE")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string path(program);
    char* args[] = {path.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (cpu_ms) {
        const auto ms = [](const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; };
        *cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

enum class StartKind { first, signed_in };

// The settings folder of a signed-in start: a session sealed in the keyring by a sign-in,
// then one start of the terminal with it (which remembers the account's language), as on a
// machine that has been used before. Made once.
QString signed_in_config()
{
    static QString folder;
    if (!folder.isEmpty()) return folder;
    const QString dir = sandbox_path(QStringLiteral("config-signed-in"));
    QDir().mkpath(dir + QStringLiteral("/terminal"));
    {
        AccountSettings store(dir + QStringLiteral("/terminal/terminal-client.conf"));
        if (!save_session(g_server->demo_token(), &store)) return QString();
        if (!store.value(QStringLiteral("server/session")).toString().startsWith(QLatin1String("secret:")))
            return QString();
    }
    folder = dir;
    return folder;
}

// The terminal binary timed: this build's, or the one TAVREL_BENCH_TERMINAL names.
const char* terminal_bin()
{
    const char* other = getenv("TAVREL_BENCH_TERMINAL");
    return other && *other ? other : TAVREL_TERMINAL_BIN;
}

std::vector<std::string> terminal_env(const char* platform, const QString& config)
{
    return {std::string("QT_QPA_PLATFORM=") + platform,
            "XDG_CONFIG_HOME=" + config.toStdString(),
            "TERMINAL_API_URL=" + g_server->base_url().toStdString(),
            "TAVREL_EXIT_AFTER_FIRST_PAINT=1"};
}

void BM_ColdStart(benchmark::State& state, const char* platform, StartKind kind)
{
    if (std::strcmp(platform, "xcb") == 0 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display (install xvfb-run)");
        return;
    }
    QString config;
    if (kind == StartKind::signed_in) {
        config = signed_in_config();
        if (config.isEmpty()) {
            state.SkipWithError("no Secret Service: a session cannot be sealed");
            return;
        }
    }
    const std::vector<std::string> bare_env = {std::string("QT_QPA_PLATFORM=") + platform};
    int run = 0;
    // A fresh, empty settings folder for each first start.
    const auto config_for_run = [&]() {
        if (kind == StartKind::signed_in) return config;
        const QString dir = sandbox_path(QStringLiteral("config-first-%1").arg(run));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    };
    // Warm-up: both programs once, unmeasured (disk cache, font cache, the stand-in's cache).
    if (time_process(TAVREL_BARE_WINDOW_BIN, bare_env) < 0 ||
        time_process(terminal_bin(), terminal_env(platform, config_for_run())) < 0) {
        state.SkipWithError("a program did not start, paint and exit");
        return;
    }

    std::vector<double> bare;
    std::vector<double> terminal;
    std::vector<double> bare_cpu;
    std::vector<double> terminal_cpu;
    for (auto _ : state) {
        ++run;
        const QString dir = config_for_run();
        double b = 0;
        double t = 0;
        double b_cpu = 0;
        double t_cpu = 0;
        // Alternating which goes first, so that a drift of the machine's load hits both.
        if (run % 2) {
            b = time_process(TAVREL_BARE_WINDOW_BIN, bare_env, &b_cpu);
            t = time_process(terminal_bin(), terminal_env(platform, dir), &t_cpu);
        } else {
            t = time_process(terminal_bin(), terminal_env(platform, dir), &t_cpu);
            b = time_process(TAVREL_BARE_WINDOW_BIN, bare_env, &b_cpu);
        }
        if (b < 0 || t < 0) {
            state.SkipWithError("a program did not start, paint and exit");
            return;
        }
        bare.push_back(b);
        terminal.push_back(t);
        bare_cpu.push_back(b_cpu);
        terminal_cpu.push_back(t_cpu);
        state.SetIterationTime(t / 1000.0);
        if (kind == StartKind::first) QDir(dir).removeRecursively();
    }
    state.counters["bare_min"] = minimum(bare);
    state.counters["bare_med"] = median(bare);
    state.counters["term_min"] = minimum(terminal);
    state.counters["term_med"] = median(terminal);
    state.counters["ratio"] = median(terminal) / median(bare);
    state.counters["ratio_min"] = minimum(terminal) / minimum(bare);
    // Processor time moves less than wall time on a shared machine: a second view of the
    // same starts.
    state.counters["bare_cpu_med"] = median(bare_cpu);
    state.counters["term_cpu_med"] = median(terminal_cpu);
    state.counters["cpu_ratio"] = median(terminal_cpu) / median(bare_cpu);
}

// ---- Commands -------------------------------------------------------------------------------

// One row per function to time: the commands cycled through (one per iteration) and, for a
// panel whose data arrives later, whether a panel shows its data yet. Without that test the
// first paint is the paint with data.
struct CommandCase {
    const char* name;
    QStringList commands;
    std::function<bool(Panel*)> has_data;
};

bool chart_has_bars(Panel* panel)
{
    auto* chart = qobject_cast<functions::charting::ChartPanel*>(panel);
    if (!chart) return false;
    auto* drawn = chart->findChild<PriceChart*>(QStringLiteral("chart"));
    return drawn && drawn->bar_count() > 0;
}

std::vector<CommandCase> command_cases()
{
    QStringList gp;
    for (const char* symbol : {"AAPL", "MSFT", "NVDA", "AMZN", "JPM", "XOM", "EQNR:OL", "DNB:OL", "NHY:OL", "TEL:OL"})
        gp << QStringLiteral("%1 GP").arg(QLatin1String(symbol));
    return {
        {"HOME", {QStringLiteral("HOME")}, nullptr},
        {"HELP", {QStringLiteral("HELP")}, nullptr},
        {"GP", gp, chart_has_bars},
    };
}

// The panel a widget belongs to, or null.
Panel* enclosing_panel(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* panel = qobject_cast<Panel*>(o)) return panel;
    }
    return nullptr;
}

// Watches every paint of the application for the first paints of a panel other than the
// outgoing one.
class PaintWatch : public QObject {
public:
    PaintWatch(Panel* outgoing, std::function<bool(Panel*)> has_data, QEventLoop& loop)
        : outgoing_(outgoing), has_data_(std::move(has_data)), loop_(loop)
    {
        clock_.start();
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    double paint_ms = -1;
    double data_ms = -1;
    int polishes = 0;    // widgets styled for the first time
    int repolishes = 0;  // widgets styled again: a style change reaching a styled widget

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (data_ms < 0 && watched->isWidgetType()) {
            if (event->type() == QEvent::Polish) ++polishes;
            if (event->type() == QEvent::StyleChange &&
                static_cast<QWidget*>(watched)->testAttribute(Qt::WA_WState_Polished))
                ++repolishes;
        }
        if (event->type() == QEvent::Paint && data_ms < 0 && watched->isWidgetType()) {
            Panel* panel = enclosing_panel(watched);
            if (panel && panel != outgoing_) {
                const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
                if (paint_ms < 0) paint_ms = now;
                if (!has_data_ || has_data_(panel)) {
                    data_ms = now;
                    // After this paint pass, with its frame flushed.
                    QTimer::singleShot(0, &loop_, &QEventLoop::quit);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Panel* outgoing_;
    std::function<bool(Panel*)> has_data_;
    QEventLoop& loop_;
    QElapsedTimer clock_;
};

// The handler milliseconds of the stand-in's log lines in `log` ("GET /path 200 12.34ms").
double server_ms(const QByteArray& log)
{
    static const QRegularExpression line(QStringLiteral(R"(^[A-Z]+ \S+ \d{3} ([0-9.]+)ms$)"),
                                         QRegularExpression::MultilineOption);
    double total = 0;
    auto it = line.globalMatch(QString::fromUtf8(log));
    while (it.hasNext()) total += it.next().captured(1).toDouble();
    return total;
}

StartedTerminal* g_terminal = nullptr;

StartedTerminal* started_terminal()
{
    if (g_terminal) return g_terminal;
    const QString token = g_server->demo_token();
    if (token.isEmpty()) return nullptr;
    auto* terminal = new StartedTerminal(ClientSettings{g_server->base_url(), token});
    if (!terminal->show({1600, 900}) || !terminal->wait_for_start_up()) {
        delete terminal;
        return nullptr;
    }
    g_terminal = terminal;
    return g_terminal;
}

struct CommandTiming {
    double paint_ms = -1;
    double data_ms = -1;
    double server_ms = 0;
    int polishes = 0;
    int repolishes = 0;
};

// Types `command` into the command bar and presses Enter, then runs the event loop until the
// new panel has painted with its data.
CommandTiming run_command(MainWindow& window, const QString& command, const std::function<bool(Panel*)>& has_data)
{
    CommandBar* bar = window.command_bar();
    bar->setFocus(Qt::OtherFocusReason);
    bar->setText(command);
    // Whatever the last command left (deferred deletes, late answers) settles first.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QByteArray before = g_server->output();
    Panel* outgoing = window.dock_shell()->focused_panel();
    if (!outgoing) {
        const auto panels = window.dock_shell()->open_panels();
        if (!panels.isEmpty()) outgoing = panels.front().second;
    }

    QEventLoop loop;
    PaintWatch watch(outgoing, has_data, loop);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    QTest::keyClick(bar, Qt::Key_Return);
    if (watch.data_ms < 0) loop.exec();

    CommandTiming timing;
    timing.paint_ms = watch.paint_ms;
    timing.data_ms = watch.data_ms;
    timing.polishes = watch.polishes;
    timing.repolishes = watch.repolishes;
    timing.server_ms = server_ms(g_server->output().mid(before.size()));
    return timing;
}

void BM_Command(benchmark::State& state, const CommandCase& row)
{
    StartedTerminal* terminal = started_terminal();
    if (!terminal) {
        state.SkipWithError("the terminal did not start signed in");
        return;
    }
    MainWindow& window = terminal->window();
    // One pass unmeasured: symbols resolved once, the stand-in's series made once. Its first
    // command is reported alone (first_data: the first opening in the process, before anything
    // the panels keep between openings).
    double first_data = -1;
    for (const QString& command : row.commands) {
        const double data_ms = run_command(window, command, row.has_data).data_ms;
        if (data_ms < 0) {
            state.SkipWithError("the panel never painted with its data");
            return;
        }
        if (first_data < 0) first_data = data_ms;
    }
    std::vector<double> paint;
    std::vector<double> data;
    std::vector<double> server;
    std::vector<double> client;
    std::vector<double> polishes;
    std::vector<double> repolishes;
    qsizetype turn = 0;
    for (auto _ : state) {
        const QString& command = row.commands.at(turn++ % row.commands.size());
        const CommandTiming timing = run_command(window, command, row.has_data);
        if (timing.data_ms < 0) {
            state.SkipWithError("the panel never painted with its data");
            return;
        }
        paint.push_back(timing.paint_ms);
        data.push_back(timing.data_ms);
        server.push_back(timing.server_ms);
        client.push_back(timing.data_ms - timing.server_ms);
        polishes.push_back(timing.polishes);
        repolishes.push_back(timing.repolishes);
        state.SetIterationTime(timing.data_ms / 1000.0);
    }
    state.counters["paint_ms"] = median(paint);
    state.counters["data_ms"] = median(data);
    state.counters["server_ms"] = median(server);
    state.counters["client_ms"] = median(client);
    state.counters["min_paint"] = minimum(paint);
    state.counters["min_data"] = minimum(data);
    state.counters["min_client"] = minimum(client);
    state.counters["polish"] = median(polishes);
    state.counters["repolish"] = median(repolishes);
    state.counters["first_data"] = first_data;
}

// The offscreen platform says at every dock that it cannot pass size hints on: noise here.
void quiet_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty(SANDBOX_VAR)) return run_in_sandbox(argc, argv);
    // The in-process window (the command cases) is offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    qInstallMessageHandler(quiet_messages);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: the stand-in did not start\n");
        return 1;
    }
    g_server = &server;

    for (const char* platform : {"offscreen", "xcb"}) {
        for (const auto& [kind, name] : {std::pair{StartKind::first, "first"}, std::pair{StartKind::signed_in, "signed_in"}}) {
            const std::string title = std::string("BM_ColdStart/") + platform + "/" + name;
            benchmark::RegisterBenchmark(title.c_str(), BM_ColdStart, platform, kind)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
        }
    }
    static const std::vector<CommandCase> cases = command_cases();
    for (const CommandCase& row : cases) {
        const std::string title = std::string("BM_Command/") + row.name;
        benchmark::RegisterBenchmark(title.c_str(), BM_Command, row)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
    }

    std::fprintf(stderr, "load average before: %s\n", load_average().c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(stderr, "load average after: %s\n", load_average().c_str());
    delete g_terminal;
    g_terminal = nullptr;
    return 0;
}
