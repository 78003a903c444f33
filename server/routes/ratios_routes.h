#pragma once
// The daily valuation ratios of a listed stock:
//   GET /v1/securities/{id}/ratios   ?keys=pe_ttm,pb,ps_ttm,ev_ebitda,ev_ebit,dividend_yield
// Needs a bearer token; `keys` names one ratio or several, comma-separated. Each trading day
// of the ten reported years divides that day's split-adjusted close by the trailing figures
// out by then (company_reports), so the newest values are the metrics snapshot's own; the dividend
// yield is the trailing year's dividends over the close, as a fraction. A ratio whose
// denominator is not positive (earnings multiples on losses) is null. Indices and commodities
// have no fundamentals: 404.
#include <QDate>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace ratios {

// The ratio keys served, in their reading order.
const QStringList& KEYS();

// The RatiosHistory of a stock as of `today` for the given keys (each one of KEYS); none for
// a security without fundamentals.
std::optional<Json> history(const Security& security, const QStringList& keys, QDate today);

}  // namespace ratios
