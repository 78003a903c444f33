// Enter to painted panel on the real path for the relative-value charts: a started terminal
// against the stand-in, the command typed into the command bar, timed to the first paint
// inside the panel after its matrix is there.
//
//   BM_RelativeCommand/CORR   MOWI:OL CORR SALM:OL DNB:OL
//   BM_RelativeCommand/BETA   AAPL BETA
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30). The
// typed symbols resolve side by side, then the matrix is read, so client_max_ms (the wall time
// minus the slowest search and the matrix read) is the upper bound.
#include "command_bench.h"

#include "functions/charting/beta_panel.h"
#include "functions/charting/corr_panel.h"

using namespace functions::charting;

namespace {

bool has_data(Panel* panel)
{
    if (auto* corr = qobject_cast<CorrPanel*>(panel)) return corr->answer() && corr->matrix_model()->rowCount() > 0;
    if (auto* beta = qobject_cast<BetaPanel*>(panel)) return beta->answer().has_value();
    return false;
}

// The scope's reads (watchlists, symbol searches) first; the matrix depends on them.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/stats/")); });
}

void BM_RelativeCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time}, false);
}

BENCHMARK_CAPTURE(BM_RelativeCommand, CORR, "MOWI:OL CORR SALM:OL DNB:OL", "CORR")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RelativeCommand, BETA, "AAPL BETA", "BETA")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
