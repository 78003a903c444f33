#pragma once
// The stand-in's intraday currency prices: a minute path per currency (US dollars per unit)
// that runs through every reference fixing at its publication instant (16:00 in Frankfurt),
// with a Brownian bridge between two fixings, so intraday bars, the live quote and the daily
// fixings tell one story. The currency market trades from Sunday 22:00 to Friday 22:00 UTC;
// while it is shut the path stands still.
//
// Every draw is seeded from the currency and the minute alone: a minute's price is the same
// in every window and run. Free of shared state; safe from any thread.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace fx_intraday {

// Minutes since 1970-01-01 00:00 UTC.
using Minute = qint64;

Minute minute_of(const QDateTime& t);
QDateTime instant_of(Minute m);

// Whether the currency market trades in the minute starting at `m`.
bool is_open(Minute m);

// US dollars per unit of `currency` at each minute instant from `first` to `last` inclusive;
// empty for a currency without fixings or an empty span.
std::vector<double> usd_path(const QString& currency, Minute first, Minute last);

// Units of `quote` per unit of `base` at each minute instant from `first` to `last`
// inclusive; empty when either currency has no fixings.
std::vector<double> pair_path(const QString& base, const QString& quote, Minute first, Minute last);

struct Bar {
    Minute start = 0;
    double open = 0, high = 0, low = 0, close = 0;
};

// The bars of `interval_minutes` (a divisor of 1440) that start at or after `from` and end at
// or before `to`, aligned to the interval, while the market trades; oldest first.
std::vector<Bar> bars(const QString& base, const QString& quote, int interval_minutes, Minute from, Minute to);

}  // namespace fx_intraday
