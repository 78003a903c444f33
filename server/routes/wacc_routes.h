#pragma once
// The stored cost-of-capital build-up of a listed stock:
//   GET /v1/securities/{id}/wacc
// Needs a bearer token; no query. Indices and commodities have no fundamentals: 404.
// Every input comes from data the stand-in already serves, so the build-up agrees with the
// security's metrics: the beta, the market value, net debt and the tax rate of the nightly
// snapshot, the risk-free rate of its TTM value drivers, and a yearly edition of country
// equity risk premia kept here (a mature-market base plus each listing country's premium).
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace wacc_inputs {

// The mature-market premium of the stored edition (a fraction).
inline constexpr double BASE_ERP = 0.0433;
// The flat premium the nightly wacc metric uses.
inline constexpr double CONSTANT_ERP = 0.05;
// Cost of debt is held within this range (fractions).
inline constexpr double MAX_COST_OF_DEBT = 0.20;

// The WaccPayload of a stock as of `today`; none for an unknown id or a security that is
// not a stock.
std::optional<Json> payload(qint64 security_id, QDate today);

}  // namespace wacc_inputs
