#pragma once
// The news archive, the economic calendar and the yield-curve spreads:
//   GET /v1/news               ?limit= &offset= &q= &since= &to= &symbols= &market= &tag=
//   GET /v1/events/economic    ?from= &to= &limit= &country= &q=
//   GET /v1/curves/spreads     ?short=24 &long=120 &from=
// Every path needs a bearer token; every parameter is checked and a bad one answers 422.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace feeds {

// The CurveSpreadsPayload of every curve country at two tenors (months) as of `today`, with
// each country's spread history from `from` when given.
Json curve_spreads(int short_months, int long_months, std::optional<QDate> from, QDate today);

}  // namespace feeds
