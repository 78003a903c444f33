// Enter to painted panel on the real path for the index member boards: a started terminal
// against the stand-in, a command typed into the command bar, timed to the first paint inside
// the panel once the member returns have arrived.
//
//   BM_IndexCommand/MOV_OSEBX   OSEBX:INDX MOV   the member returns of the Oslo benchmark, one day
//   BM_IndexCommand/MRR_GSPC    GSPC:INDX MRR    the member returns of the S&P 500, one day
//
// Counters (command_bench.h): server_ms, client_ms (target: under 30) and client_max_ms.
#include "command_bench.h"

#include <QRegularExpression>

#include "functions/markets/movers_panel.h"
#include "widgets/board_model.h"

using namespace functions::markets;

namespace {

bool has_data(Panel* panel)
{
    auto* movers = qobject_cast<MoversPanel*>(panel);
    return movers && (!movers->status_label()->text().isEmpty() && !movers->status_label()->text().contains(QStringLiteral("loading…"))) && movers->main_model()->rowCount() > 0;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(?:indices|securities)/"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/indices/")); });
}

void BM_IndexCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_IndexCommand, MOV_OSEBX, "OSEBX:INDX MOV", "MOV")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_IndexCommand, MRR_GSPC, "GSPC:INDX MRR", "MRR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
