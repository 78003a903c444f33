/*
 * Collects an e-mail address and password, posts them to the login endpoint and turns the answer
 * into a saved session before the dialog accepts. Every road to a session ends in accept_session:
 * the dialog's own login arrives there through _login_ok, and the reset, join and verify dialogs
 * hand over their payload. Registration yields only an address, so _register passes it on to
 * _verify. The health request runs beside this from the constructor on and changes nothing but the
 * server line. Each request carries a requester id, and bumping that id makes its outstanding
 * answers stale.
 */
#include "shell/account/login_dialog.h"

#include "core/api_client.h"
#include "core/settings.h"
#include "core/palette.h"
#include "core/translation.h"
#include "shell/account/account_dialogs.h"
#include "widgets/look.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The sample address of the e-mail field; not translated.
const QString SAMPLE_EMAIL = QStringLiteral("name@example.com");

// Works on its own copy of the text and replaces every {name} in it; a text without that
// placeholder comes back unchanged. With nested calls the outer one also searches what the inner
// one put in, so a value that comes from the server goes in last.
QString fill(QString text, const QString& name, const QString& value)
{
    return text.replace(u'{' + name + u'}', value);
}

}  // namespace

namespace signin {

void fit_link_button(QPushButton* button)
{
    // The style sizes a borderless button for its text alone, while the application's button
    // padding still applies and the stylesheet font draws wider than the metrics the button
    // reports: leave room for both so neither end is clipped.
    button->ensurePolished();
    // Multiplies before dividing because this is integer arithmetic: 5 / 4 on its own would be 1.
    // An advance of 100 px gives 125 + 24 + 4 = 153 px. The result depends only on the text and
    // font, so repeated calls do not add up.
    const int advance = button->fontMetrics().horizontalAdvance(button->text());
    button->setMinimumWidth(advance * 5 / 4 + 2 * 12 + 4);
}

QPushButton* link_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    // A push button inside a dialog is auto-default unless told otherwise, and a focused link
    // would then take Enter away from the sign-in button.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    set_look(button, LOOK_LINK);
    fit_link_button(button);
    return button;
}

QString anchor(const QString& url, const QString& text)
{
    // The three-argument form of arg fills all places in one pass, so a percent sequence inside
    // the escaped address is not taken for another placeholder.
    return QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%3</a>")
        .arg(url.toHtmlEscaped(), WHITE.toHtmlEscaped(), text.toHtmlEscaped());
}

}  // namespace signin

// Construction already starts the health request, even if the dialog is never shown. The widgets
// are children of the dialog and go with it; the store may be null and is only passed on to
// save_session.
LoginDialog::LoginDialog(const QString& api_url, AccountSettings* store, QWidget* parent)
    : QDialog(parent), api_url_(api_url), store_(store),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setWindowTitle(t(QStringLiteral("Sign in")));
    setModal(true);

    // The dialog's minimum follows its contents, 400 px at the least: a row that grows once
    // the dialog is up (the confirm link appearing, longer texts in another language) widens
    // the dialog instead of pushing its links into one another.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // In a vertical layout a strut sets a least width without taking up a row.
    layout->addStrut(400);

    // The server's version and transport errors are shown as they come: plain text.
    server_ = new QLabel(fill(t(QStringLiteral("{url} · checking…")), QStringLiteral("url"), api_url_), this);
    server_->setObjectName(QStringLiteral("server"));
    server_->setWordWrap(true);
    server_->setTextFormat(Qt::PlainText);
    layout->addWidget(server_);

    // Created without a parent: addLayout below hands ownership to the outer layout, as it does
    // for the link and button rows.
    auto* form = new QFormLayout();
    email_ = new QLineEdit(this);
    email_->setObjectName(QStringLiteral("email"));
    email_->setPlaceholderText(SAMPLE_EMAIL);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(t(QStringLiteral("password")));
    form->addRow(t(QStringLiteral("Email")), email_);
    form->addRow(t(QStringLiteral("Password")), password_);
    layout->addLayout(form);

    auto* links = new QHBoxLayout();
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(12);
    auto* forgot = signin::link_button(t(QStringLiteral("Forgot password?")), this);
    forgot->setObjectName(QStringLiteral("forgot"));
    confirm_link_ = signin::link_button(t(QStringLiteral("Confirm email…")), this);
    confirm_link_->setObjectName(QStringLiteral("confirm_link"));
    // Stays hidden until _login_failed meets a 403 that speaks of confirming. Nothing hides it
    // again, so it then remains for the life of the dialog.
    confirm_link_->hide();
    auto* join = signin::link_button(t(QStringLiteral("Have an invitation?")), this);
    join->setObjectName(QStringLiteral("join"));
    auto* create = signin::link_button(t(QStringLiteral("Create account…")), this);
    create->setObjectName(QStringLiteral("create"));
    links->addWidget(forgot);
    links->addWidget(confirm_link_);
    links->addStretch(1);
    links->addWidget(join);
    links->addWidget(create);
    layout->addLayout(links);

    // The sentence is escaped before the anchors go in; escaping afterwards would show their tags
    // as text. Escaping leaves braces alone, so the placeholders survive it.
    QString web = t(QStringLiteral("On the web at {site}: {signup} or {forgot}.")).toHtmlEscaped();
    web = fill(web, QStringLiteral("site"),
               signin::anchor(QString::fromLatin1(WEBSITE_HOME), QString::fromLatin1(WEBSITE_HOST)));
    web = fill(web, QStringLiteral("signup"),
               signin::anchor(QString::fromLatin1(WEBSITE_SIGNUP), t(QStringLiteral("create an account"))));
    web = fill(web, QStringLiteral("forgot"),
               signin::anchor(QString::fromLatin1(WEBSITE_FORGOT), t(QStringLiteral("reset your password"))));
    web_ = new QLabel(web, this);
    web_->setObjectName(QStringLiteral("web"));
    web_->setTextFormat(Qt::RichText);
    web_->setWordWrap(true);
    // With this off, a click raises linkActivated and passes through open_link; with it on, the
    // label would open the address itself and skip that check.
    web_->setOpenExternalLinks(false);
    web_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(web_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    // The status line can carry error text from the server, which must not be read as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    sign_in_ = new QPushButton(t(QStringLiteral("Sign in")), this);
    sign_in_->setObjectName(QStringLiteral("sign_in"));
    sign_in_->setDefault(true);
    auto* cancel = new QPushButton(t(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(sign_in_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(sign_in_, &QPushButton::clicked, this, [this] { _sign_in(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the password field signs in; Enter in the e-mail field moves on and the
    // dialog's own Enter handling then presses the default button.
    connect(password_, &QLineEdit::returnPressed, this, [this] { _sign_in(); });
    connect(email_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
    connect(forgot, &QPushButton::clicked, this, [this] { _forgot(); });
    connect(confirm_link_, &QPushButton::clicked, this, [this] { _verify(email_->text().trimmed()); });
    connect(join, &QPushButton::clicked, this, [this] { _join(); });
    connect(create, &QPushButton::clicked, this, [this] { _register(); });
    connect(web_, &QLabel::linkActivated, this, [this](const QString& link) { open_link(link); });

    // A client apart from the sign-in one, because _sign_in closes and replaces its client on
    // every new attempt.
    health_client_ = new ApiClient(api_url_, QString(), this);
    health_client_->get(
        health_requester_, QStringLiteral("/health"), [this](const Json& a) { _health_ok(a); },
        [this](const ApiError& e) { _health_bad(e); });
    email_->setFocus();
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::server_line() const { return server_->text(); }

QString LoginDialog::status_text() const { return status_->text(); }

void LoginDialog::open_link(const QString& link)
{
    // Only the build's own pages are ever opened from here.
    const QUrl url(link);
    for (const char* page : {WEBSITE_HOME, WEBSITE_SIGNUP, WEBSITE_FORGOT}) {
        // The whole address is compared, so one of these pages with a query added matches nothing
        // and the click is dropped silently.
        if (url == QUrl(QString::fromLatin1(page))) {
            // set_url_opener accepts an empty function, and calling one would throw
            // std::bad_function_call.
            if (opener_) opener_(url);
            return;
        }
    }
}

void LoginDialog::_health_ok(const Json& answer)
{
    // An answer without a usable version still proves the server reachable, so it is shown as "v?"
    // and not as an error.
    const QString version = wire::text_or_number(answer, "version").value_or(QStringLiteral("?"));
    server_->setText(fill(fill(t(QStringLiteral("{url} · server v{version}")), QStringLiteral("url"), api_url_),
                          QStringLiteral("version"), version));
}

// Only the line of text changes: signing in stays possible, and its own request reports its own
// failure.
void LoginDialog::_health_bad(const ApiError& error)
{
    server_->setText(fill(fill(t(QStringLiteral("{url} · unreachable ({error})")), QStringLiteral("url"), api_url_),
                          QStringLiteral("error"), error.text()));
}

void LoginDialog::_sign_in()
{
    const QString email = email_->text().trimmed();
    // Taken untrimmed, unlike the e-mail address, since blanks can be part of a password.
    const QString password = password_->text();
    if (email.isEmpty() || password.isEmpty()) {
        status_->setText(t(QStringLiteral("enter email and password")));
        return;
    }
    // Makes the answer of an earlier attempt stale before its client is closed. The old client is
    // left to deleteLater, so it is not destroyed in the middle of a call of its own.
    requester_.bump();
    if (sign_in_client_) {
        sign_in_client_->close();
        sign_in_client_->deleteLater();
    }
    // Disabling the button also keeps Enter in the password field from signing in twice: the
    // field's signal has already led here when the dialog's Enter handling reaches the default
    // button.
    sign_in_->setEnabled(false);
    status_->setText(t(QStringLiteral("signing in…")));
    sign_in_client_ = new ApiClient(api_url_, QString(), this);
    Json body = Json::object();
    // The e-mail address travels under the key "username". toStdString yields UTF-8, the encoding
    // the JSON library requires of its strings.
    body["username"] = email.toStdString();
    body["password"] = password.toStdString();
    sign_in_client_->post(
        requester_, QStringLiteral("/v1/auth/login"), body, [this](const Json& a) { _login_ok(a); },
        [this](const ApiError& e) { _login_failed(e); });
}

void LoginDialog::accept_session(const Json& payload)
{
    // Checked before any member is written, so a refused payload leaves the earlier session fields
    // as they were.
    if (!has_session_token(payload)) {
        sign_in_->setEnabled(true);
        status_->setText(t(QStringLiteral("the server answered without a session token")));
        return;
    }
    session_token_ = wire::text_or_empty(payload, "token");
    username_ = wire::text_or_empty(payload, "username");
    // A missing flag counts as no administrator.
    is_admin_ = wire::boolean(payload, "is_admin").value_or(false);
    // Saved before accept, so that whoever waits for the dialog to finish finds the token already
    // handed to the store.
    save_session(session_token_, store_);
    accept();
}

void LoginDialog::_login_ok(const Json& answer)
{
    sign_in_->setEnabled(true);
    accept_session(answer);
}

void LoginDialog::_login_failed(const ApiError& error)
{
    sign_in_->setEnabled(true);
    // A failure without an HTTP status becomes 0, matches none of the cases and ends in the
    // general error text.
    const int status = error.status.value_or(0);
    if (status == 401) {
        status_->setText(t(QStringLiteral("invalid email or password")));
    } else if (status == 403 && error.detail.contains(QStringLiteral("confirm"), Qt::CaseInsensitive)) {
        // The server's own wording selects this case: a detail with "confirm" in any letter case
        // reveals the link, while another 403 falls through to the general text.
        status_->setText(error.detail);
        confirm_link_->show();
    } else if (status == 429) {
        status_->setText(fill(t(QStringLiteral("too many attempts — {detail}")), QStringLiteral("detail"), error.detail));
    } else {
        status_->setText(error.text());
    }
    password_->selectAll();
    password_->setFocus();
}

void LoginDialog::_forgot()
{
    ResetDialog dialog(api_url_, email_->text().trimmed(), this);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The payload belongs to the dialog on the stack, so it is used before that dialog goes out of
    // scope. Accepted without a payload changes nothing.
    if (dialog.exec() == QDialog::Accepted && dialog.payload()) accept_session(*dialog.payload());
}

void LoginDialog::_register()
{
    // The inner block destroys the registration dialog before the verification dialog opens.
    // Cancelling returns early and leaves the e-mail field untouched.
    QString address;
    {
        RegisterDialog dialog(api_url_, this);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted) return;
        address = dialog.registered_email();
    }
    email_->setText(address);
    _verify(address);
}

void LoginDialog::_join()
{
    JoinDialog dialog(api_url_, email_->text().trimmed(), this);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() == QDialog::Accepted && dialog.payload()) accept_session(*dialog.payload());
}

void LoginDialog::_verify(const QString& address)
{
    VerifyDialog dialog(api_url_, address, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() == QDialog::Accepted && dialog.payload()) accept_session(*dialog.payload());
}

// Link buttons are recognised by being flat and direct children of the dialog; a link placed
// inside a nested widget would not be resized here.
void LoginDialog::showEvent(QShowEvent* event)
{
    // Shown, the buttons carry the application's stylesheet font: size the links for it.
    for (QPushButton* link : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (link->isFlat()) signin::fit_link_button(link);
    // Recomputes the layout with the new link widths first, so the size hint below is current. The
    // dialog is only widened, and its height is kept.
    layout()->activate();
    if (width() < minimumSizeHint().width()) resize(minimumSizeHint().width(), height());
    QDialog::showEvent(event);
}

void LoginDialog::closeEvent(QCloseEvent* event)
{
    // Both ids are bumped before the clients close, so a callback that closing sets off already
    // belongs to an older generation.
    requester_.bump();
    health_requester_.bump();
    if (health_client_) health_client_->close();
    if (sign_in_client_) sign_in_client_->close();
    QDialog::closeEvent(event);
}
