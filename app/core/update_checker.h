#pragma once
// The update check: where the manifest lives, how versions compare, fetching the manifest,
// and UpdateChecker, which runs the check once on a thread of its own and reports a newer
// version on the GUI thread. Also the GET that the check and the installer download share, on
// the terminal's one libcurl set-up: HTTPS only (plain HTTP to this machine only), redirects
// followed only to the same scheme and host, no authorization header, never a proxy for
// loopback, the body cut off at the caller's cap.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/settings.h"

#include <atomic>
#include <functional>
#include <optional>

// Time-out of every phase of the manifest fetch.
inline constexpr double FETCH_TIMEOUT_S = 5.0;
// The largest manifest read: a longer answer is cut off there and counts as no manifest.
inline constexpr qint64 MANIFEST_MAX_BYTES = qint64{64} << 10;

// The manifest's address: TERMINAL_UPDATE_URL when set and not empty (unchanged), else the
// server address without trailing "/" followed by "/downloads/latest.json".
QString check_url(const QString& server_address);

// "v0.107.0" -> (0, 107, 0). Empty when any piece is not a whole number (the version is
// unreadable).
QList<quint64> parse_version(const QString& text);

// Whether `latest` is a readable version greater than the readable `current`, piece by piece;
// when one is a prefix of the other the longer is greater.
bool is_newer(const QString& latest, const QString& current = QString::fromLatin1(CLIENT_VERSION));

// Blocking GET of the manifest (5 s time-outs, redirects followed). The manifest as a map
// with `version`, `url`, `sha256` and, when present, `notes`; none on any status but 200, a
// body over MANIFEST_MAX_BYTES or not a JSON object, a member missing or empty, an installer
// address that would be refused, or any transport failure.
std::optional<QVariantMap> fetch_latest(const QString& address);

// Why an update address is refused (empty when it may be fetched): anything but https, or
// http to a non-loopback host.
QString update_url_error(const QString& url);

// Whether a redirect from `from` to `to` may be followed: same scheme, host and port (a port
// left out is the scheme's own).
bool same_origin(const QString& from, const QString& to);

// One GET through the shared transport.
struct UpdateRequest {
    QString url;
    long connect_timeout_ms = 5000;
    long stall_timeout_s = 5;  // no byte moving for this long ends the transfer
    // The largest body accepted (every caller sets it): a longer one, announced or as it
    // arrives, ends the transfer as TooLarge.
    qint64 max_body_bytes = 0;
    // Called once with the final answer's status and its Content-Length header (null when
    // there is none) before any body byte; false stops the transfer.
    std::function<bool(int status, const QByteArray* content_length)> on_head;
    // Each piece of the final answer's body; false stops the transfer.
    std::function<bool(const char* data, size_t size)> on_body;
    // Polled while the transfer runs; true stops it.
    const std::atomic<bool>* cancelled = nullptr;
};

struct UpdateResult {
    enum class Outcome {
        Done,      // the final answer was received whole
        Stopped,   // on_head, on_body or the cancel flag stopped it
        TooLarge,  // the body is longer than max_body_bytes; message says the cap
        Refused,   // an address or a redirect was refused before it was fetched; see message
        Failed,    // a transport failure (time-out, connection, protocol); see message
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;  // of the final answer, when one arrived
    QString message;
};

UpdateResult update_get(const UpdateRequest& request);

// The update check. Child of the main window; start() runs it once.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(const QString& server_address, QObject* parent = nullptr);

    QString url() const { return url_; }

    // Runs the check on a new thread; a newer version arrives as update_available on this
    // object's thread. Every failure is silent.
    void start();

signals:
    void update_available(const QVariantMap& manifest);
    // The check has ended, whatever it found (after update_available when it found one).
    void checked();

private:
    QString url_;
};
