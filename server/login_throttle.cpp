#include "server/login_throttle.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
// Above this many tracked pairs, stale entries are swept so the table cannot grow without
// bound under a spray of made-up addresses.
constexpr int SWEEP_ABOVE = 10000;
}  // namespace

LoginThrottle::LoginThrottle(int max_failures, qint64 window_ms)
    : max_failures_(std::max(1, max_failures)), window_ms_(std::max<qint64>(1, window_ms))
{
}

void LoginThrottle::prune(std::deque<qint64>& times, qint64 now_ms) const
{
    while (!times.empty() && times.front() <= now_ms - window_ms_) times.pop_front();
}

void LoginThrottle::prune_all(qint64 now_ms)
{
    for (auto it = failures_.begin(); it != failures_.end();) {
        prune(it.value(), now_ms);
        it = it.value().empty() ? failures_.erase(it) : std::next(it);
    }
}

int LoginThrottle::blocked_minutes(const QString& client, const QString& email, qint64 now_ms)
{
    QMutexLocker lock(&mutex_);
    auto it = failures_.find(Key(client, email));
    if (it == failures_.end()) return 0;
    prune(it.value(), now_ms);
    if (it.value().empty()) {
        failures_.erase(it);
        return 0;
    }
    const std::deque<qint64>& times = it.value();
    if (static_cast<int>(times.size()) < max_failures_) return 0;
    // Blocked until enough of the failures have left the window to fall below the limit.
    const qint64 unblock_at = times[times.size() - static_cast<std::size_t>(max_failures_)] + window_ms_;
    const qint64 wait_ms = std::max<qint64>(1, unblock_at - now_ms);
    return static_cast<int>(std::max<qint64>(1, (wait_ms + 59999) / 60000));
}

void LoginThrottle::record_failure(const QString& client, const QString& email, qint64 now_ms)
{
    QMutexLocker lock(&mutex_);
    if (failures_.size() > SWEEP_ABOVE) prune_all(now_ms);
    std::deque<qint64>& times = failures_[Key(client, email)];
    prune(times, now_ms);
    times.push_back(now_ms);
    // Only the newest max_failures matter for the decision.
    while (static_cast<int>(times.size()) > max_failures_) times.pop_front();
}

void LoginThrottle::clear(const QString& client, const QString& email)
{
    QMutexLocker lock(&mutex_);
    failures_.remove(Key(client, email));
}

void LoginThrottle::clear_email(const QString& email)
{
    QMutexLocker lock(&mutex_);
    for (auto it = failures_.begin(); it != failures_.end();)
        it = it.key().second == email ? failures_.erase(it) : std::next(it);
}
