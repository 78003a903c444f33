#pragma once
// The dividend and split history of a listed stock:
//   GET /v1/securities/{id}/dividends
// Needs a bearer token; no query. Indices and commodities pay nothing: 404. A stock that pays
// no dividend answers empty lists. Amounts are served partly as JSON numbers and partly as
// decimal text; `amount_adj` is adjusted for later splits and in the security's trading
// currency, `amount` is as paid, in the currency the dividend was declared in.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace dividend_history {

// The DividendsPayload of a security as of `today`; none for an unknown id or a security
// that is not a stock.
std::optional<Json> payload(qint64 security_id, QDate today);

}  // namespace dividend_history
