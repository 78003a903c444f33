// What the currency-pair functions cost from Enter to their painted panel, on the real path:
// a started terminal against the stand-in at 1500x900, the command typed into the command bar,
// the answers read and drawn.
//
//   BM_FxCommand/FX_EURNOK     FX EURNOK     the whole stored history, the forwards, the live quote
//   BM_FxCommand/FRD_EURNOK    FRD EURNOK    the forwards at four tenors
//   BM_FxCommand/GX24_USDNOK   GX24 USDNOK   five days of 5-minute bars
//   BM_FxCommand/FXC           FXC           the cross-rate matrix and the rail against the dollar
//   BM_FxCommand/FXCA          FXCA          the carry board, then its five policy-rate paths
//   BM_FxCommand/WCRS_EUR      WCRS EUR      the currency returns against the euro
//
// Counters: server_ms, the stand-in's own handling time of the currency reads the command made
// (the sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// The reads run side by side, so client_ms is a lower bound; client_max_ms, the wall time minus
// the slowest read, is the upper one.
#include "command_bench.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTableView>

#include "functions/fx/frd_panel.h"
#include "functions/fx/fx_panel.h"
#include "functions/fx/fxc_panel.h"
#include "functions/fx/fxca_panel.h"
#include "functions/fx/gx24_panel.h"
#include "functions/fx/wcrs_panel.h"
#include "widgets/multi_line_chart.h"
#include "widgets/price_chart.h"

using namespace functions::fx;

namespace {

bool has_data(Panel* panel)
{
    const QString status = panel->status_label()->text();
    if (qobject_cast<FxPanel*>(panel)) {
        const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
        const auto* live = panel->findChild<QLabel*>(QStringLiteral("live_label"));
        const auto* title = panel->findChild<QLabel*>(QStringLiteral("forwardsTitle"));
        return chart && chart->series_count() == 1 && status.contains(QStringLiteral(" fixings · ")) && live &&
               !live->text().isEmpty() && title && title->isVisible();
    }
    if (qobject_cast<FrdPanel*>(panel)) {
        const auto* table = panel->findChild<QTableView*>(QStringLiteral("forwards_table"));
        return table && table->model()->rowCount() == 4 && status.contains(QStringLiteral(" tenors · "));
    }
    if (qobject_cast<Gx24Panel*>(panel)) {
        const auto* chart = panel->findChild<PriceChart*>(QStringLiteral("chart"));
        return chart && chart->bar_count() > 0 && status.contains(QStringLiteral(" bars · "));
    }
    if (auto* fxc = qobject_cast<FxcPanel*>(panel)) {
        const auto* rail = panel->findChild<QTableView*>(QStringLiteral("rail_view"));
        return fxc->settled() && rail && rail->model()->rowCount() > 0 && status.contains(QStringLiteral(" legs quoted"));
    }
    if (auto* fxca = qobject_cast<FxcaPanel*>(panel)) return fxca->settled() && fxca->drawn().size() == 5;
    if (auto* wcrs = qobject_cast<WcrsPanel*>(panel)) return wcrs->settled() && status.startsWith(QStringLiteral("vs "));
    return false;
}

// Every currency read counts; each stands alone, so the chain is the slowest of them (the carry
// board's policy-rate paths are read after it).
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/fx")) || path.startsWith(QLatin1String("/v1/macro/series/")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/macro/series/")); });
}

void BM_FxCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_FxCommand, FX_EURNOK, "FX EURNOK", "FX")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FxCommand, FRD_EURNOK, "FRD EURNOK", "FRD")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FxCommand, GX24_USDNOK, "GX24 USDNOK", "GX24")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FxCommand, FXC, "FXC", "FXC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FxCommand, FXCA, "FXCA", "FXCA")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FxCommand, WCRS_EUR, "WCRS EUR", "WCRS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
