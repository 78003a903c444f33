/*
 * Keeps symbol summaries in a list whose positions are their ages: the front is dropped first, the
 * back is the newest. Lookups go through index_of, which compares exactly, so get, peek and put
 * upper-case the key before calling it. get and put change the order; peek and newest only read.
 * dump writes the list front to back and restore replays it through put, so order, key case and
 * capacity hold again after a reload.
 */
#include "shell/command/mru_cache.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "core/settings.h"
#include "core/wire.h"

MruCache MRU;

MruCache::MruCache(int capacity) : capacity_(capacity) {}

int MruCache::index_of(const QString& upper_key) const
{
    // A couple of hundred keys at most: a linear scan is cheaper than keeping an index in step.
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == upper_key) return i;
    return -1;
}

std::optional<SecuritySummary> MruCache::get(const QString& key)
{
    const int i = index_of(key.toUpper());
    if (i < 0) return std::nullopt;
    // [A, B, C] becomes [B, C, A] on a hit for A. The summary is then read from the end, because
    // index i may now name another entry.
    entries_.move(i, entries_.size() - 1);
    return entries_.last().second;
}

std::optional<SecuritySummary> MruCache::peek(const QString& key) const
{
    const int i = index_of(key.toUpper());
    if (i < 0) return std::nullopt;
    return entries_.at(i).second;
}

std::optional<std::pair<QString, SecuritySummary>> MruCache::newest() const
{
    if (entries_.isEmpty()) return std::nullopt;
    return std::make_pair(entries_.last().first, entries_.last().second);
}

void MruCache::put(const QString& key, const SecuritySummary& summary)
{
    const QString upper = key.toUpper();
    const int i = index_of(upper);
    // Taking the old entry out first keeps keys unique, and a full cache that gets a key it
    // already holds drops nothing.
    if (i >= 0) entries_.removeAt(i);
    // With capacity 2, putting C into [A, B] gives [A, B, C] and then [B, C]. The emptiness test
    // in the loop ends it for a negative capacity, which no size can satisfy.
    entries_.append({upper, summary});
    while (entries_.size() > capacity_ && !entries_.isEmpty()) entries_.removeFirst();
}

QList<QString> MruCache::keys() const
{
    QList<QString> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.append(e.first);
    return out;
}

QString MruCache::dump() const
{
    Json list = Json::array();
    for (const auto& e : entries_) {
        Json pair = Json::array();
        pair.push_back(e.first.toStdString());
        pair.push_back(e.second.json());
        list.push_back(std::move(pair));
    }
    // The replace handler turns invalid UTF-8 into a replacement character, where the default
    // handler would throw.
    return QString::fromStdString(list.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace));
}

MruCache& MruCache::restore(const QVariant& stored)
{
    entries_.clear();
    // A setting that was never written arrives as an invalid variant and stops here, with the
    // cache already emptied.
    if (stored.typeId() != QMetaType::QString) return *this;
    const std::string text = stored.toString().toStdString();
    if (text.empty()) return *this;
    const Json list = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!list.is_array()) return *this;  // also the discarded value of text that is not JSON
    for (const Json& element : list) {
        if (!element.is_array() || element.size() != 2) continue;
        const std::optional<QString> key = wire::text(element[0]);
        if (!key || !element[1].is_object()) continue;
        // Going through put applies the capacity and the key rule to stored data too: three pairs
        // read at capacity 2 leave the last two, and of two keys differing only in case the later
        // wins.
        put(*key, SecuritySummary(element[1]));
    }
    return *this;
}

MruCache MruCache::load(const QVariant& stored, int capacity)
{
    MruCache cache(capacity);
    cache.restore(stored);
    return cache;
}

MruCache& MruCache::restore_from_settings(AccountSettings* store)
{
    // Owns a store opened here until the function returns; a store passed in stays the caller's.
    std::unique_ptr<AccountSettings> own;
    if (!store) {
        own = open_qsettings();
        store = own.get();
    }
    return restore(store->value(QString::fromLatin1(MRU_SETTINGS_KEY)));
}

void MruCache::write_to_settings(AccountSettings* store) const
{
    std::unique_ptr<AccountSettings> own;
    if (!store) {
        own = open_qsettings();
        store = own.get();
    }
    store->setValue(QString::fromLatin1(MRU_SETTINGS_KEY), dump());
    store->sync();
}
