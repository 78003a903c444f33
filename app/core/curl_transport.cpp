/*
 * Carries one blocking HTTP exchange over a libcurl easy handle. configure ties three callbacks to
 * one Exchange, and perform runs the transfer, during which libcurl calls them: on_header builds
 * the head up to its blank line, on_body counts the bytes and stores or hands them on, on_progress
 * polls the stop flags. A callback can only abort with a bare number, so it first records the
 * reason in the Exchange, where perform looks it up to choose an Outcome. Each transfer needs a
 * fresh Exchange, because neither configure nor perform clears the flags of an earlier one.
 */
#include "core/curl_transport.h"

#include "core/settings.h"

#include <curl/curl.h>

namespace curl_transport {

namespace {

// libcurl passes one whole header line per call, including status lines and the closing blank
// line. The data has no terminating null, so only the length marks its end. When a header is
// repeated, the last value wins.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (ex->head_done) return n;  // trailers of a chunked body
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (also after an interim 1xx answer) starts a fresh header block.
        ex->head = Head{};
        // The byte count restarts with the head, so the cap in on_body applies to each answer
        // separately.
        ex->body_bytes = 0;
        const qsizetype code_at = line.indexOf(' ');
        if (code_at > 0) {
            const qsizetype reason_at = line.indexOf(' ', code_at + 1);
            // "HTTP/1.1 404 Not Found" has its blanks at 8 and 12, so three characters from 9 give
            // 404 and the rest is the reason. Without a reason, as in "HTTP/1.1 200", the length
            // -1 takes everything to the end of the line.
            ex->head.status = line.mid(code_at + 1, reason_at > 0 ? reason_at - code_at - 1 : -1).toInt();
            if (reason_at > 0) ex->head.reason = line.mid(reason_at + 1).trimmed();
        }
        return n;
    }
    if (line.isEmpty()) {
        // The blank line after an interim answer must not set head_done, or the final answer's
        // headers would be skipped as trailers.
        if (ex->head.status >= 100 && ex->head.status < 200) return n;
        ex->head_done = true;
        if (ex->on_head && !ex->on_head(ex->head)) {
            ex->stopped = true;
            return 0;  // anything but n stops the transfer
        }
        return n;
    }
    if (qstrnicmp(line.constData(), "content-type:", 13) == 0)
        ex->head.content_type = line.mid(13).trimmed();
    else if (qstrnicmp(line.constData(), "content-length:", 15) == 0)
        ex->head.content_length = line.mid(15).trimmed();
    else if (qstrnicmp(line.constData(), "location:", 9) == 0)
        ex->head.has_location = true;
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // Tested before the piece is stored or handed on, so no receiver sees a byte past the cap; a
    // body of exactly the cap passes.
    if (ex->body_bytes + static_cast<qint64>(n) > ex->max_body_bytes) {
        ex->too_large = true;
        return 0;
    }
    ex->body_bytes += static_cast<qint64>(n);
    if (ex->on_body) {
        if (!ex->on_body(data, n)) {
            ex->stopped = true;
            return 0;
        }
    } else {
        ex->body.append(data, static_cast<qsizetype>(n));
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* ex = static_cast<Exchange*>(user);
    // The acquire load makes whatever the stopping thread wrote before a release store of the flag
    // visible here. An unused slot stays null and is skipped.
    for (const std::atomic<bool>* flag : ex->stop_flags) {
        if (flag != nullptr && flag->load(std::memory_order_acquire)) {
            ex->stopped = true;
            return 1;  // non-zero aborts with CURLE_ABORTED_BY_CALLBACK
        }
    }
    return 0;
}

// A short name for the kind of transport failure, used in front of libcurl's message.
const char* failure_kind(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "ResolveError";
    case CURLE_COULDNT_CONNECT:
        return "ConnectError";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
        return "TLSError";
    case CURLE_SEND_ERROR:
        return "WriteError";
    case CURLE_RECV_ERROR:
        return "ReadError";
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return "ProtocolError";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "InvalidURL";
    // Timeouts land here too, because perform asks for a kind for Timeout as well as Failed.
    default:
        return "TransportError";
    }
}

}  // namespace

curl_slist* header_list(const QList<QByteArray>& lines)
{
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    // curl_slist_append copies the string, so the lines need not outlive this call.
    for (const QByteArray& line : lines) list = curl_slist_append(list, line.constData());
    return list;
}

void configure(void* handle, const Setup& setup, Exchange& ex, char* errbuf)
{
    static const QByteArray user_agent = QByteArrayLiteral("tavrel-terminal/") + CLIENT_VERSION;
    auto* h = static_cast<CURL*>(handle);
    // A reset clears the options of the previous transfer but keeps live connections and the DNS
    // cache, so a reused handle can still reuse its connection.
    curl_easy_reset(h);
    // libcurl does not fill the buffer for every failure; emptying it keeps an old message from
    // being shown and lets perform fall back to curl_easy_strerror.
    errbuf[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, setup.url.constData());
    // Keeps libcurl from using signals for timeouts, which is not sound in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, setup.connect_timeout_ms);
    // Less than 1 byte per second over the stall time ends the transfer as a timeout; a slow but
    // moving one may run on without a total limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, setup.stall_timeout_s);
    // Every request goes out at once: a request written in two pieces would otherwise wait
    // for the server's delayed acknowledgement of the first.
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.constData());
    // An empty string, unlike leaving the option unset, also overrides proxies named in the
    // environment.
    if (setup.direct) curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (setup.share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, setup.share);
    // libcurl keeps only the pointers to this list, the error buffer and the Exchange, so all
    // three must live until perform returns. The URL and user agent strings are copied.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, setup.headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // An announced length over the cap is refused before any body byte; a body without one
    // is cut in on_body.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ex.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    // Progress reporting is off by default, and with it off on_progress would never run and the
    // stop flags would go unread.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
}

Result perform(void* handle, Exchange& ex, const char* errbuf)
{
    auto* h = static_cast<CURL*>(handle);
    const CURLcode rc = curl_easy_perform(h);
    Result r;
    // A transfer that was cut short still reports the status read so far, or 0 if no status line
    // arrived.
    r.status = ex.head.status;
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        r.outcome = Outcome::Done;
        r.status = static_cast<int>(status);
    } else if (ex.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        r.outcome = Outcome::TooLarge;
    } else if (ex.stopped || rc == CURLE_ABORTED_BY_CALLBACK) {
        r.outcome = Outcome::Stopped;
    } else {
        r.outcome = rc == CURLE_OPERATION_TIMEDOUT ? Outcome::Timeout : Outcome::Failed;
        r.kind = QString::fromLatin1(failure_kind(rc));
        r.message = QString::fromUtf8(errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc)).trimmed();
    }
    return r;
}

QString size_text(qint64 bytes)
{
    // A unit is used only when it divides the count exactly: 67108864 gives "64 MiB", 1049600
    // gives "1025 KiB", and 1536 stays "1536 bytes".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace curl_transport
