// Enter to painted panel on the real path for the screener, breadth and season boards: a
// started terminal against the stand-in, a command typed into the command bar, timed to the
// first paint inside the panel once everything its load asks for has arrived.
//
//   BM_ScreenerCommand/SCR       SCR        the field vocabulary (a screen runs only on demand)
//   BM_ScreenerCommand/BRDT_OL   BRDT OL    the scopes, then the history and the two rail screens
//   BM_ScreenerCommand/SURP      SURP       the season index, then the season's scorecard
//
// Counters: panel_ms, Enter to the panel's first moment in its dock; server_ms, the stand-in's own handling time of the GET reads the panel waits on
// (the rail screens are POSTs, which the stand-in's log does not time, so BRDT's client_ms
// still holds their server time); client_ms = the wall time minus server_ms (target: under 30).
#include "command_bench.h"

#include <QComboBox>
#include <QLabel>

#include "functions/estimates/surp_panel.h"
#include "functions/markets/brdt_panel.h"
#include "functions/markets/scr_panel.h"
#include "widgets/board_model.h"

using functions::estimates::SurpPanel;
using functions::markets::BrdtPanel;
using functions::markets::ScrPanel;

namespace {

bool has_data(Panel* panel)
{
    if (auto* scr = qobject_cast<ScrPanel*>(panel))  // the field vocabulary in the combo, counted on the status line
        return scr->findChild<QComboBox*>(QStringLiteral("field_box"))->count() > 0 &&
               scr->status_label()->text().endsWith(QStringLiteral(" · values in USD"));
    if (auto* brdt = qobject_cast<BrdtPanel*>(panel))
        return brdt->status_label()->text().contains(QLatin1String(" stored sessions")) && brdt->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* surp = qobject_cast<SurpPanel*>(panel)) return surp->findChild<BoardModel*>(QStringLiteral("market_model"))->rowCount() > 0;
    return false;
}

// The list read first, then the reads that depend on it.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    const auto ours = [](const QString& path) {
        return path.startsWith(QLatin1String("/v1/screener")) || path.startsWith(QLatin1String("/v1/markets/")) ||
               path.startsWith(QLatin1String("/v1/earnings/"));
    };
    return two_step_time(reads, ours, [](const QString& path) {
        return path.contains(QLatin1String("/breadth")) || path.startsWith(QLatin1String("/v1/earnings/seasons/"));
    });
}

void BM_ScreenerCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    // panel_ms: Enter to the panel's first moment in its dock (parse, build, first layout).
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time,
                        {{"panel_ms", [](Panel*) { return true; }}}});
}

BENCHMARK_CAPTURE(BM_ScreenerCommand, SCR, "SCR", "SCR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ScreenerCommand, BRDT_OL, "BRDT OL", "BRDT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ScreenerCommand, SURP, "SURP", "SURP")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
