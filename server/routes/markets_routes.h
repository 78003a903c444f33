#pragma once
// The exchange boards of the markets functions:
//   GET /v1/markets/<exchange>/active   ?by=turnover|volume|gainers|losers &limit=N &closes_days=N
//   GET /v1/markets/<exchange>/sectors
//   GET /v1/markets/<exchange>/listings ?sort=market_cap|change_pct|turnover|ticker|name
//                                       &limit=250|500|1000|2000 &sector=<label>|unclassified
// Needs a bearer token. Every active board is the exchange's latest stored trading day: the
// lines ranked by value traded or by volume, or the day's movers up and down among its
// most-traded lines (a line without a previous close has no move and ranks last on both).
// The sector rollup and the listings cover every common stock listed on the exchange ("ALL":
// every exchange, a cross-listed company once, from its primary line). A line quoted away from
// its company's primary venue carries no sector (it never receives fundamentals), and a line
// without a close in the last 30 days carries no price and no move.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace markets {

inline constexpr int MAX_ACTIVE_LIMIT = 200;
inline constexpr int MAX_CLOSES_DAYS = 250;
// The most-traded lines the gainers and losers are ranked over.
inline constexpr int MOVER_UNIVERSE = 40;

// Whether `by` names one of the four rankings.
bool is_ranking(const QString& by);

// The MostActivePayload of an exchange as of `today`; none for an exchange without listings.
std::optional<Json> most_active(const QString& exchange, const QString& by, int limit, std::optional<int> closes_days,
                                QDate today);

// Whether `sort` names one of the listing orders; whether `limit` is one of the listing sizes.
bool is_listing_sort(const QString& sort);
bool is_listing_limit(int limit);
// The label a rollup gives the names without a sector, as the listings' `sector` asks for it.
inline constexpr const char* UNCLASSIFIED = "unclassified";

// The SectorRollupPayload of an exchange (or "ALL") as of `today`; none without listings.
std::optional<Json> sector_rollup(const QString& exchange, QDate today);
// The ListingsPayload: the exchange's names in `sort` order, at most `limit`, only those of
// `sector` when given (UNCLASSIFIED: the names without one); none without listings.
std::optional<Json> listings(const QString& exchange, const std::optional<QString>& sector, const QString& sort,
                             int limit, QDate today);

}  // namespace markets
