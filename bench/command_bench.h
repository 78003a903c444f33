#pragma once
// Enter to painted panel on the real path, shared by the command benchmarks: a stand-in of the
// program's own and a started terminal against it at 1500x900, a command typed into the
// command bar, timed to the first paint inside the panel while the panel shows its data.
//
//   void BM_Command(benchmark::State& state, const char* command, const char* mnemonic)
//   {
//       run_command(state, {command, mnemonic, has_data, server_time});
//   }
//   int main(int argc, char** argv) { return command_bench_main(argc, argv); }
//
// Counters of every case, over its runs (the first is the first visit of the command, the others
// repeats): server_ms, the median of the stand-in's own handling time of the reads the case's
// `timing` counts (the sum of their logged times); client_ms, the median of the wall time minus
// that sum or, where reads ran side by side and the sum overstates them, minus the time some
// request of the terminal was out; client_p90_ms its 90th percentile and client_first_ms the
// first run's; client_max_ms, the median of the wall time minus the chain of reads the panel
// waits on (bounded the same way); gui_cpu_ms, the median processor time of the GUI thread
// from Enter to that paint. A case's stages add one
// counter each: the median time from Enter to the first moment the stage held.
#include <benchmark/benchmark.h>

#include <ctime>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainWindow;
class Panel;
class ServerProcess;
class StartedTerminal;

// One GET the stand-in logged ("GET <path> <status> <ms>ms"): its path and handling time.
struct LoggedRead {
    QString path;
    double ms = 0;
};

// The handling times of the reads of one command: their sum, and the chain the panel waits on.
struct ServerTime {
    double sum = 0;
    double chain = 0;
};

// The nearest-rank quantile `q` (0.5 the median, 0.9 the p90) of `values`; 0 for none.
double quantile(std::vector<double> values, double q);

// Processor time used so far on `clock` (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID),
// in milliseconds.
double cpu_clock_ms(clockid_t clock);

// The reads `counted` keeps: their sum, and as the chain the slowest first read plus the
// slowest dependent one (those `dependent` picks out).
ServerTime two_step_time(const std::vector<LoggedRead>& reads, const std::function<bool(const QString&)>& counted,
                         const std::function<bool(const QString&)>& dependent);

struct CommandCase {
    QString command;
    // The focused panel to watch: the one of this mnemonic, or with none, any panel other than
    // the one focused before Enter.
    QString mnemonic;
    // Whether the panel shows everything its load asked for.
    std::function<bool(Panel*)> has_data;
    // The handling times of the reads the stand-in logged during one run.
    std::function<ServerTime(const std::vector<LoggedRead>&)> timing;
    // Optional: named moments on the way, each noted when its check first holds of the
    // watched panel, and reported as the counter of that name (in ms from Enter).
    std::vector<std::pair<std::string, std::function<bool(Panel*)>>> stages = {};
};

// The program's stand-in and started terminal, made on first use: with `wait_for_start_up`,
// the first use also waits for the start-up probes to have run to their end.
struct CommandBench {
    explicit CommandBench(bool wait_for_start_up);
    ~CommandBench();
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<StartedTerminal> terminal;
    bool ok = false;
};
CommandBench& command_bench(bool wait_for_start_up = true);
// Closes the terminal and stops the stand-in: before the application object goes.
void end_command_bench();

// Times `c` on the program's terminal, once per iteration (manual time), and sets the counters.
void run_command(benchmark::State& state, const CommandCase& c, bool wait_for_start_up = true);

// The main of a command benchmark: the offscreen platform, the terminal's theme, every
// benchmark asked for, then end_command_bench().
int command_bench_main(int argc, char** argv);
