#pragma once
// A bounded map of values kept for the whole process, in two generations: a value found in the
// older one moves to the newer; when the newer holds half the limit, the older (what was not
// used since) goes and the newer takes its place. So at most `LIMIT` values are held, and the
// most recently used half always survives.
#include <QCoreApplication>

#include <cstddef>
#include <unordered_map>
#include <utility>

template <typename Key, typename Value, typename Hash, std::size_t LIMIT>
class KeptMap {
public:
    const Value* find(const Key& key)
    {
        if (const auto found = recent_.find(key); found != recent_.end()) return &found->second;
        const auto found = older_.find(key);
        if (found == older_.end()) return nullptr;
        auto node = older_.extract(found);
        return &keep(std::move(node.key()), std::move(node.mapped()));
    }

    const Value& keep(Key key, Value value)
    {
        if (recent_.size() >= LIMIT / 2) {
            older_ = std::move(recent_);
            recent_ = Map();
        }
        return recent_.insert_or_assign(std::move(key), std::move(value)).first->second;
    }

    void clear()
    {
        recent_.clear();
        older_.clear();
    }

    std::size_t size() const { return recent_.size() + older_.size(); }

private:
    using Map = std::unordered_map<Key, Value, Hash>;
    Map recent_;
    Map older_;
};

// The process's one map of type `Map`, emptied as the application object goes (while the fonts
// its keys and values hold are still there).
template <typename Map>
Map& process_kept()
{
    static Map* kept = [] {
        auto* map = new Map;
        qAddPostRoutine([] { process_kept<Map>().clear(); });
        return map;
    }();
    return *kept;
}
