/*
 * Builds a real main window inside a test program and drives it with synthetic input. Once
 * start_signed_in has prepared the server and the application's look, a StartedTerminal is
 * constructed, shown and waited for, and a typed command is then followed by polling for the
 * focused panel. The grabs come last, at full width and again after a split. The steps share one
 * window and the spy on its session. The waits run the event loop, and the steps that can fail
 * answer false or nullptr, so callers chain them in order.
 */
#include "support/terminal/started_terminal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <cmath>

#include "functions/function_table.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "shell/session_controller.h"
#include "shell/navigation/command_bar.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"

std::unique_ptr<MainWindow> start_terminal(const ClientSettings& settings)
{
    // Comes before the window is constructed, and runs again for every terminal that a test
    // program starts.
    register_all();
    return std::make_unique<MainWindow>(settings);
}

namespace {

// A caret that never blinks, so a grab never depends on the moment it is taken.
std::unique_ptr<MainWindow> steady_terminal(const ClientSettings& settings)
{
    // An application-wide setting, so it stays in force for later windows of the same process; a
    // bare start_terminal does not touch it.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    return start_terminal(settings);
}

}  // namespace

// window_ is declared before probes_ in the class and so is initialised first; the spy's
// initialiser reads the session through it, so that declaration order must stay.
StartedTerminal::StartedTerminal(const ClientSettings& settings)
    : window_(steady_terminal(settings)),
      // The probes start in the constructor; their answers need the event loop, which has not
      // run yet, so the spy sees every one.
      probes_(std::make_unique<QSignalSpy>(window_->session(), &SessionController::probes_finished))
{
}

// Defined here because the header only forward-declares QSignalSpy, and unique_ptr needs the
// complete type to delete it. The spy goes before the window whose session it watches.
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
    // The wait guarantees at least one emission, without which constLast() below would have
    // nothing to read. Failed probes end the chain there, before any further request is made.
    if (!QTest::qWaitFor([this] { return !probes_->isEmpty(); }, timeout_ms)) return false;
    // The account's preference pull went out before the last probe: a later request's answer
    // comes after its own.
    return probes_->constLast().at(0).toBool() && probe_answered(window_->api()) && run_deferred_work();
}

bool StartedTerminal::grab_to_artifact(const QString& file_name)
{
    return run_deferred_work() && window_->grab().save(test_artifact_path(file_name));
}

// True means only that the sizes were asked for: the layout may follow later, so a caller that
// needs the final width has to wait for it, as split_half does.
bool StartedTerminal::split_beside(QWidget* panel, int width)
{
    DockShell* shell = window_->dock_shell();
    DockWidget* mine = nullptr;
    for (DockWidget* d : shell->manager()->dockWidgets())
        if (d->isAncestorOf(panel)) mine = d;
    if (!mine) return false;
    auto* other = new DockWidget(QStringLiteral("placeholder"));
    other->setWidget(new QLabel(QStringLiteral("other dock")));
    // Placed relative to the panel's own area, so that the two end up side by side. The splitter
    // is looked up only afterwards, since adding a dock can change the area's parent.
    shell->manager()->addDockWidget(RightDockWidgetArea, other, mine->dockAreaWidget());
    auto* splitter = qobject_cast<QSplitter*>(mine->dockAreaWidget()->parentWidget());
    if (!splitter) return false;
    const int total = splitter->width();
    // The sizes go by position: the panel's area first, the placeholder second. With a 1500 px
    // splitter, a 4 px handle and a width of 840, the placeholder is given 656 px.
    splitter->setSizes({width, total - width - splitter->handleWidth()});
    return true;
}

bool StartedTerminal::split_half(QWidget* panel)
{
    // The panel is expected to be slightly narrower than its dock: any width from 801 to 859 px
    // passes.
    return split_beside(panel, 840) && QTest::qWaitFor([panel] { return std::abs(panel->width() - 830) < 30; }, 5000);
}

bool StartedTerminal::grab_full_and_half(QWidget* panel, const QString& image, const std::function<bool()>& shown,
                                         int timeout_ms)
{
    // Passes the result through, so that the && chain below stops at the first failure and logs
    // just that one.
    const auto step = [&](bool ok, const char* what) {
        if (!ok) qWarning("%s: %s", qPrintable(image), what);
        return ok;
    };
    // Without a `shown` callback the panel counts as drawn at once. Each of the two calls below
    // has the full timeout to itself.
    const auto drawn = [&] { return !shown || QTest::qWaitFor(shown, timeout_ms); };
    return step(drawn(), "the panel did not show its data at full width") &&
           step(controls_whole(panel), "a control's text is cut at full width") &&
           step(grab_to_artifact(image + QStringLiteral("_full.png")), "the full-width grab failed") &&
           step(split_half(panel), "the half-width split did not take") &&
           step(drawn(), "the panel did not show its data again at half width") &&
           step(controls_whole(panel), "a control's text is cut at half width") &&
           step(grab_to_artifact(image + QStringLiteral("_half.png")), "the half-width grab failed");
}

Panel* StartedTerminal::open_and_grab(const QString& command, const QString& mnemonic,
                                      const std::function<bool(Panel*)>& loaded, const QString& image, int timeout_ms)
{
    type_command(command);
    Panel* panel = wait_for_panel(mnemonic, loaded, timeout_ms);
    if (!panel) {
        // The wait answered nullptr, so the focused panel is read afresh to tell in the warning
        // what was there instead.
        Panel* focused = window_->dock_shell()->focused_panel();
        qWarning("%s: \"%s\" opened no loaded %s panel (focused: %s, status: %s)", qPrintable(image), qPrintable(command),
                 qPrintable(mnemonic), focused ? qPrintable(focused->MNEMONIC()) : "none",
                 focused && focused->status_label() ? qPrintable(focused->status_label()->text()) : "none");
        return nullptr;
    }
    const bool grabbed = grab_full_and_half(panel, image, [&] { return loaded(panel); }, timeout_ms);
    if (!grabbed && panel->status_label()) qWarning("%s: status: %s", qPrintable(image), qPrintable(panel->status_label()->text()));
    return grabbed ? panel : nullptr;
}

// Asks for no sizes and does not wait, so the caller must let the layout settle before it measures
// anything.
void StartedTerminal::add_neighbour_dock(int window_width)
{
    window_->resize(window_width, window_->height());
    auto* neighbour = new DockWidget(QStringLiteral("neighbour"));
    neighbour->setWidget(new QLabel(QStringLiteral("neighbour")));
    window_->dock_shell()->manager()->addDockWidget(RightDockWidgetArea, neighbour);
}

// Clears the bar first, or the keys would be added to text left there. It does not wait for a
// panel to open; wait_for_panel does that.
void StartedTerminal::type_command(const QString& command)
{
    CommandBar* bar = window_->command_bar();
    bar->setFocus();
    bar->clear();
    QTest::keyClicks(bar, command);
    QTest::keyClick(bar, Qt::Key_Return);
}

Panel* StartedTerminal::wait_for_panel(const QString& mnemonic, const std::function<bool(Panel*)>& ready, int timeout_ms)
{
    Panel* panel = nullptr;
    // `ready` is called only with a non-null panel whose MNEMONIC matches. After a timeout `panel`
    // may still hold some other focused panel, so `found` decides what is returned.
    const bool found = QTest::qWaitFor(
        [&] { return (panel = window_->dock_shell()->focused_panel()) && panel->MNEMONIC() == mnemonic && ready(panel); },
        timeout_ms);
    return found ? panel : nullptr;
}

bool controls_whole(QWidget* panel)
{
    // Combo and spin boxes need 16 px beyond their text, so a 60 px text asks for a width of 76;
    // buttons need the text's width alone. Hidden controls are skipped.
    for (QComboBox* box : panel->findChildren<QComboBox*>())
        if (box->isVisible() && box->width() < box->fontMetrics().horizontalAdvance(box->currentText()) + 16) return false;
    for (QAbstractSpinBox* spin : panel->findChildren<QAbstractSpinBox*>())
        if (spin->isVisible() && spin->width() < spin->fontMetrics().horizontalAdvance(spin->text()) + 16) return false;
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->isVisible() && button->width() < button->fontMetrics().horizontalAdvance(button->text())) return false;
    return true;
}

// Needs the QApplication to exist, since the style sheet is set on it. An empty token counts as a
// failed sign-in, and the theme is then left unset.
bool start_signed_in(ServerProcess& server, QString& token)
{
    if (!server.start()) return false;
    token = server.demo_token();
    if (token.isEmpty()) return false;
    init_theme();
    qApp->setStyleSheet(render_qss());
    return true;
}
