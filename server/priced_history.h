#pragma once
// Daily closes of a security restated in another currency, split-adjusted or with dividends
// reinvested, for the stand-in's computations over stored prices (composites, backtests).
// Safe to use from several threads: it reads the shared price and rate caches only.
#include <QDate>
#include <QString>

#include <vector>

namespace priced_history {

struct Close {
    QDate date;
    double value = 0;
};

// The closes of `security_id` from `from` to `today`, ascending, each in `base` units through
// the newest reference fixing on or before its day. `total` reinvests the security's dividend
// yield (the series meets the split-adjusted one at its newest bar, as the end-of-day route
// serves it). Empty for an unknown id or a currency without fixings; a day before the first
// fixing is left out.
std::vector<Close> closes(qint64 security_id, bool total, const QString& base, QDate from, QDate today);

}  // namespace priced_history
