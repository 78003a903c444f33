#include "server/login_throttle.h"

#include <QMutexLocker>

#include <algorithm>
#include <vector>

namespace {
// Above this many tracked entries in one table, stale ones are swept so the tables cannot
// grow without bound under a spray of made-up addresses or clients.
constexpr int SWEEP_ABOVE = 10000;
// Clients remembered as known to addresses; past it the longest unseen are dropped.
constexpr int MAX_KNOWN = 50000;
}  // namespace

LoginThrottle::LoginThrottle(int max_failures, qint64 window_ms)
    : LoginThrottle([&] {
          Limits l;
          l.per_pair = max_failures;
          l.window_ms = window_ms;
          return l;
      }())
{
}

LoginThrottle::LoginThrottle(const Limits& limits)
    : limits_([&] {
          Limits l = limits;
          l.per_pair = std::max(1, l.per_pair);
          l.per_client = std::max(1, l.per_client);
          l.per_address = std::max(1, l.per_address);
          l.window_ms = std::max<qint64>(1, l.window_ms);
          return l;
      }())
{
}

void LoginThrottle::prune(Times& times, qint64 now_ms) const
{
    while (!times.empty() && times.front() <= now_ms - limits_.window_ms) times.pop_front();
}

template <typename Map>
void LoginThrottle::prune_all(Map& map, qint64 now_ms)
{
    for (auto it = map.begin(); it != map.end();) {
        prune(it.value(), now_ms);
        it = it.value().empty() ? map.erase(it) : std::next(it);
    }
}

int LoginThrottle::wait_minutes(const Times& times, int limit, qint64 now_ms) const
{
    if (static_cast<int>(times.size()) < limit) return 0;
    // Blocked until enough of the failures have left the window to fall below the limit.
    const qint64 unblock_at = times[times.size() - static_cast<std::size_t>(limit)] + limits_.window_ms;
    const qint64 wait_ms = std::max<qint64>(1, unblock_at - now_ms);
    return static_cast<int>(std::max<qint64>(1, (wait_ms + 59999) / 60000));
}

bool LoginThrottle::knows(const QString& client, const QString& email, qint64 now_ms) const
{
    const auto it = known_.constFind(Key(client, email));
    return it != known_.constEnd() && it.value() > now_ms - limits_.remember_ms;
}

int LoginThrottle::blocked_minutes(const QString& client, const QString& email, qint64 now_ms)
{
    QMutexLocker lock(&mutex_);
    int minutes = 0;
    auto check = [&](auto& map, const auto& key, int limit) {
        const auto it = map.find(key);
        if (it == map.end()) return;
        prune(it.value(), now_ms);
        if (it.value().empty()) {
            map.erase(it);
            return;
        }
        minutes = std::max(minutes, wait_minutes(it.value(), limit, now_ms));
    };
    check(pairs_, Key(client, email), limits_.per_pair);
    if (!knows(client, email, now_ms)) {
        check(clients_, client, limits_.per_client);
        check(addresses_, email, limits_.per_address);
    }
    return minutes;
}

void LoginThrottle::record_failure(const QString& client, const QString& email, qint64 now_ms)
{
    QMutexLocker lock(&mutex_);
    auto add = [&](auto& map, const auto& key, int limit) {
        if (map.size() > SWEEP_ABOVE) prune_all(map, now_ms);
        Times& times = map[key];
        prune(times, now_ms);
        times.push_back(now_ms);
        // Only the newest `limit` failures matter for the decision.
        while (static_cast<int>(times.size()) > limit) times.pop_front();
    };
    add(pairs_, Key(client, email), limits_.per_pair);
    add(clients_, client, limits_.per_client);
    // A known client's failures do not count against the address: its owner's typos never
    // lock out the owner's other machines.
    if (!knows(client, email, now_ms)) add(addresses_, email, limits_.per_address);
}

void LoginThrottle::clear(const QString& client, const QString& email, qint64 now_ms)
{
    QMutexLocker lock(&mutex_);
    pairs_.remove(Key(client, email));
    if (known_.size() >= MAX_KNOWN) {
        for (auto it = known_.begin(); it != known_.end();)
            it = it.value() <= now_ms - limits_.remember_ms ? known_.erase(it) : std::next(it);
        if (known_.size() >= MAX_KNOWN) {
            // Still full: the half seen longest ago goes.
            std::vector<qint64> seen;
            seen.reserve(std::size_t(known_.size()));
            for (auto it = known_.cbegin(); it != known_.cend(); ++it) seen.push_back(it.value());
            std::nth_element(seen.begin(), seen.begin() + std::ptrdiff_t(seen.size() / 2), seen.end());
            const qint64 cut = seen[seen.size() / 2];
            for (auto it = known_.begin(); it != known_.end();) it = it.value() <= cut ? known_.erase(it) : std::next(it);
        }
    }
    known_.insert(Key(client, email), now_ms);
}

void LoginThrottle::clear_email(const QString& email)
{
    QMutexLocker lock(&mutex_);
    for (auto it = pairs_.begin(); it != pairs_.end();)
        it = it.key().second == email ? pairs_.erase(it) : std::next(it);
    addresses_.remove(email);
}
