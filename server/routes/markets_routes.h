#pragma once
// The exchange boards of the markets functions:
//   GET /v1/markets/<exchange>/active   ?by=turnover|volume|gainers|losers &limit=N &closes_days=N
// Needs a bearer token. Every board is the exchange's latest stored trading day: the lines
// ranked by value traded or by volume, or the day's movers up and down among its most-traded
// lines (a line without a previous close has no move and ranks last on both).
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

}  // namespace markets
