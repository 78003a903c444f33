#pragma once
// The terminal's one main window: the command bar and the Back, Forward and HOME buttons in
// the top tool bar, the dock shell in the centre, the connection label and the transient
// messages in the status bar. It owns the shared ApiClient (unless given one), the symbol
// resolver, the preference sync, the usage reporter, the per-dock history, the workspace
// store, the navigation filter and the session controller, and it runs every command: typed
// text, panel and container requests, function-tab retargets, the "+" button and
// Back/Forward. The session controller runs the server probes, the connection label, sign-in,
// sign-out and the update offer in the window's name.
//
// The window is also a requester of its own ("shell:" and 32 hex digits, generation 0 for
// life): the start-up probes run under it, so their answers are always delivered.
//
// Everything here runs on the GUI thread.
#include <functional>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "core/heap_trim.h"
#include "shell/command/nav_history.h"
#include "shell/command/security_summary.h"
#include "shell/command/shell_router.h"
#include "core/requester.h"
#include "core/settings.h"

class ActivityReporter;
class ApiClient;
class CommandBar;
class DockArea;
class DockShell;
class MnemonicRegistry;
class NavigationFilter;
class Panel;
class PreferenceSync;
class QCloseEvent;
class QLabel;
class QToolButton;
class SymbolResolver;
class SessionController;
class SessionRead;
class WorkspaceStore;
struct FunctionSpec;
struct Workspace;

class QApplication;

class MainWindow : public QMainWindow, public Requester {
    Q_OBJECT
public:
    // Every status-bar message of the shell stands this long (the start-up notice excepted).
    static constexpr int STATUS_TIMEOUT_MS = 6000;
    static constexpr int UPDATE_CHECK_DELAY_MS = 2000;
    // How long the end of the program waits for the answers of the posts the shut-down sent.
    static constexpr int FINAL_POSTS_MS = 300;
    static inline const QString STASH_NOTICE =
        QStringLiteral("desktop from last session saved · WKSP PREVIOUS brings it back");

    // `api`, `registry` and `store` let a caller supply its own request client, registry or
    // settings store (none of them owned); the program passes only the settings, after filling
    // the shared registry from the function table (register_all).
    explicit MainWindow(const ClientSettings& settings, ApiClient* api = nullptr,
                        MnemonicRegistry* registry = nullptr, AccountSettings* store = nullptr,
                        QWidget* parent = nullptr);
    // The program's own start: `settings` without the token, which `session` is still opening
    // off the GUI thread. The window is built and paints at once; the server probes, and every
    // command run before the token is there, wait for it. `session` must outlive the window.
    MainWindow(const ClientSettings& settings, SessionRead* session);
    ~MainWindow() override;

    // Requester.
    QString panel_id() const override { return panel_id_; }
    int generation() const override { return 0; }

    // ---- Command execution ---------------------------------------------------------------
    // Runs command text. `replace` names the dock to navigate in place; `new_tab` asks for a
    // new dock; with neither, the focused dock (or the only one) is navigated, else a new
    // dock opens.
    void execute(const QString& text, const QString& replace = QString(), bool new_tab = false);
    // The open step: build, give the context, place, record, announce.
    void open_panel(const FunctionSpec& spec, const std::optional<SecuritySummary>& security,
                    const QStringList& args, const QString& replace = QString());
    void navigate_back(const QString& dock_name = QString());
    void navigate_forward(const QString& dock_name = QString());
    // The CSV command.
    void export_focused_panel();

    // ---- Workspaces ----------------------------------------------------------------------
    // WKSP SAVE, WKSP DEL and WKSP <name>; they throw WorkspaceError for a name or a store
    // that fails (the WKSP verb shows it).
    void save_workspace(const QString& name);
    void delete_workspace(const QString& name);
    void restore_workspace(const QString& name);

    // ---- Connection, sign-in and sign-out ------------------------------------------------
    // LOGIN: opens the sign-in dialog through the session controller, or raises the one
    // already open.
    void open_login();
    // LOGOUT: the session controller revokes the session and signs the account out of this
    // machine; the window then stops writing the account's keys.
    void logout();
    // From a sign-out until the next sign-in the window writes none of the signed-out
    // account's keys at shut-down (the sign-out removed them; writing them again would hand
    // that account's desktop and symbols to whoever signs in next).
    void _mark_signed_out();
    void _mark_signed_in();
    bool signed_out() const { return signed_out_; }

    // ---- Components, for tests and the session controller ----------------------------------
    ApiClient& api() const { return *api_; }
    const ClientSettings& client_settings() const { return settings_; }
    MnemonicRegistry& registry() const { return registry_; }
    AccountSettings& store() const { return *store_; }
    WorkspaceStore& workspaces() const { return *workspaces_; }
    SymbolResolver& resolver() const { return *resolver_; }
    PreferenceSync& prefs() const { return *prefs_; }
    ActivityReporter& activity() const { return *activity_; }
    NavHistory& history() { return history_; }
    CommandBar* command_bar() const { return command_bar_; }
    DockShell* dock_shell() const { return dock_shell_; }
    QLabel* connection_label() const { return conn_label_; }
    SessionController* session() const { return session_; }

    // After the shut-down (closeEvent): runs the event loop until the preference push and the
    // usage post it sent are answered, for at most `deadline_ms`; answers whether they were.
    bool finish_final_posts(int deadline_ms = FINAL_POSTS_MS);

    // The message in the status bar for 6000 ms.
    void _show_status_error(const QString& message);
    void _show_status(const QString& message);

    // Runs `step` once the window has painted its first frame, so that start-up work which
    // can wait (the probes and their answers, loading the HTTP transport, the window icon)
    // never delays it. A window that is not shown when the event loop first turns, or that
    // has not painted within FIRST_FRAME_WAIT_MS, waits no longer.
    void after_first_frame(std::function<void()> step);

signals:
    // LOGIN and the 401 handling reach the sign-in dialog through open_login; this signal
    // tells observers that a sign-in was asked for.
    void login_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Restored from maximized or full screen, the window comes back within the screens: a
    // normal size the screen cannot hold (a layout once forced it wider) is fitted to it.
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Watches for the window's first painted frame (see after_first_frame).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow(const ClientSettings& settings, ApiClient* api, MnemonicRegistry* registry,
               AccountSettings* store, QWidget* parent, SessionRead* session);

    // The token is there: the client takes it, the probes start, waiting commands run.
    void _session_ready(const QString& token);
    void _first_frame_done();

    // Construction steps.
    void _build_tool_bar();
    void _connect_shell();
    void _install_shortcuts();
    void _restore_layout();
    // Moves and shrinks the window, frame included, onto the screens' available areas.
    void _fit_to_screens();
    bool _stash_previous();

    // The road.
    bool _type_supported(const FunctionSpec& spec, const std::optional<SecuritySummary>& security) const;
    bool _supports(const FunctionSpec& spec, const std::optional<SecuritySummary>& security);
    void _retarget_panel(const QString& dock_name, const QString& mnemonic);
    void _record_open(const FunctionSpec& spec, const std::optional<SecuritySummary>& security);
    void _open_new_tab(DockArea* area);
    void _navigate(const QString& dock_name, bool forward);
    bool _acceptable(const NavState& state) const;
    void _refresh_nav_buttons();
    void _on_dock_closed(const QString& dock_name);
    // Builds the function's panel in the widget the shell hands it, with its context.
    std::function<Panel*(QWidget* parent)> _maker(const FunctionSpec& spec,
                                                  const std::optional<SecuritySummary>& security,
                                                  const QStringList& args);

    void _apply_workspace(const Workspace& workspace);
    void _refresh_workspace_panels();
    // After an offline spell: every open panel whose current load met a network failure
    // loads again, once.
    void _reload_network_failures();

    QString panel_id_;
    ClientSettings settings_;
    MnemonicRegistry& registry_;
    std::unique_ptr<AccountSettings> own_store_;
    AccountSettings* store_ = nullptr;
    std::unique_ptr<WorkspaceStore> workspaces_;
    std::unique_ptr<ApiClient> own_api_;
    ApiClient* api_ = nullptr;
    bool appearance_pending_ = false;
    bool language_pending_ = false;
    bool signed_out_ = false;
    std::unique_ptr<SymbolResolver> resolver_;
    std::unique_ptr<PreferenceSync> prefs_;
    std::unique_ptr<ActivityReporter> activity_;
    // Trims the heap a while after panels were replaced or closed.
    HeapTrim heap_trim_;
    NavHistory history_;
    // LOGIN, LOGOUT, CSV and WKSP with a sub-command, asked before the function table.
    ShellRouter shell_router_;
    CommandBar* command_bar_ = nullptr;
    QToolButton* back_button_ = nullptr;
    QToolButton* forward_button_ = nullptr;
    QToolButton* home_button_ = nullptr;
    DockShell* dock_shell_ = nullptr;
    QLabel* conn_label_ = nullptr;
    NavigationFilter* nav_filter_ = nullptr;
    SessionController* session_ = nullptr;
    // While the session token is being opened: the read, and the commands waiting for it.
    SessionRead* session_read_ = nullptr;
    struct WaitingCommand {
        QString text;
        QString replace;
        bool new_tab = false;
    };
    QList<WaitingCommand> waiting_commands_;
    // Start-up steps waiting for the first frame, and whether it has been painted.
    static constexpr int FIRST_FRAME_WAIT_MS = 1000;
    QList<std::function<void()>> after_first_frame_;
    bool first_frame_done_ = false;
    bool watching_first_frame_ = false;
    // A restore is under way: its geometry arrives with the next resize.
    bool fit_after_restore_ = false;
    // Requester id -> the generation whose answer was a network failure.
    QHash<QString, int> network_failed_;
};

// The program's event loop over its main window, and the end of the process: once the loop
// ends (the window closed and wrote its desktop), the final posts get FINAL_POSTS_MS to be
// answered, then the process ends at once with the loop's exit code. Requests still in flight
// (a panel's load the server is slow to answer) are not waited for: their workers would
// notice the abort only at libcurl's next progress call, up to a second later.
[[noreturn]] void run_terminal(QApplication& app, MainWindow& window);
