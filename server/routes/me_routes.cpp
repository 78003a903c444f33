/*
 * Shows, exports and deletes what one signed-in account has stored, and manages its mail
 * subscriptions. The handlers take the account id from the session of the call and pass it on to
 * each query or store function. Reads go through scalar and rows_of, which answer 0 or an empty
 * list when a query fails, while failed writes end in a 500. HELD and KINDS are the fixed lists
 * that the privacy and subscription handlers loop over. register_me_routes creates the tables
 * first and then binds one shared MeRoutes to the routes.
 */
#include "server/routes/me_routes.h"

#include "server/accounts.h"
#include "server/credentials.h"
#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/server_log.h"
#include "server/write_transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
namespace store = operator_store;

// The 422 answer for a bad parameter or body, kept apart from the 403, 404 and 409 that erase
// gives for other reasons.
HttpResponse invalid(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }
// The client gets this fixed text for a failed write; where run was used, the database's own error
// text goes to the server log.
HttpResponse write_failed()
{
    return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot store the change"));
}

// own_usage looks these texts up in per_day, whose keys are the day strings as stored. Another
// format here would make the lookups miss and fill `daily` with zeros.
QString day_text(const QDate& d) { return d.toString(Qt::ISODate); }

// One bound query answering a single whole number; 0 when the table is not there (yet).
qint64 scalar(const QSqlDatabase& db, const QString& sql, qint64 account_id)
{
    QSqlQuery q(db);
    // A failed prepare, a failed exec and an empty result all give 0, so privacy can still list
    // each key when one table cannot be read. A 0 is therefore no proof that the query ran.
    if (!q.prepare(sql)) return 0;
    q.addBindValue(account_id);
    if (!q.exec() || !q.next()) return 0;
    return q.value(0).toLongLong();
}

// The tables the account has rows in, in the order they are shown, with the query that
// counts its rows. Table names are fixed here; only the account id is bound.
struct Held {
    const char* key;
    // Needs exactly one placeholder and one number in the first column, since scalar binds one
    // value and reads column 0.
    const char* sql;
};
// Tables without an account_id in their query are reached through a join on their parent. Two
// entries count distinct values instead of rows: three functions opened on the same day add 1 to
// activity_daily, not 3.
const Held HELD[] = {
    {"portfolio", "SELECT COUNT(*) FROM portfolios WHERE account_id = ?"},
    {"portfolio_trade",
     "SELECT COUNT(*) FROM trades t JOIN portfolios p ON p.id = t.portfolio_id WHERE p.account_id = ?"},
    {"watchlist", "SELECT COUNT(*) FROM watchlists WHERE account_id = ?"},
    {"watchlist_item",
     "SELECT COUNT(*) FROM watchlist_items i JOIN watchlists w ON w.id = i.watchlist_id WHERE w.account_id = ?"},
    {"research_note", "SELECT COUNT(*) FROM notes WHERE account_id = ?"},
    {"alert_rule", "SELECT COUNT(*) FROM alert_rules WHERE account_id = ?"},
    {"cix", "SELECT COUNT(*) FROM cix WHERE account_id = ?"},
    {"cix_leg", "SELECT COUNT(*) FROM cix_legs l JOIN cix c ON c.id = l.cix_id WHERE c.account_id = ?"},
    {"user_preference", "SELECT COUNT(*) FROM prefs WHERE account_id = ?"},
    {"activity_daily", "SELECT COUNT(DISTINCT day) FROM usage_counts WHERE account_id = ?"},
    {"activity_symbol", "SELECT COUNT(DISTINCT symbol) FROM activity WHERE account_id = ? AND symbol IS NOT NULL"},
    {"user_session", "SELECT COUNT(*) FROM sessions WHERE account_id = ?"},
};

// Rows of one account-owned query as objects; columns named in `hidden` are left out.
Json rows_of(const QSqlDatabase& db, const QString& sql, qint64 account_id)
{
    // Column names become the JSON keys, so an alias such as COUNT(*) AS opens names the member
    // the client sees. A failed query gives the same empty array as an account without rows.
    Json list = Json::array();
    QSqlQuery q(db);
    if (!q.prepare(sql)) return list;
    q.addBindValue(account_id);
    if (!q.exec()) return list;
    while (q.next()) {
        const QSqlRecord r = q.record();
        Json row = Json::object();
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = q.value(i);
            const std::string name = r.fieldName(i).toStdString();
            // NULL is tested first, because converting a null value would give 0 or an empty text
            // and hide that the column was unset. What is neither a whole number nor a double goes
            // out as text.
            if (v.isNull()) row[name] = nullptr;
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) row[name] = v.toLongLong();
            else if (v.typeId() == QMetaType::Double) row[name] = v.toDouble();
            else row[name] = v.toString().toStdString();
        }
        list.push_back(std::move(row));
    }
    return list;
}

// Opens no transaction of its own, so a caller with several statements must hold one around them,
// as forget_usage does.
bool run(const QSqlDatabase& db, const QString& sql, qint64 account_id)
{
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(account_id);
    if (q.exec()) return true;
    server_log(QStringLiteral("own data: %1").arg(q.lastError().text()));
    return false;
}

// ---- mail subscriptions ---------------------------------------------------------------------

struct Kind {
    const char* kind;
    // The frequencies set_subscription accepts for this kind; they are also sent to the client.
    QStringList choices;
    // Used when nothing is stored and when a PUT leaves the frequency out. It is not checked
    // against `choices`, so a new entry must name one of them.
    const char* fallback;
};
// A kind added here is listed and accepted without other changes, except that the 422 text for an
// unknown kind names the kinds by hand.
const Kind KINDS[] = {
    {"alert", {QStringLiteral("immediate")}, "immediate"},
    {"digest", {QStringLiteral("daily"), QStringLiteral("weekly")}, "daily"},
};

// The ON CONFLICT clause in set_subscription depends on this primary key, which allows one row per
// account and kind. IF NOT EXISTS lets the statement run at each start, but a column added here
// does not reach a table that already exists.
const char* const SUBSCRIPTION_TABLE = R"(CREATE TABLE IF NOT EXISTS mail_subscriptions (
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         kind TEXT NOT NULL,
         enabled INTEGER NOT NULL,
         frequency TEXT NOT NULL,
         last_sent_at TEXT NULL,
         PRIMARY KEY (account_id, kind)
       ))";

// Holds nothing but the context reference, so one instance can serve all routes; each handler gets
// its database from ctx_ when called.
class MeRoutes {
public:
    explicit MeRoutes(ServerContext& ctx) : ctx_(ctx) {}

    HttpResponse own_usage(const ServerContext::Call& call)
    {
        // An absent `days` means 90; a given 60 or abc gets a 422. The window shapes only `daily`:
        // the totals, streaks, functions and symbols cover all stored rows.
        int days = 90;
        if (const std::optional<QString> text = query_param(call.request, QStringLiteral("days"))) {
            bool ok = false;
            days = text->trimmed().toInt(&ok);
            if (!ok || !OWN_USAGE_WINDOWS.contains(days)) return invalid(QStringLiteral("days must be 30, 90 or 366"));
        }
        const QSqlDatabase db = ctx_.db();
        const qint64 me = call.session->account_id;
        const QDate today = server_clock::today();
        // ISO day texts sort in date order, so walking this map goes from the oldest day to the
        // newest. The streak loop and `since` depend on that.
        std::map<QString, int> per_day;
        std::map<QString, std::pair<int, QString>> per_function;  // opens, last day
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT day, mnemonic, opens FROM usage_counts WHERE account_id = ? ORDER BY day"));
        q.addBindValue(me);
        if (q.exec()) {
            while (q.next()) {
                const QString day = q.value(0).toString();
                const int opens = q.value(2).toInt();
                // The same day can come in several rows, one per mnemonic: opens of 3 and 2 add up
                // to 5 for the day, while each also goes to its own function.
                per_day[day] += opens;
                auto& f = per_function[q.value(1).toString()];
                f.first += opens;
                f.second = std::max(f.second, day);
            }
        }
        int total = 0, d7 = 0, d30 = 0, on_today = 0;
        for (const auto& [day, opens] : per_day) {
            // Today has age 0 and a future day a negative one. Seven days means today and the six
            // before it, so on 10 March d7 starts at 4 March. A future day is left out of the
            // windows but still counts in the total.
            const qint64 age = QDate::fromString(day, Qt::ISODate).daysTo(today);
            total += opens;
            if (age == 0) on_today += opens;
            if (age >= 0 && age < 7) d7 += opens;
            if (age >= 0 && age < 30) d30 += opens;
        }
        // Streaks over UTC days: the current one runs up to today (or yesterday, so a day not
        // yet used does not break it).
        int longest = 0, run_length = 0;
        QDate previous;
        for (const auto& [day, opens] : per_day) {
            const QDate d = QDate::fromString(day, Qt::ISODate);
            // The invalid `previous` of the first round starts a run of 1. Days 1, 2, 3 and 5 give
            // runs of 1, 2, 3 and 1, so `longest` is 3 and run_length ends as the length of the
            // last run.
            run_length = previous.isValid() && previous.daysTo(d) == 1 ? run_length + 1 : 1;
            longest = std::max(longest, run_length);
            previous = d;
        }
        // run_length now belongs to the last day used. If that day is two or more days back, or
        // there is none, the current streak is 0.
        const int current = previous.isValid() && previous.daysTo(today) <= 1 ? run_length : 0;

        Json out = Json::object();
        out["days_active"] = per_day.size();
        out["streak"] = Json{{"current", current}, {"longest", longest}};
        out["since"] = per_day.empty() ? std::string() : per_day.begin()->first.toStdString();
        out["opens"] = Json{{"total", total}, {"today", on_today}, {"d7", d7}, {"d30", d30}};
        std::vector<std::pair<QString, std::pair<int, QString>>> functions(per_function.begin(), per_function.end());
        // A stable sort keeps functions with equal opens in the map's order, by mnemonic, so equal
        // data gives an equal list.
        std::stable_sort(functions.begin(), functions.end(),
                         [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
        Json function_rows = Json::array();
        for (const auto& [mnemonic, f] : functions)
            function_rows.push_back(Json{{"mnemonic", mnemonic.toStdString()}, {"opens", f.first},
                                         {"last_day", f.second.toStdString()}});
        out["function_count"] = functions.size();
        out["functions"] = std::move(function_rows);
        Json symbols = rows_of(db,
                               QStringLiteral("SELECT symbol, COUNT(*) AS opens, MIN(recorded_at) AS first_seen, "
                                              "MAX(recorded_at) AS last_seen FROM activity WHERE account_id = ? "
                                              "AND symbol IS NOT NULL GROUP BY symbol ORDER BY opens DESC, symbol"),
                               me);
        // Must be read before the move on the next line empties `symbols`.
        out["symbol_count"] = symbols.size();
        out["symbols"] = std::move(symbols);
        Json daily = Json::array();
        // Each day of the window gets an entry, with 0 where nothing was opened. For 30 days the
        // first is today minus 29, which makes today the thirtieth.
        for (QDate d = today.addDays(-(days - 1)); d <= today; d = d.addDays(1)) {
            const auto it = per_day.find(day_text(d));
            daily.push_back(Json{{"day", day_text(d).toStdString()}, {"opens", it == per_day.end() ? 0 : it->second}});
        }
        out["daily"] = std::move(daily);
        out["opted_out"] = store::opted_out(db, me);
        out["enabled"] = store::activity_enabled(db);
        return json_response(out);
    }

    HttpResponse privacy(const ServerContext::Call& call)
    {
        const QSqlDatabase db = ctx_.db();
        const qint64 me = call.session->account_id;
        const std::optional<Account> account = find_account_by_id(db, me);
        if (!account) return error_response(HttpStatus::NotFound, QStringLiteral("no such account"));
        Json counts = Json::object();
        // The keys also go out as an array, so the client gets the display order without relying
        // on the member order of `counts`.
        Json keys = Json::array();
        for (const Held& h : HELD) {
            counts[h.key] = scalar(db, QString::fromLatin1(h.sql), me);
            keys.push_back(h.key);
        }
        const bool out_opt = store::opted_out(db, me);
        const bool instance = store::activity_enabled(db);
        // Stays empty when the account has no group or the group is not found; the client then
        // gets an empty text, not null.
        QString group;
        if (account->group_id)
            if (const std::optional<Group> g = find_group(db, *account->group_id)) group = g->name;
        Json out = Json::object();
        out["counts"] = std::move(counts);
        out["content_keys"] = std::move(keys);
        out["account"] = Json{{"login_id", account->email.toStdString()},
                              {"group", group.toStdString()},
                              {"created_at", account->created_at.toStdString()},
                              {"email_verified", account->confirmed}};
        // Recording needs the instance switch on and no opt-out. Both inputs are sent too, so the
        // client can tell which of them stopped it.
        out["activity"] = Json{{"recording", instance && !out_opt}, {"opt_out", out_opt}, {"instance_enabled", instance}};
        out["retention"] = Json{{"session_days", SESSION_DAYS}, {"login_attempt_days", LOGIN_ATTEMPT_DAYS}};
        return json_response(out);
    }

    HttpResponse set_privacy(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        // Without a body this iterator is only a filler that must not be compared or read, which
        // is why the condition below tests the body first. Only a JSON true or false passes; 1 and
        // null get a 422.
        const auto flag = body ? body->find("activity_opt_out") : Json::const_iterator{};
        if (!body || flag == body->end() || !flag->is_boolean())
            return invalid(QStringLiteral("activity_opt_out must be true or false"));
        if (!store::set_opted_out(ctx_.db(), call.session->account_id, flag->get<bool>())) return write_failed();
        return json_response(Json{{"status", "ok"}});
    }

    // The whole account as the account sees it. Passwords, session tokens and reset codes
    // are not part of it: none of those tables is read here.
    HttpResponse export_account(const ServerContext::Call& call)
    {
        const QSqlDatabase db = ctx_.db();
        const qint64 me = call.session->account_id;
        const std::optional<Account> account = find_account_by_id(db, me);
        if (!account) return error_response(HttpStatus::NotFound, QStringLiteral("no such account"));
        Json out = Json::object();
        out["account"] = Json{{"login_id", account->email.toStdString()},
                              {"display_name", account->display_name.toStdString()},
                              {"language", account->language.toStdString()},
                              {"created_at", account->created_at.toStdString()},
                              {"email_verified", account->confirmed}};
        out["exported_at"] = server_clock::now().toUTC().toString(Qt::ISODate).toStdString();
        Json portfolios = rows_of(db, QStringLiteral("SELECT id, name, base_currency, benchmark_id, created_at FROM "
                                                     "portfolios WHERE account_id = ? ORDER BY position"), me);
        Json trades = rows_of(db, QStringLiteral("SELECT t.portfolio_id, t.security_id, t.trade_date, t.quantity, "
                                                 "t.price, t.fee FROM trades t JOIN portfolios p ON p.id = "
                                                 "t.portfolio_id WHERE p.account_id = ? ORDER BY t.trade_date, t.id"), me);
        // The trades are fetched once and matched in memory, which keeps their date order and
        // saves a query per portfolio. Both queries must select the id columns compared here.
        for (Json& p : portfolios) {
            Json own = Json::array();
            for (const Json& t : trades)
                if (t["portfolio_id"] == p["id"]) own.push_back(t);
            p["trades"] = std::move(own);
        }
        out["portfolios"] = std::move(portfolios);
        Json lists = rows_of(db, QStringLiteral("SELECT id, name, created_at FROM watchlists WHERE account_id = ? "
                                                "ORDER BY position"), me);
        Json items = rows_of(db, QStringLiteral("SELECT i.watchlist_id, i.security_id FROM watchlist_items i JOIN "
                                                "watchlists w ON w.id = i.watchlist_id WHERE w.account_id = ? "
                                                "ORDER BY i.position"), me);
        // Only the security ids are kept, in position order; watchlist_id is selected just for the
        // matching.
        for (Json& w : lists) {
            Json own = Json::array();
            for (const Json& i : items)
                if (i["watchlist_id"] == w["id"]) own.push_back(i["security_id"]);
            w["security_ids"] = std::move(own);
        }
        out["watchlists"] = std::move(lists);
        // SELECT * sends the columns as they stand, so a column added to notes, alert_rules or cix
        // shows up in the export without a change here.
        out["research_notes"] = rows_of(db, QStringLiteral("SELECT * FROM notes WHERE account_id = ?"), me);
        out["alert_rules"] = rows_of(db, QStringLiteral("SELECT * FROM alert_rules WHERE account_id = ?"), me);
        out["custom_indices"] = rows_of(db, QStringLiteral("SELECT * FROM cix WHERE account_id = ?"), me);
        out["preferences"] = rows_of(db, QStringLiteral("SELECT bag, updated_at FROM prefs WHERE account_id = ?"), me);
        out["usage_counts"] = rows_of(db, QStringLiteral("SELECT day, mnemonic, opens FROM usage_counts WHERE "
                                                         "account_id = ? ORDER BY day, mnemonic"), me);
        out["symbols_opened"] = rows_of(db, QStringLiteral("SELECT symbol, COUNT(*) AS opens, MIN(recorded_at) AS "
                                                           "first_seen, MAX(recorded_at) AS last_seen FROM activity "
                                                           "WHERE account_id = ? AND symbol IS NOT NULL GROUP BY symbol"),
                                        me);
        // A section whose query fails comes out as an empty array, and the export still answers
        // with the rest.
        out["subscriptions"] = rows_of(db, QStringLiteral("SELECT kind, enabled, frequency, last_sent_at FROM "
                                                          "mail_subscriptions WHERE account_id = ?"), me);
        return json_response(out);
    }

    HttpResponse forget_usage(const ServerContext::Call& call)
    {
        const QSqlDatabase db = ctx_.db();
        const qint64 me = call.session->account_id;
        // own_usage reads functions from usage_counts and symbols from activity, so both are
        // cleared in one transaction; deleting from one alone would leave half of the history
        // visible.
        WriteTransaction tx(db);
        if (!tx.open()) return write_failed();
        // Evaluated left to right and stopped at the first failure, so commit is reached only when
        // both deletes worked.
        if (!run(db, QStringLiteral("DELETE FROM usage_counts WHERE account_id = ?"), me) ||
            !run(db, QStringLiteral("DELETE FROM activity WHERE account_id = ?"), me) || !tx.commit())
            return write_failed();
        return json_response(Json{{"status", "ok"}});
    }

    HttpResponse erase(const ServerContext::Call& call)
    {
        const QSqlDatabase db = ctx_.db();
        const std::optional<Account> me = find_account_by_id(db, call.session->account_id);
        if (!me) return error_response(HttpStatus::NotFound, QStringLiteral("no such account"));
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        // A missing password becomes an empty text and goes to verify_password like any other,
        // instead of being answered as a malformed body.
        const QString password = text_member(*body, "password").value_or(QString());
        const QString confirm = text_member(*body, "confirm").value_or(QString()).trimmed();
        // Comes before the confirmation and the operator rule, so a password that does not match
        // gets a 403 whatever `confirm` holds.
        if (!verify_password(password, me->password))
            return error_response(HttpStatus::Forbidden, QStringLiteral("your password does not match"));
        // Both names are compared in normalized form. The separate empty test keeps a blank field
        // from matching an account whose e-mail is empty.
        if (confirm.isEmpty() || normalize_email(confirm) != normalize_email(me->email))
            return invalid(QStringLiteral("type your sign-in name to confirm"));
        // Applies only to an operator who is active: with two active operators one may leave, with
        // one the answer is a 409.
        if (me->is_admin && store::standing(db, me->id).is_active && store::active_operators(db) <= 1)
            return error_response(HttpStatus::Conflict, QStringLiteral("the last operator cannot be erased"));
        const std::optional<int> total = store::erase_account(db, me->id, QStringLiteral("self"), std::nullopt);
        if (!total) return write_failed();
        // Reached only after the erase went through; when erase_account gives no total, the
        // handler has already left with a 500.
        ctx_.sessions_revoked();
        return json_response(Json{{"total", *total}});
    }

    HttpResponse subscriptions(const ServerContext::Call& call)
    {
        const QSqlDatabase db = ctx_.db();
        const qint64 me = call.session->account_id;
        const std::optional<Account> account = find_account_by_id(db, me);
        if (!account) return error_response(HttpStatus::NotFound, QStringLiteral("no such account"));
        // Stored rows are indexed by kind and the answer then walks KINDS, so a known kind gets a
        // row even when nothing is stored, and a stored kind missing from KINDS is not shown.
        std::map<QString, Json> stored;
        for (Json& r : rows_of(db, QStringLiteral("SELECT kind, enabled, frequency, last_sent_at FROM "
                                                  "mail_subscriptions WHERE account_id = ?"), me))
            stored[QString::fromStdString(r.value("kind", std::string()))] = r;
        Json rows = Json::array();
        for (const Kind& k : KINDS) {
            const auto it = stored.find(QString::fromLatin1(k.kind));
            Json choices = Json::array();
            for (const QString& c : k.choices) choices.push_back(c.toStdString());
            Json row = Json::object();
            row["kind"] = k.kind;
            // A kind without a row counts as off. rows_of delivers the stored 0 or 1 as a number,
            // hence the comparison with 0.
            row["enabled"] = it != stored.end() && it->second.value("enabled", 0) != 0;
            row["frequency"] = it != stored.end() ? it->second.value("frequency", std::string(k.fallback)) : k.fallback;
            row["choices"] = std::move(choices);
            // Null both without a row and with a row whose last_sent_at was never filled;
            // set_subscription does not write that column.
            row["last_sent_at"] = it != stored.end() ? it->second["last_sent_at"] : Json(nullptr);
            rows.push_back(std::move(row));
        }
        Json out = Json::object();
        out["mail_configured"] = true;
        out["address"] = account->email.isEmpty() ? Json(nullptr) : Json(account->email.toStdString());
        out["subscriptions"] = std::move(rows);
        return json_response(out);
    }

    HttpResponse set_subscription(const ServerContext::Call& call)
    {
        const std::optional<Json> body = json_object_body(call.request);
        if (!body) return invalid(QStringLiteral("a JSON object is required"));
        const QString kind = text_member(*body, "kind").value_or(QString());
        // Points into KINDS, which lives as long as the program, and stays null for an unknown
        // kind. The match is exact, so Digest is refused.
        const Kind* known = nullptr;
        for (const Kind& k : KINDS)
            if (kind == QLatin1String(k.kind)) known = &k;
        if (!known) return invalid(QStringLiteral("kind must be alert or digest"));
        const auto enabled = body->find("enabled");
        if (enabled == body->end() || !enabled->is_boolean()) return invalid(QStringLiteral("enabled must be true or false"));
        // Starts from the kind's fallback, not from the stored value: a PUT for digest with only
        // `enabled` turns a weekly subscription into a daily one.
        QString frequency = QString::fromLatin1(known->fallback);
        if (body->contains("frequency")) {
            const std::optional<QString> f = text_member(*body, "frequency");
            if (!f || !known->choices.contains(*f))
                return invalid(QStringLiteral("frequency must be one of %1").arg(known->choices.join(QStringLiteral(", "))));
            frequency = *f;
        }
        const QSqlDatabase db = ctx_.db();
        WriteTransaction tx(db);
        if (!tx.open()) return write_failed();
        QSqlQuery q(db);
        // Inserts the first time and updates after that. last_sent_at is not in the update, so
        // changing a subscription keeps the time of the last mail.
        q.prepare(QStringLiteral("INSERT INTO mail_subscriptions (account_id, kind, enabled, frequency) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(account_id, kind) DO UPDATE SET enabled = excluded.enabled, "
                                 "frequency = excluded.frequency"));
        q.addBindValue(call.session->account_id);
        q.addBindValue(kind);
        q.addBindValue(enabled->get<bool>() ? 1 : 0);
        q.addBindValue(frequency);
        if (!q.exec() || !tx.commit()) return write_failed();
        return json_response(Json{{"status", "ok"}});
    }

private:
    ServerContext& ctx_;
};

void register_me_routes(ServerContext& ctx)
{
    // Tables come before routes, because the handlers query them without creating them.
    store::ensure_tables(ctx.db());
    QSqlQuery(ctx.db()).exec(QString::fromLatin1(SUBSCRIPTION_TABLE));
    // Each bound handler keeps a copy of this pointer, so the object lives as long as a route
    // holds one. The context is held by reference and must outlive them all.
    const auto r = std::make_shared<MeRoutes>(ctx);
    // Turns a member function into a plain callable, so a route line has to name only the method;
    // the method must take a Call and return an HttpResponse.
    const auto bind = [r](HttpResponse (MeRoutes::*m)(const ServerContext::Call&)) {
        return [r, m](const ServerContext::Call& call) { return ((*r).*m)(call); };
    };
    // All the paths ask for Bearer access, and the handlers count on it: they read call.session
    // without testing it.
    ctx.route(M::Get, QStringLiteral("/v1/activity/me"), A::Bearer, bind(&MeRoutes::own_usage));
    ctx.route(M::Get, QStringLiteral("/v1/me/privacy"), A::Bearer, bind(&MeRoutes::privacy));
    ctx.route(M::Put, QStringLiteral("/v1/me/privacy"), A::Bearer, bind(&MeRoutes::set_privacy));
    ctx.route(M::Get, QStringLiteral("/v1/me/export"), A::Bearer, bind(&MeRoutes::export_account));
    ctx.route(M::Delete, QStringLiteral("/v1/me/activity"), A::Bearer, bind(&MeRoutes::forget_usage));
    ctx.route(M::Post, QStringLiteral("/v1/me/erase"), A::Bearer, bind(&MeRoutes::erase));
    ctx.route(M::Get, QStringLiteral("/v1/me/subscriptions"), A::Bearer, bind(&MeRoutes::subscriptions));
    ctx.route(M::Put, QStringLiteral("/v1/me/subscriptions"), A::Bearer, bind(&MeRoutes::set_subscription));
}

// Nothing else in the file refers to register_me_routes; this object, built at program start,
// hands it over.
const RouteRegistrar registrar("me", register_me_routes);

}  // namespace
