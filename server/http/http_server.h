#pragma once
// The stand-in's HTTP/1.1 server over QTcpServer.
//
// Connections are read and written on the thread that owns the server; every request is
// answered by the handler on a pool of worker threads, so a slow answer holds only its own
// connection. A request line, header block or body past its limit is refused while it is
// being read; a connection that sends nothing, or trickles a request, is closed after a
// time-out. WebSocket upgrades to one path are checked on the pool and then handed, socket
// and request bytes unread, to a QWebSocketServer on the same port.
#include "server/http/http_message.h"
#include "server/http/http_request_reader.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class HttpConnection;

struct HttpServerOptions {
    HttpLimits limits;
    // From the first byte of a request to the end of its headers, and the longest pause
    // inside a body: past it the request is answered 408 and the connection closed. A whole
    // request may take six of these.
    int header_timeout_ms = 10000;
    // A connection with no request under way, or whose client reads nothing of its answer,
    // is closed after this long.
    int idle_timeout_ms = 30000;
    // Worker threads for the handlers (0: one per core).
    int workers = 0;
};

class HttpServer : public QObject {
public:
    // Answers a request; runs on a worker thread.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Decides a WebSocket upgrade request; runs on a worker thread. None takes the upgrade;
    // an answer refuses it.
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    explicit HttpServer(const HttpServerOptions& options, QObject* parent = nullptr);
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void set_handler(Handler handler) { handler_ = std::move(handler); }
    // Upgrades asking for `path` (the exact path) go through `check`; the sockets it takes
    // come out of websockets() as new connections. Upgrades to other paths are ordinary
    // requests.
    void set_upgrade(const QByteArray& path, UpgradeCheck check);
    QWebSocketServer& websockets() { return websockets_; }

    // Listens on the address; the bound port, or 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);

    const HttpServerOptions& options() const { return options_; }
    // Runs `task` on a worker thread, beside the requests; the server waits for it when it
    // stops, before anything the task may use goes away.
    void run_in_background(std::function<void()> task) { pool_.start(std::move(task)); }
    int open_connections() const { return static_cast<int>(connections_.size()); }

    // For HttpConnection: runs the handler (or the upgrade check) for a request on the pool
    // and hands the outcome back to the connection, if it is still open.
    void dispatch(quint64 connection_id, HttpRequest request);
    void check_upgrade(quint64 connection_id, HttpRequest request);
    bool is_upgrade_path(const QByteArray& path) const { return !upgrade_path_.isEmpty() && path == upgrade_path_; }
    void forget(quint64 connection_id);

private:
    void accept_connections();
    HttpResponse run_handler(const HttpRequest& request) const;

    HttpServerOptions options_;
    QTcpServer listener_;
    QThreadPool pool_;
    QWebSocketServer websockets_;
    Handler handler_;
    QByteArray upgrade_path_;
    UpgradeCheck upgrade_check_;
    QHash<quint64, HttpConnection*> connections_;
    quint64 next_id_ = 1;
};
