// Enter to painted panel on the real path for the operator console and the group admin
// panel, signed in as the stand-in's demo account (its operator and the demo group's
// administrator):
//
//   BM_ConsoleCommand/OPS_USR      OPS USR      every account and the erased-accounts record
//   BM_ConsoleCommand/OPS_ACT      OPS ACT      a month of every account's usage
//   BM_ConsoleCommand/OPS_SS       OPS SS       quota, jobs, freshness and system, all four landed
//   BM_ConsoleCommand/OPS_GRP      OPS GRP      every group
//   BM_ConsoleCommand/OPS_SUB      OPS SUB      a month of mail deliveries
//   BM_ConsoleCommand/ADMIN        ADMIN        the group, its members and invitations
//   BM_ConsoleCommand/ADMIN_SEAT   ADMIN SEAT   the same, drawn as seats
//   BM_ConsoleCommand/ADMIN_ACT    ADMIN ACT    the group, and a month of its members' usage
//
// Counters: server_ms, the stand-in's own handling time of the command's reads (their sum);
// client_ms = the wall time minus server_ms (target: under 30); client_max_ms, the wall time
// less the slowest read alone (the reads run side by side).
#include "command_bench.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTableView>

#include "functions/shell/admin_panel.h"
#include "functions/shell/ops_panel.h"

namespace {

int rows(Panel* panel, const char* table)
{
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    return view && view->model() ? view->model()->rowCount() : 0;
}

bool has_data(Panel* panel)
{
    const QString code = panel->args().value(0);
    if (qobject_cast<functions::shell::OpsPanel*>(panel)) {
        if (code == QLatin1String("ACT")) return rows(panel, "accountsTable") > 0;
        if (code == QLatin1String("GRP")) return rows(panel, "groupsTable") > 0;
        if (code == QLatin1String("SUB")) return rows(panel, "deliveriesTable") > 0;
        if (code == QLatin1String("SS"))
            return rows(panel, "quotaTable") > 0 && rows(panel, "jobsTable") > 0 && rows(panel, "freshnessTable") > 0 &&
                   rows(panel, "hostTable") > 0;
        return rows(panel, "usersTable") > 0;
    }
    if (qobject_cast<functions::shell::AdminPanel*>(panel)) {
        if (code == QLatin1String("ACT"))
            return rows(panel, "accountsTable") > 0 &&
                   !panel->findChild<QLabel*>(QStringLiteral("summary"))->text().isEmpty();
        if (code == QLatin1String("SEAT")) return rows(panel, "invitesTable") > 0;
        return rows(panel, "membersTable") > 0;
    }
    return false;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/admin/")) || path.startsWith(QLatin1String("/v1/group"));
        },
        [](const QString&) { return false; });
}

void BM_ConsoleCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_ConsoleCommand, OPS_USR, "OPS USR", "OPS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, OPS_ACT, "OPS ACT", "OPS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, OPS_SS, "OPS SS", "OPS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, OPS_GRP, "OPS GRP", "OPS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, OPS_SUB, "OPS SUB", "OPS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, ADMIN, "ADMIN", "ADMIN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, ADMIN_SEAT, "ADMIN SEAT", "ADMIN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConsoleCommand, ADMIN_ACT, "ADMIN ACT", "ADMIN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
