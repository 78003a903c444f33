/*
 * Cleans raw daily rows into candles and computes returns, extremes and volume figures from them.
 * candles comes first; the other functions take its output and expect it in ascending day order,
 * since they read the front as oldest and the back as newest. window_return and annualized both
 * ask spans whether the history is long enough, cut it with window and hand the slice to
 * pct_return. A figure that cannot be computed is returned as missing.
 */
#include "analytics/price_facts.h"

#include <cmath>

#include "core/formatters.h"

namespace {

// A base price for a return: missing unless strictly positive (a NaN base is no base).
bool usable_base(double close) { return close > 0; }

}  // namespace

Candles candles(const std::vector<EodBar>& rows) {
    Candles out;
    out.reserve(rows.size());
    for (const EodBar& row : rows) {
        if (!row.close) continue;
        const double close = *row.close;
        // A zero price counts as absent, so the candle collapses towards its close instead of
        // showing a spike down to zero.
        auto price = [close](const MaybeNumber& v) { return v && *v != 0.0 ? *v : close; };
        const double volume = row.volume && *row.volume != 0.0 ? *row.volume : 0.0;
        out.push_back(Candle{row.date, price(row.open), price(row.high), price(row.low), close, volume});
    }
    return out;
}

Candles window(const Candles& bars, int days) {
    if (bars.empty()) return {};
    const auto newest = iso_date_days(bars.back().day);
    if (!newest) return bars;
    const long long cutoff_days = *newest - days;
    // Before year 1 no day label can precede the cutoff: the whole series is inside.
    static const long long first_day = *iso_date_days(QStringLiteral("0001-01-01"));
    if (cutoff_days < first_day) return bars;
    const QString cutoff = iso_day_text(cutoff_days);
    Candles out;
    // Day labels are compared as text, which works because ISO dates sort chronologically;
    // "2024-03-01 09:30" sorts after "2024-03-01" and so stays inside.
    for (const Candle& bar : bars)
        if (bar.day >= cutoff) out.push_back(bar);
    return out;
}

bool spans(const Candles& bars, int days) {
    if (bars.size() < 2) return false;
    const auto first = iso_date_days(bars.front().day);
    const auto newest = iso_date_days(bars.back().day);
    if (!first || !newest) return false;
    return *newest - *first >= days;
}

MaybeNumber pct_return(const Candles& bars) {
    if (bars.size() < 2 || !usable_base(bars.front().close)) return std::nullopt;
    // Closes of 80 and then 100 give 25.0.
    return (bars.back().close / bars.front().close - 1.0) * 100.0;
}

MaybeNumber window_return(const Candles& bars, int days) {
    // Checked on the full series before cutting, so a short history gives no figure instead of a
    // return over fewer days under the same name.
    if (!spans(bars, days)) return std::nullopt;
    return pct_return(window(bars, days));
}

MaybeNumber ytd_return(const Candles& bars) {
    if (bars.size() < 2) return std::nullopt;
    const auto newest = iso_date_days(bars.back().day);
    if (!newest) return std::nullopt;
    const QString boundary = iso_day_text(*newest).left(4) + QStringLiteral("-01-01");
    const Candle* base = nullptr;
    // Runs to the end without a break to keep the last bar before 1 January. With a newest day of
    // 2024-03-15, a final 2023 bar on 2023-12-29 is the base, so the year's first session counts
    // in the return.
    for (const Candle& bar : bars)
        if (bar.day < boundary) base = &bar;
    if (!base || !usable_base(base->close)) return std::nullopt;
    return (bars.back().close / base->close - 1.0) * 100.0;
}

MaybeNumber annualized(const Candles& bars, int days) {
    if (!spans(bars, days)) return std::nullopt;
    const Candles slice = window(bars, days);
    const MaybeNumber total = pct_return(slice);
    if (!total) return std::nullopt;
    const auto first = iso_date_days(slice.front().day);
    const auto last = iso_date_days(slice.back().day);
    if (!first || !last) return std::nullopt;
    // Uses the slice's actual dates, since its first bar may fall after the cut-off. A total of
    // 46.41 % over 1461 days is 4 years, and 1.4641^(1/4) gives 10 % a year.
    const double years = static_cast<double>(*last - *first) / 365.25;
    if (years <= 0) return std::nullopt;
    const double growth = 1.0 + *total / 100.0;
    // A total loss or worse has no meaningful yearly growth rate; a NaN stops here too.
    if (!(growth > 0)) return std::nullopt;
    return (std::pow(growth, 1.0 / years) - 1.0) * 100.0;
}

std::pair<MaybeNumber, MaybeNumber> extremes(const Candles& bars) {
    MaybeNumber hi;
    MaybeNumber lo;
    for (const Candle& bar : bars) {
        // High and low are tracked separately and skip NaN, so one can be missing while the other
        // is found.
        if (!std::isnan(bar.high) && (!hi || bar.high > *hi)) hi = bar.high;
        if (!std::isnan(bar.low) && (!lo || bar.low < *lo)) lo = bar.low;
    }
    return {hi, lo};
}

MaybeNumber average_volume(const Candles& bars) {
    if (bars.empty()) return std::nullopt;
    double sum = 0.0;
    // Bars whose volume was missing carry 0.0 from candles and still count in the divisor, which
    // lowers the average.
    for (const Candle& bar : bars) sum += bar.volume;
    return sum / static_cast<double>(bars.size());
}

MaybeNumber turnover(const Candle& bar) {
    // candles stores a missing volume as 0.0, so zero is treated as unknown here.
    if (!(bar.volume > 0)) return std::nullopt;
    return bar.close * bar.volume;
}

std::pair<MaybeNumber, MaybeNumber> change(const Candles& bars) {
    if (bars.size() < 2) return {std::nullopt, std::nullopt};
    const double last = bars.back().close;
    const double prev = bars[bars.size() - 2].close;
    // The absolute change is still returned when the previous close cannot serve as a base.
    const MaybeNumber pct = usable_base(prev) ? MaybeNumber((last / prev - 1.0) * 100.0) : std::nullopt;
    return {last - prev, pct};
}
