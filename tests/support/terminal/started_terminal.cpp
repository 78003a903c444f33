#include "support/terminal/started_terminal.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include "functions/function_table.h"
#include "panels/dock_shell.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "session_controller.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"

std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings)
{
    register_all();
    return std::make_unique<MainWindow>(settings);
}

namespace {

// A caret that never blinks, so a grab never depends on the moment it is taken.
std::unique_ptr<MainWindow> steady_terminal(const ClientSettings& settings)
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    return start_terminal(settings);
}

}  // namespace

StartedTerminal::StartedTerminal(const ClientSettings& settings)
    : window_(steady_terminal(settings)),
      // The probes start in the constructor; their answers need the event loop, which has not
      // run yet, so the spy sees every one.
      probes_(std::make_unique<QSignalSpy>(window_->session(), &SessionController::probes_finished))
{
}

StartedTerminal::~StartedTerminal()
{
    probes_.reset();
    window_.reset();
}

bool StartedTerminal::show(QSize size)
{
    window_->resize(size);
    window_->show();
    return QTest::qWaitForWindowExposed(window_.get());
}

bool StartedTerminal::wait_for_start_up(int timeout_ms)
{
    if (!QTest::qWaitFor([this] { return !probes_->isEmpty(); }, timeout_ms)) return false;
    // The account's preference pull went out before the last probe: a later request's answer
    // comes after its own.
    return probes_->constLast().at(0).toBool() && probe_answered(window_->api()) && run_deferred_work();
}

bool StartedTerminal::grab_to_artifact(const QString& file_name)
{
    return run_deferred_work() && window_->grab().save(test_artifact_path(file_name));
}

bool StartedTerminal::split_beside(QWidget* panel, int width)
{
    DockShell* shell = window_->dock_shell();
    DockWidget* mine = nullptr;
    for (DockWidget* d : shell->manager()->dockWidgets())
        if (d->isAncestorOf(panel)) mine = d;
    if (!mine) return false;
    auto* other = new DockWidget(QStringLiteral("placeholder"));
    other->setWidget(new QLabel(QStringLiteral("other dock")));
    shell->manager()->addDockWidget(RightDockWidgetArea, other, mine->dockAreaWidget());
    auto* splitter = qobject_cast<QSplitter*>(mine->dockAreaWidget()->parentWidget());
    if (!splitter) return false;
    const int total = splitter->width();
    splitter->setSizes({width, total - width - splitter->handleWidth()});
    return true;
}
