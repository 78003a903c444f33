#pragma once
// What every route module registers against: the HTTP server, the database, the sign-in
// throttle, the test fault switch, and the route table whose helper applies the common rules
// (body size limit, bearer authentication, JSON error bodies, logging) before a handler runs.
//
// Handlers run on the HTTP server's worker threads, several at once: whatever they share
// must be safe to use from several threads (db() gives each thread its own connection).
#include "server/accounts.h"
#include "server/fault_switch.h"
#include "server/http/http_router.h"
#include "server/http_json.h"
#include "server/login_throttle.h"
#include "server/server_log.h"
#include "server/server_options.h"

#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Database;
class HttpServer;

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
        const HttpRequest& request;
        QStringList args;                // the <arg> segments of the pattern, in order, decoded
        std::optional<Session> session;  // set for Bearer routes
        QString token;                   // the bearer token as sent (Bearer routes)
    };
    using Handler = std::function<HttpResponse(const Call&)>;

    ServerContext(HttpServer& http, Database& database, const ServerOptions& options);
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    HttpServer& http() { return http_; }
    const ServerOptions& options() const { return options_; }
    QSqlDatabase db() const;
    LoginThrottle& login_throttle() { return login_throttle_; }
    // Wrong verification, reset and invitation codes, counted apart from passwords.
    LoginThrottle& code_throttle() { return code_throttle_; }
    FaultSwitch& faults() { return faults_; }

    // Registers `handler` for `method` on `pattern` ("/v1/securities/<arg>/eod": each "<arg>"
    // one path segment, handed over in Call::args). HEAD requests are answered by the GET
    // route without its body. Routes are registered before the server listens.
    void route(HttpMethod method, const QString& pattern, Access access, Handler handler);

    // Answers one request (any worker thread): a route's answer, else 401 for a /v1/ path
    // outside the sign-in paths without a valid token, else 404 {"detail": "not found"}.
    // Switched-on test faults apply here; every request is logged here.
    HttpResponse handle(const HttpRequest& request);

    // The session of the request's bearer token, or none (token written to `token`).
    std::optional<Session> authenticate(const HttpRequest& request, QString* token = nullptr) const;
    // The token of an "Authorization: Bearer TOKEN" header value, or empty.
    static QString bearer_token(const QByteArray& header);
    // The live session behind a token as sent, or none.
    std::optional<Session> session_of(const QString& token) const;

    // Whether a /v1/ path is one of the token-less sign-in paths.
    static bool is_sign_in_path(const QString& path);

    // Sessions were revoked (sign-out, password change, reset): the listeners run soon after
    // on the server's own thread. Listeners are added while routes are registered.
    void sessions_revoked();
    void on_sessions_revoked(std::function<void()> listener);

private:
    struct Route {
        Access access;
        Handler handler;
    };
    HttpResponse dispatch(const HttpRequest& request, const QStringList& args, const Route& route) const;
    HttpResponse missing(const HttpRequest& request) const;

    HttpServer& http_;
    Database& database_;
    const ServerOptions options_;
    LoginThrottle login_throttle_;
    LoginThrottle code_throttle_;
    FaultSwitch faults_;
    HttpRouter router_;
    std::vector<Route> routes_;
    std::vector<std::function<void()>> revocation_listeners_;
};
