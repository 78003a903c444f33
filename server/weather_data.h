#pragma once
// The stand-in's weather: its configured locations (in board order, with their groups, time
// zones and the sources credited for their data), a small gazetteer for places outside the
// configuration, and forecasts made up from each place's climate on the stand-in's clock.
// Every figure is a pure function of the place and the hour or day it describes, so a pinned
// clock gives the same answers on every run. Stamps carry the place's own UTC offset.
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace weather_data {

// Number of configured locations.
int configured_count();

// GET /v1/weather/locations: {"locations": [...]} in board order; with `archive` each
// location also carries its newest stored day, its anomaly and its archive's first day.
Json locations(bool archive, const QDateTime& now);

// GET /v1/weather/search: {"results": [...]}, configured places first, then the gazetteer's.
Json search(const QString& query);

// GET /v1/weather/forecast for a location text (a configured key or name in any case, or a
// gazetteer name); none for a place nobody knows.
std::optional<Json> forecast(const QString& location, const QDateTime& now);

// The radar composite's and the nowcast's coverage: a box over the Nordic countries.
inline constexpr double COVERAGE_LAT_MIN = 54.5, COVERAGE_LAT_MAX = 72.0;
inline constexpr double COVERAGE_LON_MIN = 4.0, COVERAGE_LON_MAX = 32.0;
inline constexpr int RADAR_CADENCE_SECONDS = 300;
inline constexpr int RADAR_MAX_FRAMES = 24;
inline constexpr int NOWCAST_STEPS = 24;

// GET /v1/weather/nowcast: {"nowcast": {...}} with 5-minute steps stamped in UTC, or
// {"nowcast": null} for a place outside the coverage box; none for a place nobody knows.
std::optional<Json> nowcast(const QString& location, const QDateTime& now);

// GET /v1/weather/radar: the newest `frames` frames (oldest first), each with the
// root-relative address of its image, or {"radar": null, "note": …} outside the coverage.
std::optional<Json> radar(const QString& location, int frames, const QDateTime& now);

// The PNG of one radar frame: the place's key and the frame's stamp as the frame list wrote
// them. None unless the place is covered and the stamp is one of the listed frames' (on the
// cadence, not after `now`, not older than the longest list).
std::optional<QByteArray> radar_frame(const QString& key, const QString& ts, const QDateTime& now);

// GET /v1/weather/history: the stored days of a configured location from `start` on, or
// none for a place that is not configured. A location whose archive is not synced answers
// an empty list.
std::optional<Json> history(const QString& location, const QDate& start, const QDateTime& now);

}  // namespace weather_data
