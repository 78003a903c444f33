#pragma once
// A listed stock's valuation against its neighbours and over time:
//   GET /v1/securities/{id}/peers    the stock and the stocks of its industry (or, when the
//                                    industry has too few, its sector), ranked by market value
//   GET /v1/securities/{id}/ratios   ?keys=pe_ttm[,pb,...] the daily valuation ratios
// Both need a bearer token; an index, a commodity or an unknown id answers 404. Peer values
// come from each stock's nightly metrics snapshot, money converted to US dollars through the
// reference rates so that rows of different markets line up. The ratios pair each day's close
// with the trailing-twelve-month statements the company had reported by that day.
#include <QDate>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace valuation {

// The ratio keys served: pe_ttm, pb, ps_ttm, ev_ebitda, ev_ebit, dividend_yield.
const QStringList& RATIO_KEYS();

// The PeerSet of a stock as of `today`; none for anything but a stock.
std::optional<Json> peers_json(qint64 security_id, QDate today);
// The RatiosHistory of a stock for the asked keys as of `today`; none for anything but a stock.
std::optional<Json> ratios_json(qint64 security_id, const QStringList& keys, QDate today);

}  // namespace valuation
