/*
 * Sends blocking HTTP requests through libcurl to one fixed server address and turns each result
 * into a Response. A request passes the closed, address, path and method checks, then borrows an
 * easy handle from the idle list, runs the exchange and gives the handle back. The address and the
 * header lists are worked out once, by whichever caller needs them first, and are read without a
 * lock from then on. Closing works through atomic flags that a running exchange is given to watch,
 * while a mutex guards the idle list.
 */
#include "core/http_client.h"

#include "core/curl_transport.h"

#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

namespace {

// Process-wide and never cleared: once set, perform turns new requests away, and running exchanges
// see it as their second stop flag.
std::atomic<bool> g_abort_all{false};

// libcurl calls this from whichever thread touches shared data. The kind of data picks one of the
// eight mutexes, so DNS lookups and TLS sessions do not wait for each other; the mask keeps the
// index within 0 to 7.
void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    auto* locks = static_cast<std::mutex*>(user);
    locks[static_cast<int>(data) & 7].lock();
}

// Must pick its mutex exactly as share_lock does, or a different one would be released.
void share_unlock(CURL*, curl_lock_data data, void* user)
{
    auto* locks = static_cast<std::mutex*>(user);
    locks[static_cast<int>(data) & 7].unlock();
}

// Copies one part out of a parsed URL and frees libcurl's own string. A part that is absent or
// fails to read comes back empty.
QByteArray url_part(CURLU* u, CURLUPart part, unsigned flags = 0)
{
    char* out = nullptr;
    if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
    QByteArray result(out);
    curl_free(out);
    return result;
}

struct UrlParts {
    bool ok = false;
    QByteArray scheme, host, port;
};

UrlParts split_url(const QByteArray& url)
{
    UrlParts p;
    CURLU* u = curl_url();
    if (u == nullptr) return p;
    if (curl_url_set(u, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        p.scheme = url_part(u, CURLUPART_SCHEME).toLower();
        p.host = url_part(u, CURLUPART_HOST).toLower();
        p.port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        p.ok = !p.scheme.isEmpty() && !p.host.isEmpty();
    }
    curl_url_cleanup(u);
    return p;
}

HttpClient::Response refused(const QString& why)
{
    HttpClient::Response r;
    r.outcome = HttpClient::Response::Outcome::Refused;
    r.message = why;
    return r;
}

HttpClient::Response closed_response()
{
    HttpClient::Response r;
    r.outcome = HttpClient::Response::Outcome::Closed;
    r.message = HttpClient::closed_description();
    return r;
}

// Accepts 1 to 16 capital ASCII letters, so "GET" passes and "get" does not. Blanks and line
// breaks cannot reach the request line this way.
bool is_method_token(const QByteArray& method)
{
    if (method.isEmpty() || method.size() > 16) return false;
    for (char c : method)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// Looks for codes below 0x20 and for 0x7f. A CR or LF in the token would end the Authorization
// header early and start another line.
bool has_control_chars(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

}  // namespace

void HttpClient::global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void HttpClient::abort_all() { g_abort_all.store(true, std::memory_order_release); }

QString HttpClient::closed_description() { return QStringLiteral("ClientClosed: the HTTP client has been closed"); }

// Decides from the text alone, without a name lookup. Case, outer blanks and one final dot are
// ignored, so "LOCALHOST." counts; "[::1]" loses its brackets before the address test.
bool is_loopback_host(const QString& host_in)
{
    QString host = host_in.trimmed().toLower();
    if (host.endsWith('.')) host.chop(1);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    return is_loopback_address(host);
}

bool is_loopback_address(const QString& address)
{
    // Written out in full only: a name, or any other text, is no address.
    if (address.isEmpty() || address.size() > INET6_ADDRSTRLEN) return false;
    // Characters outside Latin-1 turn into '?', which inet_pton rejects.
    const QByteArray text = address.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
    // ::1, or an IPv4 loopback address mapped into IPv6 (::ffff:127.x.y.z).
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

HttpClient::HttpClient(const QString& base_url, const QString& token, Timeouts timeouts, qint64 max_body_bytes)
    : base_url_(base_url), connect_ms_(timeouts.connect_ms), stall_s_(timeouts.stall_s),
      max_body_bytes_(max_body_bytes)
{
    global_init();
    while (base_url_.endsWith('/')) base_url_.chop(1);
    // The trailing slashes are gone by now, so adding "/v1/news" puts a single slash between
    // address and path.
    base_bytes_ = base_url_.toUtf8();

    token_ = token;
    // A bad token does not fail construction; _parse_address turns it into the address error, and
    // every request is then refused.
    if (has_control_chars(token)) token_error_ = QStringLiteral("refusing a session token with control characters");

    // The lock functions and their mutex array are in place before any handle can use the share.
    // Connections are not shared: each easy handle keeps its own, which is why handles are reused.
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, static_cast<std::mutex*>(share_locks_));
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// Fills the mutable address fields and header lists exactly once; threads arriving meanwhile wait
// in call_once. Code that reads those fields must call this first, as perform and address_error
// do.
void HttpClient::_parse_address() const
{
    std::call_once(address_once_, [this] {
        const UrlParts parts = split_url(base_bytes_);
        if (!parts.ok || has_control_chars(base_url_)) {
            address_error_ = QStringLiteral("InvalidURL: not a server address: %1").arg(base_url_);
        } else if (parts.scheme != "https" && parts.scheme != "http") {
            address_error_ = QStringLiteral("InvalidURL: unsupported scheme %1").arg(QString::fromUtf8(parts.scheme));
        } else {
            scheme_ = parts.scheme;
            host_ = parts.host;
            port_ = parts.port;
            loopback_ = is_loopback_host(QString::fromUtf8(host_));
            // Plain http is accepted for a loopback host only, since the headers, token included,
            // would cross the network unencrypted.
            if (scheme_ == "http" && !loopback_)
                address_error_ = QStringLiteral("refusing plain http to a non-loopback host %1").arg(QString::fromUtf8(host_));
        }
        // The token's error replaces one found in the address. This has to come before the lists
        // are built, because the Authorization header is added only when no error is left.
        if (!token_error_.isEmpty()) address_error_ = token_error_;

        // Built once and only read afterwards, so every worker may use them at the same time.
        QList<QByteArray> base;
        if (!token_.isEmpty() && address_error_.isEmpty()) base.append("Authorization: Bearer " + token_.toUtf8());
        headers_plain_ = curl_transport::header_list(base);
        headers_json_ = curl_transport::header_list(base + QList<QByteArray>{"Content-Type: application/json"});
        // A header name with nothing after the colon makes libcurl leave that header out;
        // otherwise it would label an empty POST as form data.
        headers_empty_post_ = curl_transport::header_list(base + QList<QByteArray>{"Content-Type:"});
    });
}

QString HttpClient::address_error() const
{
    _parse_address();
    return address_error_;
}

// Easy handles go first, because libcurl will not free a share that handles are still attached to.
// The header lists are null if no address was ever parsed, which curl_slist_free_all accepts.
HttpClient::~HttpClient()
{
    // Every worker holds a reference while it performs, so no handle is in use here.
    for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
    idle_.clear();
    curl_share_cleanup(share_);
    curl_slist_free_all(headers_plain_);
    curl_slist_free_all(headers_json_);
    curl_slist_free_all(headers_empty_post_);
}

void HttpClient::close()
{
    // The flag is set before the list is emptied. A release that takes the lock earlier leaves its
    // handle for the swap below, and a later one sees the flag and frees the handle itself, so
    // none is left behind.
    closed_.store(true, std::memory_order_release);
    std::vector<void*> idle;
    {
        std::lock_guard lock(idle_lock_);
        idle.swap(idle_);
    }
    // Done outside the lock, since cleaning up a handle also closes its connections and may take a
    // while.
    for (void* h : idle) curl_easy_cleanup(static_cast<CURL*>(h));
}

// Each request reads these values as it starts, so an exchange already running keeps the old ones.
void HttpClient::set_timeouts(Timeouts timeouts)
{
    connect_ms_.store(timeouts.connect_ms);
    stall_s_.store(timeouts.stall_s);
}

// Takes the handle returned last, whose connection is the most likely to be still open. The list
// grows only as far as the number of requests that ran at once. Null means libcurl could not
// create a handle.
void* HttpClient::acquire()
{
    {
        std::lock_guard lock(idle_lock_);
        if (!idle_.empty()) {
            void* h = idle_.back();
            idle_.pop_back();
            return h;
        }
    }
    return curl_easy_init();
}

void HttpClient::release(void* handle)
{
    if (handle == nullptr) return;
    {
        std::lock_guard lock(idle_lock_);
        // Tested under the lock, so that close cannot empty the list between the test and the
        // push.
        if (!is_closed()) {
            idle_.push_back(handle);
            return;
        }
    }
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

HttpClient::Response HttpClient::perform(const QByteArray& method, const QString& path,
                                         const QByteArray& query, const QByteArray* body)
{
    if (is_closed() || g_abort_all.load(std::memory_order_acquire)) return closed_response();
    _parse_address();
    if (!address_error_.isEmpty()) return refused(address_error_);
    if (!path.startsWith('/') || path.startsWith(QLatin1String("//")))
        return refused(QStringLiteral("refusing a path that is not root-relative: %1").arg(path));
    if (!is_method_token(method)) return refused(QStringLiteral("refusing HTTP method %1").arg(QString::fromUtf8(method)));

    QByteArray url = base_bytes_ + encode_target(path);
    // A path that brings its own query is extended: "/v1/news?a=1" with "b=2" ends in "?a=1&b=2".
    if (!query.isEmpty()) url += (url.contains('?') ? '&' : '?') + query;
    // The request goes to the server's own scheme, host and port or nowhere: the token
    // travels with it.
    const UrlParts target = split_url(url);
    if (!target.ok || target.scheme != scheme_ || target.host != host_ || target.port != port_)
        return refused(QStringLiteral("refusing a path that leaves the server address: %1").arg(path));

    auto* h = static_cast<CURL*>(acquire());
    if (h == nullptr) {
        // The outcome is left at its default, Transport.
        Response r;
        r.message = QStringLiteral("TransportError: cannot create a transfer");
        return r;
    }
    // POST, PUT and PATCH send a body of length zero when none is given, while DELETE sends one
    // only if the caller supplies it. A body passed with GET or HEAD is ignored.
    const bool sends_fields = body != nullptr || method == "POST" || method == "PUT" || method == "PATCH";
    const bool with_body = sends_fields && method != "GET" && method != "HEAD";

    curl_transport::Exchange ex;
    ex.max_body_bytes = max_body_bytes_;
    // Pointers, not copies, so a close or abort_all made from another thread reaches the exchange
    // while it runs.
    ex.stop_flags[0] = &closed_;
    ex.stop_flags[1] = &g_abort_all;
    curl_transport::Setup setup;
    setup.url = url;
    setup.connect_timeout_ms = connect_ms_.load();
    setup.stall_timeout_s = stall_s_.load();
    setup.direct = loopback_;  // never hand loopback traffic to a proxy
    setup.headers = with_body ? (body ? headers_json_ : headers_empty_post_) : headers_plain_;
    setup.share = share_;
    char errbuf[CURL_ERROR_SIZE];
    curl_transport::configure(h, setup, ex, errbuf);

    static const char empty[] = "";
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        // Zero lifts libcurl's size limit; a HEAD answer may announce a length over the limit
        // although no body follows.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});  // the length of a body never sent
    } else {
        if (sends_fields) curl_easy_setopt(h, CURLOPT_POST, 1L);
        // Replaces only the method word. A PUT is thus set up like a POST, fields included, and
        // goes out under its own name.
        if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (with_body) {
        // libcurl does not copy this data, so the caller's body must stay unchanged until perform
        // returns. The pointer must not be null either, or libcurl would ask its read callback for
        // the body.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->constData() : empty);
        // With the size given, a body containing zero bytes is not cut short at the first one.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    }

    const curl_transport::Result t = curl_transport::perform(h, ex, errbuf);

    Response r;
    switch (t.outcome) {
    case curl_transport::Outcome::Done:
        // The status is passed on unjudged: a 404 or a 500 is also an Http outcome.
        r.outcome = Response::Outcome::Http;
        r.status = t.status;
        r.reason = std::move(ex.head.reason);
        r.content_type = std::move(ex.head.content_type);
        r.body = std::move(ex.body);
        break;
    case curl_transport::Outcome::TooLarge:
        r.outcome = Response::Outcome::TooLarge;
        // The status is kept, but the partial body is dropped.
        r.status = t.status;
        r.message = QStringLiteral("more than %1").arg(curl_transport::size_text(ex.max_body_bytes));
        break;
    case curl_transport::Outcome::Stopped:
        r = closed_response();
        break;
    case curl_transport::Outcome::Timeout:
        r.outcome = Response::Outcome::Timeout;
        r.message = t.message;
        break;
    case curl_transport::Outcome::Failed:
        r.outcome = Response::Outcome::Transport;
        r.message = QStringLiteral("%1: %2").arg(t.kind, t.message);
        break;
    }
    // A handle whose exchange failed may hold a broken connection; libcurl drops those
    // itself, so the handle is still fit for reuse.
    release(h);
    return r;
}

// Keeps the order of the pairs and any repeated names. An '&' or '=' inside a name or value is
// encoded, so "a&b" becomes "a%26b" and cannot split the query. A value with no text still gives
// "name=".
QByteArray encode_query(const QList<QPair<QString, QVariant>>& params)
{
    QByteArray out;
    for (const auto& [name, value] : params) {
        QString text;
        switch (value.typeId()) {
        case QMetaType::Bool:
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Fixed notation with the fewest digits that read back the same: 0.1 stays "0.1", and
            // 1e21 is written out in full, without an exponent.
            text = QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
            break;
        default:
            text = value.toString();
        }
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(text);
    }
    return out;
}

// Works on UTF-8 bytes, so "é" becomes "%C3%A9". A '#' is encoded as well; left as it is, it would
// start a fragment and cut off the rest of the target.
QByteArray encode_target(const QString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    static const char keep[] = "-._~:/?@!$&'()*+,;=";
    const QByteArray in = path.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The zero test is needed because strchr also finds the terminating zero of the list.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::strchr(keep, c) != nullptr);
        if (plain) {
            // Only a '%' followed by two hex digits is kept, and those digits then pass as plain
            // characters: "%2F" is unchanged, while "100%" becomes "100%25".
            out += static_cast<char>(c);
        } else if (c == '%' && i + 2 < in.size() && isxdigit(static_cast<unsigned char>(in[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out += '%';  // already encoded by the caller
        } else {
            out += '%';
            // High half first, then low: a blank, 0x20, gives "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Covers listed statuses from 300 up, so 200 gives an empty result like any unknown number. HTTP/2
// answers carry no reason phrase of their own.
QByteArray HttpClient::standard_reason(int status)
{
    switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a Teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return {};
    }
}
