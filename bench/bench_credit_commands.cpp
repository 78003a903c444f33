// Enter to painted panel on the real path for the credit functions: a started terminal against
// the stand-in, a command typed into the command bar, timed to the first paint inside the
// panel once everything its load asks for has arrived.
//
//   BM_CreditCommand/BSRC       BSRC          the facets, then the first page of the screen
//   BM_CreditCommand/BDES       BDES {code}   one instrument
//   BM_CreditCommand/DRSK_AAPL  AAPL DRSK     balance sheet, metrics and closes side by side,
//                                             then the curve of the reporting currency
//   BM_CreditCommand/SOVR       SOVR          the sovereign edition
//   BM_CreditCommand/CSDR       CSDR
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30). A
// panel's independent reads run side by side, so client_ms is a lower bound; client_max_ms,
// the wall time minus the chain the panel waits on (its slowest first request, then its
// slowest dependent one), is the upper one.
#include "command_bench.h"

#include <QLabel>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "functions/credit/bdes_panel.h"
#include "functions/credit/bsrc_panel.h"
#include "functions/credit/drsk_panel.h"
#include "functions/credit/sovereign_credit_panel.h"
#include "support/server_process.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"

using namespace functions::credit;

namespace {

// Whether the panel shows everything its load asked for.
bool has_data(Panel* panel)
{
    if (auto* bsrc = qobject_cast<BsrcPanel*>(panel))
        return bsrc->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && bsrc->status_label()->text().contains(QStringLiteral(" matched"));
    if (auto* bdes = qobject_cast<BdesPanel*>(panel))
        return bdes->status_label()->text().endsWith(QStringLiteral("terms only — no price, no yield"));
    if (auto* drsk = qobject_cast<DrskPanel*>(panel)) {
        // Every input prefilled: the balance sheet, the metrics, the closes and the rate curve are in.
        const auto* inputs = drsk->findChild<FieldGrid*>(QStringLiteral("fields"));
        if (!inputs) return false;
        for (const DrskField& f : DRSK_FIELDS())
            if (inputs->text(f.key).isEmpty()) return false;
        return true;
    }
    if (auto* sov = qobject_cast<SovereignCreditPanel*>(panel)) return sov->main_model()->rowCount() > 0;
    return false;
}

// The credit, bond, security and curve reads; the chain the panel waits on is the slowest
// first request, then the slowest dependent one: the screen after the facets, the curve after
// the metrics.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(?:bonds|credit|securities|curves)/"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/bonds/search")) || path.startsWith(QLatin1String("/v1/curves/"));
        });
}

void BM_CreditCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

// A bond code of the registry for BDES.
const std::string& bond_command()
{
    static const std::string command = [] {
        ServerProcess& server = *command_bench().server;
        const auto reply = server.call("GET", QStringLiteral("/v1/bonds/search?limit=1"), {}, server.demo_token());
        const nlohmann::ordered_json page = nlohmann::ordered_json::parse(reply.body.toStdString(), nullptr, false);
        if (!page.is_object() || !page.contains("results") || page["results"].empty()) return std::string("BDES");
        return "BDES " + page["results"][0]["code"].get<std::string>();
    }();
    return command;
}

void BM_BondDescription(benchmark::State& state) { BM_CreditCommand(state, bond_command().c_str(), "BDES"); }

BENCHMARK_CAPTURE(BM_CreditCommand, BSRC, "BSRC", "BSRC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BondDescription)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CreditCommand, DRSK_AAPL, "AAPL DRSK", "DRSK")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CreditCommand, SOVR, "SOVR", "SOVR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CreditCommand, CSDR, "CSDR", "CSDR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
