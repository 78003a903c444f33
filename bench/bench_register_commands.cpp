// Enter to painted panel on the real path for the company register, insider flow, holder
// history and filer portfolio: a started terminal against the stand-in, a command typed into
// the command bar, timed to the first paint inside the panel once its board shows the answer.
//
//   BM_RegisterCommand/NCO    NCO EQUINOR                the search, then the company's four reads at once
//   BM_RegisterCommand/INSF   AAPL INSF                  the symbol search, then the insider flow
//   BM_RegisterCommand/PHDC   AAPL PHDC                  the symbol search, then the holder history
//   BM_RegisterCommand/INVP   INVP BERKSHIRE HATHAWAY    the filer search, then the portfolio
//
// Counters: server_ms, the stand-in's own handling time of the command's reads; client_ms =
// the wall time minus server_ms; client_max_ms = the wall time minus the chain the panel waits
// on (the slowest first read, then the slowest read that waits on it); asking_ms, Enter to the
// panel's first status line (built, its first request out); rows_ms, Enter to its board's rows.
#include "command_bench.h"

#include <QLabel>

#include "functions/company/insf_panel.h"
#include "functions/company/invp_panel.h"
#include "functions/company/nco_panel.h"
#include "functions/company/phdc_panel.h"
#include "widgets/board_model.h"

using namespace functions::company;

namespace {

bool rows_in(Panel* p, const char* model)
{
    const auto* m = p->findChild<BoardModel*>(QString::fromLatin1(model));
    const QString status = p->status_label()->text();
    return m && m->rowCount() > 0 && !status.startsWith(QStringLiteral("loading")) && !status.startsWith(QStringLiteral("searching"));
}

bool has_data(Panel* panel)
{
    if (qobject_cast<NcoPanel*>(panel))
        return rows_in(panel, "accounts_model") && rows_in(panel, "sites_model") && rows_in(panel, "officers_model");
    if (qobject_cast<InsfPanel*>(panel)) return rows_in(panel, "windows_model");
    if (qobject_cast<PhdcPanel*>(panel)) return rows_in(panel, "holders_model");
    if (qobject_cast<InvpPanel*>(panel)) return rows_in(panel, "positions_model");
    return false;
}

// A search (of securities, companies or filers), then the reads that wait on it.
bool search(const QString& path)
{
    return path == QLatin1String("/v1/securities") || path == QLatin1String("/v1/no/companies") || path == QLatin1String("/v1/filers");
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/securities")) || path.startsWith(QLatin1String("/v1/no/companies")) ||
                   path.startsWith(QLatin1String("/v1/filers"));
        },
        [](const QString& path) { return !search(path); });
}

// Where the time goes: the panel asking (its status line set), and the board holding the
// answer's rows (before the paint that ends the case).
bool asking(Panel* p) { return !p->status_label()->text().isEmpty(); }
bool filled(Panel* p)
{
    for (const char* model : {"accounts_model", "windows_model", "holders_model", "positions_model"})
        if (const auto* m = p->findChild<BoardModel*>(QString::fromLatin1(model)); m && m->rowCount() > 0) return true;
    return false;
}

void BM_RegisterCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state,
                {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time,
                 {{"asking_ms", asking}, {"rows_ms", filled}}},
                false);
}

BENCHMARK_CAPTURE(BM_RegisterCommand, NCO, "NCO EQUINOR", "NCO")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RegisterCommand, INSF, "AAPL INSF", "INSF")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RegisterCommand, PHDC, "AAPL PHDC", "PHDC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RegisterCommand, INVP, "INVP BERKSHIRE HATHAWAY", "INVP")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
