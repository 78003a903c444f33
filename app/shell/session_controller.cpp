#include "shell/session_controller.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "core/api_client.h"
#include "core/downloader.h"
#include "core/pref_sync.h"
#include "shell/relaunch.h"
#include "core/settings.h"
#include "core/translation.h"
#include "core/update_checker.h"
#include "core/usage_reporter.h"
#include "shell/account/login_dialog.h"
#include "core/wire.h"

namespace {

const QString CONN_OK = QStringLiteral("connOk");
const QString CONN_BAD = QStringLiteral("connBad");

QString signed_out_text(const QString& address)
{
    return QStringLiteral("%1 SIGNED OUT — type LOGIN ●").arg(address);
}

}  // namespace

SessionController::SessionController(ApiClient& api, QLabel* label, StatusFn show_status, PreferenceSync& prefs,
                                     ActivityReporter& activity, ReloadFn reload_panels, QWidget* dialog_parent,
                                     AccountSettings* store, QObject* parent)
    : QObject(parent),
      api_(&api),
      label_(label),
      show_status_(std::move(show_status)),
      prefs_(&prefs),
      activity_(&activity),
      reload_panels_(std::move(reload_panels)),
      dialog_parent_(dialog_parent),
      store_(store)
{
    api.register_(*this);
    connect(&api, &ApiClient::unauthorized, this, &SessionController::on_unauthorized);

    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(HEARTBEAT_MS);
    connect(heartbeat_, &QTimer::timeout, this, &SessionController::_heartbeat);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] { _probe(true); });
    last_answer_.start();
    connect(&api, &ApiClient::answered, this,
            [this](const QString& id, int, bool reached) { _on_answered(id == panel_id(), reached); });
}

SessionController::~SessionController()
{
    if (api_) api_->unregister(panel_id());
    delete login_dialog_.data();
    delete offer_box_.data();
    delete progress_.data();
}

LoginDialog* SessionController::login_dialog() const { return login_dialog_.data(); }
QMessageBox* SessionController::offer_box() const { return offer_box_.data(); }
QProgressDialog* SessionController::progress_dialog() const { return progress_.data(); }
Downloader* SessionController::downloader() const { return downloader_.data(); }
UpdateChecker* SessionController::update_checker() const { return checker_.data(); }

QString SessionController::server_address() const { return api_ ? api_->base_url() : QString(); }

void SessionController::_status(const QString& text)
{
    if (show_status_) show_status_(text, STATUS_MS);
}

// ---- The probe chain ------------------------------------------------------------------------

void SessionController::start()
{
    probe();
    QTimer::singleShot(UPDATE_CHECK_DELAY_MS, this, [this] { check_for_updates(); });
}

void SessionController::probe() { _probe(false); }

void SessionController::_probe(bool quiet)
{
    if (!api_ || shutting_down_) return;
    const quint64 chain = ++chain_;
    chain_running_ = true;
    health_checks_ = 0;
    retry_->stop();
    QPointer<SessionController> self(this);
    api_->get(
        *this, QStringLiteral("/health"),
        [self, chain](const Json& answer) {
            if (self) self->_health_ok(chain, answer);
        },
        [self, chain, quiet](const ApiError& error) {
            if (!self || chain != self->chain_) return;
            self->_go_offline();
            // The retries of an offline spell stay off the status bar.
            if (!quiet) self->_status(error.text());
            self->_chain_ended(false);
        });
}

// ---- The connection watch -------------------------------------------------------------------

void SessionController::_on_answered(bool own, bool reached)
{
    last_answer_.restart();
    if (!reached) {
        if (own) {
            // The probe chain or the heartbeat could not reach the server: it is gone.
            _go_offline();
            if (!chain_running_) _schedule_retry();
        } else {
            // A panel's request that timed out or lost its connection says little of the
            // server (one route may be slow while the rest answers): the health probe decides.
            _check_health();
        }
        return;
    }
    // Something got through while the label says offline: the server is back.
    if (conn_ == Conn::offline && !chain_running_) _probe(true);
}

void SessionController::_go_offline()
{
    heartbeat_->stop();
    recovering_ = true;
    if (conn_ == Conn::offline) return;
    conn_ = Conn::offline;
    _set_conn_bad(QStringLiteral("%1 OFFLINE ●").arg(server_address()));
}

void SessionController::_chain_ended(bool ok)
{
    chain_running_ = false;
    if (conn_ == Conn::offline) _schedule_retry();
    emit probes_finished(ok);
}

void SessionController::_schedule_retry()
{
    if (shutting_down_ || retry_->isActive()) return;
    retry_->start(retry_delay_ms_);
    retry_delay_ms_ = std::min(retry_delay_ms_ * 2, static_cast<int>(RETRY_MAX_MS));
}

void SessionController::_metadata_settled()
{
    // The chain got through after an offline spell: what failed for the network may load.
    if (!recovering_ || conn_ != Conn::ok) return;
    recovering_ = false;
    emit connection_restored();
}

void SessionController::_heartbeat()
{
    // Traffic of the panels tells as much; the probe is for a quiet terminal.
    if (last_answer_.elapsed() < HEARTBEAT_MS) return;
    _check_health();
}

void SessionController::_check_health()
{
    if (!api_ || shutting_down_ || conn_ != Conn::ok || chain_running_ || health_checks_ > 0) return;
    // Its outcome reaches the label through the answered signal (own request).
    ++health_checks_;
    QPointer<SessionController> self(this);
    const auto done = [self] {
        if (self) self->health_checks_ = std::max(0, self->health_checks_ - 1);
    };
    api_->get(*this, QStringLiteral("/health"), [done](const Json&) { done(); }, [done](const ApiError&) { done(); });
}

void SessionController::_health_ok(quint64 chain, const Json& answer)
{
    if (chain != chain_ || !api_) return;
    const QString version = wire::text_or_empty(answer, "version");
    server_version_ = version.isEmpty() ? QStringLiteral("?") : version;
    retry_delay_ms_ = RETRY_FIRST_MS;
    _set_conn_ok();

    QPointer<SessionController> self(this);
    api_->get(
        *this, QStringLiteral("/v1/auth/me"),
        [self, chain](const Json& me) {
            if (self) self->_me_ok(chain, me);
        },
        [self, chain](const ApiError& error) {
            if (!self || chain != self->chain_) return;
            // A 401 has already been handled centrally (label and sign-in dialog), and a lost
            // connection has turned the label offline already.
            if (error.status != 401 && self->conn_ != Conn::offline) {
                self->conn_ = Conn::error;
                self->_set_conn_bad(QStringLiteral("%1 %2 ●").arg(self->server_address(), error.text()));
            }
            self->_chain_ended(false);
        });
}

void SessionController::_me_ok(quint64 chain, const Json& answer)
{
    if (chain != chain_ || !api_) return;
    _set_conn_ok();

    if (const auto id = wire::integer(answer, "id"); id && prefs_) {
        QPointer<SessionController> self(this);
        prefs_->sign_in(*id, [self](const QVariantMap&, bool changed) {
            if (self) self->_prefs_applied(changed);
        });
    }
    if (activity_) activity_->start();

    const QString language = wire::text_or_empty(answer, "effective_language").trimmed();
    remember_language(language, store_);
    language_pending_ = translation::normalize(language) != translation::active();
    _announce_restart();

    QPointer<SessionController> self(this);
    api_->get(
        *this, QStringLiteral("/v1/meta"),
        [self, chain](const Json& meta) {
            if (!self || chain != self->chain_ || !self->api_) return;
            self->api_->set_meta(meta);
            self->_chain_ended(true);
            if (self) self->_metadata_settled();
        },
        [self, chain](const ApiError& error) {
            if (!self || chain != self->chain_) return;
            self->_status(QStringLiteral("meta: %1").arg(error.text()));
            self->_chain_ended(false);
            if (self) self->_metadata_settled();
        });
}

void SessionController::_prefs_applied(bool changed)
{
    appearance_pending_ = changed;
    _announce_restart();
}

void SessionController::_announce_restart()
{
    QString message;
    if (appearance_pending_ && language_pending_)
        message = QStringLiteral("signed in — this account's appearance and language apply on the next start");
    else if (appearance_pending_)
        message = QStringLiteral("signed in — this account's appearance applies on the next start");
    else if (language_pending_)
        message = QStringLiteral("signed in — this account's language applies on the next start");
    if (!message.isEmpty()) _status(t(message));
}

// ---- The connection label -------------------------------------------------------------------

void SessionController::_set_conn_ok()
{
    conn_ = Conn::ok;
    if (!heartbeat_->isActive()) heartbeat_->start();
    _set_conn(QStringLiteral("client v%1 · server v%2 ●").arg(QString::fromLatin1(CLIENT_VERSION), server_version_),
              CONN_OK);
}

void SessionController::_set_conn_bad(const QString& text) { _set_conn(text, CONN_BAD); }

void SessionController::_set_conn_neutral(const QString& text) { _set_conn(text, QString()); }

void SessionController::_set_conn(const QString& text, const QString& object_name)
{
    if (!label_) return;
    label_->setText(text);
    if (label_->objectName() == object_name) return;
    // The stylesheet selects on the object name: re-apply it so the new rule takes effect now.
    label_->setObjectName(object_name);
    label_->style()->unpolish(label_);
    label_->style()->polish(label_);
    label_->update();
}

// ---- Sign-in and sign-out -------------------------------------------------------------------

void SessionController::on_unauthorized()
{
    // The answers to the shut-down's own posts arrive after the window has gone.
    if (shutting_down_) return;
    conn_ = Conn::signed_out;
    heartbeat_->stop();
    _set_conn_bad(signed_out_text(server_address()));
    login();
}

void SessionController::shut_down()
{
    shutting_down_ = true;
    ++chain_;
    heartbeat_->stop();
    retry_->stop();
    // Nothing of the controller's may keep the process alive once its window has gone.
    if (login_dialog_) {
        LoginDialog* dialog = login_dialog_;
        login_dialog_ = nullptr;
        QObject::disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    if (offer_box_) {
        QMessageBox* box = offer_box_;
        offer_box_ = nullptr;
        QObject::disconnect(box, nullptr, this, nullptr);
        box->hide();
        box->deleteLater();
    }
}

void SessionController::login()
{
    if (shutting_down_) return;
    if (login_dialog_) {
        ++raises_;
        login_dialog_->raise();
        login_dialog_->activateWindow();
        return;
    }
    auto* dialog = new LoginDialog(server_address(), store_, dialog_parent_);
    ++dialogs_built_;
    login_dialog_ = dialog;
    QPointer<LoginDialog> guard(dialog);
    connect(dialog, &QDialog::accepted, this, [this, guard] {
        if (guard) _login_accepted(guard);
    });
    connect(dialog, &QDialog::finished, this, [this, guard] {
        if (guard) _login_dialog_closed(guard);
    });
    // Window-modal without blocking: the event loop runs on and answers keep arriving.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void SessionController::_login_accepted(LoginDialog* dialog)
{
    if (!api_) return;
    // The dialog has stored the new token sealed already.
    api_->reconfigure(dialog->api_url(), dialog->session_token());
    conn_ = Conn::connecting;
    retry_delay_ms_ = RETRY_FIRST_MS;
    _set_conn_neutral(t(QStringLiteral("connecting…")));
    probe();
    if (reload_panels_) reload_panels_();
    emit signed_in();
}

void SessionController::_login_dialog_closed(LoginDialog* dialog)
{
    if (login_dialog_ == dialog) login_dialog_ = nullptr;
    dialog->deleteLater();
}

void SessionController::logout()
{
    if (!api_) return;
    const QString address = server_address();
    const QString token = api_->token();
    // Probes still in flight fail at the reconfigure below; their answers change nothing.
    ++chain_;
    chain_running_ = false;
    retry_->stop();
    heartbeat_->stop();

    if (!token.isEmpty()) _revoke(address, token);
    clear_session(store_);
    if (prefs_) prefs_->sign_out();
    if (activity_) activity_->sign_out();
    api_->reconfigure(address, QString());
    // Open quote streams still carry the old token: they close now, whatever the server does
    // with the revocation.
    signed_out_since_start_ = true;
    conn_ = Conn::signed_out;
    _set_conn_bad(signed_out_text(address));
    emit signed_out();
    login();
}

void SessionController::_revoke(const QString& address, const QString& token)
{
    // A client of its own that still carries the old token; its 401 reaches no one.
    auto* client = new ApiClient(address, token, this);
    QPointer<ApiClient> guard(client);
    auto done = [guard] {
        // Closed after the delivery has returned, never from inside it.
        QTimer::singleShot(0, guard.data(), [guard] {
            if (!guard) return;
            guard->close();
            guard->deleteLater();
        });
    };
    client->post(
        *this, QStringLiteral("/v1/auth/logout"), [done](const Json&) { done(); },
        [done](const ApiError&) { done(); });
}

// ---- The update offer -----------------------------------------------------------------------

void SessionController::check_for_updates()
{
    if (checker_) return;
    checker_ = new UpdateChecker(server_address(), this);
    connect(checker_, &UpdateChecker::update_available, this, &SessionController::offer_update);
    checker_->start();
}

QString SessionController::offer_text(const QVariantMap& manifest)
{
    QString version = manifest.value(QStringLiteral("version")).toString().trimmed();
    // The manifest may write the version with a leading "v"; the offer writes its own.
    while (version.startsWith(QLatin1Char('v'))) version.remove(0, 1);
    QString text = QStringLiteral("Tavrel Terminal v%1 is available.").arg(version);
    const QString notes = manifest.value(QStringLiteral("notes")).toString();
    if (!notes.trimmed().isEmpty()) text += QStringLiteral("\n\n") + notes;
    text += QStringLiteral("\n\nInstall now? The terminal closes, updates and reopens on its own — there is "
                           "nothing further to click.");
    return text;
}

void SessionController::offer_update(const QVariantMap& manifest)
{
    // One offer or download at a time.
    if (offer_box_ || progress_) return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Update available"), offer_text(manifest),
                                QMessageBox::Yes | QMessageBox::No, dialog_parent_);
    box->setTextFormat(Qt::PlainText);  // the notes are the server's text
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    offer_box_ = box;
    QPointer<QMessageBox> guard(box);
    connect(box, &QDialog::finished, this, [this, guard, manifest] {
        if (!guard) return;
        const bool yes = guard->clickedButton() != nullptr && guard->clickedButton() == guard->button(QMessageBox::Yes);
        offer_box_ = nullptr;
        guard->deleteLater();
        if (yes) _start_download(manifest);
    });
    box->open();
}

void SessionController::_start_download(const QVariantMap& manifest)
{
    QString version = manifest.value(QStringLiteral("version")).toString().trimmed();
    while (version.startsWith(QLatin1Char('v'))) version.remove(0, 1);

    auto* dialog = new QProgressDialog(QStringLiteral("Downloading v%1…").arg(version), QStringLiteral("Cancel"), 0, 0,
                                       dialog_parent_);
    dialog->setWindowTitle(QStringLiteral("Tavrel Terminal update"));
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    progress_ = dialog;

    auto* download = new Downloader(manifest, this);
    downloader_ = download;

    connect(download, &Downloader::progress, this, [this](qint64 received, qint64 total) {
        if (!progress_ || total <= 0) return;
        // The bar counts in int: large byte counts are scaled down together.
        qint64 scale = 1;
        while (total / scale > INT_MAX) scale *= 1024;
        progress_->setMaximum(static_cast<int>(total / scale));
        progress_->setValue(static_cast<int>(std::min(received, total) / scale));
    });
    connect(download, &Downloader::finished, this, [this](const QString& path) {
        _end_download();
        run_installer_and_quit(path);
    });
    connect(download, &Downloader::failed, this, [this](const QString& message) {
        _end_download();
        _status(message);
    });
    // Cancel button, Escape or closing the dialog: the download stops between chunks, deletes
    // its partial file and reports nothing.
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        if (downloader_) downloader_->cancel();
        _end_download();
    });

    dialog->show();
    download->start();
}

void SessionController::_end_download()
{
    if (progress_) {
        QProgressDialog* dialog = progress_;
        progress_ = nullptr;
        // Closing a progress dialog emits canceled: nothing is listening any more.
        QObject::disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    if (downloader_) {
        Downloader* download = downloader_;
        downloader_ = nullptr;
        QObject::disconnect(download, nullptr, this, nullptr);
        download->deleteLater();
    }
}
