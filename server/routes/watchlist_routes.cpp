/*
 * Turns the write requests on watchlists into calls on user_lists and its results into HTTP
 * answers. Each handler checks the path ids first, then the body, and only then calls caller,
 * which seeds the demo lists and gives the account id; a malformed request therefore never touches
 * the database. The write itself returns a body or fills a WriteFailure, and answer maps either
 * one to a status.
 */
#include "server/routes/watchlist_routes.h"

#include "server/route_registry.h"
#include "server/server_context.h"
#include "server/user_lists.h"
#include "server/watchlist_writes.h"

#include <nlohmann/json.hpp>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// A body means success, and a JSON null body means success with nothing to send: that answers 204
// whatever ok says. Without a body the failure decides: NotFound gives 404, Refused 422 and Failed
// 500.
HttpResponse answer(const std::optional<Json>& body, const user_lists::WriteFailure& failure, HttpStatus ok)
{
    if (body) return body->is_null() ? no_content() : json_response(*body, ok);
    switch (failure.miss) {
    case user_lists::WriteMiss::NotFound: return error_response(HttpStatus::NotFound, failure.detail);
    case user_lists::WriteMiss::Refused: return error_response(HttpStatus::UnprocessableEntity, failure.detail);
    case user_lists::WriteMiss::Failed: break;
    }
    return error_response(HttpStatus::InternalServerError, failure.detail);
}

// The answer when caller cannot prepare the account's lists; no write has been tried by then.
HttpResponse unreadable() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot write the lists")); }

// The caller's account, its starter lists made first when it is the demo account, so a write
// before the first read lands after them.
std::optional<qint64> caller(const ServerContext& ctx, const ServerContext::Call& c)
{
    // The session is read without a test, so this may be called only from routes where one is
    // present; the routes below all ask for Bearer access.
    const qint64 account_id = c.session->account_id;
    if (!user_lists::seed_demo_lists(ctx.db(), account_id)) return std::nullopt;
    return account_id;
}

void register_watchlist_routes(ServerContext& ctx)
{
    ctx.route(M::Post, QStringLiteral("/v1/watchlists"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        // Only the presence and type of the name are checked here; a name refused by the write
        // itself comes back through failure as 422.
        const std::optional<QString> name = text_member(*body, "name");
        if (!name) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("name must be text"));
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        user_lists::WriteFailure failure;
        const auto written = user_lists::create_watchlist(ctx.db(), *account, *name, &failure);
        return answer(written, failure, HttpStatus::Created);
    });
    ctx.route(M::Patch, QStringLiteral("/v1/watchlists/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        // The id is judged before the body, so a malformed id answers 404 even when the body is
        // bad as well.
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        const std::optional<QString> name = text_member(*body, "name");
        if (!name) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("name must be text"));
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        user_lists::WriteFailure failure;
        const auto written = user_lists::rename_watchlist(ctx.db(), *account, *id, *name, &failure);
        return answer(written, failure, HttpStatus::Ok);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/watchlists/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        user_lists::WriteFailure failure;
        const auto written = user_lists::delete_watchlist(ctx.db(), *account, *id, &failure);
        // NoContent is passed for the case of a non-null body; a null one already gives 204 in
        // answer.
        return answer(written, failure, HttpStatus::NoContent);
    });
    ctx.route(M::Post, QStringLiteral("/v1/watchlists/<arg>/items"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        const auto member = body->find("security_id");
        // Only a positive JSON integer passes: 1001 is accepted, while "1001", 1001.0, 0 and -5
        // answer 422. The order of the tests matters, since get is reached only once the member is
        // known to exist and to be an integer.
        if (member == body->end() || !member->is_number_integer() || member->get<qint64>() <= 0)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("security_id must be a security id"));
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        user_lists::WriteFailure failure;
        // member points into body, which has to stay alive and unchanged until this call.
        const auto written = user_lists::add_watchlist_item(ctx.db(), *account, *id, member->get<qint64>(), &failure);
        return answer(written, failure, HttpStatus::Created);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/watchlists/<arg>/items/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such watchlist"));
        // The arguments follow the order of the path: first the list, then the security. A
        // malformed one answers 404 with its own message, as both are parts of the path and not of
        // a body.
        const auto security_id = parse_id(c.args.value(1));
        if (!security_id) return error_response(HttpStatus::NotFound, QStringLiteral("no such security on this watchlist"));
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        user_lists::WriteFailure failure;
        const auto written = user_lists::remove_watchlist_item(ctx.db(), *account, *id, *security_id, &failure);
        return answer(written, failure, HttpStatus::NoContent);
    });
}

const RouteRegistrar registrar("watchlist_writes", register_watchlist_routes);

}  // namespace
