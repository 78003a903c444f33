#pragma once
// The libcurl set-up that every HTTP exchange of the terminal shares: the request client, the
// update check and the installer download. One function configures an easy handle the same
// way for all of them, and one exchange object reads the answer: its status line and the
// headers the callers need, its body under a size cap (the transfer is cut at the cap), and
// stop flags polled while it runs.
//
// libcurl never follows a redirect itself. The request client reports a 3xx answer as it is;
// the update transfers follow one only after checking where it leads (update_get).
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct curl_slist;

namespace curl_transport {

// The final answer's head, or the head of the answer being read.
struct Head {
    int status = 0;
    QByteArray reason;
    QByteArray content_type;
    std::optional<QByteArray> content_length;  // as sent, untrimmed of nothing but blanks
    bool has_location = false;
};

// One exchange as the libcurl callbacks see it on the transfer's thread.
struct Exchange {
    // Set by the caller before the transfer.
    // The largest body accepted, in bytes (every caller sets it): a longer one, announced or
    // as it arrives, ends the transfer as too large.
    qint64 max_body_bytes = 0;
    // Called once, at the end of the answer's head (an interim 1xx head does not count);
    // false stops the transfer.
    std::function<bool(const Head& head)> on_head;
    // Each piece of the body; false stops the transfer. When absent the body is kept in `body`.
    std::function<bool(const char* data, size_t size)> on_body;
    // Polled while the transfer runs; any one set stops it.
    const std::atomic<bool>* stop_flags[2] = {nullptr, nullptr};

    // Filled in by the transfer.
    Head head;
    QByteArray body;
    qint64 body_bytes = 0;  // of the current answer
    bool head_done = false;  // the answer's head is complete; later header lines are trailers
    bool too_large = false;
    bool stopped = false;  // by on_head, on_body or a stop flag
};

// How one transfer is set up.
struct Setup {
    QByteArray url;
    long connect_timeout_ms = 3000;
    long stall_timeout_s = 15;  // no byte moving in either direction for this long
    bool direct = false;        // never through a proxy (an address on this machine)
    // Extra request headers; made by header_list, so they carry the empty "Expect:" header.
    const curl_slist* headers = nullptr;
    void* share = nullptr;  // a CURLSH shared between handles, or none
};

// A header list that begins with an empty "Expect:" header (a large body is sent at once,
// never after waiting for a "100 Continue") followed by the given lines. Free it with
// curl_slist_free_all.
curl_slist* header_list(const QList<QByteArray>& lines = {});

// Resets the easy handle and sets every option the terminal's transfers share, with `ex` as
// the callbacks' state and `errbuf` (CURL_ERROR_SIZE bytes) for libcurl's message. The
// caller adds the method and body, then calls perform.
void configure(void* handle, const Setup& setup, Exchange& ex, char* errbuf);

enum class Outcome {
    Done,       // the answer was received whole
    TooLarge,   // its body is larger than the exchange accepts
    Stopped,    // on_head, on_body or a stop flag ended it
    Timeout,    // no connection or no data in time
    Failed,     // any other failure below HTTP
};

struct Result {
    Outcome outcome = Outcome::Failed;
    int status = 0;      // of the last answer, when one arrived
    QString kind;        // Failed: a short name for the kind of failure ("ConnectError", …)
    QString message;     // Timeout and Failed: libcurl's description
};

// Runs the configured transfer to its end (blocking).
Result perform(void* handle, Exchange& ex, const char* errbuf);

// A byte count as a short text: "64 KiB", "64 MiB", "512 MiB", "1000 bytes".
QString size_text(qint64 bytes);

}  // namespace curl_transport
