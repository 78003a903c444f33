// Enter to painted panel on the real path for the macro dashboards: a started terminal
// against the stand-in, a command typed into the command bar, timed to the first paint inside
// the panel once everything its load asks for has arrived.
//
//   BM_DashboardCommand/REC    REC    latest rows, nine series and the daily recession indicator
//   BM_DashboardCommand/LABR   LABR   latest rows, sixteen series and the indicator
//   BM_DashboardCommand/LIQ    LIQ    latest rows, eight series and the indicator
//   BM_DashboardCommand/ILBE   ILBE   latest rows, the three checked breakevens
//   BM_DashboardCommand/FCON   FCON   latest rows, both indices
//   BM_DashboardCommand/IFMO   IFMO   latest rows, five yoy transforms and one level
//   BM_DashboardCommand/LEAD   LEAD   latest rows, four leading indicators
//
// Counters: server_ms, the stand-in's own handling time of the macro requests (the sum of
// their logged times); client_ms = the wall time minus server_ms (target: under 30). The
// requests run side by side, so client_ms is a lower bound; client_max_ms, the wall time minus
// the slowest of them, is the upper one.
#include "command_bench.h"

#include <QListWidget>

#include "functions/macro/macro_dash_panel.h"
#include "functions/macro/us_dashboard.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool has_data(Panel* panel)
{
    const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
    if (!chart || chart->series_count() == 0) return false;
    if (auto* us = qobject_cast<UsDashboard*>(panel)) return us->settled() && !chart->shading_spans().empty();
    if (auto* dash = qobject_cast<MacroDashPanel*>(panel)) {
        const auto* list = panel->findChild<QListWidget*>(QStringLiteral("series_list"));
        return list && list->count() > 0 && chart->series_count() == dash->checked().size();
    }
    return false;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/macro/")); },
        [](const QString&) { return false; });
}

void BM_DashboardCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

#define DASH_CASE(name) \
    BENCHMARK_CAPTURE(BM_DashboardCommand, name, #name, #name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)

DASH_CASE(REC);
DASH_CASE(LABR);
DASH_CASE(LIQ);
DASH_CASE(ILBE);
DASH_CASE(FCON);
DASH_CASE(IFMO);
DASH_CASE(LEAD);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
