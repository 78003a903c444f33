#pragma once
// What every route module registers against: the HTTP server, the database, the sign-in
// throttle, and a route helper that applies the common rules (body size limit, bearer
// authentication, JSON error bodies, logging) before a handler runs.
#include "server/accounts.h"
#include "server/http_json.h"
#include "server/login_throttle.h"
#include "server/server_log.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <optional>

class Database;
class QHttpServer;

// Request bodies above this answer 413.
inline constexpr qsizetype MAX_BODY_BYTES = 1024 * 1024;

class ServerContext {
public:
    enum class Access {
        Public,  // no token needed (the probe and the sign-in paths)
        Bearer,  // a valid "Authorization: Bearer TOKEN", else 401
    };

    // One request as a handler sees it.
    struct Call {
        const QHttpServerRequest& request;
        QStringList args;                // the <arg> segments of the pattern, in order
        std::optional<Session> session;  // set for Bearer routes
        QString token;                   // the bearer token as sent (Bearer routes)
    };
    using Handler = std::function<QHttpServerResponse(const Call&)>;

    ServerContext(QHttpServer& http, Database& database);
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    QHttpServer& http() { return http_; }
    QSqlDatabase db() const;
    LoginThrottle& login_throttle() { return login_throttle_; }

    // Registers `handler` for `method` on `pattern`, which may hold up to three "<arg>"
    // placeholders (each one path segment, handed over in Call::args).
    void route(QHttpServerRequest::Method method, const QString& pattern, Access access,
               Handler handler);

    // Answers requests no route took: 413 for an oversized body, 401 for a /v1/ path outside
    // the sign-in paths without a valid token, otherwise 404 {"detail": "not found"}.
    void install_missing_handler();

    // The session of the request's bearer token, or none (token written to `token`).
    std::optional<Session> authenticate(const QHttpServerRequest& request, QString* token = nullptr) const;

    // Whether a /v1/ path is one of the token-less sign-in paths.
    static bool is_sign_in_path(const QString& path);

private:
    QHttpServerResponse dispatch(const QHttpServerRequest& request, const QStringList& args,
                                 Access access, const Handler& handler) const;

    QHttpServer& http_;
    Database& database_;
    LoginThrottle login_throttle_;
};
