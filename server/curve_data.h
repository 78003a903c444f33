#pragma once
// The stand-in's stored yield curves: sovereign curves per country and US corporate curves
// by rating, generated deterministically from each curve's code and anchored to the current
// UTC date, so every start serves the same history ending at the newest day a real feed
// would have stored by today.
//
// A sovereign curve's short end follows the country's policy rate from the macro catalogue
// (US.POLICY_RATE, EA.POLICY_RATE for the euro curves, ...), so the curve and the policy-rate
// series agree; the rest of the curve is a three-factor (level, slope, curvature) shape whose
// level and curvature drift from day to day. Corporate curves are the treasury curve of the
// same day plus a credit spread that widens with tenor and with a poorer rating; US-HQM is
// the monthly high-quality-market spot curve dated on month ends.
//
// Everything is cached per curve and day and safe to use from several threads.
#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace curve_data {

struct CurveInfo {
    QString code;            // "US", "NO", "US-HQM", ...
    QString name;
    QString calendar;        // exchange calendar whose trading days the curve is stored on
    bool monthly = false;    // stored on month ends only
    std::vector<int> tenors; // stored tenors in months, ascending
    QString method;          // how the server bootstraps its zero curve
    QString compounding;     // the compounding convention of its rates
    int coupons_per_year = 2;
};

// One stored day: a rate in percent per stored tenor (aligned with CurveInfo::tenors); none
// where the feed printed nothing for that tenor that day.
struct CurveDay {
    QDate date;
    std::vector<std::optional<double>> rates;
};

// Every configured curve, in the order the server lists them.
const std::vector<CurveInfo>& curves();
QStringList curve_codes();
const CurveInfo* find_curve(const QString& code);

// The whole stored history of a curve, ascending by date, as of `today` (UTC date).
std::shared_ptr<const std::vector<CurveDay>> history(const CurveInfo& curve, const QDate& today);
// The newest stored day on or before `date`, or nullptr.
const CurveDay* day_on_or_before(const std::vector<CurveDay>& days, const QDate& date);
// The current UTC date.
QDate curve_today();

// One leg of a curve at any tenor: the stored rate, or a rate interpolated linearly between
// the stored tenors either side that have a rate that day; none outside them.
struct Leg {
    std::optional<double> rate;
    bool interpolated = false;
    int tenor_low = 0;
    int tenor_high = 0;
};
Leg leg_at(const CurveInfo& curve, const CurveDay& day, int months);

// The zero curve bootstrapped from a stored day and the forwards f(t, t + gap) at their
// start t, in the curve's compounding; none with fewer than two stored rates.
struct Forwards {
    std::vector<std::pair<int, double>> spot;      // (tenor months, zero rate %)
    std::vector<std::pair<int, double>> forwards;  // (start months, forward rate %)
};
std::optional<Forwards> bootstrap(const CurveInfo& curve, const CurveDay& day, int gap_months);

}  // namespace curve_data
