// Enter to painted panel on the real path for the calculators: a started terminal against the
// stand-in, a command typed into the command bar, timed to the first paint inside the panel
// after its prefills are there.
//
//   BM_CalculatorCommand/DVD    EQNR:OL DVD
//   BM_CalculatorCommand/WACC   AAPL WACC
//   BM_CalculatorCommand/DDM    AAPL DDM
//   BM_CalculatorCommand/BDVD   EQNR:OL BDVD
//   BM_CalculatorCommand/OVML   AAPL OVML AAPL270115C00250000
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// A panel's reads are requested side by side, so client_ms is a lower bound; client_max_ms,
// the wall time minus the longest chain the panel waits on (the search, then its slowest
// read), is the upper one.
#include "command_bench.h"

#include <QLabel>

#include "functions/company/bdvd_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/wacc_panel.h"
#include "functions/options/ovml_panel.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"

using namespace functions::company;
using functions::options::OvmlPanel;

namespace {

// Whether the panel shows its prefills.
bool has_data(Panel* panel)
{
    if (auto* dvd = qobject_cast<DvdPanel*>(panel))
        return !dvd->status_label()->text().startsWith(QLatin1String("loading")) && dvd->findChild<DvdModel*>(QStringLiteral("model"))->rowCount() > 0 &&
               !dvd->findChild<QLabel*>(QStringLiteral("summary_label"))->text().contains(QStringLiteral("trailing yield \u2014"));
    const auto* fields = panel->findChild<FieldGrid*>(QStringLiteral("fields"));
    const auto filled = [fields](std::initializer_list<QString> keys) {
        for (const QString& key : keys)
            if (fields->text(key).isEmpty()) return false;
        return true;
    };
    if (qobject_cast<WaccPanel*>(panel)) return filled({QStringLiteral("beta")});
    // The dividend stream, the cost of equity and the price: each prefill fills its field.
    if (qobject_cast<DdmPanel*>(panel))
        return filled({QStringLiteral("dps"), QStringLiteral("discount"), QStringLiteral("price")}) &&
               panel->findChild<BoardModel*>(QStringLiteral("schedule"))->rowCount() > 0;
    if (qobject_cast<BdvdPanel*>(panel))
        return filled({BdvdPanel::DPS, BdvdPanel::PRICE}) && panel->findChild<BdvdModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (qobject_cast<OvmlPanel*>(panel)) return filled({OvmlPanel::SPOT});
    return false;
}

// The security reads (the search and the panel's reads); the chain the panel waits on is the
// slowest search, then the slowest read.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/securities")); },
        [](const QString& path) { return path != QLatin1String("/v1/securities"); });
}

// The terminal does not wait for its start-up probes: the command runs as soon as it shows.
void BM_CalculatorCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time}, false);
}

BENCHMARK_CAPTURE(BM_CalculatorCommand, DVD, "EQNR:OL DVD", "DVD")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CalculatorCommand, WACC, "AAPL WACC", "WACC")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CalculatorCommand, DDM, "AAPL DDM", "DDM")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CalculatorCommand, BDVD, "EQNR:OL BDVD", "BDVD")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CalculatorCommand, OVML, "AAPL OVML AAPL270115C00250000", "OVML")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
