/*
 * Changes watchlists and their items in the database. A call first checks what needs no database,
 * a name or a security id, then opens a WriteTransaction, asks owned_list about an existing list,
 * tests duplicates and limits, writes, and commits last. Checks and write share the one
 * transaction, so what a check saw still holds when the row is written. A refusal returns through
 * Outcome before the commit, so it leaves nothing committed. The item statements name no account
 * and rely on owned_list having run first.
 */
#include "server/watchlist_writes.h"
#include "server/write_transaction.h"

#include "server/security_master.h"
#include "server/server_clock.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace user_lists {
namespace {

// The reasons a write did not happen, written to the caller's record.
class Outcome {
public:
    // The record belongs to the caller and may be null, in which case the reason is dropped and
    // the caller still gets none.
    explicit Outcome(WriteFailure* failure) : failure_(failure) {}

    std::optional<Json> failed() { return miss(WriteMiss::Failed, QStringLiteral("cannot write the lists")); }
    std::optional<Json> not_found(const QString& what) { return miss(WriteMiss::NotFound, QStringLiteral("no such %1").arg(what)); }
    std::optional<Json> refused(const QString& detail) { return miss(WriteMiss::Refused, detail); }

private:
    // Returns the empty optional itself, so that a write can record its reason and leave in one
    // return statement.
    std::optional<Json> miss(WriteMiss kind, const QString& detail)
    {
        if (failure_) *failure_ = WriteFailure{kind, detail};
        return std::nullopt;
    }
    WriteFailure* failure_;
};

// Whether the list is the account's: its name, or none (a failure sets `failed`).
std::optional<QString> owned_list(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, bool* failed)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM watchlists WHERE id = ? AND account_id = ?"));
    q.addBindValue(watchlist_id);
    q.addBindValue(account_id);
    // A failed query and a missing row both answer none. Only the failure sets the flag and
    // nothing here clears it, so the caller must start it at false.
    if (!q.exec()) {
        *failed = true;
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

// A single number a query answers, or none on a failure.
std::optional<qint64> scalar(QSqlQuery& q)
{
    // The caller prepares and binds the query first. The aggregates asked here yield one row even
    // over an empty table, so a missing row counts as a failure too.
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

}  // namespace

QString checked_watchlist_name(const QString& name, QString* detail)
{
    const QString trimmed = name.trimmed();
    QString why;
    // An empty return value can stand for a refusal because an empty name is itself refused.
    if (trimmed.isEmpty()) {
        // QString counts UTF-16 units, so a symbol outside the basic plane, such as an emoji, uses
        // two of the 64.
        why = QStringLiteral("a watchlist needs a name");
    } else if (trimmed.size() > MAX_WATCHLIST_NAME) {
        why = QStringLiteral("a watchlist name has at most %1 characters").arg(MAX_WATCHLIST_NAME);
    } else {
        // Trimming has already dropped a newline at either end, so "Tech\n" is stored as "Tech",
        // while "Te\nch" is refused here. The format category also catches invisible marks such as
        // zero-width joiners, which would let two names look the same.
        for (QChar c : trimmed) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
                why = QStringLiteral("a watchlist name cannot hold control characters");
                break;
            }
        }
    }
    if (!why.isEmpty()) {
        if (detail) *detail = why;
        return QString();
    }
    return trimmed;
}

std::optional<Json> create_watchlist(const QSqlDatabase& db, qint64 account_id, const QString& name, WriteFailure* failure)
{
    Outcome out(failure);
    QString why;
    const QString stored = checked_watchlist_name(name, &why);
    if (stored.isEmpty()) return out.refused(why);

    WriteTransaction tx(db);
    if (!tx.open()) return out.failed();
    QSqlQuery names(db);
    // The names are compared here and not in SQL, so that case is ignored for letters such as Ø
    // and ø whatever the database's collation does.
    names.prepare(QStringLiteral("SELECT name FROM watchlists WHERE account_id = ?"));
    names.addBindValue(account_id);
    if (!names.exec()) return out.failed();
    // One pass serves both rules. A duplicate is found before the limit is tested, so an account
    // with 100 lists that repeats a name is told about the name.
    int count = 0;
    while (names.next()) {
        ++count;
        if (names.value(0).toString().compare(stored, Qt::CaseInsensitive) == 0)
            return out.refused(QStringLiteral("a watchlist named “%1” exists already").arg(stored));
    }
    if (count >= MAX_WATCHLISTS) return out.refused(QStringLiteral("at most %1 watchlists").arg(MAX_WATCHLISTS));

    QSqlQuery next(db);
    // With no lists MAX is null and COALESCE gives 0. Positions 0, 1 and 3, left after a deletion,
    // give 4: gaps are not filled, which keeps the order intact.
    next.prepare(QStringLiteral("SELECT COALESCE(MAX(position) + 1, 0) FROM watchlists WHERE account_id = ?"));
    next.addBindValue(account_id);
    const std::optional<qint64> position = scalar(next);
    if (!position) return out.failed();

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO watchlists (account_id, name, position, created_at) VALUES (?, ?, ?, ?)"));
    insert.addBindValue(account_id);
    insert.addBindValue(stored);
    insert.addBindValue(*position);
    insert.addBindValue(server_clock::now().toString(Qt::ISODate));
    if (!insert.exec()) return out.failed();
    const qint64 id = insert.lastInsertId().toLongLong();
    // The id is answered only once the commit has succeeded, so the caller never holds the id of a
    // list that was not stored.
    if (!tx.commit()) return out.failed();

    Json body = Json::object();
    body["id"] = id;
    body["name"] = stored.toStdString();
    return body;
}

std::optional<Json> rename_watchlist(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, const QString& name, WriteFailure* failure)
{
    Outcome out(failure);
    QString why;
    const QString stored = checked_watchlist_name(name, &why);
    if (stored.isEmpty()) return out.refused(why);

    WriteTransaction tx(db);
    if (!tx.open()) return out.failed();
    bool broken = false;
    if (!owned_list(db, account_id, watchlist_id, &broken)) return broken ? out.failed() : out.not_found(QStringLiteral("watchlist"));
    QSqlQuery names(db);
    // The list's own row is left out, otherwise changing "tech" to "Tech" would clash with itself.
    names.prepare(QStringLiteral("SELECT name FROM watchlists WHERE account_id = ? AND id <> ?"));
    names.addBindValue(account_id);
    names.addBindValue(watchlist_id);
    if (!names.exec()) return out.failed();
    while (names.next())
        if (names.value(0).toString().compare(stored, Qt::CaseInsensitive) == 0)
            return out.refused(QStringLiteral("a watchlist named “%1” exists already").arg(stored));
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE watchlists SET name = ? WHERE id = ? AND account_id = ?"));
    update.addBindValue(stored);
    update.addBindValue(watchlist_id);
    update.addBindValue(account_id);
    // The ownership check ran in this transaction, so the row must be there. A count other than
    // one is therefore a failure and not a missing list.
    if (!update.exec() || update.numRowsAffected() != 1) return out.failed();
    if (!tx.commit()) return out.failed();

    Json body = Json::object();
    body["id"] = watchlist_id;
    body["name"] = stored.toStdString();
    return body;
}

std::optional<Json> delete_watchlist(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, WriteFailure* failure)
{
    Outcome out(failure);
    WriteTransaction tx(db);
    if (!tx.open()) return out.failed();
    bool broken = false;
    if (!owned_list(db, account_id, watchlist_id, &broken)) return broken ? out.failed() : out.not_found(QStringLiteral("watchlist"));
    // The items go first: nothing depends on the foreign-key cascade being switched on.
    QSqlQuery items(db);
    // This statement would empty anyone's list, so it must stay behind the ownership check above.
    items.prepare(QStringLiteral("DELETE FROM watchlist_items WHERE watchlist_id = ?"));
    items.addBindValue(watchlist_id);
    if (!items.exec()) return out.failed();
    QSqlQuery list(db);
    list.prepare(QStringLiteral("DELETE FROM watchlists WHERE id = ? AND account_id = ?"));
    list.addBindValue(watchlist_id);
    list.addBindValue(account_id);
    if (!list.exec() || list.numRowsAffected() != 1) return out.failed();
    if (!tx.commit()) return out.failed();
    // A JSON null inside the optional means success. It differs from the empty optional, which
    // means that the write did not happen.
    return Json(nullptr);
}

std::optional<Json> add_watchlist_item(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, qint64 security_id, WriteFailure* failure)
{
    Outcome out(failure);
    // Looked up before the transaction opens, so an unknown id costs no database work. The ticker
    // and exchange are used again in the refusal below.
    const Security* security = find_security(security_id);
    if (!security) return out.refused(QStringLiteral("no security with id %1").arg(security_id));

    WriteTransaction tx(db);
    if (!tx.open()) return out.failed();
    bool broken = false;
    const std::optional<QString> name = owned_list(db, account_id, watchlist_id, &broken);
    if (!name) return broken ? out.failed() : out.not_found(QStringLiteral("watchlist"));

    QSqlQuery present(db);
    present.prepare(QStringLiteral("SELECT COUNT(*) FROM watchlist_items WHERE watchlist_id = ? AND security_id = ?"));
    present.addBindValue(watchlist_id);
    present.addBindValue(security_id);
    // Asked before the size of the list, so a security already on a full list is reported as a
    // duplicate.
    const std::optional<qint64> already = scalar(present);
    if (!already) return out.failed();
    if (*already > 0)
        return out.refused(QStringLiteral("%1:%2 is on “%3” already").arg(security->ticker, security->exchange, *name));

    QSqlQuery counted(db);
    // The count and the next position are read separately because removals leave gaps: positions 0
    // and 2 give a count of 2 but a next position of 3. Using the count as position would put a
    // second item at 2.
    counted.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(MAX(position) + 1, 0) FROM watchlist_items WHERE watchlist_id = ?"));
    counted.addBindValue(watchlist_id);
    if (!counted.exec() || !counted.next()) return out.failed();
    if (counted.value(0).toLongLong() >= MAX_WATCHLIST_ITEMS)
        return out.refused(QStringLiteral("a watchlist holds at most %1 securities").arg(MAX_WATCHLIST_ITEMS));
    const qint64 position = counted.value(1).toLongLong();

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO watchlist_items (watchlist_id, security_id, position) VALUES (?, ?, ?)"));
    insert.addBindValue(watchlist_id);
    insert.addBindValue(security_id);
    insert.addBindValue(position);
    if (!insert.exec()) return out.failed();
    if (!tx.commit()) return out.failed();

    Json body = Json::object();
    body["watchlist_id"] = watchlist_id;
    body["security_id"] = security_id;
    return body;
}

std::optional<Json> remove_watchlist_item(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, qint64 security_id, WriteFailure* failure)
{
    Outcome out(failure);
    WriteTransaction tx(db);
    if (!tx.open()) return out.failed();
    bool broken = false;
    if (!owned_list(db, account_id, watchlist_id, &broken)) return broken ? out.failed() : out.not_found(QStringLiteral("watchlist"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM watchlist_items WHERE watchlist_id = ? AND security_id = ?"));
    q.addBindValue(watchlist_id);
    q.addBindValue(security_id);
    if (!q.exec()) return out.failed();
    // The list is the account's by now, so no deleted row means that the security was not on it.
    // Nothing has changed, and the transaction is left without a commit.
    if (q.numRowsAffected() != 1) return out.not_found(QStringLiteral("security on this watchlist"));
    if (!tx.commit()) return out.failed();
    return Json(nullptr);
}

}  // namespace user_lists
