#pragma once
// Readers of the stored yield curves (GET /v1/curves/{country} and its history), the tenor
// functions every curve panel plots with, the log-tenor axis ticks, and the curve country
// codes: which codes the server configures, and which codes may enter a request path at all.
//
// Rates are in percent (5.1 is 5.1 %) and read through to_float: a rate that does not read,
// or is not finite, is missing, never 0. Tenors are whole months; a tenor outside 1 to
// MAX_TENOR_MONTHS has no place on a log-tenor axis and is left out by every reader here.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "analytics/curves.h"
#include "core/json.h"

// The longest tenor a curve point may carry (100 years).
inline constexpr int MAX_TENOR_MONTHS = 1200;
// The longest curve country code.
inline constexpr int MAX_COUNTRY_CODE = 16;

// One stored tenor of a curve.
struct CurvePoint {
    int tenor_months = 0;
    std::optional<double> rate;  // percent; none when the server stores no rate that day
};

// GET /v1/curves/{country} (optionally ?date=): the curve of one stored day.
struct CurveSnapshot {
    QString country;  // as served; check it with is_curve_country before it enters a path
    QString date;     // ISO date as served; empty when absent
    QList<CurvePoint> points;  // in answer order; points without a readable tenor left out

    // Every distinct tenor of the points (null rates included), ascending.
    std::vector<int> tenors() const;
};

// GET /v1/curves/{country}/history: tenor months to its rows, ascending by date. Keys that
// are not whole months in range are left out; rows keep a null rate as a missing value.
struct CurveHistory {
    QMap<int, curves::DatedRates> tenors;
};

CurveSnapshot read_curve_snapshot(const Json& answer);
CurveHistory read_curve_history(const Json& answer);

// "3M" below a year, else whole years rounded down: 12 and 18 give "1Y", 120 "10Y".
QString tenor_label(int months);
// Tenors and rates of the points whose rate reads, in answer order.
std::pair<std::vector<int>, std::vector<double>> curve_points(const CurveSnapshot& snapshot);
// The natural logarithm of each tenor in months.
std::vector<double> log_xs(const std::vector<int>& tenors);
// Tenor to rate from curve_points (a later point of the same tenor wins).
QMap<int, double> curve_rates(const CurveSnapshot& snapshot);
// The bottom-axis ticks of a log-tenor chart: one per distinct tenor, ascending, at its
// logarithm, labelled by tenor_label.
std::vector<std::pair<double, QString>> log_tenor_ticks(const std::vector<int>& tenors);
// Whether a curve ends lower than it starts (an inverted curve): its chart's legend then
// sits top right, clear of the high short end, else top left.
bool curve_falls(const std::vector<double>& rates);
// The ascending union of two tenor lists.
std::vector<int> tenor_union(const std::vector<int>& a, const std::vector<int>& b);

// Whether a code may enter a request path as a curve country: 1 to 16 of A-Z, 0-9 and "-".
// Percent-encoding alone would let "." and ".." through as path steps.
bool is_curve_country(const QString& code);
// "/v1/curves/{country}{tail}" with the country as one percent-encoded segment; none when
// the code is not a curve country.
std::optional<QString> curve_path(const QString& country, const QString& tail = {});
// The curve countries the server configures (ServerMeta `curve_countries`, in its order),
// codes that are no curve country left out; empty when the meta is absent or names none.
QStringList meta_curve_countries(const Json* meta);
