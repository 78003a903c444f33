// Enter to painted panel on the real path for the portfolio book, ledger and analyses: a
// started terminal against the stand-in, "PORT", "PRTU", "PRSK", "PFAC", "PDVD" or "WLA" typed into
// the command bar, timed to the first paint inside the panel once its data is there (PORT:
// the book, the window's statistics and both chart legs; PRTU: the ledger's rows; the
// analyses: their boards from the one analysis answer after the list).
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// PORT's positions and its two performance reads run side by side after the list, so its
// client_ms is a lower bound; client_max_ms (the wall time minus the list and the slowest
// read after it) is the upper one.
#include "command_bench.h"

#include <QRegularExpression>

#include "functions/portfolio/pdvd_panel.h"
#include "functions/portfolio/pfac_panel.h"
#include "functions/portfolio/port_panel.h"
#include "functions/portfolio/prsk_panel.h"
#include "functions/portfolio/prtu_panel.h"
#include "functions/portfolio/wla_panel.h"
#include "widgets/bar_chart.h"
#include "widgets/multi_line_chart.h"

using namespace functions::portfolio;

namespace {

bool has_data(Panel* panel)
{
    if (auto* port = qobject_cast<PortPanel*>(panel))
        return port->findChild<HoldingsModel*>(QStringLiteral("board_model"))->rowCount() > 0 && port->stat_value(QStringLiteral("twr")) != QStringLiteral("—") &&
               port->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() == 2;
    if (auto* prtu = qobject_cast<PrtuPanel*>(panel)) return prtu->findChild<TradesModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* prsk = qobject_cast<PrskPanel*>(panel))
        return prsk->payload() && prsk->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && prsk->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() == 1;
    if (auto* pfac = qobject_cast<PfacPanel*>(panel)) return pfac->payload() && pfac->findChild<BoardModel*>(QStringLiteral("holdings_model"))->rowCount() > 0;
    if (auto* pdvd = qobject_cast<PdvdPanel*>(panel)) return pdvd->payload() && pdvd->findChild<BarChart*>(QStringLiteral("chart"))->bar_count() > 0;
    if (auto* wla = qobject_cast<WlaPanel*>(panel))
        return wla->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && wla->status_label()->text().endsWith(QStringLiteral(" names"));
    return false;
}

// The portfolio, market-status, quote and index reads; the chain is the list, then the
// slowest read after it.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(?:portfolios|markets/status|quotes|indices)"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) { return path != QLatin1String("/v1/portfolios"); });
}

void BM_PortfolioCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(command), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_PortfolioCommand, PORT, "PORT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PortfolioCommand, PRTU, "PRTU")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PortfolioCommand, PRSK, "PRSK")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PortfolioCommand, PFAC, "PFAC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PortfolioCommand, PDVD, "PDVD")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// WLA: the lists and the note counts side by side, then the board of the first list.
ServerTime wla_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/watchlists")) || path == QLatin1String("/v1/notes/counts"); },
        [](const QString& path) { return path.endsWith(QLatin1String("/analytics")); });
}

void BM_WlaCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QStringLiteral("WLA"), has_data, wla_time});
}

BENCHMARK_CAPTURE(BM_WlaCommand, WLA, "WLA")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
