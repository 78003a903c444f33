#pragma once
// The sign-in screen. The e-mail address (or an older user name) and the password go to
// POST /v1/auth/login through a token-less client of the dialog's own, so a refused sign-in
// never touches the shared client; the answer's token is stored sealed before the dialog
// accepts. The server address is shown read-only with its health. Side routes lead to the
// account dialogs, and each of them that ends with a session signs in the same way.
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

#include "core/json.h"
#include "core/requester.h"

class AccountSettings;
class ApiClient;
class QLabel;
class QLineEdit;
class QPushButton;
struct ApiError;

// The website: fixed addresses of the build, never derived from the server address (which
// TERMINAL_API_URL can move; a sign-up link that followed it could send a user to type a new
// password wherever that points).
inline constexpr char WEBSITE_HOST[] = "tavrel.net";
inline constexpr char WEBSITE_HOME[] = "https://tavrel.net";
inline constexpr char WEBSITE_SIGNUP[] = "https://tavrel.net/signup";
inline constexpr char WEBSITE_FORGOT[] = "https://tavrel.net/forgot";

namespace signin {
// A flat, borderless push button with underlined text and the pointing-hand cursor.
QPushButton* link_button(const QString& text, QWidget* parent);
// Gives a link button room for its text in the font it has now.
void fit_link_button(QPushButton* button);
// A link for rich text in the body-text colour (nothing sets a palette, and an unstyled link
// would take the system's link colour); `text` is escaped here.
QString anchor(const QString& url, const QString& text);
}  // namespace signin

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Opens a website link; QDesktopServices by default, replaceable (tests open no browser).
    using UrlOpener = std::function<void(const QUrl&)>;

    LoginDialog(const QString& api_url, AccountSettings* store = nullptr, QWidget* parent = nullptr);
    ~LoginDialog() override;

    QString api_url() const { return api_url_; }
    QString session_token() const { return session_token_; }
    QString username() const { return username_; }
    bool is_admin() const { return is_admin_; }

    const Requester& requester() const { return requester_; }
    void set_url_opener(UrlOpener opener) { opener_ = std::move(opener); }

    // Takes the session of a SessionPayload, saves the token sealed and accepts. An answer
    // without a token is a failed sign-in: the status line says so and the dialog stays.
    void accept_session(const Json& payload);

    void _sign_in();
    void _forgot();
    void _register();
    void _join();
    void _verify(const QString& address);

    // What the dialog shows, for the shell and the tests.
    QString server_line() const;
    QString status_text() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _health_ok(const Json& answer);
    void _health_bad(const ApiError& error);
    void _login_ok(const Json& answer);
    void _login_failed(const ApiError& error);
    void open_link(const QString& link);

    RequesterId requester_{QStringLiteral("login:")};
    // The health line's own identity: a sign-in bumping the dialog's generation must not
    // drop the health answer still on its way.
    RequesterId health_requester_{QStringLiteral("login:")};
    QString api_url_;
    AccountSettings* store_ = nullptr;
    QString session_token_;
    QString username_;
    bool is_admin_ = false;

    ApiClient* health_client_ = nullptr;
    ApiClient* sign_in_client_ = nullptr;
    UrlOpener opener_;

    QLabel* server_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* confirm_link_ = nullptr;
    QLabel* web_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* sign_in_ = nullptr;
};
