// Enter to painted panel on the real path for the heat-tinted index boards: a started terminal
// against the stand-in, a command typed into the command bar, timed to the first paint inside
// the panel once its data has arrived.
//
//   BM_HeatmapCommand/IMAP_GSPC   GSPC:INDX IMAP   the S&P 500 members as tiles, one day
//   BM_HeatmapCommand/WT          WT               indices, currencies and commodities, seven reads
//   BM_HeatmapCommand/GRR_OSEBX   OSEBX:INDX GRR   the Oslo benchmark's sectors over four windows
//
// Counters (command_bench.h): server_ms, client_ms (target: under 30) and client_max_ms.
#include "command_bench.h"

#include <QRegularExpression>

#include "functions/markets/grr_panel.h"
#include "functions/markets/imap_panel.h"
#include "functions/markets/wt_panel.h"

using namespace functions::markets;

namespace {

bool imap_has_data(Panel* panel)
{
    auto* imap = qobject_cast<ImapPanel*>(panel);
    return imap && (!imap->status_label()->text().isEmpty() && !imap->status_label()->text().contains(QStringLiteral("loading…"))) && imap->findChild<ImapModel*>(QStringLiteral("grid_model"))->rowCount() > 0;
}

ServerTime index_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(?:indices|securities)/"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/indices/")); });
}

bool grr_has_data(Panel* panel)
{
    auto* grr = qobject_cast<GrrPanel*>(panel);
    return grr && (!grr->status_label()->text().isEmpty() && !grr->status_label()->text().contains(QStringLiteral("loading…"))) && grr->findChild<GrrModel*>(QStringLiteral("board_model"))->rowCount() > 0;
}

bool wt_has_data(Panel* panel)
{
    auto* wt = qobject_cast<WtPanel*>(panel);
    // Everything in: the status line counts the board's rows without a failure.
    return wt && wt->status_label()->text().endsWith(QStringLiteral(" rows · stored data only")) && wt->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
}

// The seven board reads go out at once: the chain is the slowest of them.
ServerTime board_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(
        QStringLiteral("^/v1/(?:indices/returns|indices/board/closes|fx/returns|commodities/returns)"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); }, [](const QString&) { return false; });
}

void BM_HeatmapCommand(benchmark::State& state, const char* command, const char* mnemonic,
                       bool (*has_data)(Panel*), ServerTime (*timing)(const std::vector<LoggedRead>&))
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, timing});
}

BENCHMARK_CAPTURE(BM_HeatmapCommand, IMAP_GSPC, "GSPC:INDX IMAP", "IMAP", imap_has_data, index_time)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_HeatmapCommand, WT, "WT", "WT", wt_has_data, board_time)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_HeatmapCommand, GRR_OSEBX, "OSEBX:INDX GRR", "GRR", grr_has_data, index_time)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
