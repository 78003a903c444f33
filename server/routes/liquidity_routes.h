#pragma once
// How hard a stock is to trade, from the split-adjusted daily bars stored for it:
//   GET /v1/securities/{id}/liquidity   ?notional=N (> 0) &participation=F (0 < F <= 1)
// Four trailing windows of 21, 63, 126 and 252 sessions: average and median traded value,
// the share of sessions without volume, the average volume against the free float (shares
// outstanding where no float is stored), the Amihud price impact, the Corwin-Schultz spread
// estimate over the pairs of sessions that carry a range, and the days needed to trade the
// notional at the participation rate.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace liquidity {

// The LiquidityPayload of a stock; none for a security without bars.
std::optional<Json> payload(const Security& security, double notional, double participation, QDate today);

}  // namespace liquidity
