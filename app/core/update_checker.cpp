/*
 * Fetches a JSON manifest with libcurl on a worker thread and signals when its version is greater
 * than the client's own. UpdateChecker::start hands the address to a CheckJob, which calls
 * fetch_latest; that fills an UpdateRequest for update_get and turns the collected body into a
 * map. Addresses go through split_url, so the scheme rule in update_url_error and the comparison
 * in same_origin work on the same parsed parts. update_get follows redirects itself, one transfer
 * per hop, and tests each target before asking for it.
 */
#include "core/update_checker.h"

#include "core/curl_transport.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <QThread>

#include <curl/curl.h>

#include <algorithm>

namespace {

constexpr int MAX_REDIRECTS = 10;

struct UrlParts {
    bool ok = false;
    QByteArray scheme, host, port;  // the port as libcurl will use it (the scheme's default when none)
};

// Split the way libcurl will read the address, so the check and the fetch agree on the host.
UrlParts split_url(const QString& url)
{
    UrlParts p;
    // A space, a control character or DEL anywhere makes the address unreadable, at either end
    // too; nothing is trimmed.
    for (QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f) return p;
    CURLU* u = curl_url();
    if (u == nullptr) return p;
    // With no flags libcurl wants an explicit scheme that it supports: a bare host name fails here
    // and leaves ok false.
    if (curl_url_set(u, CURLUPART_URL, url.toUtf8().constData(), 0) == CURLUE_OK) {
        // Copies one part and frees libcurl's string. Lower case lets scheme and host be compared
        // byte for byte, since neither is case-sensitive.
        auto part = [u](CURLUPart which) {
            char* out = nullptr;
            QByteArray value;
            if (curl_url_get(u, which, &out, 0) == CURLUE_OK && out != nullptr) value = QByteArray(out);
            curl_free(out);
            return value.toLower();
        };
        p.scheme = part(CURLUPART_SCHEME);
        p.host = part(CURLUPART_HOST);
        char* port = nullptr;
        // The flag supplies a port left out, so https without a port and https with :443 both give
        // "443" and count as one origin.
        if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port != nullptr)
            p.port = QByteArray(port);
        curl_free(port);
        p.ok = !p.scheme.isEmpty() && !p.host.isEmpty() && !p.port.isEmpty();
    }
    curl_url_cleanup(u);
    return p;
}

bool is_redirect_status(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Starts from a fresh result, so a refusal carries status 0 even when a redirect answer had
// already set one.
UpdateResult refused(const QString& why)
{
    UpdateResult r;
    r.outcome = UpdateResult::Outcome::Refused;
    r.message = why;
    return r;
}

// Runs the check on its own thread and reports a newer manifest through its signal.
class CheckJob : public QObject {
    Q_OBJECT
public:
    explicit CheckJob(QString url) : url_(std::move(url)) {}
    // Compares with the client's own version, the default of is_newer. ended is emitted even when
    // there is no manifest or nothing newer.
    void run()
    {
        const std::optional<QVariantMap> manifest = fetch_latest(url_);
        if (manifest && is_newer(manifest->value(QStringLiteral("version")).toString())) emit found(*manifest);
        emit ended();
    }
signals:
    void found(const QVariantMap& manifest);
    void ended();

private:
    QString url_;
};

}  // namespace

QString check_url(const QString& server_address)
{
    const QString from_env = qEnvironmentVariable("TERMINAL_UPDATE_URL");
    if (!from_env.isEmpty()) return from_env;
    QString base = server_address;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/downloads/latest.json");
}

QList<quint64> parse_version(const QString& text)
{
    QString v = text.trimmed();
    qsizetype lead = 0;
    while (lead < v.size() && v.at(lead) == QLatin1Char('v')) ++lead;
    v = v.mid(lead);
    QList<quint64> pieces;
    for (const QString& piece : v.split(QLatin1Char('.'))) {
        // The largest number of eighteen digits, 999999999999999999, fits in 64 bits, so the
        // conversion below cannot overflow. An empty piece, as in "1..2" or an empty text, makes
        // the whole version unreadable.
        if (piece.isEmpty() || piece.size() > 18) return {};
        for (QChar c : piece)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
        pieces.append(piece.toULongLong());
    }
    return pieces;
}

// Pieces compare as numbers, so 0.10.0 is greater than 0.9.1 although its text sorts lower. Equal
// versions give false, and so does "1.2.0-rc1", which parse_version cannot read.
bool is_newer(const QString& latest, const QString& current)
{
    const QList<quint64> a = parse_version(latest);
    const QList<quint64> b = parse_version(current);
    if (a.isEmpty() || b.isEmpty()) return false;
    // Lexicographic order: a prefix sorts before the longer tuple.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

QString update_url_error(const QString& url)
{
    const UrlParts p = split_url(url);
    if (!p.ok) return QStringLiteral("not an address: %1").arg(url);
    if (p.scheme == "https") return {};
    if (p.scheme == "http") {
        if (is_loopback_host(QString::fromUtf8(p.host))) return {};
        return QStringLiteral("refusing plain http to %1").arg(QString::fromUtf8(p.host));
    }
    return QStringLiteral("refusing the scheme %1").arg(QString::fromUtf8(p.scheme));
}

bool same_origin(const QString& from, const QString& to)
{
    const UrlParts a = split_url(from);
    const UrlParts b = split_url(to);
    // ok is required of both, or two unreadable addresses would match through their empty parts.
    return a.ok && b.ok && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// One easy handle and one header list serve all hops. Each pass sets up a new Exchange, performs
// it, then either breaks with a result or moves url to the redirect's target. Only the first
// address goes through update_url_error: later ones must share its origin, so they keep its scheme
// and host and the rule still holds.
UpdateResult update_get(const UpdateRequest& request)
{
    HttpClient::global_init();
    QString url = request.url;
    if (const QString why = update_url_error(url); !why.isEmpty()) return refused(why);

    CURL* h = curl_easy_init();
    if (h == nullptr) {
        UpdateResult r;
        r.message = QStringLiteral("cannot create a transfer");
        return r;
    }
    curl_slist* headers = curl_transport::header_list();  // no authorization header
    UpdateResult result;
    for (int hops = 0;; ++hops) {
        bool redirect = false;  // the answer is a redirect; its body is dropped
        curl_transport::Exchange ex;
        ex.max_body_bytes = request.max_body_bytes;
        ex.stop_flags[0] = request.cancelled;
        // A redirect is settled here without the caller's on_head hearing of it. A redirect status
        // with no Location is taken as the final answer and passed on.
        ex.on_head = [&request, &redirect](const curl_transport::Head& head) {
            if (is_redirect_status(head.status) && head.has_location) {
                redirect = true;
                return true;
            }
            return !request.on_head || request.on_head(head.status, head.content_length ? &*head.content_length : nullptr);
        };
        ex.on_body = [&request, &redirect](const char* data, size_t size) {
            return redirect || !request.on_body || request.on_body(data, size);
        };
        curl_transport::Setup setup;
        setup.url = url.toUtf8();
        setup.connect_timeout_ms = request.connect_timeout_ms;
        setup.stall_timeout_s = request.stall_timeout_s;
        setup.direct = is_loopback_host(QString::fromUtf8(split_url(url).host));
        setup.headers = headers;
        char errbuf[CURL_ERROR_SIZE];
        curl_transport::configure(h, setup, ex, errbuf);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

        const curl_transport::Result t = curl_transport::perform(h, ex, errbuf);
        result.status = t.status;
        if (t.outcome == curl_transport::Outcome::TooLarge) {
            result.outcome = UpdateResult::Outcome::TooLarge;
            result.message = QStringLiteral("more than %1").arg(curl_transport::size_text(request.max_body_bytes));
            break;
        }
        if (t.outcome == curl_transport::Outcome::Stopped) {
            result.outcome = UpdateResult::Outcome::Stopped;
            break;
        }
        if (t.outcome != curl_transport::Outcome::Done) {
            result.outcome = UpdateResult::Outcome::Failed;
            result.message = t.message;
            break;
        }
        if (!redirect) {
            result.outcome = UpdateResult::Outcome::Done;
            break;
        }
        char* next = nullptr;
        // The handle owns this string, so it is copied before the next transfer or the cleanup.
        // libcurl has already resolved a relative Location against the current address.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
        const QString target = next ? QString::fromUtf8(next) : QString();
        if (target.isEmpty()) {
            result = refused(QStringLiteral("a redirect without a usable address"));
            break;
        }
        // hops is 0 at the first answer, so the tenth redirect (hops 9) ends here: at most nine
        // are followed and ten requests made.
        if (hops + 1 >= MAX_REDIRECTS) {
            result = refused(QStringLiteral("too many redirects"));
            break;
        }
        // A step from http up to https is refused as well, since the scheme differs.
        if (!same_origin(url, target)) {
            const UrlParts to = split_url(target);
            result = refused(QStringLiteral("refusing a redirect to another scheme, host or port: %1://%2:%3")
                                 .arg(QString::fromUtf8(to.scheme), QString::fromUtf8(to.host),
                                      QString::fromUtf8(to.port)));
            break;
        }
        url = target;
    }
    // Each break in the loop lands here, so handle and list are freed once. The list goes last
    // because libcurl keeps a pointer to it and makes no copy.
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    return result;
}

std::optional<QVariantMap> fetch_latest(const QString& address)
{
    QByteArray body;
    UpdateRequest request;
    request.url = address;
    request.connect_timeout_ms = static_cast<long>(FETCH_TIMEOUT_S * 1000);
    request.stall_timeout_s = static_cast<long>(FETCH_TIMEOUT_S);
    request.max_body_bytes = MANIFEST_MAX_BYTES;
    // Another status stops the transfer before its body is collected; update_get then reports
    // Stopped and the caller gets none.
    request.on_head = [](int status, const QByteArray*) { return status == 200; };
    request.on_body = [&body](const char* data, size_t size) {
        body.append(data, static_cast<qsizetype>(size));
        return true;
    };
    const UpdateResult result = update_get(request);
    if (result.outcome != UpdateResult::Outcome::Done || result.status != 200) return std::nullopt;

    // The false argument makes a syntax error come back as a discarded value, not as an exception
    // on the worker thread.
    const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    // Each of the three is non-empty text, or the manifest is not offered.
    const QString version = wire::text_or_empty(parsed, "version");
    const QString url = wire::text_or_empty(parsed, "url");
    const QString sha256 = wire::text_or_empty(parsed, "sha256");
    if (version.isEmpty() || url.isEmpty() || sha256.isEmpty()) return std::nullopt;
    // An installer that the download would refuse is never offered.
    if (!update_url_error(url).isEmpty()) return std::nullopt;
    QVariantMap manifest;
    manifest.insert(QStringLiteral("version"), version);
    manifest.insert(QStringLiteral("url"), url);
    manifest.insert(QStringLiteral("sha256"), sha256);
    // notes alone may be missing; a null or a number counts as missing, while an empty text is
    // kept.
    if (const std::optional<QString> notes = wire::text(parsed, "notes"))
        manifest.insert(QStringLiteral("notes"), *notes);
    return manifest;
}

UpdateChecker::UpdateChecker(const QString& server_address, QObject* parent)
    : QObject(parent), url_(check_url(server_address))
{
}

void UpdateChecker::start()
{
    // The job gets no parent, because moveToThread does not move an object that has one; the
    // thread's function deletes it instead.
    auto* job = new CheckJob(url_);
    QThread* thread = QThread::create([job] {
        job->run();
        delete job;
    });
    job->moveToThread(thread);
    // Queued delivery runs the receivers on this object's thread and keeps found ahead of ended.
    // The arguments are copied into the queued call, so deleting the job right after run loses
    // nothing.
    connect(job, &CheckJob::found, this, &UpdateChecker::update_available, Qt::QueuedConnection);
    connect(job, &CheckJob::ended, this, &UpdateChecker::checked, Qt::QueuedConnection);
    // The thread object has no parent either; it deletes itself once finished, through the event
    // loop of the thread that created it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

#include "update_checker.moc"
