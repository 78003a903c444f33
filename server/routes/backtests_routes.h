#pragma once
// The stateless equity backtests of the stand-in, run in code over its own stored closes:
//   POST /v1/backtest   {mode, base_currency, rebalance, cost_bps, from?, to?, benchmark_security_id?,
//                        basket? | timing? | factor?}
// Needs a bearer token; nothing is stored. Every price is a total-return close restated in the
// base currency through the reference rates.
//   basket  fixed weights (normalised to their sum) that drift between rebalances, trading
//           costs in basis points on each rebalance's turnover
//   timing  one security held or not by a moving-average cross or a momentum rule, each
//           signal applied from the next trading day; out of the market is cash at no return
//   factor  the index's current members ranked by a daily valuation ratio, or by a price
//           metric of the nightly snapshot, read on the last Friday on or before the rebalance
//           day less the reporting lag, the bottom or top names held at equal weights
// Inputs are checked (422 with a detail) and the run is bounded: at most 30 years of days,
// 30 basket legs and 50 factor names.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace backtests {

// The BacktestResult of a request body as of `today`; none with the refusal in `detail`.
std::optional<Json> run(const Json& body, QDate today, QString* detail);

}  // namespace backtests
