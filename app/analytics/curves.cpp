/*
 * Measures how far a rate has moved over a number of days and formats single curve legs for
 * display. lookback finds the comparison row and delta_bp subtracts it from the last row, once for
 * JSON rows and once for typed ones. Both versions take the last row as the newest and expect
 * ascending dates.
 */
#include "analytics/curves.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/wire.h"

namespace curves {

namespace {

std::optional<double> row_epoch(const Json& row)
{
    const Json* date = wire::member(row, "date");
    return date ? iso_to_epoch(*date) : std::nullopt;
}

} // namespace

// Converts percent to basis points: 4.25 becomes 425.
std::optional<double> bp(const WireValue& value)
{
    const std::optional<double> rate = to_float(value);
    if (!rate)
        return std::nullopt;
    return *rate * 100.0;
}

// Returns a pointer into rows, so it is valid only while the caller keeps that array alive and
// unchanged. Fewer than two rows or an unreadable last date gives nullptr.
const Json* lookback(const Json& rows, int days_back, const std::string& key)
{
    if (!rows.is_array() || rows.size() < 2)
        return nullptr;
    const std::optional<double> last = row_epoch(rows.back());
    if (!last)
        return nullptr;
    const double cutoff = *last - days_back * DAY;
    // The decrement inside the condition starts the scan at the second-to-last row and stops
    // safely at 0 with an unsigned index. The first match is the latest row at or before the
    // cutoff: with a last row on January 31 and 7 days back, rows on the 25th and 23rd yield the
    // 23rd.
    for (size_t i = rows.size() - 1; i-- > 0;) {
        const Json& row = rows[i];
        const std::optional<double> epoch = row_epoch(row);
        if (epoch && wire::number(row, key) && *epoch <= cutoff)
            return &row;
    }
    return nullptr;
}

std::optional<double> delta_bp(const Json& rows, int days_back, const std::string& key)
{
    const Json* base = lookback(rows, days_back, key);
    if (!base)
        return std::nullopt;
    // lookback checks the key on the older row only, so the last row may still lack it.
    const std::optional<double> now_rate = wire::number(rows.back(), key);
    const std::optional<double> then_rate = wire::number(*base, key);
    if (!now_rate || !then_rate)
        return std::nullopt;
    const std::optional<double> now_bp = bp(*now_rate);
    const std::optional<double> then_bp = bp(*then_rate);
    if (!now_bp || !then_bp)
        return std::nullopt;
    return *now_bp - *then_bp;
}

std::optional<std::size_t> lookback(const DatedRates& rows, int days_back)
{
    if (rows.size() < 2)
        return std::nullopt;
    const std::optional<double> last = iso_to_epoch(rows.back().date);
    if (!last)
        return std::nullopt;
    const double cutoff = *last - days_back * DAY;
    for (std::size_t i = rows.size() - 1; i-- > 0;) {
        const std::optional<double> epoch = iso_to_epoch(rows[i].date);
        // Rows without a finite value are passed over, so the comparison may reach further back
        // than days_back.
        if (epoch && rows[i].value && std::isfinite(*rows[i].value) && *epoch <= cutoff)
            return i;
    }
    return std::nullopt;
}

std::optional<double> delta_bp(const DatedRates& rows, int days_back)
{
    const std::optional<std::size_t> base = lookback(rows, days_back);
    if (!base)
        return std::nullopt;
    const std::optional<double> now_rate = rows.back().value;
    const std::optional<double> then_rate = rows[*base].value;
    // Only the newer rate needs the finite test, as lookback has already applied it to the older
    // one.
    if (!now_rate || !then_rate || !std::isfinite(*now_rate))
        return std::nullopt;
    return *now_rate * 100.0 - *then_rate * 100.0;
}

QString leg_text(const std::optional<CurveLeg>& leg, int decimals)
{
    if (!leg || !leg->rate)
        return MISSING_TEXT;
    // An interpolated rate is marked with an asterisk, and leg_tip supplies the matching
    // explanation.
    QString text = fmt_fixed(*leg->rate, decimals, false);
    if (leg->interpolated)
        text += QLatin1Char('*');
    return text;
}

// An absent leg gets a tip only when has_data is set, and a leg that is not interpolated gets
// none.
std::optional<QString> leg_tip(const std::optional<CurveLeg>& leg, bool has_data)
{
    if (!leg)
        return has_data ? std::optional<QString>(NO_LEG_TIP) : std::nullopt;
    if (!leg->interpolated)
        return std::nullopt;
    // Works on a copy, so the placeholders in the shared template remain for the next call.
    QString tip = INTERPOLATED_TIP;
    tip.replace(QStringLiteral("{low}"), leg->tenor_low);
    tip.replace(QStringLiteral("{high}"), leg->tenor_high);
    return tip;
}

} // namespace curves
