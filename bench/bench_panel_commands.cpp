// Enter to painted panel on the real path: a started terminal against the stand-in, a command
// typed into the command bar, timed to the first paint inside the panel after its data is
// there (HP's rows, every line of a comparison).
//
//   BM_PanelCommand/HP     AAPL HP
//   BM_PanelCommand/COMP   AAPL COMP MSFT GSPC:INDX
//   BM_PanelCommand/TRA    EQNR:OL TRA DNB:OL
//   BM_PanelCommand/DES_stock, DES_index, DES_commodity   EQNR:OL, GSPC:INDX, XAUUSD:COMM DES
//   BM_PanelCommand/FA, EE, EEG, ERN, ANR                 AAPL FA, EE, EEG, ERN, ANR
//   BM_PanelCommand/HS     EQNR:OL HS AKRBP:OL
//   BM_PanelCommand/HVG, SEAG, GF                         AAPL HVG, SEAG, GF
//   BM_PanelCommand/CAST, QSCR, EQRV, CF, LQA, SHRC       AAPL CAST, QSCR, EQRV, CF, LQA, SHRC
//   BM_PanelCommand/XLPD                                  EQNR:OL XLPD
//   BM_PanelCommand/NOWN                                  NOWN EQUINOR (search, then five reads)
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// The legs of a comparison, and the parts of DES and FA, are requested side by side, so for
// those client_ms is a lower bound; client_max_ms, the wall time minus the longest chain a
// panel waits on (slowest search, then slowest read), is the upper one.
#include "command_bench.h"

#include <QLabel>

#include "functions/charting/comp_panel.h"
#include "functions/charting/gf_panel.h"
#include "functions/charting/hp_panel.h"
#include "functions/charting/hs_panel.h"
#include "functions/charting/hvg_panel.h"
#include "functions/charting/seag_panel.h"
#include "functions/company/cast_panel.h"
#include "functions/company/cf_panel.h"
#include "functions/company/des_panel.h"
#include "functions/company/eqrv_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/company/lqa_panel.h"
#include "functions/company/qscr_panel.h"
#include "functions/company/shrc_panel.h"
#include "functions/company/xlpd_panel.h"
#include "functions/company/nown_panel.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "support/client/shown_pairs.h"
#include "widgets/board_model.h"
#include "widgets/org_chart.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::charting;
using namespace functions::company;
using namespace functions::estimates;

namespace {

// Whether the panel shows its data (for a comparison, `lines` lines).
bool has_data(Panel* panel, int lines)
{
    if (auto* hp = qobject_cast<HpPanel*>(panel)) return hp->findChild<HpModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* comp = qobject_cast<CompPanel*>(panel)) return int(comp->drawn().size()) == lines;
    const QString dash = QStringLiteral("\u2014");
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        const QString last = des->findChild<StatRibbon*>(QStringLiteral("statRibbon"))->cells().value(0).second;
        const auto* facts = des->findChild<SectionBox*>(QStringLiteral("facts_box"));
        if (facts->isHidden()) return true;  // an index's card
        if (facts->title_text() == QLatin1String("CONTRACT")) return last != dash;  // a commodity's
        return last != dash && !des->findChild<SectionBox*>(QStringLiteral("valuation_box"))->isHidden() &&
               !des->findChild<SectionBox*>(QStringLiteral("officers_box"))->isHidden();
    }
    if (auto* fa = qobject_cast<FaPanel*>(panel))
        return fa->findChild<FaModel*>(QStringLiteral("model"))->rowCount() > 0 &&
               fa->findChild<BoardModel*>(QStringLiteral("consensus_model"))->rowCount() > 0 &&
               shown_pairs(fa->findChild<SectionBox*>(QStringLiteral("derived_box")))[0].second->text() != dash;
    if (auto* ee = qobject_cast<EePanel*>(panel)) return ee->model()->rowCount() > 0;
    if (auto* eeg = qobject_cast<EegPanel*>(panel)) return !eeg->drawn().isEmpty();
    if (auto* ern = qobject_cast<ErnPanel*>(panel)) return ern->model()->rowCount() > 0;
    if (auto* anr = qobject_cast<AnrPanel*>(panel)) return !anr->upper_lines().isEmpty();
    if (auto* hs = qobject_cast<HsPanel*>(panel)) return hs->plotted() && !hs->plotted()->second.empty();
    if (auto* hvg = qobject_cast<HvgPanel*>(panel)) return !hvg->drawn().empty();
    if (auto* seag = qobject_cast<SeagPanel*>(panel)) return seag->paths() && seag->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() > 1;
    if (auto* gf = qobject_cast<GfPanel*>(panel))
        return gf->metric_points() && gf->price_points() && !gf->metric_points()->empty();
    if (auto* cast = qobject_cast<CastPanel*>(panel))
        return cast->status_label()->text().contains(QStringLiteral(" metrics TTM ")) &&
               cast->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() > 0;
    if (auto* qscr = qobject_cast<QscrPanel*>(panel)) return qscr->payload() && qscr->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* eqrv = qobject_cast<EqrvPanel*>(panel)) return eqrv->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* cf = qobject_cast<CfPanel*>(panel)) return cf->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* lqa = qobject_cast<LqaPanel*>(panel)) return lqa->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* shrc = qobject_cast<ShrcPanel*>(panel)) return shrc->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* xlpd = qobject_cast<XlpdPanel*>(panel)) return xlpd->findChild<BoardModel*>(QStringLiteral("model"))->rowCount() > 0;
    if (auto* nown = qobject_cast<NownPanel*>(panel)) {
        const auto* chart = nown->findChild<OrgChart*>(QStringLiteral("board"));
        return chart->focus_node() && !chart->captions().first.contains(QStringLiteral("climbing")) &&
               !chart->captions().second.contains(QStringLiteral("climbing")) &&
               nown->findChild<BoardModel*>(QStringLiteral("history_model"))->rowCount() > 0;
    }
    return false;
}

// The security reads (searches and price histories); the chain a comparison leg can wait on is
// the slowest search, then the slowest history.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/securities")) || path.startsWith(QLatin1String("/v1/commodities"));
        },
        [](const QString& path) { return path != QLatin1String("/v1/securities"); });
}

// The register search, then the five reads of the company it opens side by side.
ServerTime register_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/no-ownership/")); },
        [](const QString& path) { return path != QLatin1String("/v1/no-ownership/search"); });
}

// The terminal does not wait for its start-up probes: the command runs as soon as it shows.
void BM_PanelCommand(benchmark::State& state, const char* command, const char* mnemonic, int lines)
{
    run_command(state,
                {QString::fromLatin1(command), QString::fromLatin1(mnemonic),
                 [lines](Panel* p) { return has_data(p, lines); }, server_time},
                false);
}

BENCHMARK_CAPTURE(BM_PanelCommand, HP, "AAPL HP", "HP", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, COMP, "AAPL COMP MSFT GSPC:INDX", "COMP", 3)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, TRA, "EQNR:OL TRA DNB:OL", "TRA", 2)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, DES_stock, "EQNR:OL DES", "DES", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, DES_index, "GSPC:INDX DES", "DES", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, DES_commodity, "XAUUSD:COMM DES", "DES", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, FA, "AAPL FA", "FA", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, EE, "AAPL EE", "EE", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, EEG, "AAPL EEG", "EEG", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, ERN, "AAPL ERN", "ERN", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, ANR, "AAPL ANR", "ANR", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, HS, "EQNR:OL HS AKRBP:OL", "HS", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, HVG, "AAPL HVG", "HVG", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, SEAG, "AAPL SEAG", "SEAG", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, GF, "AAPL GF", "GF", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, CAST, "AAPL CAST", "CAST", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, QSCR, "AAPL QSCR", "QSCR", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, EQRV, "AAPL EQRV", "EQRV", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, CF, "AAPL CF", "CF", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, LQA, "AAPL LQA", "LQA", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, SHRC, "AAPL SHRC", "SHRC", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PanelCommand, XLPD, "EQNR:OL XLPD", "XLPD", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RegisterCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QStringLiteral("NOWN"), [](Panel* p) { return has_data(p, 0); }, register_time},
                false);
}
BENCHMARK_CAPTURE(BM_RegisterCommand, NOWN, "NOWN EQUINOR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
