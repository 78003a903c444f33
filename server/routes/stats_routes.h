#pragma once
// Statistics the stand-in computes from its stored closes:
//   GET /v1/stats/correlation  ?ids=1,2,…(1–24) &window=3M|6M|1Y|3Y|5Y &frequency=daily|weekly
//                              &pair=ROW,COLUMN (the pair's rolling correlation)
//   GET /v1/stats/benchmarks   the benchmark index of each market
//   GET /v1/stats/beta         ?security_id=N &window=1Y|3Y|5Y &frequency=weekly|daily
//                              &benchmark_id=N (else the market's own benchmark)
// Correlations are of logarithmic returns of split-adjusted closes over the days both legs
// share, each leg in its own currency; the beta is the unclamped least-squares slope of the
// security's returns on the benchmark's. Every path needs a bearer token.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

namespace stats {

// The CorrelationPayload of `ids` over `window` ("3M" … "5Y") at `frequency` ("daily" or
// "weekly"), up to `today`; with `pair` (two of the ids) also that pair's rolling correlation.
Json correlation_payload(const std::vector<qint64>& ids, const QString& window, const QString& frequency,
                         std::optional<std::pair<qint64, qint64>> pair, QDate today);

// The BenchmarksPayload: one entry per market, the index's id null when it is not stored.
Json benchmarks_payload();

// The BetaPayload of a security against `benchmark_id` (none: its market's benchmark). None
// for an unknown security or benchmark.
std::optional<Json> beta_payload(qint64 security_id, std::optional<qint64> benchmark_id, const QString& window,
                                 const QString& frequency, QDate today);

}  // namespace stats
