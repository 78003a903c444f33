#pragma once
// Analyses of one of an account's portfolios, derived at read time from its trade ledger and
// the stored closes: the risk answer (each open position's share of the book's volatility,
// empirical value at risk, the underwater curve and tracking against the benchmark), the
// factor answer (the book's weight-averaged characteristics against its benchmark index's,
// cap-weighted, with the sector over- and underweights and each holding's own metrics) and
// the income answer (the dividends the holdings can be expected to pay over a horizon).
// Only the caller's portfolio is read; every statement binds its values.
#include <QDate>
#include <QSqlDatabase>

#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "server/user_lists.h"

using Json = nlohmann::ordered_json;

namespace portfolio_analytics {

// The risk answer as of `today` over the dates on or after `from` (from inception without
// one). None when the portfolio is not the account's (or the database failed: `miss` says).
std::optional<Json> risk_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                              std::optional<QDate> from, user_lists::Miss* miss = nullptr);

// The factor answer as of `today`.
std::optional<Json> factors_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                 user_lists::Miss* miss = nullptr);

// The income answer as of `today` over the next `months` months.
std::optional<Json> income_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                int months, user_lists::Miss* miss = nullptr);

}  // namespace portfolio_analytics
