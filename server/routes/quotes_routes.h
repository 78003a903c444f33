#pragma once
// Delayed quotes and the exchanges' open state:
//   GET /v1/quotes            ?ids=1,2,3 (at most 1000 ids: a whole watchlist)
//   GET /v1/markets/status
// Both need a bearer token. A quote is the security's intraday path while its exchange is in
// session ("delayed") and the last session's close otherwise ("eod"); a security without a
// quote has no row. The open state follows each exchange's calendar and hours.
#include <QDateTime>
#include <QList>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

namespace quotes {

inline constexpr int MAX_IDS = 1000;

// The QuotesPayload of `ids` at `now` (UTC).
Json quotes_json(const QList<qint64>& ids, const QDateTime& now);
// The MarketStatusPayload at `now` (UTC).
Json market_status_json(const QDateTime& now);

}  // namespace quotes
