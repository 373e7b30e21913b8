#pragma once
// The store of one asset type: values by id, plus the events of what happened to them since
// the events were last taken (the asset plugin turns them into messages each frame).

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/asset/handle.hpp"

namespace engine::asset {

enum class AssetEventKind {
    Added,                   // a value appeared under the id
    Modified,                // the value was replaced or borrowed mutably
    Removed,                 // the value left the store
    LoadedWithDependencies,  // a load finished and the value, with its sub-assets, is in its store
    Failed,                  // a load failed; the server's load state holds the reason
};

template <typename T>
struct AssetEvent {
    AssetEventKind kind;
    AssetId id;

    bool operator==(const AssetEvent&) const = default;
};

template <typename T>
class Assets {
public:
    explicit Assets(std::shared_ptr<HandleAllocator> allocator = std::make_shared<HandleAllocator>())
        : allocator_(std::move(allocator)) {}

    // Stores `value` under a fresh id and returns its strong handle.
    Handle<T> add(T value) {
        Handle<T> handle = Handle<T>::reserve(allocator_);
        insert(handle.id(), std::move(value));
        return handle;
    }
    // Stores `value` under `id`, replacing what was there (Added, or Modified when replaced).
    void insert(AssetId id, T value) {
        auto [it, added] = values_.insert_or_assign(id, std::move(value));
        events_.push_back({added ? AssetEventKind::Added : AssetEventKind::Modified, id});
    }
    const T* get(AssetId id) const {
        auto it = values_.find(id);
        return it == values_.end() ? nullptr : &it->second;
    }
    const T* get(const Handle<T>& handle) const { return get(handle.id()); }
    // Mutable access; the value counts as modified whether or not it is changed.
    T* get_mut(AssetId id) {
        auto it = values_.find(id);
        if (it == values_.end()) {
            return nullptr;
        }
        events_.push_back({AssetEventKind::Modified, id});
        return &it->second;
    }
    T* get_mut(const Handle<T>& handle) { return get_mut(handle.id()); }
    // Takes the value out of the store; none when it was not there.
    std::optional<T> remove(AssetId id) {
        auto it = values_.find(id);
        if (it == values_.end()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(it->second));
        values_.erase(it);
        events_.push_back({AssetEventKind::Removed, id});
        return value;
    }
    std::optional<T> remove(const Handle<T>& handle) { return remove(handle.id()); }
    bool contains(AssetId id) const { return values_.contains(id); }
    size_t size() const { return values_.size(); }
    // Every (id, value) pair, in no particular order.
    const std::unordered_map<AssetId, T>& values() const { return values_; }

    // Removes the values whose strong handles have all been dropped. Returns how many went.
    size_t collect_dropped() {
        size_t removed = 0;
        for (AssetId id : allocator_->take_released()) {
            removed += remove(id).has_value() ? 1 : 0;
        }
        return removed;
    }

    void push_event(AssetEventKind kind, AssetId id) { events_.push_back({kind, id}); }
    // The events since the last call, in the order they happened.
    std::vector<AssetEvent<T>> take_events() { return std::exchange(events_, {}); }

    const std::shared_ptr<HandleAllocator>& allocator() const { return allocator_; }

private:
    std::shared_ptr<HandleAllocator> allocator_;
    std::unordered_map<AssetId, T> values_;
    std::vector<AssetEvent<T>> events_;
};

}  // namespace engine::asset
