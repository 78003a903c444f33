// Enter to painted panel on the real path for the relative-value charts: a started terminal
// against the stand-in, the command typed into the command bar, timed to the first paint
// inside the panel after its matrix is there.
//
//   BM_RelativeCommand/CORR   MOWI:OL CORR SALM:OL DNB:OL
//   BM_RelativeCommand/BETA   AAPL BETA
//   BM_RelativeCommand/RV     AAPL RV
//   BM_RelativeCommand/VOLX   VOLX
//   BM_RelativeCommand/RRG    GSPC:INDX RRG AAPL MSFT NVDA INTC CSCO
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30). The
// typed symbols resolve side by side, then the matrix is read, so client_max_ms (the wall time
// minus the slowest search and the matrix read) is the upper bound.
#include "command_bench.h"

#include "functions/charting/beta_panel.h"
#include "functions/charting/corr_panel.h"
#include "functions/charting/rrg_panel.h"
#include "functions/company/rv_panel.h"
#include "functions/options/volx_panel.h"
#include "widgets/multi_line_chart.h"

using namespace functions::charting;
using functions::company::RvPanel;
using functions::options::VolxPanel;

namespace {

bool has_data(Panel* panel)
{
    if (auto* corr = qobject_cast<CorrPanel*>(panel)) return corr->answer() && corr->findChild<MatrixModel*>(QStringLiteral("matrix_model"))->rowCount() > 0;
    if (auto* beta = qobject_cast<BetaPanel*>(panel)) return beta->answer().has_value();
    if (auto* rv = qobject_cast<RvPanel*>(panel)) return rv->peer_set().has_value();
    if (auto* volx = qobject_cast<VolxPanel*>(panel)) return volx->settled() && volx->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() > 0;
    if (auto* rrg = qobject_cast<RrgPanel*>(panel))  // every leg in: the status line has left "loading…"
        return !rrg->status_label()->text().contains(QStringLiteral("loading…")) && rrg->trails().size() == 5;
    return false;
}

// The scope's reads (watchlists, symbol searches) first; the matrix depends on them.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/stats/")); });
}

// The reads that wait on an earlier one: GSPC's closes after the index board, a leg's closes
// after its symbol search, the peer set after the subject's search.
ServerTime dependent_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/")); },
        [](const QString& path) { return path.endsWith(QLatin1String("/eod")) || path.endsWith(QLatin1String("/peers")); });
}

void BM_RelativeCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time}, false);
}

void BM_ValuationVolCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, dependent_time}, false);
}

BENCHMARK_CAPTURE(BM_RelativeCommand, CORR, "MOWI:OL CORR SALM:OL DNB:OL", "CORR")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RelativeCommand, BETA, "AAPL BETA", "BETA")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ValuationVolCommand, RV, "AAPL RV", "RV")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ValuationVolCommand, VOLX, "VOLX", "VOLX")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ValuationVolCommand, RRG, "GSPC:INDX RRG AAPL MSFT NVDA INTC CSCO", "RRG")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
