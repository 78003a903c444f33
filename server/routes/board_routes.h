#pragma once
// The stored return boards of currencies and commodities:
//   GET /v1/fx/returns            ?base=USD &closes_days=N
//   GET /v1/commodities/returns   ?window=1d|1w|1m|ytd &closes_days=N
// Both need a bearer token. Currencies are measured on the reference-rate fixings, commodities
// on their stored daily closes; every change is in percent, served partly as JSON numbers and
// partly as decimal text.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace boards {

// The FxReturns answer for a base currency at `now` (UTC); `closes_days` adds each row's
// trailing values over that many calendar days. None for a base without fixings.
std::optional<Json> fx_returns(const QString& base, std::optional<int> closes_days, const QDateTime& now);

// The CommodityReturns answer over a window ("1d", "1w", "1m" or "ytd") as of `today`.
Json commodity_returns(const QString& window, std::optional<int> closes_days, QDate today);

}  // namespace boards
