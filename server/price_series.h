#pragma once
// The generated daily history of each security, made once per security and day and shared
// by every request (safe to use from several threads). Generating a series walks it from the
// first session, so any range costs as much as the whole history: slicing the cached whole
// gives the same bars as market_data::daily_bars, whose bars do not depend on the range
// asked for.
#include "server/market_data.h"

#include <QDate>

#include <memory>
#include <optional>
#include <vector>

namespace price_series {

// The bars market_data::daily_bars(security_id, from, to, today) answers, from the cache of
// whole bars (a running session is cut to what it has printed on the way out).
// An index kept with its members (server/index_composition.h) runs as its members do while
// its session is open: its bar's move so far is their moves so far at their weights, so a
// member board adds up to it at any hour.
std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today);

// market_data::latest_quote, with such an index's price its running bar's close.
std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now);

}  // namespace price_series
