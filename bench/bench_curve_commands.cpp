// Enter to painted panel on the real path for the curve functions: a started terminal against
// the stand-in, a command typed into the command bar, timed to the first paint inside the
// panel once everything its load asks for has arrived.
//
//   BM_CurveCommand/YC_US     YC US      snapshot, peers, breakeven, then the tenor history
//   BM_CurveCommand/YC_NO     YC NO
//   BM_CurveCommand/WB        WB         three spread calls, then the 10-year histories
//   BM_CurveCommand/GC3D_US   GC3D US    snapshot, then five years of every tenor
//   BM_CurveCommand/FWCV_US   FWCV US    the bootstrapped forwards
//   BM_CurveCommand/GC        GC         the HQM curve, then the treasury curve of its date
//   BM_CurveCommand/CRVS_US   CRVS US    seven structures and the cross board, side by side
//   BM_CurveCommand/MMR       MMR        both rate categories and the funding-stress spreads
//   BM_CurveCommand/CENB_NO   CENB NO    policy rate, inflation and the decisions
//   BM_CurveCommand/FED       FED        the same for the Federal Reserve
//   BM_CurveCommand/BTMM_NO   BTMM NO    latest prints, two histories, the curve, the next decision
//   BM_CurveCommand/TAYL      TAYL       four input series, then the rule
//   BM_CurveCommand/ECWB      ECWB US.CPI US.CPI.CORE   the catalogue, then both series
//   BM_CurveCommand/NRGY      NRGY       eleven energy lines from six years back, and the bands
//   BM_CurveCommand/REER      REER       nine effective-rate indices, their whole history
//   BM_CurveCommand/ECST_US   ECST US    the catalogue, then the country's latest prints
//   BM_CurveCommand/ECFC_US   ECFC US CPI.YOY   both catalogues, the editions, the realized twin
//   BM_CurveCommand/ECSU      ECSU       three countries' surprises side by side
//   BM_CurveCommand/WEM       WEM        the monitor's one answer
//   BM_CurveCommand/NHP       NHP        the housing category's latest prints, 20 histories, one yoy
//   BM_CurveCommand/NMAT      NMAT       39 latest prints, 16 histories, 17 yoy readings, the overlay
//   BM_CurveCommand/NANL      NANL       27 latest prints, 18 histories, 4 yoy readings, the overlay
//   BM_CurveCommand/NBYG      NBYG       39 latest keys, 16 histories, 12 yoy readings, the first preset
//   BM_CurveCommand/NKRD      NKRD       35 latest keys, 27 histories, 7 yoy readings, the first preset
//   BM_CurveCommand/NSQM      NSQM       29 latest keys, 16 histories, the first preset
//   BM_CurveCommand/NKOM      NKOM       the dataset list, eleven regional datasets, the first kommune's chart
//
// Counters: server_ms, the stand-in's own handling time of the curve, macro and calendar requests the
// command made (the sum of its logged times); client_ms = the wall time minus server_ms
// (target: under 30). A panel's independent reads run side by side, so client_ms is a lower
// bound; client_max_ms, the wall time minus the chain the panel waits on (its slowest first
// request, then its slowest dependent one), is the upper one.
#include "command_bench.h"

#include <QLabel>

#include "functions/credit/gc_panel.h"
#include "functions/fx/nrgy_panel.h"
#include "functions/fx/reer_panel.h"
#include "functions/macro/btmm_panel.h"
#include "functions/macro/cenb_panel.h"
#include "functions/macro/crvs_panel.h"
#include "functions/macro/ecfc_panel.h"
#include "functions/macro/ecst_panel.h"
#include "functions/macro/ecsu_panel.h"
#include "functions/macro/ecwb_panel.h"
#include "functions/macro/fwcv_panel.h"
#include "functions/macro/gc3d_panel.h"
#include "functions/macro/housing_board.h"
#include "functions/macro/mmr_panel.h"
#include "functions/macro/nkom_panel.h"
#include "functions/macro/tayl_panel.h"
#include "functions/macro/wem_panel.h"
#include "functions/macro/wb_panel.h"
#include "functions/macro/yc_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

#include <QTableView>

using namespace functions::macro;
using functions::credit::GcPanel;

namespace {

// Whether the panel shows everything its load asked for.
bool has_data(Panel* panel)
{
    if (auto* yc = qobject_cast<YcPanel*>(panel))
        return find_named<MultiLineChart>(*yc, "curve_chart")->series_count() > 0 &&
               find_named<MultiLineChart>(*yc, "history_chart")->series_count() > 0 &&
               find_named<BoardModel>(*yc, "peer_model")->rowCount() > 0 &&
               find_named<BoardModel>(*yc, "tenor_model")->rowCount() > 0;
    if (auto* wb = qobject_cast<WbPanel*>(panel)) {
        const KvPairs stats = shown_pairs(find_named<QWidget>(wb, "stats_box"));
        return wb->status_label()->text().contains(QStringLiteral("3/3 tenor legs loaded")) &&
               find_named<BoardModel>(*wb, "rail_model")->rowCount() > 0 && !stats.isEmpty() &&
               stats.last().second->text() != QStringLiteral("—");
    }
    if (auto* gc3d = qobject_cast<Gc3dPanel*>(panel)) return !gc3d->grid().isEmpty() && find_named<SurfaceModel>(*gc3d, "surface_model")->rowCount() > 0;
    if (auto* fwcv = qobject_cast<FwcvPanel*>(panel)) return find_named<MultiLineChart>(*fwcv, "chart")->series_count() == 2;
    if (auto* gc = qobject_cast<GcPanel*>(panel)) {
        const auto* spreads = gc->findChild<QAbstractItemModel*>(QStringLiteral("spread_model"));
        return spreads && spreads->rowCount() > 0;
    }
    if (auto* crvs = qobject_cast<CrvsPanel*>(panel))
        return crvs->view().structures.size() == crvs->view().wanted.size() && !crvs->view().cross.isEmpty();
    if (auto* mmr = qobject_cast<MmrPanel*>(panel))
        return mmr->view().pending == 0 && !mmr->view().stress.isEmpty() && find_named<BoardModel>(*mmr, "rates_model")->rowCount() > 0;
    if (auto* cenb = qobject_cast<CenbPanel*>(panel))
        return find_named<MultiLineChart>(*cenb, "chart")->series_count() == 3 && find_named<BoardModel>(*cenb, "decisions_model")->rowCount() > 0;
    if (auto* btmm = qobject_cast<BtmmPanel*>(panel))
        return find_named<MultiLineChart>(*btmm, "chart")->series_count() == 2 &&
               !find_named<QLabel>(*btmm, "strip")->text().isEmpty() &&
               find_named<QLabel>(*btmm, "curve_line")->text().contains(QLatin1String("(")) &&
               !find_named<QLabel>(*btmm, "meeting_line")->text().isEmpty();
    if (auto* tayl = qobject_cast<TaylPanel*>(panel)) return find_named<MultiLineChart>(*tayl, "chart")->series_count() == 3;
    if (auto* nrgy = qobject_cast<functions::fx::NrgyPanel*>(panel)) return nrgy->settled();
    if (auto* reer = qobject_cast<functions::fx::ReerPanel*>(panel)) return reer->settled();
    if (auto* housing = qobject_cast<HousingBoard*>(panel)) {
        if (!housing->settled()) return false;
        const auto* chart = housing->findChild<MultiLineChart*>(QStringLiteral("chart"));
        return housing->recipe().overlays.isEmpty() || (chart && chart->series_count() > 0);
    }
    if (auto* nkom = qobject_cast<NkomPanel*>(panel))
        return nkom->settled() && find_named<MultiLineChart>(*nkom, "chart")->series_count() == 1;
    if (auto* ecwb = qobject_cast<EcwbPanel*>(panel)) {
        const auto* chart = ecwb->findChild<MultiLineChart*>(QStringLiteral("chart"));
        return chart && chart->series_count() == 2;
    }
    const auto rows = [panel](const char* view) {
        const auto* v = panel->findChild<QTableView*>(QString::fromLatin1(view));
        return v && v->model() ? v->model()->rowCount() : 0;
    };
    const auto lines = [panel] {
        const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
        return chart ? chart->series_count() : 0;
    };
    const bool settled = panel->status_label() && !panel->status_label()->text().startsWith(QLatin1String("loading"));
    if (qobject_cast<EcstPanel*>(panel)) return settled && rows("strip_view") > 0;
    if (qobject_cast<EcfcPanel*>(panel)) return settled && lines() == 16 && rows("table_view") > 0;
    if (qobject_cast<EcsuPanel*>(panel)) return settled && lines() == 3 && rows("releases_view") > 0;
    if (qobject_cast<WemPanel*>(panel)) return rows("grid_view") > 0 && rows("detail_view") > 0;
    return false;
}

// The curve and macro reads; the chain the panel waits on is the slowest first request, then
// the slowest dependent one: a history, or for GC the treasury curve after the HQM one.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/curves/")) || path.startsWith(QLatin1String("/v1/macro/")) ||
                   path.startsWith(QLatin1String("/v1/events/"));
        },
        [](const QString& path) {
            return path.endsWith(QLatin1String("/history")) || path == QLatin1String("/v1/curves/US");
        });
}

void BM_CurveCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(mnemonic), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_CurveCommand, YC_US, "YC US", "YC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, YC_NO, "YC NO", "YC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, WB, "WB", "WB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, GC3D_US, "GC3D US", "GC3D")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, FWCV_US, "FWCV US", "FWCV")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, GC, "GC", "GC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, CRVS_US, "CRVS US", "CRVS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, MMR, "MMR", "MMR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, CENB_NO, "CENB NO", "CENB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, FED, "FED", "FED")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, BTMM_NO, "BTMM NO", "BTMM")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, TAYL, "TAYL", "TAYL")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, ECWB, "ECWB US.CPI US.CPI.CORE", "ECWB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NRGY, "NRGY", "NRGY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, REER, "REER", "REER")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, ECST_US, "ECST US", "ECST")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, ECFC_US, "ECFC US CPI.YOY", "ECFC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, ECSU, "ECSU", "ECSU")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, WEM, "WEM", "WEM")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NHP, "NHP", "NHP")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NMAT, "NMAT", "NMAT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NANL, "NANL", "NANL")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NBYG, "NBYG", "NBYG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NKRD, "NKRD", "NKRD")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NSQM, "NSQM", "NSQM")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CurveCommand, NKOM, "NKOM", "NKOM")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
