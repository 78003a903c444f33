/*
 * Signs users in and out and describes the signed-in account. A login passes the throttle, the
 * password check and two account checks, in that order, before a session token is made; later
 * calls carry that token as their bearer token. The account object is built outside the unnamed
 * namespace so that other routes can answer the same one.
 */
#include "server/routes/auth_routes.h"

#include "server/accounts.h"
#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

namespace {

// A hash to check against when the address is unknown, so a miss costs as long as a hit
// and the answer time does not tell which addresses have accounts.
const PasswordHash& decoy_hash()
{
    static const PasswordHash h = hash_password(random_password(20));
    return h;
}

HttpResponse login(ServerContext& ctx, const ServerContext::Call& call)
{
    const std::optional<Json> body = json_object_body(call.request);
    if (!body) return error_response(HttpStatus::BadRequest, QStringLiteral("invalid JSON body"));
    const std::optional<QString> username = text_member(*body, "username");
    const std::optional<QString> password = text_member(*body, "password");
    if (!username || !password || username->trimmed().isEmpty() || password->isEmpty())
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("username and password are required"));

    // The normalized address is both the throttle key and the lookup key, so spellings that
    // normalize alike share one failure count.
    const QString key = normalize_email(*username);
    // Failures count per client and address, per client and per address; a client that signed
    // in to the address before is never held back by the others' failures.
    const QString client = call.request.peer.toString();
    const qint64 now = server_clock::now_ms();
    // Asked before the account is looked up, so a blocked client gets 429 without a password
    // check. Zero minutes lets the login go on.
    if (const int minutes = ctx.login_throttle().blocked_minutes(client, key, now); minutes > 0)
        return error_response(HttpStatus::TooManyRequests,
                              QStringLiteral("try again in %1 minutes").arg(minutes));

    const QSqlDatabase db = ctx.db();
    const std::optional<Account> account = find_account_by_email(db, key);
    // The check runs with or without an account. A match against the decoy would still be refused
    // below, because account is empty.
    const bool match = verify_password(*password, account ? account->password : decoy_hash());
    if (!account || !match) {
        ctx.login_throttle().record_failure(client, key, now);
        return error_response(HttpStatus::Unauthorized, QStringLiteral("invalid email or password"));
    }
    // The right password clears the failures even if a check below turns the login away. Those
    // checks follow the password, so their messages reach only a caller who knew it.
    ctx.login_throttle().clear(client, key, now);
    if (!account->confirmed)
        return error_response(HttpStatus::Forbidden,
                              QStringLiteral("please confirm your email address first"));
    if (!operator_store::standing(db, account->id).is_active)
        return error_response(HttpStatus::Forbidden, QStringLiteral("this account is deactivated"));

    const QString token = create_session(db, account->id);
    if (token.isEmpty())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot start a session"));
    Json out = Json::object();
    out["token"] = to_std(token);
    out["username"] = to_std(account->email);
    out["is_admin"] = account->is_admin;
    return json_response(out);
}

HttpResponse logout(ServerContext& ctx, const ServerContext::Call& call)
{
    // Revoked first, so the session is already gone when the context is told about it.
    revoke_session(ctx.db(), call.token);
    ctx.sessions_revoked();  // its open streams close too
    return no_content();
}

HttpResponse me(ServerContext& ctx, const ServerContext::Call& call)
{
    const QSqlDatabase db = ctx.db();
    // The account is read afresh by the session's account id, so changes made since the login show
    // here. A row that is gone answers 401.
    const std::optional<Account> account = find_account_by_id(db, call.session->account_id);
    if (!account)
        return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));
    return json_response(account_json(db, *account));
}

}  // namespace

Json account_json(const QSqlDatabase& db, const Account& account)
{
    const std::optional<Group> group = account.group_id ? find_group(db, *account.group_id) : std::nullopt;
    // The account's own language wins, then its group's, then English. With no own language and a
    // group set to "de", language stays empty in the answer while effective_language is "de".
    QString effective = account.language;
    if (effective.isEmpty() && group) effective = group->language;
    if (effective.isEmpty()) effective = QStringLiteral("en");

    Json out = Json::object();
    out["id"] = account.id;
    out["email"] = to_std(account.email);
    out["display_name"] = to_std(account.display_name);
    out["language"] = to_std(account.language);
    out["effective_language"] = to_std(effective);
    if (group) {
        Json g = Json::object();
        g["id"] = group->id;
        g["name"] = to_std(group->name);
        out["group"] = std::move(g);
    } else {
        out["group"] = nullptr;
    }
    out["is_admin"] = account.is_admin;
    return out;
}

namespace {

// The lambdas keep a reference to ctx, so it must outlive the routes registered here.
void register_auth_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    ctx.route(M::Post, QStringLiteral("/v1/auth/login"), A::Public,
              [&ctx](const ServerContext::Call& c) { return login(ctx, c); });
    ctx.route(M::Post, QStringLiteral("/v1/auth/logout"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return logout(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/auth/me"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return me(ctx, c); });
}

const RouteRegistrar registrar("auth", register_auth_routes);

}  // namespace
