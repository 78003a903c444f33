/*
 * Serves four read endpoints over an account's watchlists and portfolios. Each handler takes the
 * account from the session through caller, asks user_lists for a JSON body, and lets answer turn
 * the body or the recorded miss into a response. The two handlers with an id parse it first, so a
 * malformed id gets 404 before the database is touched.
 */
#include "server/routes/lists_routes.h"

#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/user_lists.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// miss is read only when body is empty. NotFound becomes a 404 that names what was asked for; any
// other miss becomes a 500.
HttpResponse answer(const std::optional<Json>& body, user_lists::Miss miss, const QString& what)
{
    if (body) return json_response(*body);
    if (miss == user_lists::Miss::NotFound) return error_response(HttpStatus::NotFound, QStringLiteral("no such %1").arg(what));
    return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the %1").arg(what));
}

// The caller's account, its starter lists made first when it is the demo account.
std::optional<qint64> caller(const ServerContext& ctx, const ServerContext::Call& c)
{
    // Needs a session, so call this from routes registered with Bearer access.
    const qint64 account_id = c.session->account_id;
    if (!user_lists::seed_demo_lists(ctx.db(), account_id)) return std::nullopt;
    return account_id;
}

HttpResponse failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the lists")); }

void register_lists_routes(ServerContext& ctx)
{
    // ctx is captured by reference, so it must outlive the handlers registered on it.
    ctx.route(M::Get, QStringLiteral("/v1/watchlists"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto account = caller(ctx, c);
        if (!account) return failed();
        // Starts as Failed, so an empty body with miss left untouched is reported as 500 rather
        // than as a missing list.
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = user_lists::watchlists_json(ctx.db(), *account, &miss);
        return answer(body, miss, QStringLiteral("watchlists"));
    });
    ctx.route(M::Get, QStringLiteral("/v1/watchlists/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        const auto account = caller(ctx, c);
        if (!account) return failed();
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = user_lists::watchlist_json(ctx.db(), *account, *id, &miss);
        return answer(body, miss, QStringLiteral("watchlist"));
    });
    ctx.route(M::Get, QStringLiteral("/v1/portfolios"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto account = caller(ctx, c);
        if (!account) return failed();
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = user_lists::portfolios_json(ctx.db(), *account, &miss);
        return answer(body, miss, QStringLiteral("portfolios"));
    });
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/positions"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio"));
        const auto account = caller(ctx, c);
        if (!account) return failed();
        user_lists::Miss miss = user_lists::Miss::Failed;
        // Holdings are valued as of the server clock's date; the request cannot choose another
        // day.
        const auto body = user_lists::positions_json(ctx.db(), *account, *id, server_clock::now().date(), &miss);
        return answer(body, miss, QStringLiteral("portfolio"));
    });
}

const RouteRegistrar registrar("lists", register_lists_routes);

}  // namespace
