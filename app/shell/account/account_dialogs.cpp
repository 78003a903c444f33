/*
 * Builds the account forms and turns each into a JSON POST. A submit() shows the first problem it
 * finds in the status line and stops, or sends the fields through post(), which uses a new client
 * for each request; the password change goes through the shared client instead. Answers that start
 * a session end in take_session(), which keeps them and accepts the dialog, while errors end in
 * failed(), which leaves it open for another try. The submit button is disabled when a request
 * starts, so a callback that keeps the dialog open has to see that it is enabled again.
 */
#include "shell/account/account_dialogs.h"

#include "core/api_client.h"
#include "core/translation.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The sample address of the e-mail fields; not translated.
const QString SAMPLE_EMAIL = QStringLiteral("name@example.com");
// The code placeholder: two groups of four capitals; not translated.
const QString CODE_PLACEHOLDER = QStringLiteral("ABCD-EFGH");

// Translates first and fills in the number afterwards, so the translation is looked up with
// {count} still in the text. With a minimum of 8, "at least {count} characters" becomes "at least
// 8 characters".
QString with_count(const char* english)
{
    return t(QString::fromUtf8(english)).replace(QStringLiteral("{count}"),
                                                 QString::number(AccountDialog::MIN_PASSWORD));
}

// Characters, not UTF-16 units, so a password of emoji counts as many as it shows.
int char_count(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

// A trimmed name, or null when it is empty.
Json name_or_null(const QLineEdit* field)
{
    // A name of nothing but spaces counts as empty and is sent as null.
    const QString name = field->text().trimmed();
    if (name.isEmpty()) return Json(nullptr);
    return Json(name.toStdString());
}

Json text(const QString& s) { return Json(s.toStdString()); }

void make_code_field(QLineEdit* field)
{
    field->setPlaceholderText(CODE_PLACEHOLDER);
    // The hints guide on-screen keyboards and other input methods; they neither convert nor reject
    // what is typed.
    field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
}

}  // namespace

bool has_session_token(const Json& payload)
{
    const std::optional<QString> token = wire::text(payload, "token");
    return token && !token->isEmpty();
}

// ---------------------------------------------------------------------------------------

AccountDialog::AccountDialog(const QString& api_url, const char* title, const char* submit_text,
                             const char* intro, QWidget* parent)
    : QDialog(parent), api_url_(api_url)
{
    setWindowTitle(t(QString::fromUtf8(title)));
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    // An empty intro adds no label, so no blank line stands above the form; the password change
    // passes one.
    if (intro && *intro) {
        auto* intro_label = new QLabel(t(QString::fromUtf8(intro)), this);
        intro_label->setObjectName(QStringLiteral("intro"));
        intro_label->setWordWrap(true);
        intro_label->setTextFormat(Qt::PlainText);
        layout->addWidget(intro_label);
    }
    form_ = new QFormLayout();
    layout->addLayout(form_);

    // Server details and error texts land here: never interpreted as markup.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    buttons_ = new QHBoxLayout();
    buttons_->addStretch(1);
    submit_ = new QPushButton(t(QString::fromUtf8(submit_text)), this);
    submit_->setObjectName(QStringLiteral("submit"));
    submit_->setDefault(true);
    auto* cancel = new QPushButton(t(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take Enter
    // away from the submit button.
    cancel->setAutoDefault(false);
    buttons_->addWidget(submit_);
    buttons_->addWidget(cancel);
    layout->addLayout(buttons_);

    // submit() is pure virtual here. The call is made on a click, after construction, and so
    // reaches the derived dialog's version.
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

AccountDialog::~AccountDialog() = default;

QString AccountDialog::status_text() const { return status_->text(); }

void AccountDialog::set_status(const QString& text) { status_->setText(text); }

QLineEdit* AccountDialog::add_field(const QString& label, const char* name, bool masked,
                                    const QString& placeholder)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    if (masked) field->setEchoMode(QLineEdit::Password);
    if (!placeholder.isEmpty()) field->setPlaceholderText(placeholder);
    form_->addRow(label, field);
    return field;
}

// Starts a request that replaces the one before it. `on_success` must close the dialog or see to
// it that the submit button is enabled; on an error failed() does so.
void AccountDialog::post(const QString& path, const Json& body, std::function<void(const Json&)> on_success,
                         const QString& busy_text)
{
    // Done before the old client is closed, so that an answer to the earlier request is no longer
    // taken for the current one.
    requester_.bump();
    if (client_) {
        client_->close();
        // Deletion waits for the event loop, so the old client is not destroyed in the middle of a
        // call that may still be using it.
        client_->deleteLater();
    }
    submit_->setEnabled(false);
    set_status(busy_text);
    client_ = new ApiClient(api_url_, QString(), this);
    client_->post(requester_, path, body, std::move(on_success), [this](const ApiError& e) { failed(e); });
}

void AccountDialog::failed(const ApiError& error)
{
    submit_->setEnabled(true);
    // The server's own explanation comes first; the general error text is used when there is none.
    set_status(error.detail.isEmpty() ? error.text() : error.detail);
}

void AccountDialog::take_session(const Json& answer)
{
    if (!has_session_token(answer)) {
        submit_->setEnabled(true);
        set_status(t(QStringLiteral("the server answered without a session token")));
        return;
    }
    // Copied, because the answer is only borrowed for the callback, and stored before accept(),
    // since whoever waits for the dialog reads payload() once it has been accepted.
    payload_ = std::make_unique<Json>(answer);
    accept();
}

// Reports one problem at a time, length before mismatch. Four emoji may take 8 UTF-16 units but
// count as 4 characters, so they are refused as too short.
bool AccountDialog::check_new_password(const QString& password, const QString& confirmation)
{
    if (char_count(password) < MIN_PASSWORD) {
        set_status(with_count("password must be at least {count} characters"));
        return false;
    }
    if (password != confirmation) {
        set_status(t(QStringLiteral("the two passwords do not match")));
        return false;
    }
    return true;
}

// Drops the request under way when the window is closed. The client is closed but not deleted
// here; it is a child of the dialog and goes with it.
void AccountDialog::closeEvent(QCloseEvent* event)
{
    requester_.bump();
    if (client_) client_->close();
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------------------------------

RegisterDialog::RegisterDialog(const QString& api_url, QWidget* parent)
    : AccountDialog(api_url, TITLE, SUBMIT, INTRO, parent)
{
    email_ = add_field(t(QStringLiteral("Email")), "email", false, SAMPLE_EMAIL);
    name_ = add_field(t(QStringLiteral("Name")), "name", false,
                      t(QStringLiteral("optional — what the terminal calls you")));
    password_ = add_field(t(QStringLiteral("Password")), "password", true,
                          with_count("at least {count} characters"));
    confirm_ = add_field(t(QStringLiteral("Confirm")), "confirm", true, t(QStringLiteral("again")));
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

void RegisterDialog::submit()
{
    const QString email = email_->text().trimmed();
    // Only the @ is checked here; any further judgement of the address is left to the server.
    // Returning the void call shows the message and leaves in one statement.
    if (!email.contains(u'@')) return set_status(t(QStringLiteral("enter your email address")));
    if (!check_new_password(password_->text(), confirm_->text())) return;
    Json body = Json::object();
    body["email"] = text(email);
    // Sent exactly as typed, unlike the address: spaces at either end are part of the password.
    body["password"] = text(password_->text());
    body["display_name"] = name_or_null(name_);
    // Registering starts no session, so payload() stays null. The address is captured by value,
    // because the field can still be edited while the request is under way and the caller needs
    // the one that was registered.
    post(QStringLiteral("/v1/auth/register"), body,
         [this, email](const Json&) {
             registered_email_ = email;
             accept();
         },
         t(QStringLiteral("creating your account…")));
}

// ---------------------------------------------------------------------------------------

JoinDialog::JoinDialog(const QString& api_url, const QString& email, QWidget* parent)
    : AccountDialog(api_url, TITLE, SUBMIT, INTRO, parent)
{
    email_ = add_field(t(QStringLiteral("Email")), "email", false,
                       t(QStringLiteral("the address the invitation was sent to")));
    // The given address is only a starting value; submit() reads the field again.
    email_->setText(email);
    code_ = add_field(t(QStringLiteral("Code")), "code");
    make_code_field(code_);
    name_ = add_field(t(QStringLiteral("Name")), "name", false,
                      t(QStringLiteral("optional — what the terminal calls you")));
    password_ = add_field(t(QStringLiteral("Password")), "password", true,
                          with_count("at least {count} characters"));
    confirm_ = add_field(t(QStringLiteral("Confirm")), "confirm", true, t(QStringLiteral("again")));
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

void JoinDialog::submit()
{
    const QString email = email_->text().trimmed();
    const QString code = code_->text().trimmed();
    if (!email.contains(u'@')) return set_status(t(QStringLiteral("enter the address the invitation was sent to")));
    if (code.isEmpty()) return set_status(t(QStringLiteral("enter the code from your invitation")));
    if (!check_new_password(password_->text(), confirm_->text())) return;
    Json body = Json::object();
    body["email"] = text(email);
    body["code"] = text(code);
    body["password"] = text(password_->text());
    body["display_name"] = name_or_null(name_);
    // Unlike registering, this answer must carry a session token, or take_session() reports a
    // failure and keeps the dialog open.
    post(QStringLiteral("/v1/auth/accept-invite"), body, [this](const Json& a) { take_session(a); },
         t(QStringLiteral("joining…")));
}

// ---------------------------------------------------------------------------------------

VerifyDialog::VerifyDialog(const QString& api_url, const QString& email, QWidget* parent)
    : AccountDialog(api_url, TITLE, SUBMIT, INTRO, parent)
{
    email_ = add_field(t(QStringLiteral("Email")), "email", false, SAMPLE_EMAIL);
    email_->setText(email);
    code_ = add_field(t(QStringLiteral("Code")), "code");
    make_code_field(code_);
    connect(code_, &QLineEdit::returnPressed, this, [this] { submit(); });

    auto* resend = new QPushButton(t(QStringLiteral("Send it again")), this);
    resend->setObjectName(QStringLiteral("resend"));
    resend->setAutoDefault(false);
    // The row holds the stretch at 0, submit at 1 and Cancel at 2, so index 1 puts this button
    // just left of submit.
    button_row()->insertWidget(1, resend);
    connect(resend, &QPushButton::clicked, this, [this] { _resend(); });
    // With an address already given, the code is what is left to type.
    if (!email.trimmed().isEmpty()) code_->setFocus();
}

void VerifyDialog::submit()
{
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) return set_status(t(QStringLiteral("enter the code from your inbox")));
    Json body = Json::object();
    body["email"] = text(email_->text().trimmed());
    body["code"] = text(code);
    post(QStringLiteral("/v1/auth/verify"), body, [this](const Json& a) { take_session(a); },
         t(QStringLiteral("confirming…")));
}

// Shares post() with submit(), so either request replaces the other. post() disables the submit
// button before it returns, which is why the button is enabled after that call and not before it.
void VerifyDialog::_resend()
{
    Json body = Json::object();
    body["email"] = text(email_->text().trimmed());
    post(QStringLiteral("/v1/auth/resend-verification"), body,
         [this](const Json&) {
             submit_button()->setEnabled(true);
             set_status(t(QStringLiteral("sent — check your inbox again")));
         },
         t(QStringLiteral("sending…")));
    // A code may be submitted while the resend is under way; that submit replaces the
    // resend's client, and its answer is dropped.
    submit_button()->setEnabled(true);
}

// ---------------------------------------------------------------------------------------

ResetDialog::ResetDialog(const QString& api_url, const QString& email, QWidget* parent)
    : AccountDialog(api_url, TITLE, SUBMIT, INTRO, parent)
{
    email_ = add_field(t(QStringLiteral("Email")), "email", false, SAMPLE_EMAIL);
    email_->setText(email);
    code_ = add_field(t(QStringLiteral("Code")), "code");
    make_code_field(code_);
    password_ = add_field(t(QStringLiteral("New password")), "new_password", true,
                          with_count("at least {count} characters"));
    // Hides the label along with the field. The rows have to exist first, so this follows the
    // add_field calls.
    form()->setRowVisible(code_, false);
    form()->setRowVisible(password_, false);
    connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

// One button serves two steps, chosen by code_sent_: first it asks for a code, then it sends the
// code with the new password. The address is read and checked in both, as its field stays
// editable.
void ResetDialog::submit()
{
    const QString email = email_->text().trimmed();
    if (!email.contains(u'@')) return set_status(t(QStringLiteral("enter your email address")));
    Json body = Json::object();
    body["email"] = text(email);
    if (!code_sent_) {
        post(QStringLiteral("/v1/auth/forgot"), body, [this](const Json&) { _code_sent(); },
             t(QStringLiteral("sending…")));
        return;
    }
    // There is no confirmation field in this dialog, so only the length is checked, by the same
    // count as in check_new_password().
    if (char_count(password_->text()) < MIN_PASSWORD)
        return set_status(with_count("password must be at least {count} characters"));
    body["code"] = text(code_->text().trimmed());
    body["password"] = text(password_->text());
    post(QStringLiteral("/v1/auth/reset"), body, [this](const Json& a) { take_session(a); },
         t(QStringLiteral("resetting…")));
}

void ResetDialog::_code_sent()
{
    // From here on submit() takes its second step. Nothing sets the flag back, so asking for
    // another code takes a new dialog.
    code_sent_ = true;
    submit_button()->setEnabled(true);
    submit_button()->setText(t(QStringLiteral("Reset password")));
    form()->setRowVisible(code_, true);
    form()->setRowVisible(password_, true);
    set_status(t(QStringLiteral("if that address has an account, a code is on its way — it is good for one hour")));
    // Comes after the row is shown, because a hidden field cannot take the focus.
    code_->setFocus();
}

// ---------------------------------------------------------------------------------------

ChangePasswordDialog::ChangePasswordDialog(ApiClient& shared, QWidget* parent)
    : AccountDialog(shared.base_url(), TITLE, SUBMIT, "", parent), shared_(&shared)
{
    current_ = add_field(t(QStringLiteral("Current password")), "current", true);
    password_ = add_field(t(QStringLiteral("New password")), "new_password", true,
                          with_count("at least {count} characters"));
    confirm_ = add_field(t(QStringLiteral("Confirm")), "confirm", true);
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

// Covers a dialog destroyed without passing through done(): the callbacks given to the shared
// client hold `this` and must not outlive it.
ChangePasswordDialog::~ChangePasswordDialog() { leave_client(); }

void ChangePasswordDialog::leave_client()
{
    // shared_ is a QPointer and turns null when the client is destroyed first, in which case there
    // is nothing left to leave.
    if (shared_) shared_->unregister(requester_.panel_id());
}

void ChangePasswordDialog::submit()
{
    if (!check_new_password(password_->text(), confirm_->text())) return;
    if (!shared_) return set_status(ApiError{std::nullopt, QStringLiteral("client closed")}.text());
    // These steps repeat what post() does for the other dialogs. post() itself cannot be used,
    // since it would send the request through a client without the session's token.
    requester_.bump();
    submit_button()->setEnabled(false);
    set_status(t(QStringLiteral("changing…")));
    Json body = Json::object();
    body["current_password"] = text(current_->text());
    body["new_password"] = text(password_->text());
    // On success take_session() accepts, which runs done() and so leaves the shared client from
    // inside this callback. The new session is already in payload() by then.
    shared_->post(requester_, QStringLiteral("/v1/auth/change-password"), body,
                  [this](const Json& a) { take_session(a); }, [this](const ApiError& e) { failed(e); });
}

// Both accept() and reject() end here, so success and Cancel take the same way out. The client is
// left before the base call, which emits the finishing signals and may thereby run the owner's
// code.
void ChangePasswordDialog::done(int result)
{
    requester_.bump();
    leave_client();
    AccountDialog::done(result);
}
