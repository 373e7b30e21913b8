#pragma once
// Handles name assets by id. A strong handle keeps its asset alive: when the last strong copy
// goes, the id is reported to the store, which drops the asset. A weak handle only names it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine::asset {

// 0 names no asset.
using AssetId = uint64_t;

// Hands out ids for one asset type and collects the ids whose strong handles are all gone.
// Thread-safe: loader threads reserve ids while the main thread uses the store.
class HandleAllocator {
public:
    AssetId reserve() { return next_.fetch_add(1, std::memory_order_relaxed); }
    void release(AssetId id) {
        std::lock_guard lock(mutex_);
        released_.push_back(id);
    }
    // The ids released since the last call, oldest first.
    std::vector<AssetId> take_released() {
        std::lock_guard lock(mutex_);
        return std::exchange(released_, {});
    }

private:
    std::atomic<AssetId> next_{1};
    std::mutex mutex_;
    std::vector<AssetId> released_;
};

// Shared by every strong copy of one handle; its end releases the id.
class StrongRef {
public:
    StrongRef(AssetId id, std::shared_ptr<HandleAllocator> allocator) : id_(id), allocator_(std::move(allocator)) {}
    ~StrongRef() { allocator_->release(id_); }
    StrongRef(const StrongRef&) = delete;
    StrongRef& operator=(const StrongRef&) = delete;
    AssetId id() const { return id_; }

private:
    AssetId id_;
    std::shared_ptr<HandleAllocator> allocator_;
};

template <typename T>
class Handle {
public:
    // The empty handle: names no asset.
    Handle() = default;

    // A new strong handle with a fresh id from `allocator`.
    static Handle reserve(const std::shared_ptr<HandleAllocator>& allocator) {
        return from_strong(std::make_shared<const StrongRef>(allocator->reserve(), allocator));
    }
    // A strong handle sharing `strong` (which must be of this asset type).
    static Handle from_strong(std::shared_ptr<const StrongRef> strong) {
        Handle handle;
        handle.id_ = strong->id();
        handle.strong_ = std::move(strong);
        return handle;
    }
    static Handle weak(AssetId id) {
        Handle handle;
        handle.id_ = id;
        return handle;
    }

    AssetId id() const { return id_; }
    bool is_none() const { return id_ == 0; }
    bool is_strong() const { return strong_ != nullptr; }
    Handle as_weak() const { return weak(id_); }
    // Lets the owner see whether any strong copy is left without keeping one.
    std::weak_ptr<const StrongRef> watch() const { return strong_; }

    // Handles are equal when they name the same asset, strong or not.
    bool operator==(const Handle& other) const { return id_ == other.id_; }

private:
    AssetId id_ = 0;
    std::shared_ptr<const StrongRef> strong_;
};

}  // namespace engine::asset

template <typename T>
struct std::hash<engine::asset::Handle<T>> {
    size_t operator()(const engine::asset::Handle<T>& handle) const { return std::hash<uint64_t>{}(handle.id()); }
};
