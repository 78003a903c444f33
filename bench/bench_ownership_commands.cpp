// Enter to painted panel on the real path for the officers, top holders, insider transactions,
// ownership card and short interest: a started terminal against the stand-in, a command typed
// into the command bar, timed to the first paint inside the panel once it shows the answer.
//
//   BM_OwnershipCommand/MGMT   AAPL MGMT   the symbol search, then the profile
//   BM_OwnershipCommand/HDS    AAPL HDS    the symbol search, then the holders of both kinds
//   BM_OwnershipCommand/INSD   AAPL INSD   the symbol search, then the stored Form 4 legs
//   BM_OwnershipCommand/OWN    AAPL OWN    the symbol search, then the ownership snapshots
//   BM_OwnershipCommand/SI     AAPL SI     the symbol search, then the same snapshots, charted
//
// Counters: server_ms, the stand-in's own handling time of the command's reads; client_ms =
// the wall time minus server_ms; client_max_ms = the wall time minus the chain the panel waits
// on; asking_ms, Enter to the panel's first status line (built, its request out).
#include "command_bench.h"

#include <QLabel>

#include "functions/company/hds_panel.h"
#include "functions/company/insd_panel.h"
#include "functions/company/mgmt_panel.h"
#include "functions/company/own_panel.h"
#include "functions/company/si_panel.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::company;

namespace {

bool answered(Panel* p) { return !p->status_label()->text().startsWith(QStringLiteral("loading")); }

bool rows_in(Panel* p, const char* model)
{
    const auto* m = p->findChild<BoardModel*>(QString::fromLatin1(model));
    return m && m->rowCount() > 0 && answered(p);
}

bool has_data(Panel* panel)
{
    if (qobject_cast<MgmtPanel*>(panel)) return rows_in(panel, "officers_model");
    if (qobject_cast<HdsPanel*>(panel)) return rows_in(panel, "holders_model");
    if (qobject_cast<InsdPanel*>(panel)) return rows_in(panel, "transactions_model");
    if (qobject_cast<OwnPanel*>(panel)) {
        const auto* figure = panel->findChild<QLabel*>(QStringLiteral("ownFigure"));
        return figure && figure->text() != QStringLiteral("\u2014") && answered(panel);
    }
    if (qobject_cast<SiPanel*>(panel)) {
        const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
        return chart && chart->series_count() > 0 && answered(panel);
    }
    return false;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/securities")); },
        [](const QString& path) { return path != QLatin1String("/v1/securities"); });
}

bool asking(Panel* p) { return !p->status_label()->text().isEmpty(); }

void BM_OwnershipCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state,
                {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time, {{"asking_ms", asking}}},
                false);
}

BENCHMARK_CAPTURE(BM_OwnershipCommand, MGMT, "AAPL MGMT", "MGMT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnershipCommand, HDS, "AAPL HDS", "HDS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnershipCommand, INSD, "AAPL INSD", "INSD")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnershipCommand, OWN, "AAPL OWN", "OWN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_OwnershipCommand, SI, "AAPL SI", "SI")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
