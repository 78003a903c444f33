#include "server/price_series.h"

#include "server/index_composition.h"
#include "server/security_master.h"
#include "server/server_clock.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <future>

namespace {

using Series = std::shared_ptr<const std::vector<DailyBar>>;

struct Entry {
    QDate day;                       // the series runs up to this day
    std::shared_future<Series> series;
};

QMutex cache_mutex;
QHash<qint64, Entry> cache;

// Every whole bar of the security up to `today` at least, ascending; empty for an unknown id.
Series history(qint64 security_id, QDate today)
{
    std::promise<Series> promise;
    std::shared_future<Series> pending;
    {
        QMutexLocker lock(&cache_mutex);
        auto it = cache.find(security_id);
        // A series made for a later day holds every bar up to an earlier one as well.
        if (it != cache.end() && it->day >= today) {
            pending = it->series;
        } else {
            // This caller makes it; callers arriving meanwhile wait for the same one.
            cache.insert(security_id, Entry{today, promise.get_future().share()});
        }
    }
    if (pending.valid()) return pending.get();
    try {
        Series made = std::make_shared<const std::vector<DailyBar>>(
            market_data::whole_bars(security_id, market_data::epoch(), today));
        promise.set_value(made);
        return made;
    } catch (...) {
        promise.set_exception(std::current_exception());
        QMutexLocker lock(&cache_mutex);
        cache.remove(security_id);
        throw;
    }
}

// The running session's bar of an index kept with its members: its move so far is its
// members' moves so far, at their weights (or their price sum's), as the member boards add
// them up. None when the members give no move yet.
std::optional<DailyBar> composite_running_bar(const index_composition::Composition& c, const DailyBar& whole,
                                              double prev_close, QDate today)
{
    double num = 0, den = 0;
    for (qint64 id : c.members) {
        const std::vector<DailyBar> bars = price_series::daily_bars(id, whole.date.addDays(-14), whole.date, today);
        if (bars.size() < 2 || bars.back().date != whole.date) continue;
        const double a = bars[bars.size() - 2].close, b = bars.back().close;
        if (!(a > 0) || !(b > 0)) continue;
        if (c.weighted) {
            const double w = index_composition::weight_of(c, id);
            num += w * (b / a - 1.0);
            den += w;
        } else {
            num += b;
            den += a;
        }
    }
    if (!(den > 0) || !(prev_close > 0)) return std::nullopt;
    const double r = c.weighted ? num / den : num / den - 1.0;
    DailyBar bar = whole;
    bar.close = prev_close * (1.0 + r);
    bar.high = std::max({bar.open, bar.close, std::min(whole.high, std::max(bar.open, bar.close) * 1.001)});
    bar.low = std::min({bar.open, bar.close, std::max(whole.low, std::min(bar.open, bar.close) * 0.999)});
    return bar;
}

}  // namespace

namespace price_series {

std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today)
{
    // Unknown ids are never cached, so the cache holds at most one series per listing.
    if (!from.isValid() || !to.isValid() || !today.isValid() || !find_security(security_id)) return {};
    const QDateTime now = server_clock::now();
    const QDate through = market_data::bars_through(security_id, today, now);
    if (!through.isValid()) return {};
    const Series all = history(security_id, through);
    const QDate last = std::min(to, through);
    const auto begin = std::lower_bound(all->begin(), all->end(), from,
                                        [](const DailyBar& b, QDate d) { return b.date < d; });
    const auto end = std::upper_bound(begin, all->end(), last, [](QDate d, const DailyBar& b) { return d < b.date; });
    if (begin >= end) return {};
    std::vector<DailyBar> out(begin, end);
    if (!market_data::running(security_id, out.back().date, now)) return out;
    // A running session: an index kept with its members runs as they do, anything else as its
    // own minutes print.
    std::optional<DailyBar> bar;
    const auto newest = std::prev(end);
    if (const index_composition::Composition* c = index_composition::composition_of(security_id);
        c && newest != all->begin())
        bar = composite_running_bar(*c, *newest, std::prev(newest)->close, today);
    out.back() = bar ? *bar : market_data::running_bar(security_id, *newest, now);
    return out;
}

std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now)
{
    std::optional<Quote> q = market_data::latest_quote(security_id, now);
    if (!q || !index_composition::composition_of(security_id) || !market_data::running(security_id, q->date, now)) return q;
    const std::vector<DailyBar> bars = daily_bars(security_id, q->date.addDays(-14), q->date, now.toUTC().date());
    if (bars.empty() || bars.back().date != q->date) return q;
    q->price = bars.back().close;
    q->high = bars.back().high;
    q->low = bars.back().low;
    q->change = q->price - q->prev_close;
    q->change_pct = q->prev_close != 0 ? q->change / q->prev_close * 100.0 : 0.0;
    return q;
}

}  // namespace price_series
