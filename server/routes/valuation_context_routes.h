#pragma once
// A stock's valuation multiples ranked against its own weekly history and against its peers:
//   GET /v1/securities/{id}/valuation-context   ?years=3|5|10 (5) &peers=10|20|30 (10)
// The history is the read-time ratio walk: each week's last close over the trailing twelve
// months the company had reported by that day (the statements of /fundamentals, the
// dividends of /dividends). The cross-section ranks the nightly metrics snapshot of the stock
// against the same snapshot of its industry's primary listings (its sector's when the
// industry has no one else), largest by market value first. A multiple at or below zero is
// dropped from both samples; a rank needs 24 weekly observations or 5 peers.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace valuation_context {

inline constexpr int MIN_WEEKS = 24;
inline constexpr int MIN_PEERS = 5;

// The ValuationContextPayload; none for a security without statements.
std::optional<Json> payload(const Security& security, int years, int peers, QDate today);

}  // namespace valuation_context
