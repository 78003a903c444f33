#pragma once
// The socket under the quote stream. Qt's WebSocket library and the network stack under it
// (a dozen libraries, Kerberos and the proxy resolver among them) live in a module of their
// own (stream_module/), loaded when a stream first opens a socket: a start maps and
// relocates none of them on the way to its first frame, and only a panel that streams
// quotes needs them.
//
// The module and the client share nothing but these two interfaces and Qt's value types;
// no symbol of the client is looked up from the module.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

// What a socket reports, on the thread that made it, from that thread's event loop.
class StreamSocketEvents {
public:
    virtual void socket_connected() = 0;
    // The connection ended or an attempt failed; may come more than once for one attempt.
    virtual void socket_disconnected() = 0;
    virtual void socket_text(const QString& text) = 0;

protected:
    ~StreamSocketEvents() = default;
};

// Request headers of the upgrade, in the order they are sent.
using StreamHeaders = QList<std::pair<QByteArray, QByteArray>>;

class StreamSocket {
public:
    // Opens a WebSocket to `url` with `headers` on the upgrade request.
    virtual void open(const QUrl& url, const StreamHeaders& headers) = 0;
    virtual void send_text(const QString& text) = 0;
    virtual void close() = 0;
    // Closes the socket and lets it go once its closing has run. No event reaches the
    // socket's events object once this returns, and the socket must not be used again.
    virtual void release() = 0;

protected:
    ~StreamSocket() = default;
};

// The module's one entry point: a new socket reporting to `events`, which must outlive it
// (until its release). The name carries the interface's version.
extern "C" {
using StreamSocketFactory = StreamSocket* (*)(StreamSocketEvents* events);
}
inline constexpr char STREAM_SOCKET_FACTORY[] = "tavrel_stream_socket_new_v1";

// A socket from the stream module, loaded on the first call (from any thread; one load);
// null when the module cannot be loaded, which is said once on stderr.
StreamSocket* make_stream_socket(StreamSocketEvents* events);
// Whether the module is loaded (for tests: a start must not load it).
bool stream_module_loaded();
