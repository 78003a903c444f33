#include "support/terminal/panel_sweep.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "support/client/api_probe.h"
#include "support/client/panel_text.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_widget.h"

namespace {

constexpr int SETTLE_MS = 1000;
// How long the stand-in stays without a new answer, once the panel's status line has settled
// and every answer given has been delivered, for the panel's reads to count as over.
constexpr int QUIET_MS = 300;

// Requests the stand-in has answered, the probes' /health aside.
int answered_reads(ServerProcess& server)
{
    const QList<QByteArray> lines = server.output().split('\n');
    return int(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return (l.startsWith("GET ") || l.startsWith("POST ") || l.startsWith("PUT ") || l.startsWith("DELETE ")) &&
               !l.contains(" /health ");
    }));
}

DockWidget* dock_of(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* dock = qobject_cast<DockWidget*>(p)) return dock;
    return nullptr;
}

QStringList faults_now(MainWindow& window, Panel* panel)
{
    QStringList faults;
    if (window.width() > SWEEP_SCREEN_WIDTH)
        faults << QStringLiteral("the window is %1 px wide").arg(window.width());
    if (window.minimumSizeHint().width() > SWEEP_SCREEN_WIDTH)
        faults << QStringLiteral("the window asks for %1 px").arg(window.minimumSizeHint().width());
    return faults << fit_faults(panel);
}

// The faults that outlast the layout's settling: a nested layout may take a few passes of the
// event loop to follow a new width, so a fault must still be there after SETTLE_MS.
QStringList faults_at(const QString& view, MainWindow& window, Panel* panel)
{
    QStringList faults;
    (void)QTest::qWaitFor([&] { return (faults = faults_now(window, panel)).isEmpty(); }, SETTLE_MS);
    for (QString& f : faults) f.prepend(view + QStringLiteral(": "));
    return faults;
}

// Gives the panel's dock `width` px of its splitter and lets the layout settle.
bool give_width(Panel* panel, int width)
{
    DockWidget* dock = dock_of(panel);
    auto* splitter = dock ? qobject_cast<QSplitter*>(dock->dockAreaWidget()->parentWidget()) : nullptr;
    if (!splitter || splitter->count() < 2) return false;
    const int total = splitter->width();
    splitter->setSizes({width, total - width - splitter->handleWidth()});
    const bool taken = QTest::qWaitFor([&] { return std::abs(dock->width() - width) < 40; }, 5000);
    return run_deferred_work() && taken;
}

}  // namespace

bool wait_for_reads(ServerProcess& server, MainWindow& window, const Panel* panel, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return std::max<qint64>(1, timeout_ms - clock.elapsed()); };
    const auto settled = [&] {
        const QLabel* status = panel ? panel->status_label() : nullptr;
        return !status || load_settled(status);
    };
    while (clock.elapsed() < timeout_ms) {
        if (!QTest::qWaitFor(settled, int(left()))) return false;
        // Every answer the stand-in has given is delivered, with the work it deferred.
        if (!probe_answered(window.api()) || !run_deferred_work()) return false;
        const int seen = answered_reads(server);
        // A read chained onto an answer, or held back for a moment, lands within QUIET_MS;
        // the wait ends as soon as one does, and the rounds go on.
        const bool more = QTest::qWaitFor([&] { return answered_reads(server) != seen; }, int(std::min<qint64>(QUIET_MS, left())));
        if (!more && settled()) return true;
    }
    return false;
}

QStringList sweep_panel(ServerProcess& server, const QString& token, const QString& command, const QString& mnemonic,
                        const QString& image)
{
    StartedTerminal started(ClientSettings{server.base_url(), token});
    if (!started.show({SWEEP_SCREEN_WIDTH, SWEEP_SCREEN_HEIGHT}) || !started.wait_for_start_up())
        return {QStringLiteral("the terminal did not start")};
    MainWindow& window = started.window();
    started.type_command(command);
    Panel* panel = started.wait_for_panel(mnemonic, [](Panel*) { return true; });
    if (!panel) return {QStringLiteral("no %1 panel opened").arg(mnemonic)};
    if (!wait_for_reads(server, window, panel)) return {QStringLiteral("its reads never ended")};

    QStringList faults = faults_at(QStringLiteral("full"), window, panel);
    if (!started.grab_to_artifact(image + QStringLiteral("_full.png"))) faults << QStringLiteral("full: no grab");
    if (!started.split_beside(panel, SWEEP_HALF_WIDTH) || !give_width(panel, SWEEP_HALF_WIDTH))
        return faults << QStringLiteral("half: the dock did not take %1 px").arg(SWEEP_HALF_WIDTH);
    faults << faults_at(QStringLiteral("half"), window, panel);
    if (!started.grab_to_artifact(image + QStringLiteral("_half.png"))) faults << QStringLiteral("half: no grab");
    if (!give_width(panel, SWEEP_QUARTER_WIDTH))
        return faults << QStringLiteral("quarter: the dock did not take %1 px").arg(SWEEP_QUARTER_WIDTH);
    faults << faults_at(QStringLiteral("quarter"), window, panel);
    return faults;
}
