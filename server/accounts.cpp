/*
 * Keeps the accounts, groups and sessions tables behind free functions that take the database
 * connection on each call and hold no state between calls. Account lookups share one column list
 * and one row reader, and addresses go through the same normalisation on writing and on lookup.
 * Each change runs inside a WriteTransaction and reports success only after commit() has returned
 * true. Passwords are stored as hash, salt and iteration count and session tokens as digests, so
 * the plain values exist only in what callers pass in or get back. Failures come back as an empty
 * optional, empty string, false or 0 rather than as exceptions.
 */
#include "server/accounts.h"

#include "server/server_clock.h"
#include "server/server_log.h"
#include "server/write_transaction.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// SQLite keeps a null QString as NULL; text columns here are NOT NULL.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Qt::ISODate carries whole seconds, so two rows written within one second can hold equal times;
// create_session ranks sessions by id, not by this value.
QString now_iso() { return server_clock::now().toString(Qt::ISODate); }

// The order is a contract with read_account, which reads by position: id is 0, created_at is 10. A
// column inserted in the middle shifts every index after it.
const char* const ACCOUNT_COLUMNS =
    "id, email, display_name, password_hash, password_salt, password_iterations, confirmed, "
    "language, group_id, is_admin, created_at";

// The query must already stand on a row. A NULL group_id has to be tested for, because
// toLongLong() would turn it into group 0 instead of leaving the optional empty.
Account read_account(const QSqlQuery& q)
{
    Account a;
    a.id = q.value(0).toLongLong();
    a.email = q.value(1).toString();
    a.display_name = q.value(2).toString();
    a.password.hash = q.value(3).toByteArray();
    a.password.salt = q.value(4).toByteArray();
    a.password.iterations = q.value(5).toInt();
    a.confirmed = q.value(6).toInt() != 0;
    a.language = q.value(7).toString();
    if (!q.value(8).isNull()) a.group_id = q.value(8).toLongLong();
    a.is_admin = q.value(9).toInt() != 0;
    a.created_at = q.value(10).toString();
    return a;
}

// `where` becomes part of the SQL text, so it must be a fixed string with exactly one placeholder;
// only `key` is bound. A failed query and a missing row both answer none.
std::optional<Account> find_account(const QSqlDatabase& db, const char* where, const QVariant& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM accounts WHERE %2")
                  .arg(QLatin1String(ACCOUNT_COLUMNS), QLatin1String(where)));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) return std::nullopt;
    return read_account(q);
}

}  // namespace

QString normalize_email(const QString& email) { return email.trimmed().toLower(); }

std::optional<Account> find_account_by_email(const QSqlDatabase& db, const QString& email)
{
    const QString key = normalize_email(email);
    if (key.isEmpty()) return std::nullopt;
    return find_account(db, "email = ?", key);
}

std::optional<Account> find_account_by_id(const QSqlDatabase& db, qint64 id)
{
    return find_account(db, "id = ?", id);
}

std::optional<Group> find_group(const QSqlDatabase& db, qint64 id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, name, language FROM groups WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return std::nullopt;
    return Group{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

std::optional<qint64> create_account(const QSqlDatabase& db, const NewAccount& account)
{
    const QString email = normalize_email(account.email);
    if (email.isEmpty()) return std::nullopt;
    // Hashing comes before the transaction opens, so its cost is not paid while the transaction is
    // held.
    const PasswordHash h = hash_password(account.password);
    WriteTransaction tx(db);
    if (!tx.open()) return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO accounts (email, display_name, password_hash, password_salt, "
        "password_iterations, confirmed, language, group_id, is_admin, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(email);
    q.addBindValue(text(account.display_name));
    q.addBindValue(h.hash);
    q.addBindValue(h.salt);
    q.addBindValue(h.iterations);
    q.addBindValue(account.confirmed ? 1 : 0);
    q.addBindValue(text(account.language));
    // A typed null QVariant is bound as SQL NULL, which read_account turns back into an empty
    // optional.
    q.addBindValue(account.group_id ? QVariant(*account.group_id) : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(account.is_admin ? 1 : 0);
    q.addBindValue(now_iso());
    if (!q.exec()) {
        server_log(QStringLiteral("create account: %1").arg(q.lastError().text()));
        return std::nullopt;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    if (!tx.commit()) return std::nullopt;
    return id;
}

bool set_account_password(const QSqlDatabase& db, qint64 account_id, const QString& password)
{
    const PasswordHash h = hash_password(password);
    WriteTransaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE accounts SET password_hash = ?, password_salt = ?, "
                             "password_iterations = ? WHERE id = ?"));
    q.addBindValue(h.hash);
    q.addBindValue(h.salt);
    q.addBindValue(h.iterations);
    q.addBindValue(account_id);
    // The chain stops at the first failure: an unknown id changes 0 rows, so commit() is never
    // reached and the answer is false.
    return tx.open() && q.exec() && q.numRowsAffected() == 1 && tx.commit();
}

bool set_account_confirmed(const QSqlDatabase& db, qint64 account_id)
{
    WriteTransaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE accounts SET confirmed = 1 WHERE id = ?"));
    q.addBindValue(account_id);
    // SQLite counts matched rows even when the value stays the same, so confirming an already
    // confirmed account still answers true.
    return tx.open() && q.exec() && q.numRowsAffected() == 1 && tx.commit();
}

std::optional<qint64> find_or_create_group(const QSqlDatabase& db, const QString& name)
{
    // Trimming serves only this blank check. The name is looked up and stored as given, so
    // surrounding spaces are part of it.
    if (name.trimmed().isEmpty()) return std::nullopt;
    WriteTransaction tx(db);
    if (!tx.open()) return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM groups WHERE name = ?"));
    q.addBindValue(name);
    // Nothing has been written at this point, so an existing group is answered without a commit.
    if (q.exec() && q.next()) return q.value(0).toLongLong();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO groups (name) VALUES (?)"));
    insert.addBindValue(name);
    if (!insert.exec()) {
        server_log(QStringLiteral("create group: %1").arg(insert.lastError().text()));
        return std::nullopt;
    }
    const qint64 id = insert.lastInsertId().toLongLong();
    if (!tx.commit()) return std::nullopt;
    return id;
}

// An existing demo account changes only its password; its other fields stay as they are. Every
// successful call therefore makes the previously answered password useless, and the plain text is
// handed out only once its hash is stored.
QString reset_demo_account(const QSqlDatabase& db)
{
    const QString password = random_password(20);
    if (const auto existing = find_account_by_email(db, DEMO_EMAIL)) {
        return set_account_password(db, existing->id, password) ? password : QString();
    }
    NewAccount demo;
    demo.email = DEMO_EMAIL;
    demo.display_name = DEMO_DISPLAY_NAME;
    demo.password = password;
    demo.confirmed = true;
    return create_account(db, demo) ? password : QString();
}

// The answered token is the only plain copy, since the row holds just its digest.
QString create_session(const QSqlDatabase& db, qint64 account_id)
{
    const QString token = new_session_token();
    WriteTransaction tx(db);
    if (!tx.open()) return QString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO sessions (account_id, token_hash, created_at) VALUES (?, ?, ?)"));
    q.addBindValue(account_id);
    q.addBindValue(token_digest(token));
    q.addBindValue(now_iso());
    if (!q.exec()) return QString();
    // Runs after the insert so that the new session counts towards the limit: with 100 sessions
    // stored, the insert makes 101, the subquery keeps the 100 highest ids and the lowest is
    // deleted. Sharing the transaction means the new session and the trimming are committed
    // together.
    QSqlQuery oldest(db);
    oldest.prepare(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND id NOT IN "
                                  "(SELECT id FROM sessions WHERE account_id = ? ORDER BY id DESC LIMIT ?)"));
    oldest.addBindValue(account_id);
    oldest.addBindValue(account_id);
    oldest.addBindValue(MAX_SESSIONS);
    return oldest.exec() && tx.commit() ? token : QString();
}

// The token is digested the same way as in create_session, so the two must keep using the same
// function or stored sessions stop matching.
std::optional<Session> find_session(const QSqlDatabase& db, const QString& token)
{
    if (token.isEmpty()) return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, account_id FROM sessions WHERE token_hash = ?"));
    q.addBindValue(token_digest(token));
    if (!q.exec() || !q.next()) return std::nullopt;
    return Session{q.value(0).toLongLong(), q.value(1).toLongLong()};
}

bool revoke_session(const QSqlDatabase& db, const QString& token)
{
    WriteTransaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"));
    q.addBindValue(token_digest(token));
    return tx.open() && q.exec() && q.numRowsAffected() > 0 && tx.commit();
}

// With keep_session_id 0 the id test excludes no row, as ids assigned by SQLite start at 1. An
// answer of 0 can mean either that nothing matched or that the deletion failed.
int revoke_account_sessions(const QSqlDatabase& db, qint64 account_id, qint64 keep_session_id)
{
    WriteTransaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND id <> ?"));
    q.addBindValue(account_id);
    q.addBindValue(keep_session_id);
    if (!tx.open() || !q.exec()) return 0;
    const int n = q.numRowsAffected();
    return tx.commit() ? n : 0;
}
