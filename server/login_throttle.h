#pragma once
// Counts failed sign-ins (and failed code tries, under keys of their own) and holds back the
// guessing, three ways at once within a sliding window:
// - per client and address: a client that keeps failing for one address;
// - per client across addresses: one client spraying many addresses;
// - per address across clients: many clients guessing one account.
// The last two never hold back a client that signed in to that address before (the owner's
// own earlier address), so a stranger's guessing never locks the owner out; the first still
// does, for that client only. Safe to use from several threads; its memory is bounded.
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <deque>

class LoginThrottle {
public:
    struct Limits {
        int per_pair = 10;       // failures of one client for one address
        int per_client = 30;     // failures of one client over every address
        int per_address = 50;    // failures for one address from clients it does not know
        qint64 window_ms = 10 * 60 * 1000;
        qint64 remember_ms = 30LL * 24 * 60 * 60 * 1000;  // a client known to an address
    };

    explicit LoginThrottle(int max_failures = 10, qint64 window_ms = 10 * 60 * 1000);
    explicit LoginThrottle(const Limits& limits);

    // Whole minutes (at least 1) until `client` may try `email` again at `now_ms`, or 0 when
    // it may try now.
    int blocked_minutes(const QString& client, const QString& email, qint64 now_ms);

    void record_failure(const QString& client, const QString& email, qint64 now_ms);

    // A successful sign-in (or code) from `client` for `email`: the pair's failures are
    // forgotten and the client is known to the address from now on.
    void clear(const QString& client, const QString& email, qint64 now_ms = 0);
    // Forgets the address's failures from every client (after a password reset).
    void clear_email(const QString& email);

private:
    using Key = QPair<QString, QString>;  // client, address
    using Times = std::deque<qint64>;
    void prune(Times& times, qint64 now_ms) const;
    template <typename Map>
    void prune_all(Map& map, qint64 now_ms);
    int wait_minutes(const Times& times, int limit, qint64 now_ms) const;
    bool knows(const QString& client, const QString& email, qint64 now_ms) const;

    const Limits limits_;
    QMutex mutex_;
    QHash<Key, Times> pairs_;
    QHash<QString, Times> clients_;
    QHash<QString, Times> addresses_;
    QHash<Key, qint64> known_;  // when the client last succeeded for the address
};
