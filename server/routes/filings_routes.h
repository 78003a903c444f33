#pragma once
// The SEC filing record of a US-listed company:
//   GET /v1/securities/{id}/filings   ?limit=25|50|100 (25): rows fetched of each form
// The record follows the company's own story: each quarter's results are released on an 8-K
// (Item 2.02, with the revenue and EPS its statements hold) on the day the earnings history
// names, the 10-Q or the 10-K follows it, dividends are declared on 8-Ks a few weeks before
// their ex-dates, and the annual meeting, officer changes, agreements and investor days
// come as further 8-Ks. A US line of a foreign private issuer (an ADR, a 20-F filer) reads
// "no_filings"; a listing outside the US "not_us_listed".
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace filings {

// The FilingsPayload of a stock; none for a security without statements.
std::optional<Json> payload(const Security& security, int limit, QDate today);

}  // namespace filings
