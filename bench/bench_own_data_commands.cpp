// Enter to painted panel on the real path for the account's own screens and the provider
// cost panel, signed in as the stand-in's demo account (an operator):
//
//   BM_OwnDataCommand/PRIV   PRIV   what is stored per table, the account and its recording
//   BM_OwnDataCommand/MY     MY     ninety days of the account's own usage
//   BM_OwnDataCommand/SUB    SUB    the account's two kinds of mail
//   BM_OwnDataCommand/COST   COST   a month of the provider call ledger, folded
//
// Counters: server_ms, the stand-in's own handling time of the command's read; client_ms =
// the wall time minus server_ms (target: under 30).
#include "command_bench.h"

#include <QLabel>
#include <QTableView>

#include "shell/panels/panel.h"

namespace {

int rows(Panel* panel, const char* table)
{
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    return view && view->model() ? view->model()->rowCount() : 0;
}

bool has_data(Panel* panel)
{
    const QString code = panel->MNEMONIC();
    if (code == QLatin1String("PRIV")) return rows(panel, "heldTable") > 0;
    if (code == QLatin1String("MY")) return rows(panel, "functionsTable") > 0;
    if (code == QLatin1String("COST")) return rows(panel, "familyTable") > 0;
    // SUB has no table: its summary replaces "loading…" once the answer is drawn.
    const QLabel* status = panel->status_label();
    return status && !status->text().isEmpty() && !status->text().startsWith(QLatin1String("loading"));
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/me/")) || path.startsWith(QLatin1String("/v1/activity/me")) ||
                   path.startsWith(QLatin1String("/v1/admin/costs"));
        },
        [](const QString&) { return false; });
}

void BM_OwnDataCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(command), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_OwnDataCommand, PRIV, "PRIV")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnDataCommand, MY, "MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnDataCommand, SUB, "SUB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnDataCommand, COST, "COST")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
