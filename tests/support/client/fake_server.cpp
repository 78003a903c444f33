/*
 * Plays scripted answers to HTTP requests over loopback. The server has no routes, so its
 * missing-request handler sees every request, records it, then sends the path's next scripted
 * answer or parks it with its responder. Parked answers wait in a list until a release or the
 * destructor drains it. A script must be set before the requests it answers arrive, since a path
 * without one gets 404 at once.
 */
#include "support/client/fake_server.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include "core/api_client.h"
#include "support/client/api_probe.h"

namespace {

QByteArray method_name(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

void send(QHttpServerResponder& responder, const FakeServer::Answer& a)
{
    responder.write(a.body, "application/json", static_cast<QHttpServerResponder::StatusCode>(a.status));
}

}  // namespace

// An answer kept back with its responder. A responder whose socket has gone would touch the
// deleted socket when destroyed, so such a one is left behind (a few bytes, tests only).
struct FakeServer::Held {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    Answer answer;

    void send_or_leave()
    {
        // The QPointer turns null when the socket is deleted, and the state check covers a socket
        // that still exists but is no longer connected.
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            send(*responder, answer);
            socket->flush();
            responder.reset();
        } else {
            (void)responder.release();
        }
    }
};

FakeServer::FakeServer() : server_(std::make_unique<QHttpServer>())
{
    server_->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const QString path = request.url().path();
        // Recorded before the script is looked up, so requests that end in 404 count in hits()
        // too.
        requests_.append({method_name(request.method()), path, request.body()});
        const auto script = scripts_.find(path);
        if (script == scripts_.end() || script->answers.isEmpty()) {
            responder.write(QByteArray(R"({"detail":"not found"})"), "application/json",
                            QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        // With two answers, used runs 0, 1, 2 and the index 0, 1, 1, so the last answer repeats.
        const Answer a = script->answers.at(std::min<qsizetype>(script->used++, script->answers.size() - 1));
        if (!a.held) {
            send(responder, a);
            return;
        }
        auto held = std::make_shared<Held>();
        held->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
        held->socket = held->responder->socket();
        held->answer = a;
        held_.append(held);
    });
    port_ = server_->listen(QHostAddress::LocalHost, 0);
}

FakeServer::~FakeServer()
{
    // Goes first, while the server and its connections still exist to carry the held answers.
    release();
    probe_client_.reset();
    server_.reset();
}

QString FakeServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

// Replaces an earlier script for the path and starts its count at 0 again.
void FakeServer::answer(const QString& path, QList<Answer> answers) { scripts_.insert(path, Script{std::move(answers), 0}); }

int FakeServer::hits(const QString& path) const
{
    return int(std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
}

QList<QByteArray> FakeServer::bodies(const QString& path) const
{
    QList<QByteArray> out;
    for (const Request& r : requests_)
        if (r.path == path) out.append(r.body);
    return out;
}

int FakeServer::release()
{
    const QList<std::shared_ptr<Held>> now = std::exchange(held_, {});
    for (const auto& held : now) held->send_or_leave();
    return int(now.size());
}

bool FakeServer::probe_answered()
{
    if (!probe_client_) probe_client_ = std::make_unique<ApiClient>(url(), QString());
    // /probe needs no script, as a 404 also counts as an answer; the probe itself is recorded
    // among the requests.
    return ::probe_answered(*probe_client_, QStringLiteral("/probe"));
}
