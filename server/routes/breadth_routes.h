#pragma once
// Market breadth, kept per scope from stored closes:
//   GET /v1/markets/breadth/scopes                    the scopes with stored breadth
//   GET /v1/markets/{code}/breadth ?kind=exchange|index &days=63|126|252|504
// Needs a bearer token. A scope is an exchange (every common stock listed there), "ALL" (every
// market, a cross-listed company once, from its primary line) or an index (its priced
// members). Each trading day counts the names taking part (those with a close in the last 30
// days), how many advanced, declined or did not move, the volume on each side and the Arms
// index, the new 52-week closing highs and lows (only names with a full year of closes), and
// the share of names above their 50- and 200-day averages with the count of names that have a
// 200-day average. The advance/decline line is cumulative from the first stored session. A
// scope's history is built once per day and shared by every request.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace breadth {

// Whether `days` is one of the served ranges.
bool is_range(int days);

// The BreadthScopesPayload as of `today`.
Json scopes_json(QDate today);

// The BreadthPayload of a scope (`kind` "exchange" or "index"), its newest `days` sessions,
// as of `today`; none for a scope without stored breadth.
std::optional<Json> breadth_json(const QString& code, const QString& kind, int days, QDate today);

}  // namespace breadth
