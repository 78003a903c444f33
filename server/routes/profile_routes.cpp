/*
 * Lets a signed-in account change its display name and language in one PUT. put_me validates both
 * members before it touches the database, then loads the account, overlays the members that were
 * sent and writes both columns in one transaction. The language check relies on the languages
 * listed in the server's meta document, read once and kept.
 */
#include "server/routes/profile_routes.h"

#include "server/routes/auth_routes.h"

#include "server/accounts.h"
#include "server/routes/meta_routes.h"
#include "server/route_registry.h"
#include "server/server_context.h"
#include "server/stored_text.h"
#include "server/write_transaction.h"

#include <QSqlQuery>
#include <QVariant>

#include <nlohmann/json.hpp>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Reads one optional text member: absent leaves the field as it is, a non-text value is an
// error.
bool read_text(const Json& body, const char* key, std::optional<QString>* out)
{
    const auto it = body.find(key);
    if (it == body.end()) return true;
    // A JSON null is present but not text, so it is an error too and not a way to clear the field.
    // `out` is left untouched on failure.
    if (!it->is_string()) return false;
    *out = QString::fromStdString(it->get<std::string>()).trimmed();
    return true;
}

HttpResponse put_me(const ServerContext& ctx, const ServerContext::Call& call)
{
    const std::optional<Json> body = json_object_body(call.request);
    if (!body)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));

    // The optionals keep a member that was not sent apart from one sent as empty text.
    std::optional<QString> display_name;
    std::optional<QString> language;
    if (!read_text(*body, "display_name", &display_name))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("display_name must be text"));
    if (display_name) {
        QString why;
        const auto checked = stored_text::checked(*display_name, "display_name", MAX_DISPLAY_NAME_CHARS,
                                                  stored_text::Lines::One, &why);
        if (!checked) return error_response(HttpStatus::UnprocessableEntity, why);
    }
    if (!read_text(*body, "language", &language))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("language must be text"));
    // An empty code means: follow the group, or the server's default.
    if (language && !language->isEmpty() && !is_known_language(*language))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("unknown language"));

    const QSqlDatabase db = ctx.db();
    // The stored row is the starting point because the UPDATE sets both columns: a member missing
    // from the body is written back with its current value. A session whose account no longer
    // exists gets a 401.
    std::optional<Account> account = find_account_by_id(db, call.session->account_id);
    if (!account) return error_response(HttpStatus::Unauthorized, QStringLiteral("not authenticated"));

    if (display_name) account->display_name = *display_name;
    if (language) account->language = *language;
    WriteTransaction tx(db);
    if (!tx.open())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store the profile"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE accounts SET display_name = ?, language = ? WHERE id = ?"));
    q.addBindValue(account->display_name);
    q.addBindValue(account->language);
    q.addBindValue(account->id);
    // A failed update short-circuits, so commit is not attempted after it.
    if (!q.exec() || !tx.commit())
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store the profile"));
    return json_response(account_json(db, *account));
}

}  // namespace

bool is_known_language(const QString& code)
{
    // Built on the first call and kept for the life of the process, so later changes to the meta
    // document are not seen. If it has no `languages` object, the set is empty and each code is
    // unknown.
    static const Json languages = [] {
        const Json meta = server_meta_json();
        const auto it = meta.find("languages");
        return it != meta.end() && it->is_object() ? *it : Json::object();
    }();
    return !code.isEmpty() && languages.contains(code.toStdString());
}

namespace {

void register_profile_routes(ServerContext& ctx)
{
    // The handler holds `ctx` by reference, so the context has to outlive the route.
    ctx.route(M::Put, QStringLiteral("/v1/auth/me"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return put_me(ctx, c); });
}

const RouteRegistrar registrar("profile", register_profile_routes);

}  // namespace
