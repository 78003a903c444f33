// Enter to painted panel on the real path for the market boards: a started terminal against
// the stand-in, a command typed into the command bar, timed to the first paint inside the
// panel once everything its load asks for has arrived.
//
//   BM_MarketsCommand/WEI       WEI       index returns, the 30-day closes and the currencies
//   BM_MarketsCommand/MOST_OL   MOST OL   the active, gainers and losers boards and the index returns
//   BM_MarketsCommand/SECT_OL   SECT OL Energy   the sector rollup, then the sector's listing
//   BM_MarketsCommand/CBQ_OL    CBQ OL    the eight parts of the country overview
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30). The
// reads run side by side, so client_ms is a lower bound; client_max_ms, the wall time minus
// the slowest read, is the upper one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

#include "functions/markets/cbq_panel.h"
#include "functions/markets/most_panel.h"
#include "functions/markets/sect_panel.h"
#include "functions/markets/wei_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/board_model.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::markets;

namespace {

// Whether the panel shows everything its load asked for.
bool has_data(Panel* panel)
{
    if (auto* wei = qobject_cast<WeiPanel*>(panel))
        return wei->board_model()->rowCount() > 0 && wei->currency_model()->rowCount() > 0 &&
               wei->status_label()->text().contains(QLatin1String("sparklines"));
    if (auto* most = qobject_cast<MostPanel*>(panel))
        return most->active_model()->rowCount() > 0 && most->gainers_model()->rowCount() > 0 &&
               most->losers_model()->rowCount() > 0 && most->has_indices();
    if (auto* sect = qobject_cast<SectPanel*>(panel))
        return sect->rollup() && sect->listing() && sect->listing()->sector == QLatin1String("Energy") &&
               sect->board_model()->rowCount() > 0;
    if (auto* cbq = qobject_cast<CbqPanel*>(panel)) return cbq->complete() && cbq->active_model()->rowCount() > 0;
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

// The handling times of the board reads the server printed since the last call: their sum,
// and the slowest of them (the reads run side by side).
struct ServerTime {
    double sum = 0;
    double chain = 0;
};

ServerTime server_time(ServerProcess& server)
{
    static const QRegularExpression line(QStringLiteral("^GET (/v1/(?:indices|fx|markets|news|macro|curves|events)\\S*) \\d{3} ([0-9.]+)ms$"));
    static qsizetype seen = 0;
    const QByteArray all = server.output();
    const QByteArray fresh = all.mid(seen);
    seen = all.size();
    ServerTime t;
    for (const QByteArray& l : fresh.split('\n')) {
        const auto m = line.match(QString::fromUtf8(l.trimmed()));
        if (!m.hasMatch()) continue;
        const double ms = m.captured(2).toDouble();
        t.sum += ms;
        t.chain = std::max(t.chain, ms);
    }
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

void BM_MarketsCommand(benchmark::State& state, const char* command, const char* mnemonic)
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

BENCHMARK_CAPTURE(BM_MarketsCommand, WEI, "WEI", "WEI")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, MOST_OL, "MOST OL", "MOST")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, SECT_OL, "SECT OL Energy", "SECT")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_MarketsCommand, CBQ_OL, "CBQ OL", "CBQ")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
