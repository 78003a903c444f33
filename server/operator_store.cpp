/*
 * Stores and reads what operators and group admins manage around the accounts: standing, seats,
 * invites, instance settings, usage counts and erasures. The data sits in SQLite side tables next
 * to accounts and groups, and a missing side row mostly means the defaults, so readers join
 * loosely and writers create the row first. Single statements go through write, which gives each
 * its own transaction, while steps that must succeed together open one transaction themselves.
 * Times and days are kept as ISO text in one fixed format and compared as text. ensure_tables has
 * to run before the rest.
 */
#include "server/operator_store.h"

#include "server/accounts.h"
#include "server/credentials.h"
#include "server/http_json.h"
#include "server/server_clock.h"
#include "server/server_log.h"
#include "server/write_transaction.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace operator_store {

namespace {

// IF NOT EXISTS lets this run at each start, but it leaves an existing table as it is, so a
// changed column here does not reach a database that already has the table. The cascades act only
// while SQLite's foreign keys are switched on for the connection. erasures has no reference to
// accounts, so its rows outlive the account they record.
const char* const TABLES[] = {
    R"(CREATE TABLE IF NOT EXISTS account_standing (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         username TEXT NOT NULL DEFAULT '',
         is_active INTEGER NOT NULL DEFAULT 1,
         group_role TEXT NOT NULL DEFAULT 'member'
       ))",
    R"(CREATE TABLE IF NOT EXISTS group_standing (
         group_id INTEGER PRIMARY KEY REFERENCES groups(id) ON DELETE CASCADE,
         seat_limit INTEGER NOT NULL,
         is_active INTEGER NOT NULL DEFAULT 1
       ))",
    R"(CREATE TABLE IF NOT EXISTS group_created (
         group_id INTEGER PRIMARY KEY REFERENCES groups(id) ON DELETE CASCADE,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE TABLE IF NOT EXISTS group_invites (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         group_id INTEGER NOT NULL REFERENCES groups(id) ON DELETE CASCADE,
         email TEXT NOT NULL,
         as_admin INTEGER NOT NULL DEFAULT 0,
         invited_by TEXT NOT NULL,
         code_digest BLOB NOT NULL,
         created_at TEXT NOT NULL,
         expires_at TEXT NOT NULL
       ))",
    R"(CREATE TABLE IF NOT EXISTS erasures (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         user_id INTEGER NOT NULL,
         erased_at TEXT NOT NULL,
         account_created_at TEXT NOT NULL,
         requested_by TEXT NOT NULL,
         erased_by_id INTEGER NULL,
         group_id INTEGER NULL
       ))",
    R"(CREATE TABLE IF NOT EXISTS instance_settings (
         key TEXT PRIMARY KEY,
         value TEXT NOT NULL
       ))",
    R"(CREATE TABLE IF NOT EXISTS usage_counts (
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         mnemonic TEXT NOT NULL,
         day TEXT NOT NULL,
         opens INTEGER NOT NULL,
         PRIMARY KEY (account_id, day, mnemonic)
       ))",
    R"(CREATE TABLE IF NOT EXISTS usage_opt_out (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE
       ))",
};

// UTC with a fixed width, such as 2025-01-31T12:00:00Z, so comparing two of these texts in SQL
// compares the times. A local time or added milliseconds would break the expiry checks.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }
QString day_text(const QDate& d) { return d.toString(Qt::ISODate); }

// Runs one bound statement inside its own write turn.
bool write(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    // True means the statement ran and was committed, not that it touched a row: an UPDATE or
    // DELETE that matches nothing succeeds too. Callers that need to know must count first, as
    // drop_invite does.
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        server_log(QStringLiteral("operator store: %1").arg(q.lastError().text()));
        return false;
    }
    return tx.commit();
}

// Gives 0 for a failed query as well as for no rows, so a caller cannot tell the two apart.
int count(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return 0;
    return q.value(0).toInt();
}

// Gives a later UPDATE a row to hit. A new row takes the table's defaults (empty username, active,
// member), and an existing one is left untouched, so calling it again changes nothing.
bool ensure_standing_row(const QSqlDatabase& db, qint64 account_id)
{
    return write(db, QStringLiteral("INSERT OR IGNORE INTO account_standing (account_id) VALUES (?)"), {account_id});
}

// Empty when the key is missing or the query fails; the callers turn that into their own default.
QString setting(const QSqlDatabase& db, const QString& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM instance_settings WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) return QString();
    return q.value(0).toString();
}

bool set_setting(const QSqlDatabase& db, const QString& key, const QString& value)
{
    return write(db,
                 QStringLiteral("INSERT INTO instance_settings (key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                 {key, value});
}

// A repeatable figure from its inputs (the demo usage).
quint32 mix(quint32 a, quint32 b, quint32 c)
{
    // Each input is folded in by xor and a multiplication that wraps at 32 bits. The shift brings
    // high bits down, which matters because the callers take small remainders such as % 4 and % 7.
    // The order of the inputs changes the result.
    quint32 h = 2166136261u;
    for (quint32 v : {a, b, c}) {
        h ^= v;
        h *= 16777619u;
        h ^= h >> 13;
    }
    return h;
}

}  // namespace

// All tables are created in one transaction, so a failure part way leaves none of the new ones
// behind.
bool ensure_tables(const QSqlDatabase& db)
{
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    for (const char* sql : TABLES) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql))) {
            server_log(QStringLiteral("operator tables: %1").arg(q.lastError().text()));
            return false;
        }
    }
    return tx.commit();
}

// An account without a row, or a failed query, gives the defaults of Standing rather than an
// error.
Standing standing(const QSqlDatabase& db, qint64 account_id)
{
    Standing s;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT username, is_active, group_role FROM account_standing WHERE account_id = ?"));
    q.addBindValue(account_id);
    if (q.exec() && q.next()) {
        s.username = q.value(0).toString();
        s.is_active = q.value(1).toInt() != 0;
        // Any stored text other than admin reads as member, so an unknown role never grants
        // rights.
        s.group_role = q.value(2).toString() == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("member");
    }
    return s;
}

bool set_username(const QSqlDatabase& db, qint64 account_id, const QString& username)
{
    // The row has to exist before the UPDATE, which would otherwise match nothing and still report
    // success.
    return ensure_standing_row(db, account_id) &&
           write(db, QStringLiteral("UPDATE account_standing SET username = ? WHERE account_id = ?"),
                 {username, account_id});
}

bool set_active(const QSqlDatabase& db, qint64 account_id, bool active)
{
    return ensure_standing_row(db, account_id) &&
           write(db, QStringLiteral("UPDATE account_standing SET is_active = ? WHERE account_id = ?"),
                 {active ? 1 : 0, account_id});
}

bool set_group(const QSqlDatabase& db, qint64 account_id, std::optional<qint64> group_id, const QString& role)
{
    // A typed QVariant without a value binds as SQL NULL, which takes the account out of its
    // group.
    const QVariant group = group_id ? QVariant(*group_id) : QVariant(QMetaType::fromType<qint64>());
    // Membership lives in accounts and the role in account_standing, so both are written. The role
    // falls back to member when there is no group, so that an admin role cannot linger and apply
    // to a group joined later.
    return ensure_standing_row(db, account_id) &&
           write(db, QStringLiteral("UPDATE accounts SET group_id = ? WHERE id = ?"), {group, account_id}) &&
           write(db, QStringLiteral("UPDATE account_standing SET group_role = ? WHERE account_id = ?"),
                 {group_id && role == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("member"),
                  account_id});
}

// This flag covers the whole instance and is separate from the admin role within a group.
bool set_operator(const QSqlDatabase& db, qint64 account_id, bool is_admin)
{
    return write(db, QStringLiteral("UPDATE accounts SET is_admin = ? WHERE id = ?"), {is_admin ? 1 : 0, account_id});
}

std::vector<GroupInfo> groups(const QSqlDatabase& db)
{
    std::vector<GroupInfo> out;
    QSqlQuery q(db);
    // The left join keeps groups that have no standing row; the null checks below then leave
    // GroupInfo's own defaults in place.
    q.prepare(QStringLiteral("SELECT g.id, g.name, g.language, s.seat_limit, s.is_active FROM groups g "
                             "LEFT JOIN group_standing s ON s.group_id = g.id ORDER BY g.id"));
    if (!q.exec()) return out;
    while (q.next()) {
        GroupInfo g;
        g.id = q.value(0).toLongLong();
        g.name = q.value(1).toString();
        g.language = q.value(2).toString();
        if (!q.value(3).isNull()) g.seat_limit = q.value(3).toInt();
        if (!q.value(4).isNull()) g.is_active = q.value(4).toInt() != 0;
        out.push_back(g);
    }
    return out;
}

// Searches the full list, so the defaults for a missing standing row are applied in one place.
// None also covers a failed query.
std::optional<GroupInfo> group(const QSqlDatabase& db, qint64 group_id)
{
    for (const GroupInfo& g : groups(db))
        if (g.id == group_id) return g;
    return std::nullopt;
}

bool set_group_standing(const QSqlDatabase& db, qint64 group_id, int seat_limit, bool active)
{
    // Both values are replaced together, so a caller changing one has to pass the current value of
    // the other.
    return write(db,
                 QStringLiteral("INSERT INTO group_standing (group_id, seat_limit, is_active) VALUES (?, ?, ?) "
                                "ON CONFLICT(group_id) DO UPDATE SET seat_limit = excluded.seat_limit, "
                                "is_active = excluded.is_active"),
                 {group_id, seat_limit, active ? 1 : 0});
}

bool set_group_settings(const QSqlDatabase& db, qint64 group_id, const QString& name, const QString& language)
{
    return write(db, QStringLiteral("UPDATE groups SET name = ?, language = ? WHERE id = ?"), {name, language, group_id});
}

// Reports the seats in use and leaves the comparison with the seat limit to the caller. A group
// with 5 accounts, one of them inactive, and 2 invites, one of them expired, has 4 members and 1
// pending.
Seats group_seats(const QSqlDatabase& db, qint64 group_id)
{
    Seats s;
    // COALESCE counts an account without a standing row as active, in line with the table's
    // default. A plain join would drop such accounts from the count.
    s.members = count(db,
                      QStringLiteral("SELECT COUNT(*) FROM accounts a LEFT JOIN account_standing s "
                                     "ON s.account_id = a.id WHERE a.group_id = ? AND COALESCE(s.is_active, 1) = 1"),
                      {group_id});
    s.pending = count(db, QStringLiteral("SELECT COUNT(*) FROM group_invites WHERE group_id = ? AND expires_at > ?"),
                      {group_id, iso(server_clock::now())});
    return s;
}

int active_accounts(const QSqlDatabase& db)
{
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM accounts a LEFT JOIN account_standing s "
                                "ON s.account_id = a.id WHERE COALESCE(s.is_active, 1) = 1"),
                 {});
}

int active_operators(const QSqlDatabase& db)
{
    // Both conditions are needed: an inactive account keeps its is_admin flag but does not count
    // here.
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM accounts a LEFT JOIN account_standing s "
                                "ON s.account_id = a.id WHERE a.is_admin = 1 AND COALESCE(s.is_active, 1) = 1"),
                 {});
}

// The group this account may administer, or none as soon as one condition fails: the account
// exists and has a group, it is active, its role is admin, and the group itself is found and
// active. An active admin of an inactive group therefore gets none.
std::optional<qint64> administered_group(const QSqlDatabase& db, qint64 account_id)
{
    const std::optional<Account> account = find_account_by_id(db, account_id);
    if (!account || !account->group_id) return std::nullopt;
    const Standing s = standing(db, account_id);
    if (!s.is_active || s.group_role != QLatin1String("admin")) return std::nullopt;
    const std::optional<GroupInfo> g = group(db, *account->group_id);
    if (!g || !g->is_active) return std::nullopt;
    return g->id;
}

std::vector<Invite> pending_invites(const QSqlDatabase& db, qint64 group_id)
{
    std::vector<Invite> out;
    QSqlQuery q(db);
    // Expired invites are filtered out on reading, not deleted. The strict comparison ends an
    // invite at the very second it expires, and group_seats uses the same test, so the list and
    // the pending count agree.
    q.prepare(QStringLiteral("SELECT id, email, as_admin, invited_by, created_at, expires_at FROM group_invites "
                             "WHERE group_id = ? AND expires_at > ? ORDER BY id"));
    q.addBindValue(group_id);
    q.addBindValue(iso(server_clock::now()));
    if (!q.exec()) return out;
    while (q.next()) {
        Invite i;
        i.id = q.value(0).toLongLong();
        i.group_id = group_id;
        i.email = q.value(1).toString();
        i.as_admin = q.value(2).toInt() != 0;
        i.invited_by = q.value(3).toString();
        i.created_at = q.value(4).toString();
        i.expires_at = q.value(5).toString();
        out.push_back(i);
    }
    return out;
}

QString add_invite(const QSqlDatabase& db, const Invite& invite)
{
    // Nine random bytes make exactly 12 URL-friendly characters without padding. The code is
    // returned once and just its digest is stored, so it cannot be read back later. An empty
    // result means that nothing was saved.
    const QString code = QString::fromLatin1(random_bytes(9).toBase64(QByteArray::Base64UrlEncoding));
    // The digest is taken over the text of the code, not the raw bytes, so a check has to hash the
    // text as the user gives it.
    const QByteArray digest = QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
    // One reading of the clock serves both dates, so the lifetime is exactly INVITE_DAYS.
    const QDateTime now = server_clock::now();
    WriteTransaction tx(db);
    if (!tx.open()) return QString();
    QSqlQuery drop(db);
    // A new invite replaces an earlier one for the same group and address, whose code then stops
    // matching. Both statements share the transaction, so a failed insert leaves the old invite in
    // place.
    drop.prepare(QStringLiteral("DELETE FROM group_invites WHERE group_id = ? AND email = ?"));
    drop.addBindValue(invite.group_id);
    drop.addBindValue(invite.email);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO group_invites (group_id, email, as_admin, invited_by, code_digest, "
                             "created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(invite.group_id);
    q.addBindValue(invite.email);
    q.addBindValue(invite.as_admin ? 1 : 0);
    q.addBindValue(invite.invited_by);
    q.addBindValue(digest);
    q.addBindValue(iso(now));
    q.addBindValue(iso(now.addDays(INVITE_DAYS)));
    // The delete must run before the insert; the other way round it would remove the new row as
    // well.
    if (!drop.exec() || !q.exec() || !tx.commit()) return QString();
    return code;
}

bool drop_invite(const QSqlDatabase& db, qint64 group_id, qint64 invite_id)
{
    // write reports success even when nothing matches, so the count is what turns an unknown id
    // into false. Testing group_id too keeps an id from reaching another group's invite.
    if (count(db, QStringLiteral("SELECT COUNT(*) FROM group_invites WHERE id = ? AND group_id = ?"),
              {invite_id, group_id}) == 0)
        return false;
    return write(db, QStringLiteral("DELETE FROM group_invites WHERE id = ? AND group_id = ?"), {invite_id, group_id});
}

bool drop_group_invites(const QSqlDatabase& db, qint64 group_id)
{
    return write(db, QStringLiteral("DELETE FROM group_invites WHERE group_id = ?"), {group_id});
}

int group_admins(const QSqlDatabase& db, qint64 group_id)
{
    // An inner join is enough here, since an account without a standing row is a member by default
    // and cannot be an admin.
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM accounts a JOIN account_standing s ON s.account_id = a.id "
                                "WHERE a.group_id = ? AND s.group_role = 'admin' AND s.is_active = 1"),
                 {group_id});
}

QString group_created_at(const QSqlDatabase& db, qint64 group_id)
{
    // A group made before its date was kept dates from its first account.
    QSqlQuery q(db);
    // The group id is bound twice, once for each subquery. MIN over no accounts is NULL, so a
    // group with neither a date nor accounts gives an empty text.
    q.prepare(QStringLiteral("SELECT COALESCE((SELECT created_at FROM group_created WHERE group_id = ?), "
                             "(SELECT MIN(created_at) FROM accounts WHERE group_id = ?))"));
    q.addBindValue(group_id);
    q.addBindValue(group_id);
    if (!q.exec() || !q.next() || q.value(0).isNull()) return {};
    return q.value(0).toString();
}

// None stands for a name already taken as well as for a failure. The three inserts share one
// transaction, so a group never appears without its seat limit and creation date.
std::optional<qint64> create_group(const QSqlDatabase& db, const QString& name, const QString& language, int seat_limit)
{
    if (count(db, QStringLiteral("SELECT COUNT(*) FROM groups WHERE name = ?"), {name}) > 0) return std::nullopt;
    WriteTransaction tx(db);
    if (!tx.open()) return std::nullopt;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO groups (name, language) VALUES (?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(language);
    if (!insert.exec()) return std::nullopt;
    // Read before the next insert runs, because SQLite keeps just the latest row id of the
    // connection.
    const qint64 id = insert.lastInsertId().toLongLong();
    QSqlQuery standing(db);
    standing.prepare(QStringLiteral("INSERT INTO group_standing (group_id, seat_limit, is_active) VALUES (?, ?, 1)"));
    standing.addBindValue(id);
    standing.addBindValue(seat_limit);
    QSqlQuery created(db);
    created.prepare(QStringLiteral("INSERT INTO group_created (group_id, created_at) VALUES (?, ?)"));
    created.addBindValue(id);
    created.addBindValue(iso(server_clock::now()));
    if (!standing.exec() || !created.exec() || !tx.commit()) return std::nullopt;
    return id;
}

int max_users(const QSqlDatabase& db)
{
    bool ok = false;
    // A missing or unreadable value fails the conversion and yields the default, while a stored 0
    // is a valid number and is returned as 0.
    const int cap = setting(db, QStringLiteral("max_users")).toInt(&ok);
    return ok ? cap : DEFAULT_MAX_USERS;
}

bool set_max_users(const QSqlDatabase& db, int cap)
{
    return set_setting(db, QStringLiteral("max_users"), QString::number(cap));
}

bool activity_enabled(const QSqlDatabase& db)
{
    // Counting is on unless the stored value is exactly 0, so a fresh instance without the setting
    // counts.
    return setting(db, QStringLiteral("activity_enabled")) != QLatin1String("0");
}

bool set_activity_enabled(const QSqlDatabase& db, bool enabled)
{
    return set_setting(db, QStringLiteral("activity_enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

bool opted_out(const QSqlDatabase& db, qint64 account_id)
{
    // The row itself is the flag; it carries no value.
    return count(db, QStringLiteral("SELECT COUNT(*) FROM usage_opt_out WHERE account_id = ?"), {account_id}) > 0;
}

bool set_opted_out(const QSqlDatabase& db, qint64 account_id, bool out)
{
    // Repeating either choice is harmless: the insert ignores an existing row and the delete may
    // match none.
    return write(db,
                 out ? QStringLiteral("INSERT OR IGNORE INTO usage_opt_out (account_id) VALUES (?)")
                     : QStringLiteral("DELETE FROM usage_opt_out WHERE account_id = ?"),
                 {account_id});
}

void count_usage(const QSqlDatabase& db, qint64 account_id, const QStringList& mnemonics, const QDate& day)
{
    // Checked before the transaction opens, so an account that opted out costs no write turn.
    if (mnemonics.isEmpty() || !activity_enabled(db) || opted_out(db, account_id)) return;
    QSqlQuery q(db);
    // The first open of a day inserts 1 and later ones add to it. A mnemonic listed twice in one
    // call counts twice, since the conflict also catches rows written earlier in the same loop.
    q.prepare(QStringLiteral("INSERT INTO usage_counts (account_id, mnemonic, day, opens) VALUES (?, ?, ?, 1) "
                             "ON CONFLICT(account_id, day, mnemonic) DO UPDATE SET opens = opens + 1"));
    WriteTransaction tx(db);
    if (!tx.open()) return;
    for (const QString& m : mnemonics) {
        q.bindValue(0, account_id);
        q.bindValue(1, m);
        q.bindValue(2, day_text(day));
        if (!q.exec()) return;  // rolled back with the transaction
    }
    tx.commit();
}

std::optional<int> erase_account(const QSqlDatabase& db, qint64 account_id, const QString& requested_by,
                                 std::optional<qint64> erased_by)
{
    // The account is loaded first because its creation time and group go into the erasure record,
    // and they are gone after the delete.
    const std::optional<Account> account = find_account_by_id(db, account_id);
    if (!account) return std::nullopt;
    // What goes with the account (each table removes its rows with it).
    int total = 1;
    // The total starts at 1 for the account itself and must be gathered before the delete, as the
    // cascades remove these rows with it. With 2 sessions, 1 prefs row and 30 usage rows the
    // result is 34. A table name cannot be bound, so it is inserted into the text, always from
    // this fixed list.
    for (const char* table : {"sessions", "prefs", "activity", "watchlists", "portfolios", "usage_counts",
                              "account_standing", "list_seeds"}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE account_id = ?").arg(QLatin1String(table)));
        q.addBindValue(account_id);
        if (q.exec() && q.next()) total += q.value(0).toInt();
    }
    WriteTransaction tx(db);
    if (!tx.open()) return std::nullopt;
    QSqlQuery record(db);
    // The account's name and e-mail have no column here; the record keeps its id, dates and group.
    record.prepare(QStringLiteral("INSERT INTO erasures (user_id, erased_at, account_created_at, requested_by, "
                                  "erased_by_id, group_id) VALUES (?, ?, ?, ?, ?, ?)"));
    record.addBindValue(account_id);
    record.addBindValue(iso(server_clock::now()));
    record.addBindValue(account->created_at);
    record.addBindValue(requested_by);
    record.addBindValue(erased_by ? QVariant(*erased_by) : QVariant(QMetaType::fromType<qint64>()));
    record.addBindValue(account->group_id ? QVariant(*account->group_id) : QVariant(QMetaType::fromType<qint64>()));
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM accounts WHERE id = ?"));
    del.addBindValue(account_id);
    // Record and delete are committed together, so no account disappears without a record and no
    // record stands for an account that is still there.
    if (!record.exec() || !del.exec() || !tx.commit()) return std::nullopt;
    return total;
}

Json erasures(const QSqlDatabase& db)
{
    Json list = Json::array();
    QSqlQuery q(db);
    // Ids grow with each erasure, so descending ids give the newest first.
    q.prepare(QStringLiteral("SELECT user_id, erased_at, account_created_at, requested_by, erased_by_id, group_id "
                             "FROM erasures ORDER BY id DESC"));
    if (q.exec()) {
        while (q.next()) {
            Json e = Json::object();
            e["user_id"] = q.value(0).toLongLong();
            e["erased_at"] = to_std(q.value(1).toString());
            e["account_created_at"] = to_std(q.value(2).toString());
            e["requested_by"] = to_std(q.value(3).toString());
            // The key is left out when there is no value, rather than sent as null.
            if (!q.value(4).isNull()) e["erased_by_id"] = q.value(4).toLongLong();
            if (!q.value(5).isNull()) e["group_id"] = q.value(5).toLongLong();
            list.push_back(std::move(e));
        }
    }
    Json out = Json::object();
    out["erasures"] = std::move(list);
    return out;
}

QString last_seen(const QSqlDatabase& db, qint64 account_id)
{
    QSqlQuery q(db);
    // This is the start of the newest session still stored, so it goes back or becomes empty when
    // sessions are removed.
    q.prepare(QStringLiteral("SELECT MAX(created_at) FROM sessions WHERE account_id = ?"));
    q.addBindValue(account_id);
    if (!q.exec() || !q.next() || q.value(0).isNull()) return QString();
    return q.value(0).toString();
}

int session_count(const QSqlDatabase& db, qint64 account_id)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM sessions WHERE account_id = ?"), {account_id});
}

// Builds the usage report in three steps: load the accounts in scope, run once through the counts
// to fill all tallies, then turn the tallies into lists. Accounts without any opens still appear,
// with zeros. With a group id the lists and active counts cover that group alone.
Json usage(const QSqlDatabase& db, int days, const QDate& today, std::optional<qint64> group_id)
{
    // The window includes today: 7 days ending on the 10th start on the 4th.
    const QDate first = today.addDays(-(days - 1));
    struct Row {
        qint64 id = 0;
        QString label;
        QString group;
        QString last_seen;
        int opens = 0;
        std::set<QString> days;
        std::map<QString, int> by_function;
        QString last_day;
    };
    std::vector<Row> rows;
    // Maps an account id to its position in rows, which stays right while the vector grows.
    QHash<qint64, std::size_t> index;
    {
        QSqlQuery q(db);
        const QString sql = QStringLiteral(
            "SELECT a.id, a.display_name, a.email, g.name FROM accounts a LEFT JOIN groups g ON g.id = a.group_id %1 "
            "ORDER BY a.id");
        // The filter's text is chosen here, but its value is still bound, and just when the filter
        // is present.
        q.prepare(sql.arg(group_id ? QStringLiteral("WHERE a.group_id = ?") : QString()));
        if (group_id) q.addBindValue(*group_id);
        if (q.exec()) {
            while (q.next()) {
                Row r;
                r.id = q.value(0).toLongLong();
                // An account without a display name is shown by its e-mail.
                r.label = q.value(1).toString().isEmpty() ? q.value(2).toString() : q.value(1).toString();
                r.group = q.value(3).toString();
                index.insert(r.id, rows.size());
                rows.push_back(std::move(r));
            }
        }
    }
    std::map<QString, int> daily;
    // Every day of the window starts at 0, so days without opens still appear in the list.
    for (QDate d = first; d <= today; d = d.addDays(1)) daily[day_text(d)] = 0;
    std::map<QString, std::pair<int, std::set<qint64>>> functions;
    std::set<qint64> active_today, active_7, active_30;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT account_id, mnemonic, day, opens FROM usage_counts WHERE day >= ? AND day <= ?"));
        // The active counts look back 30 days whatever the window.
        q.addBindValue(day_text(std::min(first, today.addDays(-29))));
        q.addBindValue(day_text(today));
        if (q.exec()) {
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                const auto at = index.find(id);
                // The query above does not filter by group; rows of accounts outside the scope are
                // dropped here.
                if (at == index.end()) continue;
                const QString mnemonic = q.value(1).toString();
                const QString day = q.value(2).toString();
                const int opens = q.value(3).toInt();
                const QDate d = QDate::fromString(day, Qt::ISODate);
                if (opens > 0) {
                    if (d == today) active_today.insert(id);
                    // Seven days counting today, since the day exactly 7 back is excluded.
                    if (d > today.addDays(-7)) active_7.insert(id);
                    if (d > today.addDays(-30)) active_30.insert(id);
                }
                // Rows older than the window were read for the active counts alone. With a window
                // of 7 days, an open 20 days back adds to the 30-day count and to nothing else.
                if (d < first) continue;
                Row& r = rows[at.value()];
                r.opens += opens;
                r.days.insert(day);
                r.by_function[mnemonic] += opens;
                // ISO days sort as text in date order, so no conversion is needed.
                if (day > r.last_day) r.last_day = day;
                daily[day] += opens;
                functions[mnemonic].first += opens;
                // The set counts an account once, however many days it used the function.
                functions[mnemonic].second.insert(id);
            }
        }
    }
    Json users = Json::array();
    for (Row& r : rows) {
        r.last_seen = last_seen(db, r.id);
        Json u = Json::object();
        u["label"] = to_std(r.label);
        if (!group_id) u["group"] = to_std(r.group);
        u["opens"] = r.opens;
        u["days_active"] = int(r.days.size());
        QString top;
        int best = 0;
        // The strict comparison keeps the first of equal counts, and the map runs in text order,
        // so a tie goes to the alphabetically first mnemonic.
        for (const auto& [m, n] : r.by_function)
            if (n > best) best = n, top = m;
        u["top"] = to_std(top);
        u["last_day"] = to_std(r.last_day);
        u["last_seen"] = r.last_seen.isEmpty() ? Json(nullptr) : Json(to_std(r.last_seen));
        users.push_back(std::move(u));
    }
    Json daily_list = Json::array();
    for (const auto& [day, opens] : daily) daily_list.push_back(Json{{"day", to_std(day)}, {"opens", opens}});
    std::vector<std::pair<QString, std::pair<int, std::set<qint64>>>> ranked(functions.begin(), functions.end());
    // Stable, so functions with equal opens keep the alphabetical order they had in the map.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    Json function_list = Json::array();
    for (const auto& [m, v] : ranked)
        function_list.push_back(Json{{"mnemonic", to_std(m)}, {"opens", v.first}, {"users", int(v.second.size())}});

    Json out = Json::object();
    out["users"] = std::move(users);
    out["daily"] = std::move(daily_list);
    out["functions"] = std::move(function_list);
    out["active"] = Json{{"today", int(active_today.size())}, {"d7", int(active_7.size())}, {"d30", int(active_30.size())}};
    if (group_id) {
        const std::optional<GroupInfo> g = group(db, *group_id);
        out["group"] = Json{{"name", to_std(g ? g->name : QString())}};
    }
    out["since"] = to_std(day_text(first));
    out["enabled"] = activity_enabled(db);
    out["function_count"] = int(ranked.size());
    out["days"] = days;
    return out;
}

// Fills in the demo instance and can be called at each start: groups are found or created, and a
// later run stops once the demo account's own rights are restored.
bool seed_demo(const QSqlDatabase& db, qint64 demo_account_id, const QDate& today)
{
    if (!ensure_tables(db)) return false;
    const std::optional<qint64> desk = find_or_create_group(db, QStringLiteral("Demo desk"));
    const std::optional<qint64> research = find_or_create_group(db, QStringLiteral("Research"));
    const std::optional<qint64> old_desk = find_or_create_group(db, QStringLiteral("Old desk"));
    if (!desk || !research || !old_desk) return false;
    // A standing row for the first group marks an earlier run. It has to be read before
    // set_group_standing writes that row below.
    const bool seeded = group(db, *desk) && count(db, QStringLiteral("SELECT COUNT(*) FROM group_standing WHERE group_id = ?"),
                                                  {*desk}) > 0;
    // Done on each run, even when already seeded, so the demo account gets back its operator flag,
    // group and admin role if they were changed.
    if (!set_operator(db, demo_account_id, true) || !set_group(db, demo_account_id, *desk, QStringLiteral("admin")))
        return false;
    if (seeded) return true;
    // The last group is inactive although its admin is active, which gives an example where
    // administered_group finds none.
    if (!set_group_standing(db, *desk, 8, true) || !set_group_standing(db, *research, 4, true) ||
        !set_group_standing(db, *old_desk, 3, false))
        return false;

    struct Person {
        const char* email;
        const char* name;
        qint64 group;
        const char* role;
        bool active;
    };
    const Person people[] = {
        {"ana.berg@tavrel.test", "Ana Berg", *desk, "admin", true},
        {"jonas.lie@tavrel.test", "Jonas Lie", *desk, "member", true},
        {"mira.dahl@tavrel.test", "Mira Dahl", *desk, "member", true},
        {"olav.moe@tavrel.test", "Olav Moe", *desk, "member", false},
        {"siri.vik@tavrel.test", "Siri Vik", *research, "member", true},
        {"per.holm@tavrel.test", "Per Holm", *old_desk, "admin", true},
    };
    // The position in this list feeds the figures below, so the order matters: the demo account is
    // 0 and the people follow in table order. Adding someone in the middle changes the usage of
    // all after them.
    std::vector<qint64> counted{demo_account_id};
    for (const Person& p : people) {
        std::optional<qint64> id;
        // An account left from an earlier run is reused, since its e-mail is already taken; group,
        // role and active state are set again either way.
        if (const auto existing = find_account_by_email(db, QString::fromLatin1(p.email))) {
            id = existing->id;
        } else {
            NewAccount a;
            a.email = QString::fromLatin1(p.email);
            a.display_name = QString::fromLatin1(p.name);
            a.password = random_password(24);  // never shown: these accounts are for looking at
            a.confirmed = true;
            id = create_account(db, a);
        }
        if (!id || !set_group(db, *id, p.group, QString::fromLatin1(p.role)) || !set_active(db, *id, p.active))
            return false;
        // Members of the inactive group get no usage rows.
        if (p.group == *desk || p.group == *research) counted.push_back(*id);
    }
    Invite pending;
    pending.group_id = *desk;
    pending.email = QStringLiteral("kari.nes@tavrel.test");
    pending.invited_by = DEMO_EMAIL;
    // The code is thrown away, as the invite is there to show a pending entry; an empty code means
    // it could not be saved.
    if (add_invite(db, pending).isEmpty()) return false;

    // A few weeks of opens, fewer at weekends, each account with its favourite functions.
    static const char* const MNEMONICS[] = {"GP", "DES", "WEI", "TOP", "FA", "ECWB", "NHP", "WETR", "FXC", "PORT", "N", "OPS"};
    QSqlQuery q(db);
    // A count already stored for the same account, day and function wins over the made-up one.
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO usage_counts (account_id, mnemonic, day, opens) VALUES (?, ?, ?, ?)"));
    // One transaction covers the thousands of inserts that follow. It opens after the last helper
    // that starts its own, and none of those is called before the commit.
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    for (std::size_t a = 0; a < counted.size(); ++a) {
        for (int back = 0; back < 120; ++back) {
            const QDate day = today.addDays(-back);
            const quint32 seed = mix(quint32(a), quint32(day.toJulianDay()), 7);
            const bool weekend = day.dayOfWeek() >= 6;
            // Skips about a quarter of weekdays and a fifth of weekend days. Index 4 is the
            // inactive member of the first group, whose opens therefore end 40 days ago.
            if (seed % (weekend ? 5u : 4u) == 0 || (a == 4 && back < 40)) continue;  // a day off (Olav left)
            for (int m = 0; m < 12; ++m) {
                const quint32 h = mix(quint32(a), quint32(day.toJulianDay()), quint32(m));
                // Shifts the favourites by three functions per account: the lower the bias, the
                // more opens. For account 1, functions 9 to 11 have bias 0 to 2 and lose nothing,
                // while function 8 has bias 11 and loses 3.
                const int bias = int((m + a * 3) % 12);
                // With a remainder of 5, a favourite gets 5 opens on a weekday and 2 at a weekend;
                // a function that loses 3 gets 2 and then none, as results of 0 or less are not
                // stored.
                const int opens = int(h % 7) - bias / 3 - (weekend ? 3 : 0);
                if (opens <= 0) continue;
                q.bindValue(0, counted[a]);
                q.bindValue(1, QString::fromLatin1(MNEMONICS[m]));
                q.bindValue(2, day_text(day));
                q.bindValue(3, opens);
                if (!q.exec()) return false;
            }
        }
    }
    // The demo account's own opened symbols: a handful of names, each first and last opened
    // on days of its own.
    static const char* const SYMBOLS[] = {"EQNR", "AAPL", "DNB", "MSFT", "NHY", "NVDA", "TEL", "SAP"};
    QSqlQuery opened(db);
    // A plain insert that would add the rows again on a second run; the early return for a seeded
    // database prevents that.
    opened.prepare(QStringLiteral("INSERT INTO activity (account_id, mnemonic, symbol, recorded_at) VALUES (?, ?, ?, ?)"));
    for (int s = 0; s < 8; ++s) {
        // The first symbol gets 12 opens and the last one 5.
        const int times = 12 - s;
        for (int i = 0; i < times; ++i) {
            // Each symbol starts 9 days further back and spreads its opens over a shorter span.
            // The first runs from today to 36 days ago, the last from 63 to 78 days ago.
            const QDate day = today.addDays(-(s * 9 + i * (40 - s * 3) / times));
            opened.bindValue(0, demo_account_id);
            opened.bindValue(1, QStringLiteral("DES"));
            opened.bindValue(2, QString::fromLatin1(SYMBOLS[s]));
            // Hours stay between 9 and 16 UTC and minutes step by five: symbol 2, open 3 falls at
            // 14:15.
            opened.bindValue(3, iso(QDateTime(day, QTime(9 + (s + i) % 8, 5 * i % 60), Qt::UTC)));
            if (!opened.exec()) return false;
        }
    }
    return tx.commit();
}

}  // namespace operator_store
