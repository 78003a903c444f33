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
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

#include "functions/company/bdvd_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/wacc_panel.h"
#include "functions/options/ovml_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::company;
using functions::options::OvmlPanel;

namespace {

bool has_data(Panel* panel);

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

bool has_data(Panel* panel)
{
    if (auto* dvd = qobject_cast<DvdPanel*>(panel))
        return dvd->dividends_loaded() && dvd->model()->rowCount() > 0 && dvd->trailing_yield();
    if (auto* wacc = qobject_cast<WaccPanel*>(panel)) return wacc->answered() && wacc->has_payload();
    if (auto* ddm = qobject_cast<DdmPanel*>(panel)) return ddm->prefills_done() == 3 && ddm->schedule()->rowCount() > 0;
    if (auto* bdvd = qobject_cast<BdvdPanel*>(panel)) return bdvd->prefills_done() == 2 && bdvd->model()->rowCount() > 0;
    if (auto* ovml = qobject_cast<OvmlPanel*>(panel))
        return ovml->answered() && !ovml->fields()->text(OvmlPanel::SPOT).isEmpty();
    return false;
}

// The handling times of the security reads (the search and the panel's reads) the server
// printed since the last call: their sum, and the longest chain the panel waits on (the
// slowest search, then the slowest read).
struct ServerTime {
    double sum = 0;
    double chain = 0;
};

ServerTime server_time(ServerProcess& server)
{
    static const QRegularExpression line(QStringLiteral("^GET /v1/(securities)(\\S*) \\d{3} (\\d+)ms$"));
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

void BM_CalculatorCommand(benchmark::State& state, const char* command, const char* mnemonic)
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
