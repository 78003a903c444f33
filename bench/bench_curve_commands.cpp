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
//
// Counters: server_ms, the stand-in's own handling time of the curve, macro and calendar requests the
// command made (the sum of its logged times); client_ms = the wall time minus server_ms
// (target: under 30). A panel's independent reads run side by side, so client_ms is a lower
// bound; client_max_ms, the wall time minus the chain the panel waits on (its slowest first
// request, then its slowest dependent one), is the upper one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

#include "functions/credit/gc_panel.h"
#include "functions/macro/btmm_panel.h"
#include "functions/macro/cenb_panel.h"
#include "functions/macro/crvs_panel.h"
#include "functions/macro/fwcv_panel.h"
#include "functions/macro/gc3d_panel.h"
#include "functions/macro/mmr_panel.h"
#include "functions/macro/tayl_panel.h"
#include "functions/macro/wb_panel.h"
#include "functions/macro/yc_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::macro;
using functions::credit::GcPanel;

namespace {

// Whether the panel shows everything its load asked for.
bool has_data(Panel* panel)
{
    if (auto* yc = qobject_cast<YcPanel*>(panel))
        return yc->snapshot() && !yc->history().tenors.isEmpty() && yc->peer_model()->rowCount() > 0 &&
               yc->tenor_model()->rowCount() > 0;
    if (auto* wb = qobject_cast<WbPanel*>(panel))
        return wb->legs().size() == 3 && wb->rail_model()->rowCount() > 0 &&
               wb->stats_labels().last().second->text() != QStringLiteral("—");
    if (auto* gc3d = qobject_cast<Gc3dPanel*>(panel)) return !gc3d->grid().isEmpty() && gc3d->surface_model()->rowCount() > 0;
    if (auto* fwcv = qobject_cast<FwcvPanel*>(panel)) return fwcv->chart()->series_count() == 2;
    if (auto* gc = qobject_cast<GcPanel*>(panel)) return gc->spread_model()->rowCount() > 0;
    if (auto* crvs = qobject_cast<CrvsPanel*>(panel))
        return crvs->view().structures.size() == crvs->view().wanted.size() && !crvs->view().cross.isEmpty();
    if (auto* mmr = qobject_cast<MmrPanel*>(panel))
        return mmr->view().pending == 0 && !mmr->view().stress.isEmpty() && mmr->rates_model()->rowCount() > 0;
    if (auto* cenb = qobject_cast<CenbPanel*>(panel))
        return cenb->chart()->series_count() == 3 && cenb->decisions_model()->rowCount() > 0;
    if (auto* btmm = qobject_cast<BtmmPanel*>(panel))
        return btmm->chart()->series_count() == 2 && !btmm->strip()->text().isEmpty() &&
               btmm->curve_line()->text().contains(QLatin1String("(")) && !btmm->meeting_line()->text().isEmpty();
    if (auto* tayl = qobject_cast<TaylPanel*>(panel)) return tayl->chart()->series_count() == 3;
    return false;
}

// Notes the first paint inside the panel of the command that happens while its data is there.
class PaintWatch : public QObject {
public:
    MainWindow* window = nullptr;
    QString mnemonic;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted || event->type() != QEvent::Paint || !window) return false;
        Panel* p = window->dock_shell()->focused_panel();
        auto* w = qobject_cast<QWidget*>(watched);
        if (p && w && p->MNEMONIC() == mnemonic && (w == p || p->isAncestorOf(w)) && has_data(p)) painted = true;
        return false;
    }
};

// The handling times of the curve and macro reads the server printed since the last call:
// their sum, and the chain the panel waits on (the slowest first request, then the slowest
// dependent one: a history, or for GC the treasury curve after the HQM one).
struct ServerTime {
    double sum = 0;
    double chain = 0;
};

ServerTime server_time(ServerProcess& server)
{
    static const QRegularExpression line(QStringLiteral("^GET (/v1/(?:curves|macro|events)/\\S*) \\d{3} (\\d+)ms$"));
    static qsizetype seen = 0;
    const QByteArray all = server.output();
    const QByteArray fresh = all.mid(seen);
    seen = all.size();
    ServerTime t;
    double first = 0, second = 0;
    for (const QByteArray& l : fresh.split('\n')) {
        const auto m = line.match(QString::fromUtf8(l.trimmed()));
        if (!m.hasMatch()) continue;
        const double ms = m.captured(2).toDouble();
        t.sum += ms;
        const QString path = m.captured(1);
        if (path.endsWith(QLatin1String("/history")) || path == QLatin1String("/v1/curves/US"))
            second = std::max(second, ms);
        else
            first = std::max(first, ms);
    }
    t.chain = first + second;
    return t;
}

struct Fixture {
    ServerProcess server;
    std::unique_ptr<StartedTerminal> terminal;
    bool ok = false;

    Fixture()
    {
        if (!server.start()) return;
        terminal = std::make_unique<StartedTerminal>(ClientSettings{server.base_url(), server.demo_token()});
        ok = terminal->show({1500, 900}) && terminal->wait_for_start_up();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_CurveCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    MainWindow& window = f.terminal->window();
    CommandBar* bar = window.command_bar();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    double server_total = 0, client_total = 0, client_chain_total = 0;
    int runs = 0;
    for (auto _ : state) {
        // Settle the previous panel and forget the server lines printed so far.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        server_time(f.server);
        bar->setFocus();
        bar->setText(QString::fromLatin1(command));
        watch.window = &window;
        watch.mnemonic = QString::fromLatin1(mnemonic);
        watch.painted = false;

        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(bar, Qt::Key_Return);
        while (clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (watch.painted) break;
        }
        const double wall = double(clock.nsecsElapsed()) / 1e6;
        if (!watch.painted) {
            Panel* p = window.dock_shell()->focused_panel();
            qWarning() << "not painted:" << (p ? p->MNEMONIC() : QStringLiteral("no panel"))
                       << (p && p->status_label() ? p->status_label()->text() : QString());
            state.SkipWithError("panel never painted with data");
            break;
        }
        const ServerTime served = server_time(f.server);
        state.SetIterationTime(wall / 1000.0);
        server_total += served.sum;
        client_total += wall - served.sum;
        client_chain_total += wall - served.chain;
        ++runs;
    }
    qApp->removeEventFilter(&watch);
    if (runs > 0) {
        state.counters["server_ms"] = server_total / runs;
        state.counters["client_ms"] = client_total / runs;
        state.counters["client_max_ms"] = client_chain_total / runs;
    }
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    init_theme();
    QApplication app(argc, argv);
    apply_theme(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().terminal.reset();
    return 0;
}
