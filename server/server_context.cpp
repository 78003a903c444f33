#include "server/server_context.h"

#include "server/database.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponder>

#include <exception>

namespace {

const char* method_text(QHttpServerRequest::Method m)
{
    switch (m) {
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

// Method, path (never the query, never headers) and status: no secrets reach the log.
void log_request(const QHttpServerRequest& request, int status, qint64 ms)
{
    server_log(QStringLiteral("%1 %2 %3 %4ms")
                   .arg(QLatin1String(method_text(request.method())), request.url().path())
                   .arg(status)
                   .arg(ms));
}

QHttpServerResponse unauthenticated()
{
    return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));
}

QHttpServerResponse too_large()
{
    return error_response(HttpStatus::PayloadTooLarge, QStringLiteral("request body too large"));
}

}  // namespace

ServerContext::ServerContext(QHttpServer& http, Database& database)
    : http_(http), database_(database)
{
}

QSqlDatabase ServerContext::db() const { return database_.connection(); }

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

std::optional<Session> ServerContext::authenticate(const QHttpServerRequest& request,
                                                   QString* token) const
{
    const QByteArray header = request.value(QByteArrayLiteral("Authorization")).trimmed();
    const qsizetype space = header.indexOf(' ');
    if (space <= 0) return std::nullopt;
    if (header.left(space).toLower() != "bearer") return std::nullopt;
    const QString value = QString::fromLatin1(header.mid(space + 1).trimmed());
    if (value.isEmpty() || value.size() > 512) return std::nullopt;
    if (token) *token = value;
    return find_session(db(), value);
}

QHttpServerResponse ServerContext::dispatch(const QHttpServerRequest& request,
                                            const QStringList& args, Access access,
                                            const Handler& handler) const
{
    if (request.body().size() > MAX_BODY_BYTES) return too_large();
    Call call{request, args, std::nullopt, QString()};
    if (access == Access::Bearer) {
        call.session = authenticate(request, &call.token);
        if (!call.session) return unauthenticated();
    }
    try {
        return handler(call);
    } catch (const std::exception& e) {
        server_log(QStringLiteral("handler failed on %1: %2")
                       .arg(request.url().path(), QString::fromUtf8(e.what())));
    } catch (...) {
        server_log(QStringLiteral("handler failed on %1").arg(request.url().path()));
    }
    return error_response(HttpStatus::InternalServerError, QStringLiteral("internal error"));
}

void ServerContext::route(QHttpServerRequest::Method method, const QString& pattern,
                          Access access, Handler handler)
{
    const qsizetype placeholders = pattern.count(QStringLiteral("<arg>"));
    auto run = [this, access, handler = std::move(handler)](const QHttpServerRequest& request,
                                                           const QStringList& args) {
        QElapsedTimer clock;
        clock.start();
        QHttpServerResponse response = dispatch(request, args, access, handler);
        log_request(request, static_cast<int>(response.statusCode()), clock.elapsed());
        return response;
    };
    switch (placeholders) {
    case 0:
        http_.route(pattern, method, [run](const QHttpServerRequest& r) { return run(r, {}); });
        break;
    case 1:
        http_.route(pattern, method, [run](const QString& a, const QHttpServerRequest& r) {
            return run(r, {a});
        });
        break;
    case 2:
        http_.route(pattern, method,
                    [run](const QString& a, const QString& b, const QHttpServerRequest& r) {
                        return run(r, {a, b});
                    });
        break;
    case 3:
        http_.route(pattern, method,
                    [run](const QString& a, const QString& b, const QString& c,
                          const QHttpServerRequest& r) { return run(r, {a, b, c}); });
        break;
    default:
        server_log(QStringLiteral("route %1 has too many placeholders; not registered").arg(pattern));
        break;
    }
}

void ServerContext::install_missing_handler()
{
    http_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const QString path = request.url().path();
        QHttpServerResponse response = [&] {
            if (request.body().size() > MAX_BODY_BYTES) return too_large();
            if (path.startsWith(QLatin1String("/v1/")) && !is_sign_in_path(path) &&
                !authenticate(request))
                return unauthenticated();
            return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
        }();
        log_request(request, static_cast<int>(response.statusCode()), 0);
        response.write(std::move(responder));
    });
}
