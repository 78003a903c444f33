#pragma once
// The symbol cache: an ordered, bounded map from an upper-cased symbol key ("EQNR:OL",
// "AAPL") to the security the server gave for it, oldest first, newest last. One summary may
// stand under several keys. The process keeps one cache, MRU, shared by the main window's
// resolver and HOME, and carries it across runs as JSON text under `mru/symbols`.
//
// The cache itself stores whatever it is given; which keys may be trusted on reading is the
// resolver's identity rule.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

#include "shell/command/security_summary.h"

class AccountSettings;

// The settings key of the stored cache (account-local: never synced, wiped with the account).
inline constexpr char MRU_SETTINGS_KEY[] = "mru/symbols";

class MruCache {
public:
    static constexpr int DEFAULT_CAPACITY = 200;

    explicit MruCache(int capacity = DEFAULT_CAPACITY);

    // The summary under the upper-cased key, or none; a hit becomes the newest entry.
    std::optional<SecuritySummary> get(const QString& key);
    // The summary under the upper-cased key, or none; the order stays as it is.
    std::optional<SecuritySummary> peek(const QString& key) const;
    // The newest (key, summary), or none when empty.
    std::optional<std::pair<QString, SecuritySummary>> newest() const;
    // Stores under the upper-cased key (replacing what was there), makes it the newest, then
    // drops the oldest entries while more than the capacity are held.
    void put(const QString& key, const SecuritySummary& summary);

    int size() const { return static_cast<int>(entries_.size()); }
    int capacity() const { return capacity_; }
    // Keys from oldest to newest.
    QList<QString> keys() const;

    // The stored form: JSON text of [[key, summary], ...] oldest to newest, non-ASCII as \u.
    QString dump() const;
    // Empties this cache, then puts every readable pair of the stored form in stored order.
    // Unreadable parts are skipped; it never fails. Answers this same cache.
    MruCache& restore(const QVariant& stored);
    // A new cache filled the same way.
    static MruCache load(const QVariant& stored, int capacity = DEFAULT_CAPACITY);

    // restore from / write to `mru/symbols` of the settings store (opened when not given);
    // the write syncs the store.
    MruCache& restore_from_settings(AccountSettings* store = nullptr);
    void write_to_settings(AccountSettings* store = nullptr) const;

private:
    int index_of(const QString& upper_key) const;

    int capacity_;
    QList<QPair<QString, SecuritySummary>> entries_;  // oldest first
};

// The one process-wide symbol cache.
extern MruCache MRU;
