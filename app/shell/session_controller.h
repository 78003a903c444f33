#pragma once
// The main window's side of the connection: the probe chain (GET /health, then
// GET /v1/auth/me, then GET /v1/meta), the connection label, the central 401 handling with
// its one sign-in dialog, what follows a sign-in, the sign-out sequence, the notice that an
// account's look or language applies on the next start, and the offer of a newer version
// with its download and the hand-over to the installer.
//
// The window builds one controller and drives it; the controller owns the sign-in dialog,
// the update checker, the download and the short-lived revocation client. Its own requester
// identity ("shell:" and 32 hex digits) keeps generation 0 for life, so every answer to its
// requests is delivered. GUI thread only.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "core/json.h"
#include "core/requester.h"

class AccountSettings;
class ActivityReporter;
class ApiClient;
class Downloader;
class LoginDialog;
class PreferenceSync;
class QLabel;
class QMessageBox;
class QProgressDialog;
class QTimer;
class QWidget;
class UpdateChecker;
struct ApiError;

class SessionController : public QObject, public Requester {
    Q_OBJECT
public:
    static constexpr int STATUS_MS = 6000;
    static constexpr int UPDATE_CHECK_DELAY_MS = 2000;
    // While the label says connected and nothing has been answered for this long, a light
    // health probe tells whether the server is still there.
    static constexpr int HEARTBEAT_MS = 1000;
    // While offline the probe chain runs again after a delay that starts here and doubles up
    // to the cap, until it gets through.
    static constexpr int RETRY_FIRST_MS = 1000;
    static constexpr int RETRY_MAX_MS = 30000;

    // Shows a message in the status bar for `ms` milliseconds.
    using StatusFn = std::function<void(const QString& text, int ms)>;
    // Makes every open panel request its data again.
    using ReloadFn = std::function<void()>;

    // `label` is the status bar's connection label; `dialog_parent` parents the sign-in
    // dialog, the update offer and the download's progress dialog. `store` may be null (each
    // operation then opens the terminal's default store). None of them is owned.
    SessionController(ApiClient& api, QLabel* label, StatusFn show_status, PreferenceSync& prefs,
                      ActivityReporter& activity, ReloadFn reload_panels, QWidget* dialog_parent,
                      AccountSettings* store = nullptr, QObject* parent = nullptr);
    ~SessionController() override;

    QString panel_id() const override { return id_.panel_id(); }
    int generation() const override { return 0; }

    // The probes now and the update check UPDATE_CHECK_DELAY_MS later (end of construction).
    void start();
    // The probe chain: /health, then /v1/auth/me, then /v1/meta, each after the previous one
    // succeeded. The label follows the controller's own requests only: when one of them cannot
    // reach the server it turns offline, and while offline the chain runs again with a growing
    // delay (or at once when some request gets through) until it succeeds. A panel's request
    // that times out or loses its connection sends a health probe at once, whose answer decides.
    void probe();
    // Runs the update check now (once per controller; later calls do nothing).
    void check_for_updates();

    // LOGIN: opens the sign-in dialog, or raises the open one.
    void login();
    // LOGOUT: revokes the session on the server, forgets the account on this machine and
    // opens the sign-in dialog.
    void logout();
    // The 401 handling: the label says signed out and the sign-in dialog opens (or is raised).
    // After shut_down it does nothing.
    void on_unauthorized();
    // The window is closing: the open sign-in dialog and update offer go, and from now on
    // neither a 401 nor LOGIN opens anything, so that no window outlives the main one and
    // the process can end.
    void shut_down();
    bool shutting_down() const { return shutting_down_; }

    // Whether a sign-out ran in this process. From then on the window writes none of the
    // account's keys at shut-down: the sign-out removed them, and writing the desktop again
    // would hand it to whoever signs in next.
    bool signed_out_since_start() const { return signed_out_since_start_; }

    // The update offer for a manifest (version, url, sha256, optional notes).
    void offer_update(const QVariantMap& manifest);

    // The texts of the update offer's question box.
    static QString offer_text(const QVariantMap& manifest);

    // State, for the window and the tests.
    QString server_address() const;
    QString server_version() const { return server_version_; }
    bool appearance_pending() const { return appearance_pending_; }
    bool language_pending() const { return language_pending_; }
    LoginDialog* login_dialog() const;
    QMessageBox* offer_box() const;
    QProgressDialog* progress_dialog() const;
    Downloader* downloader() const;
    UpdateChecker* update_checker() const;
    // How many sign-in dialogs were built and how often the open one was raised.
    int login_dialogs_built() const { return dialogs_built_; }
    int login_raises() const { return raises_; }
    // Whether the label says offline, and the delay before the next offline retry.
    bool offline() const { return conn_ == Conn::offline; }
    int retry_delay_ms() const { return retry_delay_ms_; }

signals:
    // A probe chain reached its end: true after the metadata answer, false when it stopped.
    void probes_finished(bool ok);
    // A sign-in through the dialog was taken over (client reconfigured, probes started).
    void signed_in();
    void signed_out();
    // The chain got through again after the connection was lost: the metadata is fetched
    // anew, and what failed for want of the network may load again.
    void connection_restored();

private:
    void _health_ok(quint64 chain, const Json& answer);
    void _me_ok(quint64 chain, const Json& answer);
    void _prefs_applied(bool changed);
    void _announce_restart();
    void _set_conn_ok();
    void _set_conn_bad(const QString& text);
    void _set_conn_neutral(const QString& text);
    void _set_conn(const QString& text, const QString& object_name);
    void _login_accepted(LoginDialog* dialog);
    void _login_dialog_closed(LoginDialog* dialog);
    void _start_download(const QVariantMap& manifest);
    void _end_download();
    void _revoke(const QString& address, const QString& token);
    void _status(const QString& text);
    void _probe(bool quiet);
    void _on_answered(bool own, bool reached);
    void _check_health();
    void _go_offline();
    void _chain_ended(bool ok);
    void _schedule_retry();
    void _metadata_settled();
    void _heartbeat();

    RequesterId id_{QStringLiteral("shell:")};
    QPointer<ApiClient> api_;
    QPointer<QLabel> label_;
    StatusFn show_status_;
    QPointer<PreferenceSync> prefs_;
    QPointer<ActivityReporter> activity_;
    ReloadFn reload_panels_;
    QPointer<QWidget> dialog_parent_;
    AccountSettings* store_ = nullptr;

    QString server_version_ = QStringLiteral("?");
    bool appearance_pending_ = false;
    bool language_pending_ = false;
    bool signed_out_since_start_ = false;
    bool shutting_down_ = false;
    // Bumped when a chain starts and at sign-out: answers of an older chain (failed by a
    // reconfigure, or overtaken) change nothing.
    quint64 chain_ = 0;

    // What the label says, for the connection watch.
    enum class Conn { connecting, ok, offline, error, signed_out };
    Conn conn_ = Conn::connecting;
    bool chain_running_ = false;
    // The connection was lost since the last chain that reached the metadata.
    bool recovering_ = false;
    int retry_delay_ms_ = RETRY_FIRST_MS;
    // Health probes of the connection watch in flight (at most one).
    int health_checks_ = 0;
    QTimer* heartbeat_ = nullptr;
    QTimer* retry_ = nullptr;
    QElapsedTimer last_answer_;

    QPointer<LoginDialog> login_dialog_;
    int dialogs_built_ = 0;
    int raises_ = 0;

    QPointer<UpdateChecker> checker_;
    QPointer<QMessageBox> offer_box_;
    QPointer<QProgressDialog> progress_;
    QPointer<Downloader> downloader_;
};
