#pragma once
// An ordered map that counts its changes, so that data derived from it can tell when it is stale.
// Every change goes through a member function that moves the revision on; reading does not.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

namespace brickfire::animator {

template <typename Key, typename Value>
class CountedMap {
public:
    using Map = std::map<Key, Value, std::less<>>;
    using value_type = typename Map::value_type;
    using const_iterator = typename Map::const_iterator;

    CountedMap() = default;
    CountedMap(std::initializer_list<value_type> entries) : map_(entries) {}
    explicit CountedMap(Map entries) : map_(std::move(entries)) {}
    CountedMap(const CountedMap&) = default;
    CountedMap(CountedMap&& other) noexcept : map_(std::move(other.map_)), revision_(other.revision_) {
        ++other.revision_;
    }
    // An assigned map takes a revision neither it nor the source had, so what was derived from
    // either is stale.
    CountedMap& operator=(const CountedMap& other) {
        map_ = other.map_;
        revision_ = std::max(revision_, other.revision_) + 1;
        return *this;
    }
    CountedMap& operator=(CountedMap&& other) noexcept {
        map_ = std::move(other.map_);
        revision_ = std::max(revision_, other.revision_) + 1;
        ++other.revision_;
        return *this;
    }

    template <typename K>
    const Value* find(const K& key) const {
        const auto found = map_.find(key);
        return found == map_.end() ? nullptr : &found->second;
    }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    const Map& entries() const { return map_; }
    uint64_t revision() const { return revision_; }

    template <typename V>
    void insert_or_assign(Key key, V&& value) {
        map_.insert_or_assign(std::move(key), std::forward<V>(value));
        ++revision_;
    }
    template <typename K>
    void erase(const K& key) {
        if (const auto found = map_.find(key); found != map_.end()) {
            map_.erase(found);
            ++revision_;
        }
    }
    void clear() {
        map_.clear();
        ++revision_;
    }

private:
    Map map_;
    uint64_t revision_ = 0;
};

}  // namespace brickfire::animator
