/*
 * Connections are handled on the server's thread, while handlers and upgrade checks run on the
 * pool. A worker carries only the connection's id and queues its outcome back to the server's
 * thread, where the id is looked up again. An outcome for a connection forgotten in the meantime
 * is dropped there.
 */
#include "server/http/http_server.h"

#include "server/http/http_connection.h"
#include "server/server_log.h"

#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <exception>

namespace {

// Connections the kernel holds for accepting: bursts of clients are queued, not refused.
constexpr int LISTEN_BACKLOG = 1024;

HttpResponse internal_error()
{
    return HttpResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral(R"({"detail":"internal error"})"),
                        HttpStatus::InternalServerError);
}

}  // namespace

HttpServer::HttpServer(const HttpServerOptions& options, QObject* parent)
    : QObject(parent),
      options_(options),
      websockets_(QStringLiteral("terminal-server"), QWebSocketServer::NonSecureMode)
{
    // Without a set number there are at least two threads, even on one core, so a single slow
    // handler does not hold up all the others.
    pool_.setMaxThreadCount(options_.workers > 0 ? options_.workers : std::max(2, QThread::idealThreadCount()));
    // Workers live as long as the server: each keeps its own database connection.
    pool_.setExpiryTimeout(-1);
    listener_.setListenBacklogSize(LISTEN_BACKLOG);
    connect(&listener_, &QTcpServer::newConnection, this, &HttpServer::accept_connections);
}

HttpServer::~HttpServer()
{
    listener_.close();
    for (HttpConnection* c : std::as_const(connections_)) c->abort();
    connections_.clear();
    pool_.clear();
    // Running tasks use `this`, and handler_ is destroyed before pool_ because it is declared
    // after it. Without this wait a task could call a handler that is already gone.
    pool_.waitForDone();
}

void HttpServer::set_upgrade(const QByteArray& path, UpgradeCheck check)
{
    upgrade_path_ = path;
    // Workers read this without a lock, so it has to be set before requests arrive.
    upgrade_check_ = std::move(check);
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port)
{
    if (!listener_.listen(address, port)) return 0;
    // For port 0 the system picks a free port, and this is the one it picked.
    return listener_.serverPort();
}

void HttpServer::accept_connections()
{
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        // Ids count up and are not reused, so a late outcome cannot reach a newer connection.
        const quint64 id = next_id_++;
        auto* connection = new HttpConnection(socket, *this, id);
        connection->setParent(this);
        // Entered before start(), so whatever start() sets off can already find the id.
        connections_.insert(id, connection);
        connection->start();
    }
}

void HttpServer::forget(quint64 connection_id) { connections_.remove(connection_id); }

HttpResponse HttpServer::run_handler(const HttpRequest& request) const
{
    if (!handler_) return internal_error();
    // No exception may leave a pool task. Its text goes to the log, and the client gets only the
    // general 500 answer.
    try {
        return handler_(request);
    } catch (const std::exception& e) {
        server_log(QStringLiteral("request failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        server_log(QStringLiteral("request failed"));
    }
    return internal_error();
}

void HttpServer::dispatch(quint64 connection_id, HttpRequest request)
{
    pool_.start([this, connection_id, request = std::move(request)] {
        HttpResponse response = run_handler(request);
        QMetaObject::invokeMethod(
            this,
            [this, connection_id, response = std::move(response)] {
                if (HttpConnection* c = connections_.value(connection_id)) c->deliver(response);
            },
            Qt::QueuedConnection);
    });
}

void HttpServer::check_upgrade(quint64 connection_id, HttpRequest request)
{
    pool_.start([this, connection_id, request = std::move(request)] {
        std::optional<HttpResponse> refusal;
        try {
            // With no check set the upgrade is refused, because an empty optional would mean
            // taking it.
            refusal = upgrade_check_ ? upgrade_check_(request) : std::optional<HttpResponse>(internal_error());
        } catch (...) {
            refusal = internal_error();
        }
        QMetaObject::invokeMethod(
            this,
            [this, connection_id, refusal = std::move(refusal)] {
                if (HttpConnection* c = connections_.value(connection_id)) c->upgrade_checked(refusal);
            },
            Qt::QueuedConnection);
    });
}
