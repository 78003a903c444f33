/*
 * Lets the administrator of a group run it over HTTP: its name and language, its members, its
 * invitations and its activity figures. Each request first passes admins_only, which resolves the
 * session to an account and the group it administers, and gives the handler both as a Caller.
 * Handlers take the group from there and not from the request, which is what confines them to one
 * group. Apart from the activity report, a successful call answers with payload, read again from
 * the database after any change, so a client can replace its whole view. One GroupRoutes object
 * serves all the routes and keeps only a reference to the server context.
 */
#include "server/routes/group_routes.h"

#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/routes/admin_routes.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stored_text.h"

#include <QSqlQuery>

#include <nlohmann/json.hpp>

#include <memory>
#include <variant>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
namespace store = operator_store;

HttpResponse refused(const QString& detail) { return error_response(HttpStatus::Forbidden, detail); }
HttpResponse conflict(const QString& detail) { return error_response(HttpStatus::Conflict, detail); }
HttpResponse invalid(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }
// Also the answer when the caller's own group row cannot be read before a change.
HttpResponse write_failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store the change")); }

const Json& languages() { return group_languages(); }

// Who is calling, and the group they administer.
struct Caller {
    Account account;
    qint64 group_id = 0;
};

class GroupRoutes {
public:
    // Only the reference is kept, so the context has to outlive the routes.
    explicit GroupRoutes(ServerContext& ctx) : ctx_(ctx) {}

    using Method = HttpResponse (GroupRoutes::*)(const ServerContext::Call&, const Caller&);
    // Runs the handler only for the administrator of an active group, with that group.
    static ServerContext::Handler admins_only(const std::shared_ptr<GroupRoutes>& self, Method handler)
    {
        // The lambda holds its own copy of the shared pointer, which keeps the object alive as
        // long as the route exists.
        return [self, handler](const ServerContext::Call& call) {
            const QSqlDatabase db = self->ctx_.db();
            // The session is dereferenced unchecked, so a handler wrapped here has to be
            // registered with Bearer access, as those below are. Account and group are looked up
            // on each call, so someone who loses the administrator role is refused from the next
            // request on.
            const std::optional<Account> me = find_account_by_id(db, call.session->account_id);
            const std::optional<qint64> group = me ? store::administered_group(db, me->id) : std::nullopt;
            if (!group) return refused(QStringLiteral("you administer no group"));
            return ((*self).*handler)(call, Caller{*me, *group});
        };
    }

    // Gathers the group, its seats, members and open invitations from the database, using nothing
    // the calling handler has already read. It has to be called after the write for the reply to
    // show the change.
    Json payload(const Caller& caller) const
    {
        const QSqlDatabase db = ctx_.db();
        const std::optional<store::GroupInfo> g = store::group(db, caller.group_id);
        const store::Seats seats = store::group_seats(db, caller.group_id);
        Json members = Json::array();
        QSqlQuery q(db);
        // Only ids are read here; each account is then loaded through find_account_by_id, with
        // further lookups for standing, last visit and sessions, so the work grows with the number
        // of members.
        q.prepare(QStringLiteral("SELECT id FROM accounts WHERE group_id = ? ORDER BY id"));
        q.addBindValue(caller.group_id);
        if (q.exec()) {
            while (q.next()) {
                const std::optional<Account> a = find_account_by_id(db, q.value(0).toLongLong());
                // Skips an id whose account can no longer be loaded.
                if (!a) continue;
                const store::Standing s = store::standing(db, a->id);
                const QString seen = store::last_seen(db, a->id);
                members.push_back(Json{{"id", a->id},
                                       {"label", to_std(a->display_name.isEmpty() ? a->email : a->display_name)},
                                       {"email", to_std(a->email)},
                                       {"group_role", to_std(s.group_role)},
                                       {"is_instance_admin", a->is_admin},
                                       {"email_verified", a->confirmed},
                                       {"is_active", s.is_active},
                                       {"last_seen", seen.isEmpty() ? Json(nullptr) : Json(to_std(seen))},
                                       {"active_sessions", store::session_count(db, a->id)}});
            }
        }
        Json invites = Json::array();
        for (const store::Invite& i : store::pending_invites(db, caller.group_id))
            invites.push_back(Json{{"id", i.id},
                                   {"email", to_std(i.email)},
                                   {"as_admin", i.as_admin},
                                   {"invited_by", to_std(i.invited_by)},
                                   {"created_at", to_std(i.created_at)},
                                   {"expires_at", to_std(i.expires_at)}});
        Json out = Json::object();
        // Without a readable group row the name and language are empty strings and the seat limit
        // below is 0, so the shape of the reply does not change.
        out["group"] = Json{{"name", to_std(g ? g->name : QString())}, {"default_language", to_std(g ? g->language : QString())}};
        out["seats"] = Json{{"used", seats.used()},
                            {"limit", g ? g->seat_limit : 0},
                            {"members", seats.members},
                            {"pending", seats.pending}};
        out["members"] = std::move(members);
        out["invites"] = std::move(invites);
        out["invite_days"] = INVITE_DAYS;
        out["languages"] = languages();
        // Lets the client find its own row among the members; changing or removing that one is
        // refused below.
        out["me"] = Json{{"id", caller.account.id}};
        return out;
    }

    HttpResponse get(const ServerContext::Call&, const Caller& caller) { return json_response(payload(caller)); }

    // Updates name and language together. A key the body leaves out keeps its stored value, and
    // every check comes before the single write, so a refused request changes nothing.
    HttpResponse put_group(const ServerContext::Call& call, const Caller& caller)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        // The mere presence of either key refuses the request, even if its value equals the
        // current limit.
        if (body->contains("seat_limit") || body->contains("seats"))
            return refused(QStringLiteral("the seat limit is the instance operator's to set"));
        const QSqlDatabase db = ctx_.db();
        const std::optional<store::GroupInfo> g = store::group(db, caller.group_id);
        if (!g) return write_failed();
        // Starts from the stored values because the write below sets both fields at once.
        QString name = g->name;
        QString language = g->language;
        if (body->contains("name")) {
            QString why;
            const auto checked = stored_text::checked(text_member(*body, "name").value_or(QString()).trimmed(), "name",
                                                      100, stored_text::Lines::One, &why);
            if (!checked) return invalid(why);
            // The text was trimmed before the check, so a name of blanks alone ends up here too.
            if (checked->isEmpty()) return invalid(QStringLiteral("a group needs a name"));
            name = *checked;
        }
        if (body->contains("default_language")) {
            // The "?" stands in for a value that is not text: it is no key of the language list,
            // so the test below refuses it. An explicit empty string does pass and leaves the
            // group without a default language.
            language = text_member(*body, "default_language").value_or(QStringLiteral("?"));
            if (!language.isEmpty() && !languages().contains(to_std(language)))
                return invalid(QStringLiteral("unknown language"));
        }
        // Uniqueness matters only when the name changes, and the query leaves out the group's own
        // row.
        if (name != g->name) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM groups WHERE name = ? AND id <> ?"));
            q.addBindValue(name);
            q.addBindValue(caller.group_id);
            if (q.exec() && q.next() && q.value(0).toInt() > 0) return conflict(QStringLiteral("that name is taken"));
        }
        if (!store::set_group_settings(db, caller.group_id, name, language)) return write_failed();
        return json_response(payload(caller));
    }

    // The member `{id}` when it is in the caller's group and may be acted on; else the refusal.
    std::variant<Account, HttpResponse> member(const ServerContext::Call& call, const Caller& caller) const
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const std::optional<Account> a = id ? find_account_by_id(ctx_.db(), *id) : std::nullopt;
        // A malformed id, an unknown account and a member of another group all get the same
        // answer, so the reply does not reveal which ids exist elsewhere.
        if (!a || a->group_id != caller.group_id)
            return error_response(HttpStatus::NotFound, QStringLiteral("no such member in your group"));
        return *a;
    }

    // Changes a member's role, active state or both, in that order; a key that is absent leaves
    // its side alone.
    HttpResponse put_member(const ServerContext::Call& call, const Caller& caller)
    {
        auto found = member(call, caller);
        // The variant holds either the refusal, returned as it is, or the account, which makes the
        // std::get below valid.
        if (auto* r = std::get_if<HttpResponse>(&found)) return *r;
        const Account& a = std::get<Account>(found);
        if (a.is_admin) return refused(QStringLiteral("an instance operator is not administered from a group"));
        // As callers cannot demote or deactivate themselves here, whoever makes the change is
        // still an administrator of the group afterwards.
        if (a.id == caller.account.id) return refused(QStringLiteral("you cannot change your own standing"));
        const std::optional<Json> body = json_object_body(call.request);
        if (!body || body->empty()) return invalid(QStringLiteral("group_role or is_active is required"));
        const QSqlDatabase db = ctx_.db();
        if (const auto role = body->find("group_role"); role != body->end()) {
            // A value that is not a string becomes empty and fails the test below, instead of
            // making get throw.
            const QString r = role->is_string() ? QString::fromStdString(role->get<std::string>()) : QString();
            if (r != QLatin1String("admin") && r != QLatin1String("member"))
                return invalid(QStringLiteral("group_role must be admin or member"));
            if (!store::set_group(db, a.id, caller.group_id, r)) return write_failed();
        }
        if (const auto active = body->find("is_active"); active != body->end()) {
            if (!active->is_boolean()) return invalid(QStringLiteral("is_active must be true or false"));
            const bool on = active->get<bool>();
            const store::Standing s = store::standing(db, a.id);
            // The limits apply only to a switch from inactive to active; sending true for a member
            // who is already active needs no free seat. With a limit of 5, reactivation goes
            // through at 4 used seats and is refused at 5.
            if (on && !s.is_active) {
                const std::optional<store::GroupInfo> g = store::group(db, caller.group_id);
                if (g && store::group_seats(db, caller.group_id).used() >= g->seat_limit)
                    return conflict(QStringLiteral("every seat is spoken for"));
                // The group's limit and the cap of the whole instance are separate: a group with
                // free seats can still be stopped here.
                if (store::active_accounts(db) >= store::max_users(db))
                    return conflict(QStringLiteral("the instance is at its user cap"));
            }
            if (!store::set_active(db, a.id, on)) return write_failed();
            // Deactivating also ends the sessions the member already has, and the context is told
            // last, once the revocation is done.
            if (!on) {
                revoke_account_sessions(db, a.id);
                ctx_.sessions_revoked();
            }
        }
        return json_response(payload(caller));
    }

    // Takes the member out of the group but does not delete the account.
    HttpResponse remove_member(const ServerContext::Call& call, const Caller& caller)
    {
        auto found = member(call, caller);
        if (auto* r = std::get_if<HttpResponse>(&found)) return *r;
        const Account& a = std::get<Account>(found);
        if (a.is_admin) return refused(QStringLiteral("an instance operator is not administered from a group"));
        if (a.id == caller.account.id) return refused(QStringLiteral("you cannot remove yourself"));
        // No group and an empty role clear the membership.
        if (!store::set_group(ctx_.db(), a.id, std::nullopt, QString())) return write_failed();
        return json_response(payload(caller));
    }

    // Changes no password and stores nothing: it writes a message to the server log that points
    // the member to the sign-in screen's own reset.
    HttpResponse reset_member(const ServerContext::Call& call, const Caller& caller)
    {
        auto found = member(call, caller);
        if (auto* r = std::get_if<HttpResponse>(&found)) return *r;
        const Account& a = std::get<Account>(found);
        // Unlike the other member actions, this one may be aimed at the caller, even when the
        // caller is an instance operator.
        if (a.is_admin && a.id != caller.account.id)
            return refused(QStringLiteral("an instance operator is not administered from a group"));
        server_log(QStringLiteral("mail to %1: your group administrator asked for your password to be reset; use "
                                  "\"forgot password\" on the sign-in screen")
                       .arg(a.email));
        return json_response(payload(caller));
    }

    // Checks the request, then the free seats, the instance cap and the address, in that order, so
    // a full group is reported before an address that is already in use.
    HttpResponse invite(const ServerContext::Call& call, const Caller& caller)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        // Normalized once, so the shape test, the account lookup and the stored invitation all use
        // the same spelling.
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const qsizetype at = email.indexOf(u'@');
        // A test of shape only: the first @ needs something on both sides. "a@b" has it at index 1
        // of length 3 and passes; "a@" has it in last place and fails, and a missing @ gives -1.
        if (at <= 0 || at >= email.size() - 1 || email.contains(u' ') || email.size() > 254 ||
            stored_text::holds_control(email, stored_text::Lines::One))
            return invalid(QStringLiteral("a valid email address is required"));
        // An absent key means an ordinary member, while any value but true or false, null
        // included, is refused. The iterator is read again below, so the body must not change in
        // between.
        const auto as_admin = body->find("as_admin");
        if (as_admin != body->end() && !as_admin->is_boolean()) return invalid(QStringLiteral("as_admin must be true or false"));
        const QSqlDatabase db = ctx_.db();
        const std::optional<store::GroupInfo> g = store::group(db, caller.group_id);
        if (!g) return write_failed();
        if (store::group_seats(db, caller.group_id).used() >= g->seat_limit)
            return conflict(QStringLiteral("every seat is spoken for"));
        if (store::active_accounts(db) >= store::max_users(db))
            return conflict(QStringLiteral("the instance is at its user cap"));
        // Looks across the whole instance, so an address whose account belongs to no group is
        // refused as well.
        if (find_account_by_email(db, email)) return conflict(QStringLiteral("that address already has an account"));
        store::Invite i;
        i.group_id = caller.group_id;
        i.email = email;
        i.as_admin = as_admin != body->end() && as_admin->get<bool>();
        // Stored as text with the invitation, so it goes on showing the name the inviter had at
        // the time.
        i.invited_by = caller.account.display_name.isEmpty() ? caller.account.email : caller.account.display_name;
        // An empty code is the sign that the invitation was not stored. The code is not part of
        // the payload sent back.
        const QString code = store::add_invite(db, i);
        if (code.isEmpty()) return write_failed();
        server_log(QStringLiteral("mail to %1: invitation code %2 to join %3").arg(email, code, g->name));
        return json_response(payload(caller));
    }

    HttpResponse revoke(const ServerContext::Call& call, const Caller& caller)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        // The group id goes along with the invitation id, so the store can match the invitation
        // against the caller's group; a malformed id gets the same 404.
        if (!id || !store::drop_invite(ctx_.db(), caller.group_id, *id))
            return error_response(HttpStatus::NotFound, QStringLiteral("no such invitation in your group"));
        return json_response(payload(caller));
    }

    HttpResponse activity(const ServerContext::Call& call, const Caller& caller)
    {
        // Applies when the parameter is absent; a given value has to be one of USAGE_WINDOWS,
        // which the error text spells out by hand, so the two need changing together.
        int days = 30;
        if (const std::optional<QString> text = query_param(call.request, QStringLiteral("days"))) {
            bool ok = false;
            days = text->trimmed().toInt(&ok);
            if (!ok || !USAGE_WINDOWS.contains(days)) return invalid(QStringLiteral("days must be 7, 30, 90 or 366"));
        }
        // The last argument narrows the usage report to the caller's group.
        return json_response(store::usage(ctx_.db(), days, server_clock::today(), caller.group_id));
    }

private:
    ServerContext& ctx_;
};

}  // namespace

// Sits outside the unnamed namespace so that other sources can call it; here it feeds both the
// check of a new default language and the list sent to clients.
const Json& group_languages()
{
    // Built once, on first use. As each entry is a pair that starts with a string, the JSON
    // library makes this an object from code to label, and contains() therefore tests the codes:
    // "sv" is found, "Svenska" is not.
    static const Json list = Json{{"en", "English"}, {"nb", "Norsk bokmål"}, {"sv", "Svenska"}};
    return list;
}

namespace {

void register_group_routes(ServerContext& ctx)
{
    // Runs before the routes are added, so the tables are in place when the first request arrives.
    store::ensure_tables(ctx.db());
    const auto r = std::make_shared<GroupRoutes>(ctx);
    // Captures r by reference, which is fine because it is used only inside this function; the
    // handlers it returns hold their own copies.
    const auto only = [&r](GroupRoutes::Method m) { return GroupRoutes::admins_only(r, m); };
    ctx.route(M::Get, QStringLiteral("/v1/group"), A::Bearer, only(&GroupRoutes::get));
    ctx.route(M::Put, QStringLiteral("/v1/group"), A::Bearer, only(&GroupRoutes::put_group));
    // The <arg> part of the path reaches the handler as the first entry of call.args.
    ctx.route(M::Put, QStringLiteral("/v1/group/members/<arg>"), A::Bearer, only(&GroupRoutes::put_member));
    ctx.route(M::Delete, QStringLiteral("/v1/group/members/<arg>"), A::Bearer, only(&GroupRoutes::remove_member));
    ctx.route(M::Post, QStringLiteral("/v1/group/members/<arg>/reset-email"), A::Bearer, only(&GroupRoutes::reset_member));
    ctx.route(M::Post, QStringLiteral("/v1/group/invites"), A::Bearer, only(&GroupRoutes::invite));
    ctx.route(M::Delete, QStringLiteral("/v1/group/invites/<arg>"), A::Bearer, only(&GroupRoutes::revoke));
    ctx.route(M::Get, QStringLiteral("/v1/group/activity"), A::Bearer, only(&GroupRoutes::activity));
}

// Its construction passes the function above to the registry; without it these paths would not be
// served.
const RouteRegistrar registrar("group", register_group_routes);

}  // namespace
