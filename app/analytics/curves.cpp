#include "analytics/curves.h"

#include <nlohmann/json.hpp>

namespace curves {

namespace {

const Json* member(const Json& row, const std::string& key)
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

std::optional<double> member_number(const Json& row, const std::string& key)
{
    const Json* value = member(row, key);
    return value ? to_float(*value) : std::nullopt;
}

std::optional<double> row_epoch(const Json& row)
{
    const Json* date = member(row, "date");
    return date ? iso_to_epoch(*date) : std::nullopt;
}

} // namespace

std::optional<CurveLeg> curve_leg(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    CurveLeg leg;
    leg.rate = member_number(value, "rate");
    if (const Json* flag = member(value, "interpolated"); flag && flag->is_boolean())
        leg.interpolated = flag->get<bool>();
    if (const Json* low = member(value, "tenor_low"))
        leg.tenor_low = wire_text(*low);
    if (const Json* high = member(value, "tenor_high"))
        leg.tenor_high = wire_text(*high);
    return leg;
}

std::optional<double> bp(const WireValue& value)
{
    const std::optional<double> rate = to_float(value);
    if (!rate)
        return std::nullopt;
    return *rate * 100.0;
}

const Json* lookback(const Json& rows, int days_back, const std::string& key)
{
    if (!rows.is_array() || rows.size() < 2)
        return nullptr;
    const std::optional<double> last = row_epoch(rows.back());
    if (!last)
        return nullptr;
    const double cutoff = *last - days_back * DAY;
    for (size_t i = rows.size() - 1; i-- > 0;) {
        const Json& row = rows[i];
        const std::optional<double> epoch = row_epoch(row);
        if (epoch && member_number(row, key) && *epoch <= cutoff)
            return &row;
    }
    return nullptr;
}

std::optional<double> delta_bp(const Json& rows, int days_back, const std::string& key)
{
    const Json* base = lookback(rows, days_back, key);
    if (!base)
        return std::nullopt;
    const Json* now = member(rows.back(), key);
    const Json* then = member(*base, key);
    if (!now || !then)
        return std::nullopt;
    const std::optional<double> now_bp = bp(*now);
    const std::optional<double> then_bp = bp(*then);
    if (!now_bp || !then_bp)
        return std::nullopt;
    return *now_bp - *then_bp;
}

QString leg_text(const std::optional<CurveLeg>& leg, int decimals)
{
    if (!leg || !leg->rate)
        return MISSING_TEXT;
    QString text = QString::number(*leg->rate, 'f', decimals);
    if (leg->interpolated)
        text += QLatin1Char('*');
    return text;
}

std::optional<QString> leg_tip(const std::optional<CurveLeg>& leg, bool has_data)
{
    if (!leg)
        return has_data ? std::optional<QString>(NO_LEG_TIP) : std::nullopt;
    if (!leg->interpolated)
        return std::nullopt;
    QString tip = INTERPOLATED_TIP;
    tip.replace(QStringLiteral("{low}"), leg->tenor_low);
    tip.replace(QStringLiteral("{high}"), leg->tenor_high);
    return tip;
}

} // namespace curves
