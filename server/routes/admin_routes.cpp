/*
 * Serves the operator's side of accounts and groups as JSON under /v1/admin: listing, creating,
 * changing, signing out and erasing accounts, managing groups and instance settings, and reading
 * usage. A registrar built at static initialisation carries register_admin_routes, which prepares
 * the tables and then binds the routes to one shared AdminRoutes object. A request first passes
 * operators_only, which loads the caller and hands it to the handler; the handler checks the body,
 * compares it with the stored state and writes the change. The only state kept in the object
 * between requests is the time of each account's last reset mail, guarded by a mutex. Handlers
 * that end sessions change the database first and call sessions_revoked on the context afterwards.
 */
#include "server/routes/admin_routes.h"

#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/routes/group_routes.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stored_text.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>

#include <nlohmann/json.hpp>

#include <memory>
#include <variant>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
namespace store = operator_store;

// The helpers split failures by cause: 403 when the caller lacks the right or gives a wrong
// password, 409 when a well-formed request clashes with the stored state, 422 when the input
// itself is unusable.
HttpResponse refused(const QString& detail) { return error_response(HttpStatus::Forbidden, detail); }
HttpResponse conflict(const QString& detail) { return error_response(HttpStatus::Conflict, detail); }
HttpResponse invalid(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }
// Handlers answer this both for an id that does not parse and for one without an account, so a
// client sees no difference between the two.
HttpResponse not_found() { return error_response(HttpStatus::NotFound, QStringLiteral("no such account")); }
HttpResponse write_failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store the change")); }
HttpResponse done() { return json_response(Json{{"status", "ok"}}); }

// A coarse shape test on the first @, which needs something on both sides. "a@b" passes (at is 1,
// below 3 - 1), "@b" fails with at 0, "a@" fails because 1 is not below 2 - 1, and text without an
// @ gives -1. The length limit counts UTF-16 units.
bool looks_like_email(const QString& e)
{
    const qsizetype at = e.indexOf(u'@');
    return at > 0 && at < e.size() - 1 && !e.contains(u' ') && e.size() <= 254 &&
           !stored_text::holds_control(e, stored_text::Lines::One);
}

// Capitals are refused, not folded, so a caller has to send the name in lower case. An empty name
// fails too, which is why create tests for emptiness first.
bool good_username(const QString& u)
{
    // Static, so the pattern is built on the first call and reused by later ones.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9._-]{1,64}$"));
    return re.match(u).hasMatch();
}

// Counts code points, not QString's UTF-16 units: four emoji outside the basic plane have size() 8
// but count as 4 here and are refused.
bool good_password(const QString& p) { return p.toUcs4().size() >= 8; }

// The label an account is shown by: its display name, else its address.
QString label_of(const Account& a) { return a.display_name.isEmpty() ? a.email : a.display_name; }

// One instance serves all the admin routes, possibly from several threads at once. Handlers take a
// database handle from the context on each call and keep nothing in the object, except for
// reset_email, which locks mutex_ around its map.
class AdminRoutes {
public:
    // Keeps only a reference, so the context has to outlive the object and the handlers that share
    // it.
    explicit AdminRoutes(ServerContext& ctx) : ctx_(ctx) {}

    // Runs the handler only for an active operator; 403 for everybody else, whatever the method.
    using Method = HttpResponse (AdminRoutes::*)(const ServerContext::Call&, const Account&);
    // Wraps a member function as a route handler. The session is dereferenced without a test, so a
    // route wrapped here must be registered with an access mode that supplies one, as Bearer does
    // below.
    static ServerContext::Handler operators_only(const std::shared_ptr<AdminRoutes>& self, Method handler)
    {
        // Capturing the shared_ptr by value keeps the AdminRoutes object alive for as long as the
        // route table holds the handler.
        return [self, handler](const ServerContext::Call& call) {
            const QSqlDatabase db = self->ctx_.db();
            // The account is read anew on each request rather than taken from the session, so
            // losing the operator right or being deactivated takes effect on the caller's next
            // call, even with a token issued earlier.
            const std::optional<Account> me = find_account_by_id(db, call.session->account_id);
            if (!me || !me->is_admin || !store::standing(db, me->id).is_active)
                return refused(QStringLiteral("instance operators only"));
            // The loaded account lives only for this call; a handler must not keep the reference.
            return ((*self).*handler)(call, *me);
        };
    }

    // Answers accounts, groups, the caller's id and the instance's seat count in one object, so a
    // client can draw the whole screen from a single request.
    HttpResponse users(const ServerContext::Call&, const Account& me)
    {
        const QSqlDatabase db = ctx_.db();
        // Filled while the group list is built, so that the account loop can look up a group's
        // name without another query per account.
        QHash<qint64, store::GroupInfo> by_id;
        Json groups = Json::array();
        for (const store::GroupInfo& g : store::groups(db)) {
            by_id.insert(g.id, g);
            const store::Seats s = store::group_seats(db, g.id);
            groups.push_back(Json{{"id", g.id},
                                  {"name", to_std(g.name)},
                                  {"seats", {{"used", s.used()}, {"limit", g.seat_limit}}},
                                  {"is_active", g.is_active}});
        }
        Json users = Json::array();
        QSqlQuery q(db);
        // Only the ids come from this query. Each account is then loaded through
        // find_account_by_id, and the fixed order keeps the list stable between calls.
        q.prepare(QStringLiteral("SELECT id FROM accounts ORDER BY id"));
        if (!q.exec()) return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read accounts"));
        while (q.next()) {
            const std::optional<Account> a = find_account_by_id(db, q.value(0).toLongLong());
            // An account can disappear between the id query and this lookup; it is left out and
            // the rest of the list is still answered.
            if (!a) continue;
            const store::Standing s = store::standing(db, a->id);
            Json u = Json::object();
            u["id"] = a->id;
            u["label"] = to_std(label_of(*a));
            u["username"] = to_std(s.username);
            u["email"] = to_std(a->email);
            u["email_verified"] = a->confirmed;
            // An account without a group, or whose group is not in the map, ends up at end() and
            // is listed with group_id 0 and an empty name. Update reads the same 0 as "no group".
            const auto g = a->group_id ? by_id.find(*a->group_id) : by_id.end();
            u["group_id"] = g != by_id.end() ? g->id : 0;
            u["group_name"] = to_std(g != by_id.end() ? g->name : QString());
            u["group_role"] = to_std(s.group_role);
            u["is_admin"] = a->is_admin;
            u["is_active"] = s.is_active;
            // The store answers an empty string when there is no time to show; clients get null
            // instead, so they need not parse an empty date.
            const QString seen = store::last_seen(db, a->id);
            u["last_seen"] = seen.isEmpty() ? Json(nullptr) : Json(to_std(seen));
            u["created_at"] = to_std(a->created_at);
            u["active_sessions"] = store::session_count(db, a->id);
            users.push_back(std::move(u));
        }
        Json out = Json::object();
        out["users"] = std::move(users);
        out["groups"] = std::move(groups);
        out["me"] = me.id;
        // These are instance-wide figures, active accounts against the user cap, unlike the seats
        // inside each group entry, which count against that group's own limit.
        out["seats"] = Json{{"used", store::active_accounts(db)}, {"cap", store::max_users(db)}};
        return json_response(out);
    }

    // Checks the whole body before touching the database, then the user cap, then whether the
    // address is free. The account is stored without a group; joining one goes through update.
    HttpResponse create(const ServerContext::Call& call, const Account&)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        // A missing member is treated as an empty string, so the checks below need only one test
        // for both cases.
        const QString email = normalize_email(text_member(*body, "email").value_or(QString()));
        const QString username = text_member(*body, "username").value_or(QString()).trimmed();
        // Taken exactly as sent, unlike the trimmed username: blanks at either end are part of the
        // password.
        const QString password = text_member(*body, "password").value_or(QString());
        const auto admin = body->find("is_admin");
        if (admin != body->end() && !admin->is_boolean()) return invalid(QStringLiteral("is_admin must be true or false"));
        // Accounts here sign in by address: one is required.
        if (!looks_like_email(email)) return invalid(QStringLiteral("a valid email address is required"));
        // The username is optional: an empty one skips the pattern and is never stored.
        if (!username.isEmpty() && !good_username(username))
            return invalid(QStringLiteral("username may hold only a-z 0-9 . _ -"));
        if (!good_password(password)) return invalid(QStringLiteral("password must be at least 8 characters"));
        QString why;
        // On refusal the check returns nothing and leaves the reason in why, which becomes the
        // response text. A missing display name is checked as empty text, and label_of then falls
        // back to the address.
        const auto name = stored_text::checked(text_member(*body, "display_name").value_or(QString()).trimmed(),
                                               "display_name", MAX_DISPLAY_NAME_CHARS, stored_text::Lines::One, &why);
        if (!name) return invalid(why);
        const QSqlDatabase db = ctx_.db();
        // Compared with >= because the new account would add one: with a cap of 10, the tenth
        // account is accepted at 9 active and an eleventh is refused at 10. It also holds when the
        // cap has been lowered below the current count.
        if (store::active_accounts(db) >= store::max_users(db))
            return conflict(QStringLiteral("the instance is at its user cap"));
        if (find_account_by_email(db, email)) return conflict(QStringLiteral("that address already has an account"));
        NewAccount a;
        a.email = email;
        a.display_name = *name;
        a.password = password;
        // The end() test has to come first, since the iterator may not be read when is_admin is
        // absent; absent means an ordinary account.
        a.is_admin = admin != body->end() && admin->get<bool>();
        const std::optional<qint64> id = create_account(db, a);
        if (!id) return write_failed();
        if (!username.isEmpty() && !store::set_username(db, *id, username)) return write_failed();
        return json_response(Json{{"id", *id}}, HttpStatus::Created);
    }

    // Members that are present are handled in a fixed order: password, email, group, operator
    // right, active flag. Those that are absent leave the account as it is, and an unknown member
    // is ignored.
    HttpResponse update(const ServerContext::Call& call, const Account& me)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const QSqlDatabase db = ctx_.db();
        const std::optional<Account> target = id ? find_account_by_id(db, *id) : std::nullopt;
        if (!target) return not_found();
        const std::optional<Json> body = json_object_body(call.request);
        if (!body || body->empty()) return invalid(QStringLiteral("a JSON object with one change is required"));
        // Read once, before any change, so the seat, operator and cap checks below judge the
        // account by its state when the request arrived.
        const store::Standing standing = store::standing(db, target->id);

        if (const auto p = body->find("password"); p != body->end()) {
            if (!p->is_string() || !good_password(QString::fromStdString(p->get<std::string>())))
                return invalid(QStringLiteral("password must be at least 8 characters"));
            // The new password is stored before the sessions are revoked, so a sign-in that
            // follows the revocation already needs the new one. An operator who changes their own
            // password here loses their own sessions too.
            if (!set_account_password(db, target->id, QString::fromStdString(p->get<std::string>()))) return write_failed();
            revoke_account_sessions(db, target->id);
            ctx_.sessions_revoked();
        }
        if (const auto e = body->find("email"); e != body->end()) {
            if (!e->is_string()) return invalid(QStringLiteral("email must be text"));
            const QString email = normalize_email(QString::fromStdString(e->get<std::string>()));
            if (email.isEmpty()) return invalid(QStringLiteral("accounts here sign in by address: it cannot be empty"));
            if (!looks_like_email(email)) return invalid(QStringLiteral("a valid email address is required"));
            // Finding the target itself is no clash, so sending back the address it already has is
            // accepted.
            if (const auto other = find_account_by_email(db, email); other && other->id != target->id)
                return conflict(QStringLiteral("that address already has an account"));
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE accounts SET email = ? WHERE id = ?"));
            q.addBindValue(email);
            q.addBindValue(target->id);
            if (!q.exec()) return write_failed();
        }
        if (const auto g = body->find("group_id"); g != body->end()) {
            if (!g->is_number_integer()) return invalid(QStringLiteral("group_id must be an integer"));
            const qint64 group_id = g->get<qint64>();
            // Zero stands for leaving the group. A role sent along with it is refused, because a
            // role exists only within a group.
            if (group_id == 0) {
                if (body->contains("group_role")) return invalid(QStringLiteral("a role needs a group"));
                if (!store::set_group(db, target->id, std::nullopt, QString())) return write_failed();
            } else {
                const std::optional<store::GroupInfo> group = store::group(db, group_id);
                if (!group) return invalid(QStringLiteral("no such group"));
                // Without group_role the role becomes member, also when the account already
                // belongs to the group. A client that wants to keep an administrator's role has to
                // send it again.
                const QString role = text_member(*body, "group_role").value_or(QStringLiteral("member"));
                if (role != QLatin1String("admin") && role != QLatin1String("member"))
                    return invalid(QStringLiteral("group_role must be admin or member"));
                // An account without a group compares unequal to any id and so counts as joining.
                // A mere role change in the same group takes no new seat and goes through even
                // when the group is full.
                const bool joining = target->group_id != group_id;
                // An inactive account is let in without a seat check. For an active one, >=
                // refuses at 5 used of 5, and also at 5 used after the limit was lowered to 3.
                if (joining && standing.is_active && store::group_seats(db, group_id).used() >= group->seat_limit)
                    return conflict(QStringLiteral("every seat of %1 is taken").arg(group->name));
                if (!store::set_group(db, target->id, group_id, role)) return write_failed();
            }
        } else if (body->contains("group_role")) {
            return invalid(QStringLiteral("a role needs a group"));
        }
        if (const auto a = body->find("is_admin"); a != body->end()) {
            if (!a->is_boolean()) return invalid(QStringLiteral("is_admin must be true or false"));
            const bool grant = a->get<bool>();
            // Keeps at least one active operator, without whom nobody could pass operators_only.
            // Withdrawing the right from an account that does not have it, or from an inactive
            // operator, does not lower that count and is let through.
            if (!grant && target->is_admin && standing.is_active && store::active_operators(db) <= 1)
                return conflict(QStringLiteral("%1 is the last operator: grant the right to someone else first")
                                    .arg(label_of(*target)));
            if (!store::set_operator(db, target->id, grant)) return write_failed();
        }
        if (const auto a = body->find("is_active"); a != body->end()) {
            if (!a->is_boolean()) return invalid(QStringLiteral("is_active must be true or false"));
            const bool active = a->get<bool>();
            // Because the caller is an active operator and cannot deactivate themselves, switching
            // off another account still leaves one operator able to act. That is why this block
            // does not count operators.
            if (!active && target->id == me.id) return conflict(QStringLiteral("you cannot deactivate your own account"));
            // Only a real reactivation adds to the active count; repeating is_active true for an
            // active account is accepted even at the cap.
            if (active && !standing.is_active && store::active_accounts(db) >= store::max_users(db))
                return conflict(QStringLiteral("the instance is at its user cap"));
            if (!store::set_active(db, target->id, active)) return write_failed();
            // The flag is stored before the sessions go, so the account is already inactive when
            // its tokens are revoked. Reactivating does not bring the old sessions back.
            if (!active) {
                revoke_account_sessions(db, target->id);
                ctx_.sessions_revoked();
            }
        }
        return done();
    }

    // Does not change the password or issue a code: it only tells the holder to start the reset
    // from the sign-in screen. Repeats for the same account within RESET_MAIL_GAP_S seconds get a
    // 429.
    HttpResponse reset_email(const ServerContext::Call& call, const Account&)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const QSqlDatabase db = ctx_.db();
        const std::optional<Account> target = id ? find_account_by_id(db, *id) : std::nullopt;
        if (!target) return not_found();
        if (target->email.isEmpty()) return conflict(QStringLiteral("no email on file"));
        {
            // Lookup and insert share one lock, so of two simultaneous requests for an account
            // only one can pass. The block ends the lock before the message is written, so other
            // requests do not wait for that.
            const QMutexLocker lock(&mutex_);
            const qint64 now = server_clock::now_ms();
            const auto last = last_reset_.find(target->id);
            // The gap is in seconds and the clock in milliseconds; the LL factor makes the product
            // 64-bit. A refused request does not store a new time, so repeated tries do not
            // lengthen the wait.
            if (last != last_reset_.end() && now - last.value() < RESET_MAIL_GAP_S * 1000LL)
                return error_response(HttpStatus::TooManyRequests, QStringLiteral("a reset was mailed a moment ago"));
            last_reset_.insert(target->id, now);
        }
        // The mail sends the account to the sign-in screen's own reset, which mails the code.
        server_log(QStringLiteral("mail to %1: an operator asked for your password to be reset; use "
                                  "\"forgot password\" on the sign-in screen")
                       .arg(target->email));
        return json_response(Json{{"detail", to_std(QStringLiteral("reset mailed to %1").arg(target->email))}});
    }

    // Ends the account's sessions and nothing else: it stays active and can sign in again at once.
    // An account with no sessions is not an error and answers revoked 0.
    HttpResponse kick(const ServerContext::Call& call, const Account&)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const QSqlDatabase db = ctx_.db();
        const std::optional<Account> target = id ? find_account_by_id(db, *id) : std::nullopt;
        if (!target) return not_found();
        const int n = revoke_account_sessions(db, target->id);
        ctx_.sessions_revoked();
        return json_response(Json{{"revoked", n}});
    }

    // Needs two proofs before anything is deleted: the calling operator's own password, and the
    // target's login id typed out. The caller's own account is refused before either is looked at.
    HttpResponse erase(const ServerContext::Call& call, const Account& me)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const QSqlDatabase db = ctx_.db();
        const std::optional<Account> target = id ? find_account_by_id(db, *id) : std::nullopt;
        if (!target) return not_found();
        if (target->id == me.id) return conflict(QStringLiteral("erase your own account from PRIV"));
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        const QString password = text_member(*body, "password").value_or(QString());
        const QString confirm = text_member(*body, "confirm").value_or(QString()).trimmed();
        // Checked against the caller's stored password, not the target's, so an open session alone
        // is not enough to erase somebody.
        if (!verify_password(password, me.password)) return refused(QStringLiteral("your password does not match"));
        const QString username = store::standing(db, target->id).username;
        // The address is the login id, with the username standing in for an account that has no
        // address.
        const QString login = target->email.isEmpty() ? username : target->email;
        // The empty test matters: with neither address nor username, a blank confirmation would
        // otherwise equal the blank login. Both sides are normalised, so the typed text may differ
        // in whatever normalize_email evens out.
        if (login.isEmpty() || normalize_email(confirm) != normalize_email(login))
            return invalid(QStringLiteral("type the account's login id to confirm"));
        if (target->is_admin && store::standing(db, target->id).is_active && store::active_operators(db) <= 1)
            return conflict(QStringLiteral("the last operator cannot be erased"));
        // The caller's id goes along with the erasure. The total is answered to the client, while
        // an empty result means failure and becomes a 500.
        const std::optional<int> total = store::erase_account(db, target->id, QStringLiteral("operator"), me.id);
        if (!total) return write_failed();
        ctx_.sessions_revoked();
        return json_response(Json{{"user_id", target->id}, {"total", *total}});
    }

    HttpResponse erasures(const ServerContext::Call&, const Account&) { return json_response(store::erasures(ctx_.db())); }

    // Either setting may come alone or both together; a body with neither is refused, so a
    // misspelt member does not pass as success.
    HttpResponse settings(const ServerContext::Call& call, const Account&)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body || body->empty()) return invalid(QStringLiteral("max_users or activity_enabled is required"));
        const QSqlDatabase db = ctx_.db();
        const auto cap = body->find("max_users");
        const auto enabled = body->find("activity_enabled");
        if (cap == body->end() && enabled == body->end())
            return invalid(QStringLiteral("max_users or activity_enabled is required"));
        if (cap != body->end()) {
            // The range is tested on the 64-bit value before the cast to int, so a huge number is
            // refused and not cut down to a small one. The new cap is not compared here with the
            // accounts already active; create and update apply it when the next account is to
            // become active.
            if (!cap->is_number_integer() || cap->get<qint64>() < 1 || cap->get<qint64>() > MAX_USERS_CEILING)
                return invalid(QStringLiteral("max_users must be an integer from 1 to %1").arg(MAX_USERS_CEILING));
            if (!store::set_max_users(db, int(cap->get<qint64>()))) return write_failed();
        }
        if (enabled != body->end()) {
            if (!enabled->is_boolean()) return invalid(QStringLiteral("activity_enabled must be true or false"));
            if (!store::set_activity_enabled(db, enabled->get<bool>())) return write_failed();
        }
        return done();
    }

    HttpResponse activity(const ServerContext::Call& call, const Account&)
    {
        const std::optional<int> days = usage_days(call.request);
        if (!days) return invalid(QStringLiteral("days must be 7, 30, 90 or 366"));
        return json_response(store::usage(ctx_.db(), *days, server_clock::today(), std::nullopt));
    }

    // Tells a missing parameter from a bad one: no days gives 30, while text that is no number or
    // a number outside USAGE_WINDOWS gives nothing, which activity turns into a 422. " 7 " is read
    // as 7.
    static std::optional<int> usage_days(const HttpRequest& request)
    {
        const std::optional<QString> text = query_param(request, QStringLiteral("days"));
        if (!text) return 30;
        bool ok = false;
        const int days = text->trimmed().toInt(&ok);
        if (!ok || !USAGE_WINDOWS.contains(days)) return std::nullopt;
        return days;
    }

    // Gives more per group than the list inside users: the split of seats into members and
    // pending, the administrators, the language and the creation time.
    HttpResponse groups(const ServerContext::Call&, const Account&)
    {
        const QSqlDatabase db = ctx_.db();
        Json list = Json::array();
        for (const store::GroupInfo& g : store::groups(db)) {
            const store::Seats s = store::group_seats(db, g.id);
            const QString created = store::group_created_at(db, g.id);
            list.push_back(Json{{"id", g.id},
                                {"name", to_std(g.name)},
                                {"seat_limit", g.seat_limit},
                                {"seats", {{"used", s.used()}, {"limit", g.seat_limit}, {"members", s.members}, {"pending", s.pending}}},
                                {"admins", store::group_admins(db, g.id)},
                                {"default_language", to_std(g.language)},
                                {"is_active", g.is_active},
                                {"created_at", created.isEmpty() ? Json(nullptr) : Json(to_std(created))}});
        }
        // This is the same list group_fields checks against, so a client that offers these
        // languages sends only accepted ones.
        return json_response(Json{{"groups", list}, {"languages", group_languages()}});
    }

    // The three fields a create and an edit both carry, checked; an error response otherwise.
    struct GroupFields {
        QString name;
        int seat_limit = 0;
        QString language;
    };
    // Stops at the first bad field and returns its response in place of the fields. It looks at
    // the body alone; whether the name is free is left to the callers, because only an edit has a
    // group of its own to leave out.
    static std::variant<GroupFields, HttpResponse> group_fields(const Json& body)
    {
        GroupFields f;
        QString why;
        const auto name = stored_text::checked(text_member(body, "name").value_or(QString()).trimmed(), "name", 100,
                                               stored_text::Lines::One, &why);
        if (!name) return invalid(why);
        if (name->isEmpty()) return invalid(QStringLiteral("a group needs a name"));
        f.name = *name;
        const auto seats = body.find("seat_limit");
        // The end() test guards the reads after it, and the upper bound ensures that the cast to
        // int below loses nothing.
        if (seats == body.end() || !seats->is_number_integer() || seats->get<qint64>() < 1 || seats->get<qint64>() > 100000)
            return invalid(QStringLiteral("seat_limit must be a whole number from 1 to 100000"));
        f.seat_limit = int(seats->get<qint64>());
        // An absent language becomes empty and skips the lookup. A member that is present but
        // yields no text becomes "?", which is not empty and so has to pass the lookup instead of
        // counting as left out.
        f.language = body.contains("default_language") ? text_member(body, "default_language").value_or(QStringLiteral("?")) : QString();
        if (!f.language.isEmpty() && !group_languages().contains(to_std(f.language)))
            return invalid(QStringLiteral("unknown language"));
        return f;
    }

    HttpResponse create_group(const ServerContext::Call& call, const Account&)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        const auto fields = group_fields(*body);
        // The error has to be taken out first: std::get on a variant that holds the response would
        // throw.
        if (const auto* error = std::get_if<HttpResponse>(&fields)) return *error;
        const GroupFields& f = std::get<GroupFields>(fields);
        const QSqlDatabase db = ctx_.db();
        // Names are compared without regard to case, so "Sales" and "sales" cannot both exist.
        for (const store::GroupInfo& g : store::groups(db))
            if (g.name.compare(f.name, Qt::CaseInsensitive) == 0) return conflict(QStringLiteral("that name is taken"));
        const std::optional<qint64> id = store::create_group(db, f.name, f.language, f.seat_limit);
        if (!id) return write_failed();
        return json_response(Json{{"id", *id}}, HttpStatus::Created);
    }

    // Either the three fields, or is_active alone. Deactivating drops the group's invitations;
    // its administrators lose their paths with it, its members keep their accounts.
    HttpResponse update_group(const ServerContext::Call& call, const Account&)
    {
        const std::optional<qint64> id = parse_id(call.args.value(0));
        const QSqlDatabase db = ctx_.db();
        const std::optional<store::GroupInfo> g = id ? store::group(db, *id) : std::nullopt;
        if (!g) return error_response(HttpStatus::NotFound, QStringLiteral("no such group"));
        const std::optional<Json> body = json_object_body(call.request);
        if (!body || body->empty()) return invalid(QStringLiteral("a JSON object with the group's fields is required"));
        if (const auto a = body->find("is_active"); a != body->end()) {
            if (!a->is_boolean() || body->size() != 1) return invalid(QStringLiteral("is_active goes alone, as true or false"));
            const bool active = a->get<bool>();
            // The store call sets limit and standing together, so the current limit is passed back
            // to leave it unchanged.
            if (!store::set_group_standing(db, g->id, g->seat_limit, active)) return write_failed();
            if (!active && !store::drop_group_invites(db, g->id)) return write_failed();
            return done();
        }
        const auto fields = group_fields(*body);
        if (const auto* error = std::get_if<HttpResponse>(&fields)) return *error;
        const GroupFields& f = std::get<GroupFields>(fields);
        // The group itself is skipped, so an edit may keep its name or change only its capitals,
        // such as "sales" to "Sales".
        for (const store::GroupInfo& other : store::groups(db))
            if (other.id != g->id && other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                return conflict(QStringLiteral("that name is taken"));
        // Name and language go through one call, the limit through another, which gets the present
        // is_active so that editing an inactive group does not switch it on.
        if (!store::set_group_settings(db, g->id, f.name, f.language) ||
            !store::set_group_standing(db, g->id, f.seat_limit, g->is_active))
            return write_failed();
        return done();
    }

private:
    ServerContext& ctx_;
    QMutex mutex_;
    // Maps an account id to the server time, in milliseconds, of its last reset mail; read and
    // write it only with mutex_ held. It lives in memory, so a restart forgets the waits.
    QHash<qint64, qint64> last_reset_;
};

void register_admin_routes(ServerContext& ctx)
{
    // Runs before any route is added, so the handlers can rely on the operator tables being there.
    store::ensure_tables(ctx.db());
    const auto r = std::make_shared<AdminRoutes>(ctx);
    // Capturing r by reference is enough because the lambda is used only inside this function;
    // operators_only makes the lasting copy for each handler.
    const auto only = [&r](AdminRoutes::Method m) { return AdminRoutes::operators_only(r, m); };
    ctx.route(M::Get, QStringLiteral("/v1/admin/users"), A::Bearer, only(&AdminRoutes::users));
    ctx.route(M::Post, QStringLiteral("/v1/admin/users"), A::Bearer, only(&AdminRoutes::create));
    // The <arg> part reaches the handler as call.args.value(0) and is parsed there. Each route
    // goes through only(), and one added without it would be open to any signed-in account.
    ctx.route(M::Put, QStringLiteral("/v1/admin/users/<arg>"), A::Bearer, only(&AdminRoutes::update));
    ctx.route(M::Post, QStringLiteral("/v1/admin/users/<arg>/reset-email"), A::Bearer,
              only(&AdminRoutes::reset_email));
    ctx.route(M::Delete, QStringLiteral("/v1/admin/users/<arg>/sessions"), A::Bearer, only(&AdminRoutes::kick));
    ctx.route(M::Post, QStringLiteral("/v1/admin/users/<arg>/erase"), A::Bearer, only(&AdminRoutes::erase));
    ctx.route(M::Get, QStringLiteral("/v1/admin/erasures"), A::Bearer, only(&AdminRoutes::erasures));
    ctx.route(M::Put, QStringLiteral("/v1/admin/settings"), A::Bearer, only(&AdminRoutes::settings));
    ctx.route(M::Get, QStringLiteral("/v1/admin/activity"), A::Bearer, only(&AdminRoutes::activity));
    ctx.route(M::Get, QStringLiteral("/v1/admin/groups"), A::Bearer, only(&AdminRoutes::groups));
    ctx.route(M::Post, QStringLiteral("/v1/admin/groups"), A::Bearer, only(&AdminRoutes::create_group));
    ctx.route(M::Put, QStringLiteral("/v1/admin/groups/<arg>"), A::Bearer, only(&AdminRoutes::update_group));
}

// The function has internal linkage and cannot be named from another file; this object's
// constructor passes the pointer on under the name "admin".
const RouteRegistrar registrar("admin", register_admin_routes);

}  // namespace
