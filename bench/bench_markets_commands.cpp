// Enter to painted panel on the real path for the market boards: a started terminal against
// the stand-in, a command typed into the command bar, timed to the first paint inside the
// panel once everything its load asks for has arrived.
//
//   BM_MarketsCommand/WEI        WEI              index returns, the 30-day closes and the currencies
//   BM_MarketsCommand/MOST_OL    MOST OL          the active, gainers and losers boards and the index returns
//   BM_MarketsCommand/SECT_OL    SECT OL Energy   the sector rollup, then the sector's listing
//   BM_MarketsCommand/MEMB_GSPC  GSPC:INDX MEMB   the S&P 500's membership
//   BM_MarketsCommand/WPE_GSPC   GSPC:INDX WPE    the S&P 500's P/E over its members' snapshots
//   BM_MarketsCommand/CBQ_OL     CBQ OL           the eight parts of the country overview
//
// Counters (command_bench.h): server_ms, client_ms (target: under 30) and client_max_ms. The
// reads of one board run side by side, except the sector listing, which waits on its rollup.
#include "command_bench.h"

#include <QLabel>
#include <QRegularExpression>

#include "functions/markets/cbq_panel.h"
#include "functions/markets/memb_panel.h"
#include "functions/markets/most_panel.h"
#include "functions/markets/sect_panel.h"
#include "functions/markets/wei_panel.h"
#include "functions/markets/wpe_panel.h"
#include "support/client/panel_text.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

using namespace functions::markets;

namespace {

// Whether the panel shows everything its load asked for.
bool has_data(Panel* panel)
{
    if (auto* wei = qobject_cast<WeiPanel*>(panel))
        return wei->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && wei->findChild<BoardModel*>(QStringLiteral("currency_model"))->rowCount() > 0 &&
               wei->status_label()->text().contains(QLatin1String("sparklines"));
    if (auto* most = qobject_cast<MostPanel*>(panel))
        return most->findChild<BoardModel*>(QStringLiteral("active_model"))->rowCount() > 0 && most->findChild<BoardModel*>(QStringLiteral("gainers_model"))->rowCount() > 0 &&
               most->findChild<BoardModel*>(QStringLiteral("losers_model"))->rowCount() > 0 &&
               most->findChild<StatRibbon*>(QStringLiteral("statRibbon"))->cells().size() > 7;  // the index cells
    if (auto* sect = qobject_cast<SectPanel*>(panel)) {
        // Energy's own listing: the board titled after it and the ribbon's total the rail's Energy count.
        const auto* rail = sect->findChild<BoardModel*>(QStringLiteral("rail_model"));
        const QModelIndexList energy = rail->match(rail->index(0, 0), Qt::DisplayRole, QStringLiteral("Energy"), 1, Qt::MatchExactly);
        const QString showing = ribbon_value(*sect, QStringLiteral("showing"));
        return sect->findChild<SectionBox*>(QStringLiteral("board_block"))->title_text() == QStringLiteral("LISTINGS — ENERGY") &&
               !energy.isEmpty() && sect->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 &&
               showing.section(QStringLiteral(" of "), 1).section(QLatin1Char(' '), 0, 0) ==
                   rail->index(energy.first().row(), 1).data().toString();
    }
    if (auto* memb = qobject_cast<MembPanel*>(panel)) return (!memb->status_label()->text().isEmpty() && !memb->status_label()->text().contains(QStringLiteral("loading…"))) && memb->findChild<MembModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* wpe = qobject_cast<WpePanel*>(panel))
        return !wpe->status_label()->text().contains(QStringLiteral("loading…")) &&
               wpe->findChild<QLabel*>(QStringLiteral("wpeFigure"))->text().endsWith(QLatin1Char('x'));
    if (auto* cbq = qobject_cast<CbqPanel*>(panel)) return load_landed(cbq->status_label()) && cbq->findChild<BoardModel*>(QStringLiteral("active_model"))->rowCount() > 0;
    return false;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(?:indices|fx|markets|securities)/"));
    static const QRegularExpression dependent(QStringLiteral("^/v1/markets/[^/]+/listings"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) { return dependent.match(path).hasMatch(); });
}

void BM_MarketsCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_MarketsCommand, WEI, "WEI", "WEI")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, MOST_OL, "MOST OL", "MOST")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, SECT_OL, "SECT OL Energy", "SECT")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, MEMB_GSPC, "GSPC:INDX MEMB", "MEMB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, WPE_GSPC, "GSPC:INDX WPE", "WPE")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, CBQ_OL, "CBQ OL", "CBQ")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
