#pragma once
// Changes to an account's own watchlists: creating and deleting lists, adding and removing
// securities. Every write takes the caller's account id and only ever touches that account's
// rows: another account's list is answered exactly like one that does not exist. Every
// statement binds its values; each write runs in one immediate transaction, so two requests
// at once can neither pass a limit nor give two lists or items one position.
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace user_lists {

// The most watchlists an account keeps, and the most securities one list holds (the quote
// stream and the quotes request carry that many ids).
inline constexpr int MAX_WATCHLISTS = 100;
inline constexpr int MAX_WATCHLIST_ITEMS = 1000;
// The longest list name, in characters.
inline constexpr int MAX_WATCHLIST_NAME = 64;

// Why a write did not happen.
enum class WriteMiss {
    NotFound,  // the list (or the item) is not the caller's, or does not exist
    Refused,   // the input breaks a rule; `detail` says which
    Failed,    // the database failed
};

struct WriteFailure {
    WriteMiss miss = WriteMiss::Failed;
    QString detail;
};

// Each write answers its body on success (null for a deletion), or none with the reason in
// `failure`.

// The name a list is stored under: trimmed; empty when it is blank, longer than
// MAX_WATCHLIST_NAME or holds a control character (`detail` then says why).
QString checked_watchlist_name(const QString& name, QString* detail);

// A new list at the end of the account's lists: {"id", "name"}. Refused for a bad name, a
// name the account already uses (case ignored), or past MAX_WATCHLISTS.
std::optional<Json> create_watchlist(const QSqlDatabase& db, qint64 account_id, const QString& name, WriteFailure* failure);
// Gives one of the account's lists another name: {"id", "name"}. Refused as for a new list
// (renaming a list to its own name in another case is allowed).
std::optional<Json> rename_watchlist(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, const QString& name, WriteFailure* failure);
// Removes one of the account's lists with its items.
std::optional<Json> delete_watchlist(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, WriteFailure* failure);
// Puts a security at the end of one of the account's lists: {"watchlist_id", "security_id"}.
// Refused for a security the master does not carry, one already on the list, or a full list.
std::optional<Json> add_watchlist_item(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id, qint64 security_id, WriteFailure* failure);
// Takes a security off one of the account's lists; NotFound when it is not on it.
std::optional<Json> remove_watchlist_item(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id,
                                  qint64 security_id, WriteFailure* failure);

}  // namespace user_lists
