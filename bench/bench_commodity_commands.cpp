// What the positioning and commodity functions cost from Enter to their painted panel, on the
// real path: a started terminal against the stand-in at 1500x900, the command typed into the
// command bar, the answers read and drawn.
//
//   BM_CommodityCommand/COT    COT      the latest report, then four years of every featured market
//   BM_CommodityCommand/GLCO   GLCO     the board and three return windows, joined by code
//   BM_CommodityCommand/CRR    CRR 1M   one ranked window
//
// Counters: server_ms, the stand-in's own handling time of the reads the command made (the sum
// of its logged times); client_ms = the wall time minus server_ms (target: under 30). The
// reads of one step run side by side, so client_ms is a lower bound; client_max_ms, the wall
// time minus the chain the panel waits on (COT: the latest answer, then its slowest history),
// is the upper one.
#include "command_bench.h"

#include <QLabel>

#include "functions/fx/cot_panel.h"
#include "functions/fx/crr_panel.h"
#include "functions/fx/glco_panel.h"

using namespace functions::fx;

namespace {

bool has_data(Panel* panel)
{
    if (auto* cot = qobject_cast<CotPanel*>(panel)) return cot->settled() && !cot->plotted().isEmpty();
    if (auto* glco = qobject_cast<GlcoPanel*>(panel)) return glco->complete();
    if (qobject_cast<CrrPanel*>(panel)) return panel->status_label()->text().contains(QStringLiteral(" with data"));
    return false;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/cot/")) || path.startsWith(QLatin1String("/v1/commodities")); },
        [](const QString& path) { return path == QLatin1String("/v1/cot/series"); });
}

void BM_CommodityCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_CommodityCommand, COT, "COT", "COT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CommodityCommand, GLCO, "GLCO", "GLCO")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CommodityCommand, CRR, "CRR 1M", "CRR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
