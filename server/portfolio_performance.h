#pragma once
// A portfolio's time-weighted return, derived from its trade ledger and the stored closes at
// read time: the daily chained return index (cash flows of each trade day taken out, so a
// purchase is no gain), its benchmark's index in the portfolio's base currency, and, over a
// window, the return, volatility, beta, Sharpe ratio, largest drawdown and each position's
// contribution. Reads only the caller's portfolio; every statement binds its values.
#include <QDate>
#include <QSqlDatabase>

#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "server/user_lists.h"

using Json = nlohmann::ordered_json;

namespace portfolio_performance {

// The performance answer as of `today`; the statistics and contributions cover the dates on
// or after `from` (from inception without one). None when the portfolio is not the account's.
std::optional<Json> performance_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                     std::optional<QDate> from, user_lists::Miss* miss = nullptr);

}  // namespace portfolio_performance
