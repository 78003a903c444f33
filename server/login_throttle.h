#pragma once
// Counts failed sign-ins per address and blocks an address that failed too often lately.
#include <QHash>
#include <QString>

#include <deque>

class LoginThrottle {
public:
    explicit LoginThrottle(int max_failures = 10, qint64 window_ms = 10 * 60 * 1000);

    // Whole minutes (at least 1) until `key` may try again at `now_ms`, or 0 when it may try
    // now. An address is blocked while it holds `max_failures` failures inside the window.
    int blocked_minutes(const QString& key, qint64 now_ms);

    void record_failure(const QString& key, qint64 now_ms);

    // Forgets the failures of `key` (after a successful sign-in).
    void clear(const QString& key);

private:
    void prune(std::deque<qint64>& times, qint64 now_ms) const;
    void prune_all(qint64 now_ms);

    int max_failures_;
    qint64 window_ms_;
    QHash<QString, std::deque<qint64>> failures_;
};
