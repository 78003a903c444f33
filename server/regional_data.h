#pragma once
// The stored Norwegian regional datasets: eleven municipality statistics for the whole
// country (15 counties, 357 current municipalities, Norway as a whole under "0"), made up
// once and repeatably, and cut at what would have been published by the stand-in's date.
//
// Region codes are text: "0" the country, two characters a county, four a municipality
// ("0301", leading zero kept). Thin municipalities publish null where a figure is suppressed
// for confidentiality. A handful of municipalities got a new code in a reform: the count
// datasets publish zeros under the new code before it came into force and under the old,
// dead code after it, while population starts at the new code's validity.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace regional_data {

using Json = nlohmann::ordered_json;

// The dataset list: one {key, last_obs_date, frequency, stale} per stored dataset, as of
// `today`.
Json datasets(const QDate& today);

// Whether the key names a stored dataset.
bool known(const QString& key);

// One dataset's answer {regions, frequency, observations} as of `today`: the periods from
// `since` on when given, only `region`'s observations when given.
Json dataset(const QString& key, const QDate& today, const std::optional<QDate>& since,
             const std::optional<QString>& region);

}  // namespace regional_data
