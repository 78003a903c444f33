/*
 * Walks a security's daily bars beside two USD fixing series, its own currency's and the base's,
 * scaling each close by a dividend factor and the cross rate.
 */
#include "server/priced_history.h"

#include "server/fx_rates.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <cmath>

namespace priced_history {

std::vector<Close> closes(qint64 security_id, bool total, const QString& base, QDate from, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s || !fx_rates::is_currency(s->currency) || !fx_rates::is_currency(base)) return {};
    const std::vector<DailyBar> bars = price_series::daily_bars(security_id, from, today, today);
    if (bars.empty()) return {};
    // Fixings from a little before the first bar, so its day finds the one before it.
    const QDate fx_from = bars.front().date.addDays(-14);
    const std::vector<fx_rates::Fixing> own = fx_rates::fixings(s->currency, fx_from, today);
    const std::vector<fx_rates::Fixing> theirs = fx_rates::fixings(base, fx_from, today);
    const double yield = total ? dividend_yield(*s) : 0.0;
    const QDate newest = bars.back().date;

    std::vector<Close> out;
    out.reserve(bars.size());
    // Both cursors only move forward, so bars and fixings must ascend by date.
    std::size_t a = 0, b = 0;
    for (const DailyBar& bar : bars) {
        while (a + 1 < own.size() && own[a + 1].date <= bar.date) ++a;
        while (b + 1 < theirs.size() && theirs[b + 1].date <= bar.date) ++b;
        // A cursor still at 0 can point past the bar's day; the empty checks must precede the
        // indexing.
        if (own.empty() || theirs.empty() || own[a].date > bar.date || theirs[b].date > bar.date) continue;
        if (!(theirs[b].usd > 0)) continue;
        // Crossed through USD: 0.10 over 1.25 gives 0.08 base units.
        const double fx = own[a].usd / theirs[b].usd;
        // Continuous decay: at a yield of 0.03, a bar 365 days before the newest gets about 0.970,
        // the newest exactly 1.
        const double f = yield > 0 ? std::exp(-yield * double(bar.date.daysTo(newest)) / 365.25) : 1.0;
        const double v = bar.close * f * fx;
        if (std::isfinite(v) && v > 0) out.push_back({bar.date, v});
    }
    return out;
}

}  // namespace priced_history
