#pragma once
// The reported statement lines of a listed stock, by period:
//   GET /v1/securities/{id}/fundamentals   ?period=annual|quarterly|ttm &concepts=KEY &limit=N
// Needs a bearer token. The lines come from the stock's reported quarters (reported_figures),
// so they agree with the metrics snapshot and with the daily valuation ratios, and the period
// ends are those of the value-driver history. Periods newest first; `concepts` (one statement
// concept key) keeps that line alone; a concept the stand-in does not report is absent.
// Amounts are in the reporting currency, served partly as numbers and partly as decimal text.
// Indices and commodities have no statements: 404.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace statements {

// The FundamentalsHistory of a stock as of `today`: `period` "annual", "quarterly" or "ttm",
// `concept_key` one statement concept (empty: every line served), at most `limit` periods.
// None for a security without statements.
std::optional<Json> history(const Security& security, const QString& period, const QString& concept_key, int limit,
                            QDate today);

// Whether `key` is one of the 53 statement concept keys.
bool is_concept(const QString& key);

}  // namespace statements
