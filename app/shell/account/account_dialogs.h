#pragma once
// The small modal dialogs of the account errands: create an account, confirm an address
// with a mailed code, join with an invitation, reset a forgotten password, and change the
// password while signed in. One form, one status line, one submit button and one request in
// flight each. The dialogs whose endpoint starts a session keep the answer in payload()
// and accept, so the sign-in dialog can sign in with it.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "core/json.h"
#include "core/requester.h"

class ApiClient;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
struct ApiError;

// Whether an answer carries a session: a non-empty text `token`.
bool has_session_token(const Json& payload);

// The shared base: title, intro, form, status line, submit and Cancel.
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    // The shortest password accepted, counted in characters.
    static constexpr int MIN_PASSWORD = 8;

    ~AccountDialog() override;

    QString api_url() const { return api_url_; }
    // The session answer after a session-issuing success, else nullptr.
    const Json* payload() const { return payload_.get(); }
    const Requester& requester() const { return requester_; }
    QString status_text() const;
    QPushButton* submit_button() const { return submit_; }

    // Each dialog's own checks and request.
    virtual void submit() = 0;

protected:
    AccountDialog(const QString& api_url, const char* title, const char* submit_text,
                  const char* intro, QWidget* parent);

    QFormLayout* form() const { return form_; }
    QHBoxLayout* button_row() const { return buttons_; }
    void set_status(const QString& text);

    // A new line edit with its object name; masked for passwords.
    QLineEdit* add_field(const QString& label, const char* name, bool masked = false,
                         const QString& placeholder = QString());

    // Sends `body` to `path` through a fresh token-less client (closing the previous one).
    void post(const QString& path, const Json& body, std::function<void(const Json&)> on_success,
              const QString& busy_text);
    void failed(const ApiError& error);
    // Keeps a session answer and accepts; an answer without a token is a failure.
    void take_session(const Json& answer);
    // The length and confirmation checks shared by the dialogs that set a password.
    bool check_new_password(const QString& password, const QString& confirmation);

    void closeEvent(QCloseEvent* event) override;

    RequesterId requester_{QStringLiteral("account:")};
    QString api_url_;
    std::unique_ptr<Json> payload_;
    ApiClient* client_ = nullptr;

private:
    QFormLayout* form_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* submit_ = nullptr;
};

class RegisterDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr char TITLE[] = "Create account";
    static constexpr char SUBMIT[] = "Create account";
    static constexpr char INTRO[] =
        "We will email you an eight-character code to confirm the address. Type it on the next "
        "screen and you are in.";

    explicit RegisterDialog(const QString& api_url, QWidget* parent = nullptr);
    // The trimmed address, once accepted.
    QString registered_email() const { return registered_email_; }
    void submit() override;

private:
    QLineEdit* email_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    QString registered_email_;
};

class JoinDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr char TITLE[] = "Join with an invitation";
    static constexpr char SUBMIT[] = "Join";
    static constexpr char INTRO[] =
        "Type the code from your invitation email, the address it was sent to, and a password "
        "of your choosing. You will be signed in straight away.";

    explicit JoinDialog(const QString& api_url, const QString& email = QString(), QWidget* parent = nullptr);
    void submit() override;

private:
    QLineEdit* email_;
    QLineEdit* code_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* confirm_;
};

class VerifyDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr char TITLE[] = "Confirm your email";
    static constexpr char SUBMIT[] = "Confirm";
    static constexpr char INTRO[] = "Check your inbox for an eight-character code and type it here.";

    VerifyDialog(const QString& api_url, const QString& email, QWidget* parent = nullptr);
    void submit() override;
    void _resend();

private:
    QLineEdit* email_;
    QLineEdit* code_;
};

class ResetDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr char TITLE[] = "Reset password";
    static constexpr char SUBMIT[] = "Send code";
    static constexpr char INTRO[] =
        "Enter your email and we will send a code. Nothing changes until you use it.";

    explicit ResetDialog(const QString& api_url, const QString& email = QString(), QWidget* parent = nullptr);
    void submit() override;
    bool code_sent() const { return code_sent_; }

private:
    void _code_sent();

    QLineEdit* email_;
    QLineEdit* code_;
    QLineEdit* password_;
    bool code_sent_ = false;
};

// Posts through the shared, signed-in client; it never closes that client, and leaves it
// when it finishes or is destroyed so that a late answer cannot reach it.
class ChangePasswordDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr char TITLE[] = "Change password";
    static constexpr char SUBMIT[] = "Change password";

    explicit ChangePasswordDialog(ApiClient& shared, QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;
    void submit() override;

    void done(int result) override;

private:
    void leave_client();

    QPointer<ApiClient> shared_;
    QLineEdit* current_;
    QLineEdit* password_;
    QLineEdit* confirm_;
};
