#pragma once
// The weekly futures-positioning archive (Commitments of Traders):
//   GET /v1/cot/latest   ?featured=true
//   GET /v1/cot/series   ?report= &code= &start= &categories= (repeated)
// Positions are dated on the report Tuesday (the Monday when the Tuesday is a US holiday) and
// released on the Friday of that week at 15:30 New York time (the next trading day when the
// Friday is a holiday), so a report is served only once its release has passed on the
// stand-in's clock. Every category's long minus short sums to zero across a market, except on
// the one consolidated line, whose rounding leaves a residual of two contracts.
#include <QDate>
#include <QDateTime>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

namespace positioning_archive {

// The newest report date released by `now`.
QDate latest_report(const QDateTime& now);
// The report dates from `start` through `last`, oldest first.
std::vector<QDate> report_dates(QDate start, QDate last);
// The CotLatest answer as of `now`.
Json latest_json(const QDateTime& now);

}  // namespace positioning_archive
