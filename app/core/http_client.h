#pragma once
// The HTTP layer under ApiClient: libcurl bound to one server address, safe for concurrent
// use from many worker threads, and closable from the GUI thread. Closing fails every later
// request and aborts the ones still exchanging data.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <vector>

struct curl_slist;

// The largest answer body the request client reads: a longer answer is cut off at this size
// and fails as too large.
inline constexpr qint64 MAX_ANSWER_BYTES = qint64{64} << 20;

struct HttpTimeouts {
    long connect_ms = 3000;  // to establish the connection
    long stall_s = 15;       // with no byte moving in either direction
};

class HttpClient {
public:
    using Timeouts = HttpTimeouts;

    struct Response {
        enum class Outcome {
            Http,       // the server answered; status, reason, content_type and body are set
            Timeout,    // no connection or no data in time
            Transport,  // any other failure below HTTP; message is "{kind}: {text}"
            Closed,     // the client was closed before or during the exchange
            Refused,    // the request was not sent (address or path refused); message says why
            TooLarge,   // the answer's body is over the client's limit; message says the limit
        };
        Outcome outcome = Outcome::Transport;
        int status = 0;
        QByteArray reason;
        QByteArray content_type;
        QByteArray body;
        QString message;
    };

    HttpClient(const QString& base_url, const QString& token, Timeouts timeouts = {},
               qint64 max_body_bytes = MAX_ANSWER_BYTES);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Blocking; call from a worker thread. path must be root-relative ("/v1/news", possibly
    // with its own query string); query is already encoded and is appended to it.
    // body == nullptr sends none; otherwise it goes out as application/json.
    Response perform(const QByteArray& method, const QString& path, const QByteArray& query,
                     const QByteArray* body);

    void close();
    bool is_closed() const { return closed_.load(std::memory_order_acquire); }
    void set_timeouts(Timeouts timeouts);

    QString base_url() const { return base_url_; }
    // Why the address itself is refused (empty when it is usable).
    QString address_error() const;

    // What a request reports when it finds the client closed.
    static QString closed_description();
    // The standard reason phrase of a status ("Not Found"), empty when unknown.
    static QByteArray standard_reason(int status);

    // Called once before the first worker starts; HttpClient's constructor does it too.
    static void global_init();
    // At process exit: every client aborts what it is exchanging and refuses new requests,
    // so that the worker threads can be joined within about a second.
    static void abort_all();

private:
    void* acquire();  // a libcurl easy handle, reused so its connections stay alive
    void release(void* handle);
    // The address is parsed with libcurl's own URL parser, and libcurl is loaded on first use:
    // the parse, and the header lists that depend on it, wait for the first request (on a
    // worker, as a rule), so that building a client on the GUI thread loads nothing.
    void _parse_address() const;

    QString base_url_;
    QByteArray base_bytes_;
    QString token_;
    QString token_error_;
    mutable std::once_flag address_once_;
    mutable QByteArray scheme_, host_, port_;
    mutable bool loopback_ = false;
    mutable QString address_error_;

    mutable curl_slist* headers_plain_ = nullptr;
    mutable curl_slist* headers_json_ = nullptr;
    mutable curl_slist* headers_empty_post_ = nullptr;
    void* share_ = nullptr;  // DNS and TLS sessions shared by the easy handles
    std::mutex share_locks_[8];

    std::mutex idle_lock_;
    std::vector<void*> idle_;

    std::atomic<bool> closed_{false};
    std::atomic<long> connect_ms_;
    std::atomic<long> stall_s_;
    const qint64 max_body_bytes_;
};

// "a=1&b=x%20y": names and values percent-encoded, numbers in plain decimal, bools as
// "true"/"false".
QByteArray encode_query(const QList<QPair<QString, QVariant>>& params);

// Percent-encodes what may not stand in a URL path or query as written (blanks, controls,
// non-ASCII, '#', quotes, braces, backslash), leaving an existing "%XX" and reserved
// characters alone.
QByteArray encode_target(const QString& path);

// Whether host (as written in a URL, IPv6 in brackets or not) names this machine.
bool is_loopback_host(const QString& host);
// Whether `address`, an IPv4 or IPv6 address written out in full (no brackets), is a
// loopback address: 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
bool is_loopback_address(const QString& address);
