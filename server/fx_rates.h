#pragma once
// The stand-in's reference exchange rates: one fixing per currency and TARGET business day
// (weekdays except 1 January, Good Friday, Easter Monday, 1 May, 25 and 26 December),
// published at 16:00 Central European time, as US dollars per unit of the currency.
//
// Each currency moves as a mean-reverting random walk in log rate around its usual level,
// stepped one business day at a time from the first stored day, every draw seeded from the
// currency and the date alone: a fixing is the same in every requested range and run. Safe to
// use from several threads (each currency's series is made once per day and shared).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fx_rates {

// The currencies with stored fixings, in the order boards list them (the dollar included).
const QStringList& currencies();
bool is_currency(const QString& code);

// Whether the reference rates are fixed on `date`.
bool is_fixing_day(QDate date);
// The newest fixing day published by `now` (UTC): today once 16:00 in Frankfurt has passed on
// a fixing day, else the fixing day before.
QDate latest_fixing_day(const QDateTime& now);

struct Fixing {
    QDate date;
    double usd = 0;  // US dollars per unit of the currency
};

// The fixings of a currency from `from` to `to` inclusive (never past `to`), ascending; empty
// for a currency without fixings. The dollar's are all 1.
std::vector<Fixing> fixings(const QString& currency, QDate from, QDate to);

// Units of `base` per unit of `currency` on the newest fixing on or before `date`; none when
// either currency has no fixings by then.
std::optional<double> rate(const QString& currency, const QString& base, QDate date);

}  // namespace fx_rates
