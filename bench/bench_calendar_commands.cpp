// Enter to painted panel on the real path for the economic calendar and the today board: a
// started terminal against the stand-in, a command typed into the command bar, timed to the
// first paint inside the panel once its boards show every read.
//
//   BM_CalendarCommand/ECO      ECO        three weeks of releases, banded by day
//   BM_CalendarCommand/DAYB_1W  DAYB 1W    the week's five reads (earnings, releases, actions,
//                                          top news, market hours), issued at once
//
// Counters: server_ms, the stand-in's own handling time of the panel's reads; client_ms = the
// wall time minus server_ms; client_max_ms = the wall time minus the slowest read (the
// reads run side by side).
#include "command_bench.h"

#include "functions/news/dayb_panel.h"
#include "functions/news/econ_calendar_panel.h"
#include "widgets/board_model.h"

using namespace functions::news;

namespace {

bool has_data(Panel* panel)
{
    if (auto* eco = qobject_cast<EconCalendarPanel*>(panel)) return !eco->status_label()->text().contains(QStringLiteral("loading…")) && eco->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* dayb = qobject_cast<DaybPanel*>(panel))
        return !dayb->status_label()->text().contains(QStringLiteral("loading…")) && dayb->findChild<BoardModel*>(QStringLiteral("hours_model"))->rowCount() > 0;
    return false;
}

bool calendar_read(const QString& path)
{
    return path.startsWith(QLatin1String("/v1/events/")) || path.startsWith(QLatin1String("/v1/news/top")) ||
           path.startsWith(QLatin1String("/v1/markets/calendar"));
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(reads, calendar_read, [](const QString&) { return false; });
}

void BM_CalendarCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_CalendarCommand, ECO, "ECO", "ECO")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CalendarCommand, DAYB_1W, "DAYB 1W", "DAYB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
