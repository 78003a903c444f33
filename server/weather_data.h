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

}  // namespace weather_data
