#pragma once
// Institutional managers' Form 13F filings as the stand-in stores them:
//   GET /v1/filers?q=TEXT                       filers whose name holds every word, or whose CIK is TEXT
//   GET /v1/filers/{cik}/portfolio?period=2026Q3  one quarter's positions (the latest without period)
// A quarter's filing is stored from 45 days after the quarter ends (the filing deadline). Each
// position sums the filing's rows for one CUSIP, with its move against the previous quarter's;
// positions of the previous quarter no longer held are the exits. A filer whose value scale
// (dollars or thousands) could not be established has its values and weights withheld; a
// 13F-NT notice carries no positions. A CIK is digits; a period the filer lacks answers 404.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace filers {

// The quarters stored on `today`, newest first, as "YYYYQn".
QStringList stored_quarters(QDate today, int count);

Json search(const QString& query, QDate today);
// None for an unknown filer; `period` empty for the latest; sets `missing_period` when the
// filer has no filing for that period.
std::optional<Json> portfolio(const QString& cik, const QString& period, QDate today, bool* missing_period);

}  // namespace filers
