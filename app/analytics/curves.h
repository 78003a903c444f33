#pragma once
// Yield-curve arithmetic and leg texts shared by the curve panels. Rates arrive in percent
// (4.42 is 4.42 %); every change is returned in basis points. Lookbacks are anchored on the
// history's own newest stored day, never on today.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/formatters.h"

namespace curves {

inline constexpr double DAY = 86400.0;
inline const QString INTERPOLATED_TIP =
    QStringLiteral("interpolated between the stored {low}m and {high}m tenors");
inline const QString NO_LEG_TIP = QStringLiteral("outside this curve's stored tenor range");

// One leg of a curve answer. The tenors either side are kept as sent.
struct CurveLeg {
    std::optional<double> rate;  // percent
    bool interpolated = false;
    QString tenor_low;
    QString tenor_high;
};

// Percent to basis points (4.42 gives 442.0); missing when the value does not read.
std::optional<double> bp(const WireValue& value);

// The newest row at least `days_back` days older than the last row (by `date`) whose `key`
// value reads; nullptr when there is none. `rows` is an array of objects ascending by date.
const Json* lookback(const Json& rows, int days_back, const std::string& key = "rate");
// Basis-point change of `key` from the lookback row to the last row.
std::optional<double> delta_bp(const Json& rows, int days_back, const std::string& key = "rate");

// One reading of a dated history as a reader keeps it: the ISO date as served and the value
// when it read (percent for rates).
struct DatedRate {
    QString date;
    std::optional<double> value;
};
using DatedRates = std::vector<DatedRate>;

// The same rules over rows already read: the index of the newest row, older than the last,
// whose date lies at least `days_back` days before the last row's date and whose value
// reads; none with fewer than two rows or when the last row's date does not read.
std::optional<std::size_t> lookback(const DatedRates& rows, int days_back);
// Basis-point change from the lookback row to the last row; none when either value is missing.
std::optional<double> delta_bp(const DatedRates& rows, int days_back);

// The rate with `decimals` decimals, "*" after an interpolated leg, "—" when there is no rate.
QString leg_text(const std::optional<CurveLeg>& leg, int decimals = 2);
// The tooltip of a leg: why it is interpolated, or why a curve with data has no leg here.
std::optional<QString> leg_tip(const std::optional<CurveLeg>& leg, bool has_data);

} // namespace curves
