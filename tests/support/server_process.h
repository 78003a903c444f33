#pragma once
// Starts terminal-server on a free loopback port with a private data folder and stops it.
#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class ServerProcess {
public:
    // The reading every test's stand-in starts its clock at unless the test passes a
    // "--clock" of its own: Wednesday 18 November 2026, 15:00 UTC, an ordinary trading day
    // with every market of Europe and the Americas in session (Asia's closed), away from a
    // month's, a quarter's and a year's ends and from daylight-saving changes.
    static QDateTime suite_clock();

    // extra_args are passed after "--port 0 --data DIR --demo-account"; "--clock" and
    // suite_clock() are added unless they hold a "--clock" of their own.
    explicit ServerProcess(const QStringList& extra_args = {});
    ~ServerProcess();

    // Starts the server and waits for its address and demo account lines. False on failure.
    bool start(int timeout_ms = 15000);
    void stop();
    // Stops the server and starts it again on the same port over the same data folder, as a
    // server that died and came back. False when it did not come back on that port.
    bool restart(int timeout_ms = 15000);

    QString base_url() const { return base_url_; }
    quint16 port() const { return port_; }
    QString data_dir() const { return data_dir_->path(); }
    QString demo_email() const { return demo_email_; }
    QString demo_password() const { return demo_password_; }

    // The stand-in's clock as this process sees it: the reading it starts at, and once it has
    // started its running clock to the millisecond, as it logged it against the machine's (a
    // restart carries on from the current reading).
    QDateTime clock_start() const { return clock_start_; }
    QDateTime now() const;
    QDate today() const { return now().date(); }

    // Signs in through POST /v1/auth/login and answers the session token (empty on failure).
    QString login(const QString& email, const QString& password) const;
    QString demo_token() const { return login(demo_email_, demo_password_); }

    // The newest code of `kind` ("verification", "password reset", "invitation") the stand-in
    // has "mailed" to `email` (a line of its log), waiting up to 5 s for the line; empty when
    // none came.
    QString mailed_code(const QString& email, const QString& kind = QStringLiteral("verification"));

    // Signs a new account up as a user would, through the stand-in's own API: registers the
    // address (POST /v1/auth/register), reads the verification code the stand-in "mails" (a
    // line of its log) and confirms it (POST /v1/auth/verify). Answers the new account's
    // session token; empty when the address is taken or a step fails. `password` must be
    // long enough for the stand-in (8 characters or more).
    QString new_account(const QString& email, const QString& password = QStringLiteral("a-long-enough-password"));

    // Blocking request helper for tests: answers (status, body). Status 0 on transport failure.
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    Reply call(const QByteArray& method, const QString& path, const QByteArray& body = {},
               const QString& token = {}) const;

    // Everything the server printed after its start-up lines.
    QByteArray output();

    // Requests `method path` the server has answered so far: its log names the method, the
    // path (never the query) and the status of every answer. Reads everything the server has
    // written up to now first, so an answer that has reached the client is counted.
    int answered(const QByteArray& method, const QString& path);

private:
    QStringList extra_args_;
    std::unique_ptr<QTemporaryDir> data_dir_;
    std::unique_ptr<QProcess> process_;
    QString base_url_;
    quint16 port_ = 0;
    quint16 fixed_port_ = 0;  // the port a restart listens on; 0: any free port
    QString demo_email_;
    QString demo_password_;
    QByteArray output_;
    QDateTime clock_start_;
    std::optional<qint64> clock_offset_ms_;  // the stand-in's clock less the machine's, as it logged
};

// Folder for images and other files a test leaves behind for people to look at.
QString test_artifact_path(const QString& file_name);
