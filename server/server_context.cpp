/*
 * Takes each request from arrival to logged answer. handle() draws a test fault if test routes are
 * on, then asks the router for a match. A hit goes to dispatch(), which checks body size and
 * token, runs the handler and turns exceptions into a 500; a miss goes to missing(), which picks
 * 401 or 404. routes_ is filled during set-up and then read by worker threads without a lock, so
 * no route may be added once the server listens.
 */
#include "server/server_context.h"

#include "server/database.h"
#include "server/http/http_server.h"
#include "server/memory_trim.h"
#include "server/write_transaction.h"

#include <QElapsedTimer>

#include <algorithm>

#include <exception>

namespace {

// Method, path (never the query, never headers), status and the handler's time in
// milliseconds (two decimals): no secrets reach the log.
void log_request(const HttpRequest& request, int status, double ms)
{
    // One multi-argument arg(): a "%2" in the path is never taken for a placeholder.
    server_log(QStringLiteral("%1 %2 %3 %4ms")
                   .arg(QString::fromLatin1(request.method_token), QString::fromLatin1(request.raw_path()),
                        QString::number(status), QString::number(ms, 'f', 2)));
}

// Shared by dispatch() and missing(), so a Bearer route and an unknown /v1/ path refuse a caller
// with the same answer.
HttpResponse unauthenticated()
{
    return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));
}

}  // namespace

// The server and the database are held by reference and must outlive this object; the options are
// copied.
ServerContext::ServerContext(HttpServer& http, Database& database, const ServerOptions& options)
    : http_(http), database_(database), options_(options)
{
}

// Qt ties a connection to the thread that opened it, so call this on the thread that runs the
// query and do not pass the result to another.
QSqlDatabase ServerContext::db() const { return database_.connection(); }

// An exact, case-sensitive comparison. missing() relies on it, while a matched route goes by its
// own Access value.
bool ServerContext::is_sign_in_path(const QString& path)
{
    static const QStringList paths = {
        QStringLiteral("/v1/auth/login"),         QStringLiteral("/v1/auth/register"),
        QStringLiteral("/v1/auth/accept-invite"), QStringLiteral("/v1/auth/verify"),
        QStringLiteral("/v1/auth/resend-verification"), QStringLiteral("/v1/auth/forgot"),
        QStringLiteral("/v1/auth/reset"),
    };
    return paths.contains(path);
}

std::optional<Session> ServerContext::session_of(const QString& token) const
{
    // Repeats the limit of bearer_token() because this can also be called with a token that did
    // not come from a header.
    if (token.isEmpty() || token.size() > 512) return std::nullopt;
    return find_session(db(), token);
}

QString ServerContext::bearer_token(const QByteArray& value)
{
    const QByteArray header = value.trimmed();
    const qsizetype space = header.indexOf(' ');
    // A header with no blank, such as "Bearer" alone, gives -1 and so no token. The scheme is
    // compared without case, and extra blanks are dropped: "bearer  abc" yields "abc".
    if (space <= 0) return {};
    if (header.left(space).toLower() != "bearer") return {};
    const QString token = QString::fromLatin1(header.mid(space + 1).trimmed());
    if (token.size() > 512) return {};
    return token;
}

std::optional<Session> ServerContext::authenticate(const HttpRequest& request, QString* token) const
{
    const QString value = bearer_token(request.value(QByteArrayLiteral("Authorization")));
    if (value.isEmpty()) return std::nullopt;
    // Written before the session lookup, so the caller has the token even when no live session
    // stands behind it.
    if (token) *token = value;
    return session_of(value);
}

void ServerContext::route(HttpMethod method, const QString& pattern, Access access, Handler handler)
{
    const int id = static_cast<int>(routes_.size());
    // The id is the position the route is about to take in routes_. A refused pattern must return
    // before the push, or later ids would point at the wrong handler.
    if (!router_.add(method, pattern, id)) {
        server_log(QStringLiteral("route %1 is not a path; not registered").arg(pattern));
        return;
    }
    routes_.push_back(Route{access, std::move(handler)});
}

HttpResponse ServerContext::dispatch(const HttpRequest& request, const QStringList& args, const Route& route) const
{
    // The HTTP layer refuses larger bodies while reading them; this holds for any caller.
    if (request.body.size() > MAX_BODY_BYTES)
        return error_response(HttpStatus::PayloadTooLarge, QStringLiteral("request body too large"));
    // Holds the request by reference, so a handler must not keep the Call after it returns.
    Call call{request, args, std::nullopt, QString()};
    if (route.access == Access::Bearer) {
        call.session = authenticate(request, &call.token);
        if (!call.session) return unauthenticated();
    }
    // The flag belongs to the thread, which serves many requests. Without the reset, a refusal
    // from an earlier request could turn an unrelated 500 into a 503.
    WriteTransaction::reset_busy_on_this_thread();
    try {
        HttpResponse response = route.handler(call);
        // A write that did not get its turn in time fails the handler; the client hears that
        // the server is busy, not that it is broken, and may send the same request again.
        if (response.status >= 500 && WriteTransaction::refused_busy_on_this_thread()) {
            response = error_response(HttpStatus::ServiceUnavailable,
                                      QStringLiteral("the server is busy with other writes; nothing was "
                                                     "written, try again"));
            response.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1")});
        }
        return response;
    } catch (const std::exception& e) {
        // The exception text goes to the log only; the client gets the fixed "internal error"
        // below.
        server_log(QStringLiteral("handler failed on %1: %2")
                       .arg(QString::fromLatin1(request.raw_path()), QString::fromUtf8(e.what())));
    } catch (...) {
        server_log(QStringLiteral("handler failed on %1").arg(QString::fromLatin1(request.raw_path())));
    }
    return error_response(HttpStatus::InternalServerError, QStringLiteral("internal error"));
}

HttpResponse ServerContext::missing(const HttpRequest& request) const
{
    const QString path = QString::fromLatin1(request.raw_path());
    if (path.startsWith(QLatin1String("/v1/")) && !is_sign_in_path(path) && !authenticate(request))
        return unauthenticated();
    return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
}

HttpResponse ServerContext::handle(const HttpRequest& request)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<Fault> fault;
    // The switch itself is never faulted, so a test can always turn faults off again.
    if (options_.test_routes && !request.raw_path().startsWith("/test/faults")) fault = faults_.take(request);

    HttpResponse response;
    // This fault replaces the handler, so nothing is written. With any other kind the handler runs
    // first and the fault is applied to its finished answer, so its writes stand.
    if (fault && fault->kind == FaultKind::ServerError) {
        response = error_response(HttpStatus::InternalServerError, QStringLiteral("injected fault"));
    } else if (const auto match = router_.match(request.method, request.method_token, request.segments())) {
        response = dispatch(request, match->args, routes_[static_cast<std::size_t>(match->id)]);
    } else {
        response = missing(request);
    }
    if (fault) response = apply_fault(*fault, std::move(response));
    memory_trim::note(std::max(request.body.size(), response.body.size()));
    // Runs last, so the status logged is the one after any fault. Nanoseconds become milliseconds:
    // 1234567 is logged as 1.23ms.
    log_request(request, response.status, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    return response;
}

// Queues the call on the server object's thread and returns before any listener has run. This
// object must outlive the queued call, which captures it.
void ServerContext::sessions_revoked()
{
    QMetaObject::invokeMethod(
        &http_,
        [this] {
            for (const auto& listener : revocation_listeners_) listener();
        },
        Qt::QueuedConnection);
}

void ServerContext::on_sessions_revoked(std::function<void()> listener)
{
    revocation_listeners_.push_back(std::move(listener));
}
