#include "server_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

// The terminal's clock (app/core/app_clock.h), declared weak: a client test whose code reads the
// terminal's clock links it, and then the terminal's "today" follows the stand-in's; a server
// test has none and nothing is pinned.
namespace app_clock {
[[gnu::weak]] void pin(const QDateTime& start);
}

QDateTime ServerProcess::suite_clock()
{
    // TAVREL_SUITE_CLOCK moves the reading to try the suite on another day by hand; a test
    // whose outcome needs the stated reading may then fail, which is what such a try shows.
    static const QDateTime reading = [] {
        const QDateTime given =
            QDateTime::fromString(qEnvironmentVariable("TAVREL_SUITE_CLOCK"), Qt::ISODateWithMs).toUTC();
        return given.isValid() ? given : QDateTime(QDate(2026, 11, 18), QTime(15, 0), QTimeZone::utc());
    }();
    return reading;
}

ServerProcess::ServerProcess(const QStringList& extra_args)
    : extra_args_(extra_args), data_dir_(std::make_unique<QTemporaryDir>())
{
    const qsizetype at = extra_args_.indexOf(QStringLiteral("--clock"));
    if (at < 0) {
        clock_start_ = suite_clock();
    } else {
        if (at + 1 < extra_args_.size()) clock_start_ = QDateTime::fromString(extra_args_[at + 1], Qt::ISODate).toUTC();
        extra_args_.remove(at, std::min<qsizetype>(2, extra_args_.size() - at));
    }
}

QDateTime ServerProcess::now() const
{
    // Until the stand-in has logged its pinned clock, it has not started: its reading is the start.
    return clock_offset_ms_ ? QDateTime::currentDateTimeUtc().addMSecs(*clock_offset_ms_) : clock_start_;
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(int timeout_ms)
{
    stop();
    port_ = 0;
    base_url_.clear();
    demo_email_.clear();
    demo_password_.clear();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{"--port", QString::number(fixed_port_), "--data", data_dir_->path(), "--demo-account"};
    args += extra_args_;
    // A restart carries on from the reading the clock has reached.
    if (clock_start_.isValid()) args += {QStringLiteral("--clock"), now().toString(Qt::ISODateWithMs)};
    process_->start(QStringLiteral(TERMINAL_SERVER_BIN), args);
    if (!process_->waitForStarted(timeout_ms)) return false;

    static const QRegularExpression listening(R"(^listening on (http://127\.0\.0\.1:(\d+))\s*$)");
    static const QRegularExpression demo(R"(^demo account: (\S+) password: (\S+)\s*$)");
    static const QRegularExpression pinned(R"(^clock pinned at (\S+), machine clock (\d+) ms\s*$)");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms && (port_ == 0 || demo_email_.isEmpty())) {
        if (!process_->canReadLine() && !process_->waitForReadyRead(200)) {
            if (process_->state() != QProcess::Running) return false;
            continue;
        }
        while (process_->canReadLine()) {
            const QString line = QString::fromUtf8(process_->readLine());
            if (auto m = listening.match(line); m.hasMatch()) {
                base_url_ = m.captured(1);
                port_ = static_cast<quint16>(m.captured(2).toUInt());
            } else if (auto d = demo.match(line); d.hasMatch()) {
                demo_email_ = d.captured(1);
                demo_password_ = d.captured(2);
            } else if (auto c = pinned.match(line); c.hasMatch()) {
                // The stand-in's clock against the machine's, exactly: now() follows it.
                const QDateTime at = QDateTime::fromString(c.captured(1), Qt::ISODateWithMs);
                if (at.isValid()) clock_offset_ms_ = at.toMSecsSinceEpoch() - c.captured(2).toLongLong();
                output_ += line.toUtf8();
            } else {
                output_ += line.toUtf8();
            }
        }
    }
    if (port_ == 0 || demo_email_.isEmpty()) return false;
    if (app_clock::pin && clock_start_.isValid()) app_clock::pin(now());
    // The server logs every request; keep its pipe drained whenever an event loop runs, so a
    // long test never leaves it blocked on a full pipe.
    QProcess* process = process_.get();
    QObject::connect(process, &QProcess::readyRead, process,
                     [this, process] { output_ += process->readAll(); });
    return true;
}

bool ServerProcess::restart(int timeout_ms)
{
    const quint16 port = port_;
    if (port == 0) return false;
    stop();
    fixed_port_ = port;
    const bool started = start(timeout_ms);
    fixed_port_ = 0;
    return started && port_ == port;
}

void ServerProcess::stop()
{
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    output_ += process_->readAll();
    process_.reset();
}

QByteArray ServerProcess::output()
{
    if (process_) {
        // What the server has written but the event loop has not read yet.
        while (process_->waitForReadyRead(0)) {
        }
        output_ += process_->readAll();
    }
    return output_;
}

int ServerProcess::answered(const QByteArray& method, const QString& path)
{
    const QByteArray head = method + ' ' + path.toUtf8() + ' ';
    const QByteArray log = output();
    int count = log.startsWith(head) ? 1 : 0;
    for (qsizetype at = log.indexOf('\n' + head); at >= 0; at = log.indexOf('\n' + head, at + 1)) ++count;
    return count;
}

ServerProcess::Reply ServerProcess::call(const QByteArray& method, const QString& path,
                                         const QByteArray& body, const QString& token) const
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(base_url_ + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

QString ServerProcess::login(const QString& email, const QString& password) const
{
    QJsonObject o{{"username", email}, {"password", password}};
    Reply r = call("POST", "/v1/auth/login", QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (r.status != 200) return QString();
    return QJsonDocument::fromJson(r.body).object().value("token").toString();
}

QString ServerProcess::mailed_code(const QString& email, const QString& kind)
{
    const QRegularExpression re(QStringLiteral("mail to %1: %2 code ([A-Z]{4}-[A-Z]{4})")
                                    .arg(QRegularExpression::escape(email), QRegularExpression::escape(kind)));
    QString code;
    // The stand-in writes the mail line while it answers, but the pipe may hand it over a
    // moment after the answer has arrived: wait for the line itself.
    (void)QTest::qWaitFor(
        [&] {
            auto it = re.globalMatch(QString::fromUtf8(output()));
            while (it.hasNext()) code = it.next().captured(1);
            return !code.isEmpty();
        },
        5000);
    return code;
}

QString ServerProcess::new_account(const QString& email, const QString& password)
{
    if (!process_) return QString();
    const QJsonObject form{{"email", email}, {"password", password}};
    if (call("POST", "/v1/auth/register", QJsonDocument(form).toJson(QJsonDocument::Compact)).status != 200)
        return QString();
    const QString code = mailed_code(email.trimmed().toLower());
    if (code.isEmpty()) return QString();
    const QJsonObject confirm{{"email", email}, {"code", code}};
    const Reply r = call("POST", "/v1/auth/verify", QJsonDocument(confirm).toJson(QJsonDocument::Compact));
    if (r.status != 200) return QString();
    return QJsonDocument::fromJson(r.body).object().value("token").toString();
}

QString test_artifact_path(const QString& file_name)
{
    QDir().mkpath(QStringLiteral(TAVREL_TEST_ARTIFACTS));
    return QDir(QStringLiteral(TAVREL_TEST_ARTIFACTS)).filePath(file_name);
}
