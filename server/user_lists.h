#pragma once
// Each account's own lists in the server database: watchlists of securities, and portfolios
// with a trade ledger from which the open holdings are derived and valued at the stored
// closes. Every read takes the caller's account id and only ever touches that account's rows:
// another account's list reads as missing. Every statement binds its values.
//
// A new account has no lists. The demo account gets a few starter watchlists and portfolios
// on its first read (once: lists it later removes do not come back).
#include <QDate>
#include <QSqlDatabase>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace user_lists {

// Why a read answered nothing: the list is not the caller's (or does not exist), or the
// database failed.
enum class Miss { NotFound, Failed };

// Makes the demo account's starter lists when the account is the demo account and they were
// never made. False on a database failure.
bool seed_demo_lists(const QSqlDatabase& db, qint64 account_id);

// The WatchlistsPayload of the account, in its own order.
std::optional<Json> watchlists_json(const QSqlDatabase& db, qint64 account_id, Miss* miss = nullptr);
// The WatchlistPayload of one of the account's watchlists; none when it is not the account's.
std::optional<Json> watchlist_json(const QSqlDatabase& db, qint64 account_id, qint64 watchlist_id,
                                   Miss* miss = nullptr);
// The PortfoliosPayload of the account, in its own order.
std::optional<Json> portfolios_json(const QSqlDatabase& db, qint64 account_id, Miss* miss = nullptr);
// The PositionsPayload of one of the account's portfolios as of `today`: the open holdings of
// its ledger by average cost, valued at the newest stored closes through the reference rates,
// largest value first. None when it is not the account's.
std::optional<Json> positions_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                   Miss* miss = nullptr);

}  // namespace user_lists
