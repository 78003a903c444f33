#include "server/price_series.h"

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
    market_data::as_seen_at(security_id, out, now);
    return out;
}

}  // namespace price_series
