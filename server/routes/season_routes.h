#pragma once
// The earnings season scorecard, over the stored earnings histories:
//   GET /v1/earnings/seasons                    the stored seasons, the scopes and the default
//   GET /v1/earnings/seasons/{season} ?scope=ALL|{exchange}
// Needs a bearer token. A season is the calendar quarter holding the fiscal period end
// ("2026Q3"). A report counts in Reports; it is scored when it has an estimate that is not
// zero, and its surprise is (actual - estimate) / |estimate| in percent, so beating a negative
// estimate is a beat. A scored name whose estimate would print as 0.00 stays in every rate but
// is kept off the ranked surprise rails. A season is "filling" until 90 days after its last
// period end; reports still expected fall in future report weeks. "ALL" counts a cross-listed
// company once, on its primary line; an exchange scope is every listing on it.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace seasons {

inline constexpr int STORED_SEASONS = 8;
inline constexpr int RAIL_LENGTH = 10;
inline constexpr int SETTLE_DAYS = 90;

// Whether a key reads as a season ("2026Q3").
bool is_season_key(const QString& key);

// The SeasonIndex as of `today`.
Json index_json(QDate today);

// The SeasonScorecard of a season and scope as of `today`; none for a season that is not
// stored or a scope without listings.
std::optional<Json> scorecard_json(const QString& season, const QString& scope, QDate today);

}  // namespace seasons
