#pragma once
// The base of every function panel: its requester identity, its context (a security and the
// command's arguments), the load hook, the status line, the CSV export with Ctrl+E, the dock
// title and the detach step that cuts the panel off from answers still in flight.
//
// Load pattern: set_context and reload raise the generation and call refresh; refresh issues
// the panel's requests with the panel itself as requester. The ApiClient delivers an answer
// only while the panel is registered with the generation it had at issue.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "shell/command/nav_history.h"
#include "shell/command/security_summary.h"
#include "core/requester.h"

class ApiClient;
class QAbstractItemModel;
class QCloseEvent;
class QLabel;
class QShortcut;
struct ApiError;

class Panel : public QWidget, public Requester {
    Q_OBJECT
public:
    explicit Panel(ApiClient& api, QWidget* parent = nullptr);
    // A class serving one function, named in its `FUNCTION`, is built as `Panel(this, api,
    // parent)`: the panel knows its code from its class before the class's own constructor
    // body runs, however it is built. `self` only names the class; it is not used.
    template <typename P>
        requires requires { P::FUNCTION; }
    Panel(P* self, ApiClient& api, QWidget* parent = nullptr) : Panel(api, parent)
    {
        static_cast<void>(self);
        mnemonic_ = QString::fromLatin1(P::FUNCTION);
    }
    ~Panel() override;

    // The function code the panel shows. A class serving one function has it from its class
    // (above); a class serving several sets it per instance (set_mnemonic) from the mode or
    // preset it was built with, before anything reads it.
    virtual QString MNEMONIC() const { return mnemonic_; }
    // Whether the panel has anything to export (HOME and SETTINGS answer false).
    virtual bool EXPORTS() const { return true; }

    // Requester: fixed 32 hex digits, and the generation of the current context.
    QString panel_id() const override { return panel_id_; }
    int generation() const override { return generation_; }

    ApiClient& api() const { return api_; }
    const std::optional<SecuritySummary>& security() const { return security_; }
    const QStringList& args() const { return args_; }

    // New context: raises the generation, stores security and args, then calls refresh.
    // A subclass that prepares something from the context does so and then calls the base.
    virtual void set_context(const std::optional<SecuritySummary>& security,
                             const QStringList& args = {});
    // The load hook; the base does nothing.
    virtual void refresh();
    // Raises the generation and calls refresh (control changes, after sign-in).
    void reload();

    // Sets the status line's text, DOWN_RED for an error and AMBER_DIM otherwise; a panel
    // without a status line shows nothing.
    void show_status(const QString& text, bool error = false);
    // The default failure callback: the error's text on the status line as an error.
    virtual void on_api_error(const ApiError& error);

    // CSV text of what the panel shows, or none: the main model when it is a table model with
    // rows, else the first item view among the descendants (depth-first, creation order)
    // whose model is a table model with rows. Chart panels answer with their series.
    virtual std::optional<QString> export_content() const;
    // "{mnemonic}_{symbol}_{YYYYMMDD_HHMMSS}", every character outside [A-Za-z0-9_-] as "_".
    virtual QString export_basename() const;

    // The dock title: "{MNEMONIC} {symbol}" with a security, "{MNEMONIC} {args}" with
    // arguments, else the mnemonic. Panels whose title depends on data override it and emit
    // title_changed.
    virtual QString display_title() const;

    // What the dock's history keeps of the panel: its MNEMONIC, security and args.
    NavState nav_state() const { return NavState{MNEMONIC(), security(), args()}; }

    // Raises the generation and leaves the ApiClient; harmless when repeated. Panels with a
    // stream or timer of their own stop it and then call the base.
    virtual void detach();

    // The session ended (sign-out): nothing the panel sends by itself could be answered but
    // with a 401, so it sends nothing until resume. The base stops the panel's own running
    // timers (its direct QTimer children); a panel that sends on other events (a stream going
    // down) checks suspended() there. Harmless when repeated.
    virtual void suspend();
    // A session began (sign-in): the timers suspend stopped run again, each a full interval.
    virtual void resume();
    bool suspended() const { return suspended_; }

    // A command line of digits alone, submitted while this panel's dock is the focused one:
    // answers whether the panel took it as its own (HOME opens the row of that number). The
    // base takes none.
    virtual bool take_number(const QString& digits);

    // The optional status line and main table model; none by default.
    virtual QLabel* status_label() const { return nullptr; }
    virtual QAbstractItemModel* main_model() const { return nullptr; }

public slots:
    // Ctrl+E, the CSV command and every table's "Export CSV…" entry.
    virtual void export_csv();

signals:
    void closed(const QString& panel_id);
    // Command text to run in this panel's own dock, in place (row drill-downs, buttons).
    void command_requested(const QString& command);
    // Command text to run in a new dock (middle-click on a drill-down row, Ctrl+click).
    void command_requested_new(const QString& command);
    // Command text to run in this panel's own dock, from its container's navigation.
    void replace_requested(const QString& command);
    void title_changed(const QString& title);

protected:
    void set_mnemonic(const QString& mnemonic) { mnemonic_ = mnemonic; }
    void closeEvent(QCloseEvent* event) override;

    std::optional<SecuritySummary> security_;
    QStringList args_;

private:
    ApiClient& api_;
    QPointer<ApiClient> api_guard_;  // the client may be gone when a panel is destroyed late
    QString panel_id_;
    int generation_ = 0;
    QString mnemonic_;
    QShortcut* export_shortcut_ = nullptr;
    bool suspended_ = false;
    QList<QPointer<QObject>> suspended_timers_;  // the timers suspend stopped
};
