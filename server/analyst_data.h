#pragma once
// The analyst coverage of the stand-in's stocks:
//   GET /v1/securities/{id}/estimates           consensus by horizon and the analyst snapshot
//   GET /v1/securities/{id}/estimates/history   the consensus revisions by horizon
//   GET /v1/securities/{id}/ratings             monthly snapshots of the analyst consensus
// The estimates project the company's own quarterly model (the one behind its statements),
// the revision history ends at today's consensus, and the newest ratings snapshot is the
// estimates' analyst block and the consensus the metrics snapshot reports.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace analyst_data {

std::optional<Json> estimates_json(const Security& security, QDate today);
std::optional<Json> estimates_history_json(const Security& security, QDate today);
std::optional<Json> ratings_json(const Security& security, QDate today);

// The day the current consensus snapshot was taken: the first day of today's month.
QDate snapshot_day(QDate today);
// The close a consensus snapshot of that day was set against: the last close on or before
// it (the security's level before its first session).
double snapshot_close(const Security& security, QDate day);

}  // namespace analyst_data
