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
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// The legs of a comparison, and the parts of DES and FA, are requested side by side, so for
// those client_ms is a lower bound; client_max_ms, the wall time minus the longest chain a
// panel waits on (slowest search, then slowest read), is the upper one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

#include "functions/charting/comp_panel.h"
#include "functions/charting/gf_panel.h"
#include "functions/charting/hp_panel.h"
#include "functions/charting/hs_panel.h"
#include "functions/charting/hvg_panel.h"
#include "functions/charting/seag_panel.h"
#include "functions/company/des_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::charting;
using namespace functions::company;
using namespace functions::estimates;

namespace {

bool has_data(Panel* panel, int lines);

// Notes the first paint inside the panel of the command that happens while its data is there.
class PaintWatch : public QObject {
public:
    MainWindow* window = nullptr;
    QString mnemonic;
    int lines = 0;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted || event->type() != QEvent::Paint || !window) return false;
        Panel* p = window->dock_shell()->focused_panel();
        auto* w = qobject_cast<QWidget*>(watched);
        if (p && w && p->MNEMONIC() == mnemonic && (w == p || p->isAncestorOf(w)) && has_data(p, lines)) painted = true;
        return false;
    }
};

bool has_data(Panel* panel, int lines)
{
    if (auto* hp = qobject_cast<HpPanel*>(panel)) return hp->model()->rowCount() > 0;
    if (auto* comp = qobject_cast<CompPanel*>(panel)) return int(comp->drawn().size()) == lines;
    const QString dash = QStringLiteral("\u2014");
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        const QString last = des->ribbon()->cells().value(0).second;
        if (des->card() == DesPanel::Card::Index) return true;
        if (des->card() == DesPanel::Card::Commodity) return last != dash;
        return last != dash && !des->blocks()[0].box->isHidden() && !des->officers_block().box->isHidden();
    }
    if (auto* fa = qobject_cast<FaPanel*>(panel))
        return fa->model()->rowCount() > 0 && fa->consensus_model()->rowCount() > 0 &&
               fa->derived_rows()[0].second->text() != dash;
    if (auto* ee = qobject_cast<EePanel*>(panel)) return ee->model()->rowCount() > 0;
    if (auto* eeg = qobject_cast<EegPanel*>(panel)) return !eeg->drawn().isEmpty();
    if (auto* ern = qobject_cast<ErnPanel*>(panel)) return ern->model()->rowCount() > 0;
    if (auto* anr = qobject_cast<AnrPanel*>(panel)) return !anr->upper_lines().isEmpty();
    if (auto* hs = qobject_cast<HsPanel*>(panel)) return hs->plotted() && !hs->plotted()->second.empty();
    if (auto* hvg = qobject_cast<HvgPanel*>(panel)) return !hvg->drawn().empty();
    if (auto* seag = qobject_cast<SeagPanel*>(panel)) return seag->paths() && seag->chart()->series_count() > 1;
    if (auto* gf = qobject_cast<GfPanel*>(panel))
        return gf->metric_points() && gf->price_points() && !gf->metric_points()->empty();
    return false;
}

// The handling times of the security reads (searches and price histories) the server printed
// since the last call: their sum, and the longest chain a comparison leg can wait on (the
// slowest search, then the slowest history).
struct ServerTime {
    double sum = 0;
    double chain = 0;
};

ServerTime server_time(ServerProcess& server)
{
    static const QRegularExpression line(QStringLiteral("^GET /v1/(securities|commodities)(\\S*) \\d{3} (\\d+)ms$"));
    static qsizetype seen = 0;
    const QByteArray all = server.output();
    const QByteArray fresh = all.mid(seen);
    seen = all.size();
    ServerTime t;
    double search = 0, history = 0;
    for (const QByteArray& l : fresh.split('\n')) {
        const auto m = line.match(QString::fromUtf8(l.trimmed()));
        if (!m.hasMatch()) continue;
        const double ms = m.captured(3).toDouble();
        t.sum += ms;
        if (m.captured(1) == QLatin1String("securities") && m.captured(2).isEmpty())
            search = std::max(search, ms);
        else
            history = std::max(history, ms);
    }
    t.chain = search + history;
    return t;
}

struct Fixture {
    ServerProcess server;
    std::unique_ptr<MainWindow> window;
    bool ok = false;

    Fixture()
    {
        if (!server.start()) return;
        const QString token = server.demo_token();
        window = start_terminal(ClientSettings{server.base_url(), token});
        window->resize(1500, 900);
        window->show();
        ok = QTest::qWaitForWindowExposed(window.get());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PanelCommand(benchmark::State& state, const char* command, const char* mnemonic, int lines)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    CommandBar* bar = f.window->command_bar();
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
        watch.window = f.window.get();
        watch.mnemonic = QString::fromLatin1(mnemonic);
        watch.lines = lines;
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
            Panel* p = f.window->dock_shell()->focused_panel();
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
    fixture().window.reset();
    return 0;
}
