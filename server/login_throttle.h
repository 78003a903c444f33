#pragma once
// Counts failed sign-ins per client and address together, and blocks a client that failed
// too often lately for that address. Another client (one that has not been failing) can
// still sign in to the same address, so a stranger's guessing never locks the owner out.
// Safe to use from several threads.
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <deque>

class LoginThrottle {
public:
    explicit LoginThrottle(int max_failures = 10, qint64 window_ms = 10 * 60 * 1000);

    // Whole minutes (at least 1) until `client` may try `email` again at `now_ms`, or 0 when
    // it may try now. Blocked while the pair holds `max_failures` failures inside the window.
    int blocked_minutes(const QString& client, const QString& email, qint64 now_ms);

    void record_failure(const QString& client, const QString& email, qint64 now_ms);

    // Forgets the pair's failures (after a successful sign-in from that client).
    void clear(const QString& client, const QString& email);
    // Forgets the address's failures from every client (after a password reset).
    void clear_email(const QString& email);

private:
    using Key = QPair<QString, QString>;  // client, address
    void prune(std::deque<qint64>& times, qint64 now_ms) const;
    void prune_all(qint64 now_ms);

    const int max_failures_;
    const qint64 window_ms_;
    QMutex mutex_;
    QHash<Key, std::deque<qint64>> failures_;
};
