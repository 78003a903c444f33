#pragma once
// The stand-in's government yield curves: one curve per country and business day at the
// country's stored tenors (months), as zero rates in percent. Each country's curve is a
// Nelson-Siegel shape whose level, slope and curvature follow mean-reverting random walks
// stepped one business day at a time, every draw seeded from the country and the date alone.
// "US-HQM" is the corporate high-quality market curve, stored once a month. Thread safe.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace yield_curves {

// The curve countries, in the order the server lists them.
const QStringList& countries();
// The tenors a country's curve is stored at, ascending; empty for an unknown country.
const std::vector<int>& stored_tenors(const QString& country);

struct Curve {
    QDate date;
    std::vector<double> rates;  // parallel to stored_tenors(country), percent
};

// The stored curves of a country from `from` to `to` inclusive, ascending.
std::vector<Curve> curves(const QString& country, QDate from, QDate to);

// One leg of a curve at a tenor: the stored rate, or the straight line between the stored
// tenors either side (interpolated, naming them); none outside the stored range.
struct Leg {
    double rate = 0;
    bool interpolated = false;
    int tenor_low = 0;
    int tenor_high = 0;
};
std::optional<Leg> leg(const QString& country, const Curve& curve, int tenor_months);

}  // namespace yield_curves
