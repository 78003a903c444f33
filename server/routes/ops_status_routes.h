#pragma once
// The operator console's health reads, refused with 403 to anyone who is not an active
// instance operator:
//   GET /v1/admin/quota          the metered vendor's ledger for the current UTC day, and the
//                                other providers' call counts
//   GET /v1/admin/jobs           the 20 most recent ingest jobs and the task queue per dataset
//   GET /v1/admin/freshness      the data sources that have gone stale
//   GET /v1/admin/system         the filesystem holding the database (statvfs), the database
//                                file's size and the host's temperature sensors (hwmon),
//                                "sensors": null on a host without any
//   GET /v1/admin/notifications?days=7|30|90   mail deliveries per UTC day, kind and outcome
//
// Quota, jobs, freshness and deliveries are made up from the stand-in's clock, so a pinned
// clock gives the same answers; the disk and the sensors are the machine's own.
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

// The windows GET .../notifications accepts, in days.
inline const QList<int> DELIVERY_WINDOWS{7, 30, 90};

namespace ops_status {

using Json = nlohmann::ordered_json;

// The filesystem holding `path`, as {path, total_bytes, used_bytes, free_bytes, used_pct};
// null when the platform reports nothing.
Json disk_of(const QString& path);
// Every temperature sensor under `hwmon_root` (one directory per chip, as /sys/class/hwmon
// lays them out); null when there is none.
Json sensors_under(const QString& hwmon_root);

}  // namespace ops_status
