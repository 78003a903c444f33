/*
 * Builds the terminal's main window and carries each typed command to a panel in a dock. Text from
 * the command bar, the HOME button or a dock goes to execute, which offers it to the focused menu,
 * parses it, tries the shell verbs and, when it names a symbol, resolves that first; open_panel
 * then swaps or builds the dock. The outgoing view goes to history_, which back and forward step
 * through, so its state must be read before a rebuild. Commands wait while a session read is
 * pending. Closing writes the layout, which the next start stashes as a workspace before it opens
 * HOME.
 */
#include "shell/main_window.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <QWindowStateChangeEvent>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "shell/command/mru_cache.h"
#include "shell/command/registry.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/manifest_entry.h"
#include "shell/panels/panel.h"
#include "core/pref_sync.h"
#include "core/translation.h"
#include "shell/session_controller.h"
#include "core/session_read.h"
#include "core/usage_reporter.h"
#include "shell/navigation/command_bar.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_state.h"
#include "widgets/look.h"
#include "shell/navigation/navigation_filter.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"
#include "shell/workspace_store.h"

namespace {

// _restore_layout reads this key and closeEvent writes it; the two must agree or the window's
// place is lost between runs.
const QString GEOMETRY_KEY = QStringLiteral("layout/geometry");
// Upper case matters: _stash_previous raises the stored mnemonic to upper case before it compares
// it with this.
const QString HOME_MNEMONIC = QStringLiteral("HOME");
const QString WKSP_MNEMONIC = QStringLiteral("WKSP");

// Zero takes the plural: 0 gives "panels", 1 gives "panel", 2 gives "panels".
QString plural_panels(int count)
{
    return count == 1 ? QStringLiteral("panel") : QStringLiteral("panels");
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------

MainWindow::MainWindow(const ClientSettings& settings, ApiClient* api, MnemonicRegistry* registry,
                       AccountSettings* store, QWidget* parent)
    : MainWindow(settings, api, registry, store, parent, nullptr)
{
}

// Null for client, registry and store makes the constructor below create its own client, use
// REGISTRY and open its own settings. The session's token is applied later, in _session_ready.
MainWindow::MainWindow(const ClientSettings& settings, SessionRead* session)
    : MainWindow(settings, nullptr, nullptr, nullptr, nullptr, session)
{
}

// The order of the body matters. The workspaces need the store; the resolver, preference sync and
// activity reporter need the client; the dock shell needs the resolver. The start-up layout opens
// HOME through open_panel, which already uses the activity reporter, the status bar and the
// navigation buttons, so these exist before _restore_layout runs.
MainWindow::MainWindow(const ClientSettings& settings, ApiClient* api, MnemonicRegistry* registry,
                       AccountSettings* store, QWidget* parent, SessionRead* session)
    : QMainWindow(parent)
    , panel_id_(QStringLiteral("shell:") + new_requester_key())
    , settings_(settings)
    , registry_(registry ? *registry : REGISTRY)
{
    // A store passed in is borrowed and must outlive the window. One opened here belongs to
    // own_store_, while store_ is the pointer used in both cases.
    if (store) {
        store_ = store;
    } else {
        own_store_ = open_qsettings();
        store_ = own_store_.get();
    }
    workspaces_ = std::make_unique<WorkspaceStore>(store_);

    // As with the store, only a client made here is owned, and the destructor closes own_api_
    // alone. A borrowed client stays open for its owner.
    if (api) {
        api_ = api;
    } else {
        own_api_ = std::make_unique<ApiClient>(settings_.api_url, settings_.session_token);
        api_ = own_api_.get();
    }
    api_->register_(*this);
    // Remembers, for each requester id, the generation whose request got no answer from the
    // server. A later failure of the same id replaces the earlier one; _reload_network_failures
    // uses the pair to find panels still showing that failure.
    connect(api_, &ApiClient::answered, this, [this](const QString& id, int generation, bool reached) {
        if (!reached) network_failed_.insert(id, generation);
    });

    // The one process-wide cache is refilled in place, so HOME and every other holder see it.
    MRU.restore_from_settings(store_);
    resolver_ = std::make_unique<SymbolResolver>(*api_, &MRU);

    prefs_ = std::make_unique<PreferenceSync>(*api_, store_);
    {
        // The sink is kept outside this window, so it holds a guarded pointer: once the sync
        // object is destroyed, a late preference change finds null and does nothing.
        QPointer<PreferenceSync> sync(prefs_.get());
        set_pref_sink(
            [sync] {
                if (sync) sync->schedule_push();
            },
            prefs_.get());
    }
    activity_ = std::make_unique<ActivityReporter>(*api_);

    setWindowTitle(QStringLiteral("Tavrel Terminal %1").arg(QString::fromLatin1(CLIENT_VERSION)));
    resize(1600, 900);

    // Made before the tool bar, because _build_tool_bar places this widget in it.
    command_bar_ = new CommandBar(this);
    api_->register_(*command_bar_);
    _build_tool_bar();

    connect(command_bar_, &CommandBar::submitted, this, [this](const QString& text) { execute(text); });
    connect(command_bar_, &CommandBar::error, this, &MainWindow::_show_status_error);
    // The third argument asks for a new dock, so the panel in the focused one stays.
    connect(command_bar_, &CommandBar::submitted_new, this,
            [this](const QString& text) { execute(text, QString(), true); });

    dock_shell_ = new DockShell(this, registry_, resolver_.get());
    _connect_shell();
    shell_router_ = shell_verbs({
        .login = [this] { open_login(); },
        .logout = [this] { logout(); },
        .export_csv = [this] { export_focused_panel(); },
        .save_workspace = [this](const QString& name) { save_workspace(name); },
        .delete_workspace = [this](const QString& name) { delete_workspace(name); },
        .restore_workspace = [this](const QString& name) { restore_workspace(name); },
        .show_status = [this](const QString& message) { _show_status(message); },
    });

    conn_label_ = new QLabel(t(QStringLiteral("connecting…")), this);
    conn_label_->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(conn_label_);

    _install_shortcuts();

    NavigationFilter::DockDirectory docks{
        [this]() { return dock_shell_->manager(); },
        [this](const QString& name) { return dock_shell_->panel(name) != nullptr; },
        [this]() -> std::optional<QString> {
            const QString name = dock_shell_->focused_dock_name();
            if (name.isEmpty()) return std::nullopt;
            return name;
        },
        [this](const QString& name) { dock_shell_->focus_dock(name); },
    };
    // Installed on the application, so it also sees events of floating dock windows, which are
    // windows of their own. The destructor takes it off again.
    nav_filter_ = new NavigationFilter(this, std::move(docks), this);
    qApp->installEventFilter(nav_filter_);
    connect(nav_filter_, &NavigationFilter::back_requested, this,
            [this](const QString& name) { navigate_back(name); });
    connect(nav_filter_, &NavigationFilter::forward_requested, this,
            [this](const QString& name) { navigate_forward(name); });

    // HOME opens before the session controller exists; the controller's callbacks below find the
    // start-up panel among the open ones and can resume or reload it.
    _restore_layout();
    _refresh_nav_buttons();
    // Probes, the 401 handling, sign-in and sign-out and the update offer; the session
    // controller runs the chain now and the update check two seconds later.
    session_ = new SessionController(
        *api_, conn_label_,
        [this](const QString& text, int ms) { statusBar()->showMessage(text, ms); }, *prefs_,
        *activity_,
        [this] {
            // A sign-in: the panels a sign-out suspended run again, then load anew.
            for (const auto& [name, panel] : dock_shell_->open_panels()) {
                panel->resume();
                panel->reload();
            }
        },
        this, store_, this);
    connect(session_, &SessionController::connection_restored, this, &MainWindow::_reload_network_failures);
    connect(session_, &SessionController::signed_in, this, [this] {
        // The new token is copied into the settings as well, matching logout, which clears it
        // there.
        settings_.session_token = api_->token();
        _mark_signed_in();
        for (const auto& [name, panel] : dock_shell_->open_panels()) panel->resume();
    });
    // Three starts are told apart. A read still running sets session_read_, which makes execute
    // queue commands; a finished read waits for the first frame alone; with no read at all the
    // controller starts at once.
    if (session && !session->ready()) {
        session_read_ = session;
        connect(session, &SessionRead::finished, this,
                [this](const QString& token) { after_first_frame([this, token] { _session_ready(token); }); });
    } else if (session) {
        // Nothing to wait for but the first frame.
        after_first_frame([this, token = session->token()] { _session_ready(token); });
    } else {
        session_->start();
    }
}

void MainWindow::_session_ready(const QString& token)
{
    // Cleared before the loop below: while it is set, execute would put each waiting command back
    // in the queue instead of running it.
    session_read_ = nullptr;
    // An empty token leaves the client as it was configured at construction.
    if (!token.isEmpty()) {
        settings_.session_token = token;
        // Nothing is in flight yet: the probes and the commands have waited for the token.
        api_->reconfigure(settings_.api_url, token);
    }
    session_->start();
    // The list is emptied before the commands run, so the loop works on its own copy. They run in
    // the order they were entered, each with the dock and new-tab choice it was given.
    const QList<WaitingCommand> waiting = std::exchange(waiting_commands_, {});
    for (const WaitingCommand& command : waiting) execute(command.text, command.replace, command.new_tab);
}

// Runs the step at once when the first frame is done, otherwise queues it. The first queued step
// sets up the paint watch and two timers; later ones just join the queue, so the filter is
// installed once.
void MainWindow::after_first_frame(std::function<void()> step)
{
    if (first_frame_done_) {
        step();
        return;
    }
    after_first_frame_ << std::move(step);
    if (watching_first_frame_) return;
    watching_first_frame_ = true;
    qApp->installEventFilter(this);
    // A window still hidden after one event-loop turn has no paint to wait for, so the steps run
    // without one.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) _first_frame_done();
    });
    // An upper bound on the wait: if no paint has ended it by then, the queued steps run anyway.
    QTimer::singleShot(FIRST_FRAME_WAIT_MS, this, &MainWindow::_first_frame_done);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees events for every object, so it must pick out a
    // widget inside this window. isWidgetType is tested first because the cast is valid for
    // widgets alone.
    if (event->type() == QEvent::Paint && !first_frame_done_ && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        // The first paint of the pass is enough: watch no further, and finish after this
        // paint pass, once its frame is flushed.
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::_first_frame_done);
    }
    // The paint is watched, not consumed: the event goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::_first_frame_done()
{
    // The paint, the hidden-window check and the wait limit can each lead here; whichever is first
    // does the work and the others return.
    if (first_frame_done_) return;
    // Set before the steps run, so a step that calls after_first_frame itself runs its new step
    // directly rather than adding it to a queue nobody empties.
    first_frame_done_ = true;
    if (qApp) qApp->removeEventFilter(this);
    const QList<std::function<void()>> steps = std::exchange(after_first_frame_, {});
    for (const auto& step : steps) step();
}

MainWindow::~MainWindow()
{
    // The application outlives the window in the usual case but can be gone already, so qApp is
    // tested before each use.
    if (qApp && nav_filter_) qApp->removeEventFilter(nav_filter_);
    if (qApp && watching_first_frame_ && !first_frame_done_) qApp->removeEventFilter(this);
    // The docks and their panels hold the client by reference: they go first, while it
    // still exists, so every panel leaves it in order.
    if (dock_shell_) {
        // The manager goes before the shell. Once both are deleted the pointer is cleared, so what
        // runs later in destruction can test it.
        delete dock_shell_->manager();
        delete dock_shell_;
        dock_shell_ = nullptr;
    }
    if (api_) {
        // The window and its command bar were registered by the constructor and leave the client
        // here, before own_api_ can be closed below.
        api_->unregister(panel_id_);
        if (command_bar_) api_->unregister(command_bar_->panel_id());
    }
    // These three hold the client by reference, so they are destroyed while it still exists.
    activity_.reset();
    prefs_.reset();
    resolver_.reset();
    if (own_api_) own_api_->close();
}

// Lays out back, forward and HOME from left to right with the command bar after them. The
// constructor must have made command_bar_ already, and the buttons must exist before
// _refresh_nav_buttons is first called.
void MainWindow::_build_tool_bar()
{
    auto* bar = new QToolBar(QStringLiteral("command"), this);
    bar->setObjectName(QStringLiteral("commandToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, bar);

    auto make = [this, bar](const char* name, const QString& text, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(tip);
        set_look(button, LOOK_NAV);
        bar->addWidget(button);
        return button;
    };
    back_button_ = make("navBack", QStringLiteral("←"),
                        t(QStringLiteral("Back (Alt+Left · mouse 4) — this tab's previous view")));
    forward_button_ = make("navForward", QStringLiteral("→"), t(QStringLiteral("Forward (Alt+Right · mouse 5)")));
    home_button_ = make("navHome", QStringLiteral("HOME"),
                        t(QStringLiteral("Main menu — navigates this tab (bare Enter does too)")));
    bar->addWidget(command_bar_);

    // Called without a dock name, which _navigate takes to mean the focused dock.
    connect(back_button_, &QToolButton::clicked, this, [this] { navigate_back(); });
    connect(forward_button_, &QToolButton::clicked, this, [this] { navigate_forward(); });
    // HOME goes through execute like typed text, so it replaces the panel in the focused dock and
    // that view can be reached again with back.
    connect(home_button_, &QToolButton::clicked, this, [this] { execute(HOME_MNEMONIC); });
}

void MainWindow::_connect_shell()
{
    // Two requests differ only in the target: this one passes new_tab and leaves its dock alone,
    // while replace_requested below names the dock whose panel is swapped.
    connect(dock_shell_, &DockShell::open_in_new_dock_requested, this,
            [this](const QString& text) { execute(text, QString(), true); });
    connect(dock_shell_, &DockShell::retarget_requested, this, &MainWindow::_retarget_panel);
    connect(dock_shell_, &DockShell::replace_requested, this,
            [this](const QString& name, const QString& text) { execute(text, name); });
    connect(dock_shell_, &DockShell::new_tab_requested, this, &MainWindow::_open_new_tab);
    // The buttons show the history of one dock, so a change of focus has to refresh them.
    connect(dock_shell_, &DockShell::focus_changed, this, &MainWindow::_refresh_nav_buttons);
    connect(dock_shell_, &DockShell::dock_closed, this, &MainWindow::_on_dock_closed);
}

void MainWindow::_install_shortcuts()
{
    // Application-wide: they work from floating dock windows too, and a modal dialog (the
    // sign-in) shadows them.
    auto* focus_bar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    focus_bar->setContext(Qt::ApplicationShortcut);
    connect(focus_bar, &QShortcut::activated, this, [this] {
        // The shortcut can fire while a floating dock window is active; the main window must be
        // activated first for its command bar to receive the keys.
        activateWindow();
        command_bar_->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next key typed replaces it.
        command_bar_->selectAll();
    });
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::ApplicationShortcut);
    connect(back, &QShortcut::activated, this, [this] { navigate_back(); });
    auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    forward->setContext(Qt::ApplicationShortcut);
    connect(forward, &QShortcut::activated, this, [this] { navigate_forward(); });
}

// ---- Start-up desktop ---------------------------------------------------------------------

void MainWindow::_restore_layout()
{
    const QVariant geometry = store_->value(GEOMETRY_KEY);
    // The type is checked before the conversion, and restoreGeometry refuses bytes it cannot read;
    // in either case the size set in the constructor stays.
    if (geometry.typeId() == QMetaType::QByteArray && restoreGeometry(geometry.toByteArray())) {
        // The stored bytes are outside input: a window larger than every screen would ask for
        // a backing store of that size.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
        const QRect fitted = fit_to_screens(this->geometry(), screens);
        if (fitted != this->geometry()) setGeometry(fitted);
    }

    // The last desktop is not reopened. It is put aside as the PREVIOUS workspace, and the start
    // shows HOME alone.
    bool stashed = false;
    const QVariant manifest = store_->value(LAYOUT_MANIFEST_KEY);
    const QVariant state = store_->value(LAYOUT_DOCK_STATE_KEY);
    if (manifest.typeId() == QMetaType::QString && state.typeId() == QMetaType::QString) {
        stashed = _stash_previous();
    }

    if (const FunctionSpec* home = registry_.get(HOME_MNEMONIC); home && home->factory) {
        open_panel(*home, std::nullopt, {});
    }
    // Shown after open_panel, which writes the panel's title to the status line and would
    // otherwise cover the notice. It has no timeout, so it stays until another message comes.
    if (stashed) statusBar()->showMessage(t(STASH_NOTICE));
    // A settings file that could not be read was moved aside when the store was opened: the
    // start says so, and the notice stays until the next message replaces it.
    if (const QString notice = take_settings_notice(); !notice.isEmpty()) statusBar()->showMessage(notice);
}

// Saves the last run's layout as the PREVIOUS workspace and returns true only if it was written.
// Text that is not a JSON array, a desktop of HOME alone or a refused save gives false, and the
// start goes on without a notice.
bool MainWindow::_stash_previous()
{
    const QString manifest = store_->value(LAYOUT_MANIFEST_KEY).toString();
    const QString state = store_->value(LAYOUT_DOCK_STATE_KEY).toString();
    // With exceptions turned off, malformed text comes back as a discarded value, which is tested
    // next, instead of throwing during start-up.
    const Json parsed = Json::parse(manifest.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return false;

    int entries = 0;
    bool beyond_home = false;
    // Elements that are not objects are skipped and not counted. Two HOME objects give entries 2
    // but beyond_home false, so nothing is saved; HOME, one other function and a stray number give
    // entries 2 and are saved.
    for (const Json& element : parsed) {
        if (!element.is_object()) continue;
        ++entries;
        const QString mnemonic = wire::text_or_empty(element, "mnemonic");
        if (mnemonic.toUpper() != HOME_MNEMONIC) beyond_home = true;
    }
    // A desktop of HOME alone never overwrites an earlier stash.
    if (!beyond_home) return false;
    try {
        workspaces_->save(QString::fromLatin1(WorkspaceStore::PREVIOUS), manifest, state, entries,
                          QString::fromLatin1(CLIENT_VERSION));
    } catch (const WorkspaceError&) {
        return false;
    }
    return true;
}

// ---- Window states ------------------------------------------------------------------------

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    // Set only on the way from maximised or full screen to a normal window. Maximised to minimised
    // leaves it false, and any later state change works it out anew. The fit itself waits for
    // resizeEvent, when the restored size has arrived.
    fit_after_restore_ = (old & large) && !(windowState() & (large | Qt::WindowMinimized));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!fit_after_restore_ || windowState() != Qt::WindowNoState) return;
    // Cleared before the fit, because setGeometry can bring another resize event here, which would
    // start the fit again.
    fit_after_restore_ = false;
    _fit_to_screens();
}

// Fits the outer frame, title bar and borders included, so that the decorations land on a screen
// too. With no screens, or a frame that already fits, nothing moves.
void MainWindow::_fit_to_screens()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
    if (screens.isEmpty()) return;
    const QRect frame = frameGeometry();
    const QRect fitted = fit_to_screens(frame, screens);
    if (fitted == frame) return;
    const QRect inner = geometry();
    // setGeometry wants the inner rectangle, so the frame's thickness is taken off the fitted one.
    // A frame at left 100, top 100 with its inside at left 108, top 131 gives margins of 8 and 31
    // on those sides.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    setGeometry(fitted.marginsRemoved(margins));
}

// ---- Shut-down ----------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The posts below may be answered 401 after the window has gone: that opens nothing now.
    session_->shut_down();
    // Flushed while the window still stands. finish_final_posts later waits for what these two
    // sent.
    prefs_->flush();
    activity_->flush();
    // From here on a changed preference no longer schedules a push.
    set_pref_sink({});

    // After a sign-out the account's keys are gone from the store and stay gone.
    if (!signed_out_) {
        // Manifest and dock state come from one call and describe the same desktop, so they are
        // stored as a pair; _restore_layout stashes them only when both are there.
        const auto [manifest, state] = dock_shell_->save_layout();
        store_->setValue(GEOMETRY_KEY, saveGeometry());
        store_->setValue(LAYOUT_MANIFEST_KEY, manifest);
        store_->setValue(LAYOUT_DOCK_STATE_KEY, state);
        store_->setValue(QString::fromLatin1(MRU_SETTINGS_KEY), MRU.dump());
    }
    // setValue may leave the values in memory, so this is where a failed write shows itself.
    if (!sync_settings(*store_)) {
        // Said on the status line and, since the window is going, on the console as well.
        const QString text = QStringLiteral("desktop not saved — %1").arg(settings_write_error(*store_));
        statusBar()->showMessage(text, STATUS_TIMEOUT_MS);
        std::fprintf(stderr, "terminal: %s\n", text.toLocal8Bit().constData());
    }
    // Accepted even when the save failed: the window closes regardless.
    event->accept();
}

// ---- Status bar ---------------------------------------------------------------------------

void MainWindow::_show_status_error(const QString& message)
{
    // With a timeout the text clears itself, unlike the notices at start-up.
    statusBar()->showMessage(message, STATUS_TIMEOUT_MS);
}

void MainWindow::_show_status(const QString& message)
{
    statusBar()->showMessage(message, STATUS_TIMEOUT_MS);
}

// ---- Connection ---------------------------------------------------------------------------

void MainWindow::open_login()
{
    emit login_requested();
    session_->login();
}

void MainWindow::logout()
{
    // Before the session goes: its end (the streams closing) must not set off a panel's poll.
    for (const auto& [name, panel] : dock_shell_->open_panels()) panel->suspend();
    session_->logout();
    settings_.session_token.clear();
    _mark_signed_out();
    emit login_requested();
}

// The flag has two readers: closeEvent skips the layout and symbol cache while it is set, and
// _maker suspends panels opened in that time.
void MainWindow::_mark_signed_out() { signed_out_ = true; }

void MainWindow::_mark_signed_in() { signed_out_ = false; }

// ---- The road of a command ----------------------------------------------------------------

void MainWindow::execute(const QString& text, const QString& replace, bool new_tab)
{
    // Until the session token is there, a command would reach the server without it.
    if (session_read_) {
        // The dock and the new-tab choice are kept with the text, so _session_ready can repeat the
        // call exactly.
        waiting_commands_.append(WaitingCommand{text, replace, new_tab});
        return;
    }
    // Digits alone are a row number of the menu in the focused dock, as if typed there.
    const QString trimmed = text.trimmed();
    // The test is on ASCII 0 to 9, so digits of other scripts go to the parser as ordinary text.
    // Empty text is excluded first, since all_of is true for an empty range.
    if (!trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        })) {
        const QString dock = replace.isEmpty() ? dock_shell_->focused_dock_name() : replace;
        // If the dock has no panel, or its panel does not take the number, "12" goes on to the
        // parser like other text.
        if (Panel* panel = dock_shell_->panel(dock); panel && panel->take_number(trimmed)) return;
    }

    Command command;
    try {
        // The parser is given the shell's words together with the registry's, so that a verb with
        // no panel behind it is recognised as a mnemonic too.
        command = parse(text, registry_.mnemonics() | SHELL_COMMANDS);
    } catch (const ParseError& error) {
        command_bar_->show_error(error.message());
        return;
    }

    // Shell verbs come first; a true return means the command is finished and no panel is opened.
    if (shell_router_.route(command.mnemonic, command.args)) return;

    const FunctionSpec* spec = registry_.get(command.mnemonic);
    if (!spec) return;

    // The target is fixed now; it travels with a pending resolution.
    QString target = replace;
    // The target stays empty for a new tab or when no dock has focus, and open_panel takes an
    // empty name as an order to build a new dock.
    if (target.isEmpty() && !new_tab) target = dock_shell_->focused_dock_name();

    if (!command.symbol) {
        open_panel(*spec, std::nullopt, command.args, target);
        return;
    }

    // The answer may come after the window is gone; the guarded pointer is then null and both
    // callbacks do nothing. The mnemonic and arguments are copied for the same reason, and the
    // registry row is looked up again when the answer arrives.
    QPointer<MainWindow> self(this);
    const QString mnemonic = spec->mnemonic;
    const QStringList args = command.args;
    // The symbol becomes the context (the newest cache entry, which HOME's chip shows) only
    // when the command opens: a refused command changes nothing.
    resolver_->resolve_pending(
        *command_bar_, *command.symbol, command.exchange,
        [self, mnemonic, args, target](const SecuritySummary& security, const std::function<void()>& commit) {
            if (!self) return;
            const FunctionSpec* row = self->registry_.get(mnemonic);
            if (!row || !self->_supports(*row, security)) return;
            // The cache step runs before the panel is built, so a panel that reads the newest
            // symbol finds this one if the resolver kept it.
            commit();
            self->open_panel(*row, security, args, target);
        },
        [self](const QString& message) {
            if (self) self->command_bar_->show_error(message);
        });
}

bool MainWindow::_type_supported(const FunctionSpec& spec,
                                 const std::optional<SecuritySummary>& security) const
{
    // The silent form of the check, used while stepping through history, where a view that does
    // not fit is passed over without an error. _supports asks the same question and shows the
    // refusal.
    return !unsupported_message(spec, security).has_value();
}

bool MainWindow::_supports(const FunctionSpec& spec, const std::optional<SecuritySummary>& security)
{
    if (const std::optional<QString> refusal = unsupported_message(spec, security)) {
        command_bar_->show_error(*refusal);
        return false;
    }
    return true;
}

std::function<Panel*(QWidget* parent)> MainWindow::_maker(const FunctionSpec& spec, const std::optional<SecuritySummary>& security,
                                        const QStringList& args)
{
    // The dock shell calls this function when it needs the panel, so the factory, security and
    // arguments are captured by value. The window is captured as a bare pointer, so the function
    // must not be kept beyond it.
    return [this, factory = spec.factory, security, args](QWidget* parent) -> Panel* {
        if (!factory) return nullptr;
        Panel* panel = factory(*api_, parent);
        // The context is set before the panel is handed over, so the dock shell receives it with
        // its security and arguments in place.
        if (panel) panel->set_context(security, args);
        // Opened while signed out: its timers wait for the next sign-in.
        if (panel && signed_out_) panel->suspend();
        return panel;
    };
}

// Replaces the panel in the named dock when it can, otherwise builds a new dock. An empty name, a
// dock that closed while a symbol was being resolved and a failed rebuild all end in the second
// way.
void MainWindow::open_panel(const FunctionSpec& spec, const std::optional<SecuritySummary>& security,
                            const QStringList& args, const QString& replace)
{
    if (!spec.factory) return;
    const DockShell::PanelMaker make = _maker(spec, security, args);

    Panel* panel = nullptr;
    if (!replace.isEmpty()) {
        if (Panel* current = dock_shell_->panel(replace)) {
            // Taken before the swap: replacing closes the outgoing panel.
            const NavState outgoing = current->nav_state();
            panel = dock_shell_->rebuild_panel(replace, spec, security, make);
            if (panel) {
                // An unchanged view is not recorded: entering the same command twice in one dock
                // adds no history step, so back still leads to a different view.
                if (outgoing != panel->nav_state()) history_.push(replace, outgoing);
                dock_shell_->focus_dock(replace);
            }
        }
    }
    if (!panel) {
        const QString name = dock_shell_->build_panel(spec, security, make);
        panel = dock_shell_->panel(name);
        // No panel was made, so nothing is recorded as opened and the status line keeps its text.
        if (!panel) return;
        dock_shell_->focus_dock(name);
    }
    _record_open(spec, security);
    _show_status(panel->display_title());
    _refresh_nav_buttons();
    // The panel it replaced (or the answers it will not need) goes; give the memory back.
    heap_trim_.mark();
}

void MainWindow::_record_open(const FunctionSpec& spec, const std::optional<SecuritySummary>& security)
{
    // A panel without a security is recorded with an empty symbol.
    activity_->record(spec.mnemonic, security ? security->symbol() : QString());
}

// Changes the function shown in a dock and keeps its security. The new function must support that
// security; a refusal shows its message and leaves the panel and its history as they were.
void MainWindow::_retarget_panel(const QString& dock_name, const QString& mnemonic)
{
    Panel* current = dock_shell_->panel(dock_name);
    const FunctionSpec* spec = registry_.get(mnemonic);
    if (!current || !spec || !spec->factory) return;
    // Copied out, because the rebuild closes the panel it came from while the security is still
    // needed for the new one.
    const std::optional<SecuritySummary> security = current->security();
    if (!_supports(*spec, security)) return;

    const NavState outgoing = current->nav_state();
    // Arguments belong to the outgoing function: the new one starts without.
    Panel* panel = dock_shell_->rebuild_panel(dock_name, *spec, security, _maker(*spec, security, {}));
    if (!panel) return;
    // Pushed only after the rebuild succeeded, so a failure leaves no step back to a view that was
    // never left.
    history_.push(dock_name, outgoing);
    _record_open(*spec, security);
    _show_status(panel->display_title());
    _refresh_nav_buttons();
}

void MainWindow::_open_new_tab(DockArea* area)
{
    const FunctionSpec* home = registry_.get(HOME_MNEMONIC);
    if (!home) return;
    const QString name = dock_shell_->build_panel(*home, std::nullopt, _maker(*home, std::nullopt, {}), QString(), area);
    if (name.isEmpty()) return;
    // The new dock gets focus first, which makes its HOME the target of the next command. The
    // keyboard then moves to the command bar; the other way round, focusing the dock could take it
    // away again.
    dock_shell_->focus_dock(name);
    command_bar_->setFocus(Qt::OtherFocusReason);
    command_bar_->selectAll();
}

void MainWindow::navigate_back(const QString& dock_name) { _navigate(dock_name, false); }

void MainWindow::navigate_forward(const QString& dock_name) { _navigate(dock_name, true); }

bool MainWindow::_acceptable(const NavState& state) const
{
    // A history entry can name a function the registry lacks, one without a factory or one that
    // refuses the security; such an entry cannot be rebuilt.
    const FunctionSpec* spec = registry_.get(state.mnemonic);
    return spec && spec->factory && _type_supported(*spec, state.security);
}

// Moves one dock through its own history. An empty name means the focused dock, and the call does
// nothing when there is no dock, no panel or no acceptable entry.
void MainWindow::_navigate(const QString& dock_name, bool forward)
{
    const QString name = dock_name.isEmpty() ? dock_shell_->focused_dock_name() : dock_name;
    if (name.isEmpty()) return;
    Panel* current = dock_shell_->panel(name);
    if (!current) return;

    // Read before the rebuild, which closes this panel, and handed to the history along with the
    // step.
    const NavState here = current->nav_state();
    const auto acceptable = [this](const NavState& state) { return _acceptable(state); };
    const std::optional<NavState> state = forward ? history_.step_forward(name, here, acceptable)
                                                  : history_.step_back(name, here, acceptable);
    if (!state) return;
    const FunctionSpec* spec = registry_.get(state->mnemonic);
    if (!spec) return;
    // Rebuilt here and not through open_panel, which would push the outgoing view and count the
    // step as a fresh visit.
    if (Panel* panel = dock_shell_->rebuild_panel(name, *spec, state->security,
                                                   _maker(*spec, state->security, state->args))) {
        _show_status(panel->display_title());
    } else {
        _show_status(forward ? t(QStringLiteral("forward: that panel is gone"))
                             : t(QStringLiteral("back: that panel is gone")));
    }
    // Refreshed after a failed rebuild as well, since the step in the history has been taken by
    // then.
    _refresh_nav_buttons();
}

void MainWindow::_refresh_nav_buttons()
{
    const QString name = dock_shell_->focused_dock_name();
    // With no focused dock the name is empty and both buttons are disabled.
    back_button_->setEnabled(!name.isEmpty() && history_.can_back(name));
    forward_button_->setEnabled(!name.isEmpty() && history_.can_forward(name));
}

void MainWindow::_on_dock_closed(const QString& dock_name)
{
    // Histories are kept by dock name, so a later dock given the same name must not inherit the
    // steps of this one.
    history_.drop(dock_name);
    _refresh_nav_buttons();
}

void MainWindow::export_focused_panel()
{
    Panel* panel = dock_shell_->focused_panel();
    if (!panel) {
        _show_status(t(QStringLiteral("CSV: click a panel first")));
        return;
    }
    panel->export_csv();
}

// ---- Workspaces ---------------------------------------------------------------------------

void MainWindow::save_workspace(const QString& name)
{
    // Saving, deleting and restoring all normalise the name in the same way, so different
    // spellings of one name reach the same entry.
    const QString clean = WorkspaceStore::normalize(name);
    const auto [manifest, state] = dock_shell_->save_layout();
    const int count = static_cast<int>(dock_shell_->open_panels().size());
    // Throws when the settings file does not take it: the caller shows the failure.
    workspaces_->save(clean, manifest, state, count, QString::fromLatin1(CLIENT_VERSION));
    // Runs after the save, so an open WKSP panel reloads a list that already holds the new entry.
    _refresh_workspace_panels();
    _show_status(QStringLiteral("WKSP %1: saved %2 %3").arg(clean).arg(count).arg(plural_panels(count)));
}

void MainWindow::delete_workspace(const QString& name)
{
    const QString clean = WorkspaceStore::normalize(name);
    // The value goes before the board is refreshed and the deletion announced.
    if (!workspaces_->delete_(clean)) {
        _show_status(QStringLiteral("WKSP: no workspace %1").arg(clean));
        return;
    }
    _refresh_workspace_panels();
    _show_status(QStringLiteral("WKSP %1: deleted").arg(clean));
}

void MainWindow::restore_workspace(const QString& name)
{
    const QString clean = WorkspaceStore::normalize(name);
    // Looked up at once, so an unknown name or unreadable format is reported without closing a
    // single panel.
    const std::optional<Workspace> workspace = workspaces_->get(clean);
    if (!workspace) {
        _show_status(QStringLiteral("WKSP: no workspace %1 — type WKSP to list").arg(clean));
        return;
    }
    if (!workspace->readable()) {
        _show_status(QStringLiteral("WKSP %1: saved in format %2, this client reads %3 — update the terminal")
                         .arg(clean)
                         .arg(workspace->format)
                         .arg(WorkspaceStore::FORMAT));
        return;
    }
    // One event-loop turn later: the sender (a button of a panel about to close) must be off
    // the call stack before the docks close.
    QPointer<MainWindow> self(this);
    // The local result is gone when the timer fires, so the later call gets its own copy. It also
    // keeps the content when PREVIOUS is the one restored, since _apply_workspace overwrites that
    // entry first.
    const Workspace copy = *workspace;
    QTimer::singleShot(0, this, [self, copy] {
        if (self) self->_apply_workspace(copy);
    });
}

void MainWindow::_apply_workspace(const Workspace& workspace)
{
    // A symbol still being resolved for an earlier command is dropped, so its panel cannot open in
    // the restored desktop.
    command_bar_->bump_generation();

    // The present desktop is taken before clear removes it. Restoring PREVIOUS therefore swaps the
    // two: its old content opens and the desktop just left takes its place.
    const auto [manifest, state] = dock_shell_->save_layout();
    const int open = static_cast<int>(dock_shell_->open_panels().size());
    QString unsaved;
    // With no panels open, the earlier PREVIOUS entry is kept rather than replaced by an empty
    // one.
    if (open > 0) {
        try {
            workspaces_->save(QString::fromLatin1(WorkspaceStore::PREVIOUS), manifest, state, open,
                              QString::fromLatin1(CLIENT_VERSION));
        } catch (const WorkspaceError& error) {
            // A failed save does not stop the restore; its text is carried to the closing status
            // message.
            unsaved = QStringLiteral(" · WKSP %1").arg(error.message());
        }
    }
    dock_shell_->clear();

    const int restored = dock_shell_->restore_layout(workspace.manifest, workspace.state, registry_, *api_);
    // When none of the saved panels could be rebuilt, HOME opens so the window is not left empty.
    // The message follows open_panel, whose own title would otherwise replace it.
    if (restored == 0) {
        if (const FunctionSpec* home = registry_.get(HOME_MNEMONIC); home && home->factory) {
            open_panel(*home, std::nullopt, {});
        }
        _refresh_nav_buttons();
        _show_status(QStringLiteral("WKSP %1: nothing left to restore%2").arg(workspace.name, unsaved));
        return;
    }
    const int saved = static_cast<int>(workspace.functions().size());
    // Added only when some panels are missing: 3 rebuilt out of 5 saved reads "3 panels of 5
    // saved", while 5 out of 5 has no such note.
    const QString note = restored != saved ? QStringLiteral(" of %1 saved").arg(saved) : QString();
    _refresh_nav_buttons();
    const QString back = unsaved.isEmpty() ? QStringLiteral(" · WKSP PREVIOUS goes back") : unsaved;
    _show_status(QStringLiteral("WKSP %1: %2 %3%4%5")
                     .arg(workspace.name)
                     .arg(restored)
                     .arg(plural_panels(restored), note, back));
}

void MainWindow::_reload_network_failures()
{
    // The list is emptied before the reloads, so a failure during them is recorded for the next
    // time the connection returns.
    const QHash<QString, int> failed = std::exchange(network_failed_, {});
    for (const auto& [name, panel] : dock_shell_->open_panels()) {
        const auto it = failed.constFind(panel->panel_id());
        // The generation must still match: if request 4 failed and the panel has since moved on to
        // 5, the failure is out of date and the panel is left alone.
        if (it != failed.constEnd() && it.value() == panel->generation()) panel->reload();
    }
}

void MainWindow::_refresh_workspace_panels()
{
    for (const auto& [name, panel] : dock_shell_->open_panels()) {
        // Each open WKSP panel is reloaded, whichever dock holds it, because saved workspaces are
        // shared by them all.
        if (panel->MNEMONIC() == WKSP_MNEMONIC) panel->reload();
    }
}

// Waits for the last preference and activity posts, and returns whether both counts reached zero.
// Answers arrive through the event loop, so a local one runs here after the application's own has
// ended.
bool MainWindow::finish_final_posts(int deadline_ms)
{
    const auto settled = [this] { return prefs_->pushes_in_flight() == 0 && activity_->posts_in_flight() == 0; };
    if (settled()) return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        // Checked about every 2 ms, so the wait can pass the deadline slightly; even a deadline of
        // 0 runs until the first tick. Whether it ended by success or by time is decided by the
        // last settled call.
        if (settled() || clock.elapsed() >= deadline_ms) loop.quit();
    });
    poll.start(2);
    loop.exec();
    return settled();
}

void run_terminal(QApplication& app, MainWindow& window)
{
    const int code = app.exec();
    // The application's loop has ended, but the posts sent by closeEvent may still be under way.
    window.finish_final_posts();
    // Whatever an answer wrote is on disk before the process goes.
    window.store().sync();
    // _Exit runs no destructors and no exit handlers and need not flush open streams, so buffered
    // output has to be written by hand first. The window's destructor does not run on this path
    // either.
    std::fflush(nullptr);
    std::_Exit(code);
}
