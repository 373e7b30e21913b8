#pragma once
// What a loader hands back besides its main asset: sub-assets (the images, meshes and materials
// of a glTF file) with handles reserved on the loader thread and stored on the main thread.

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/label_book.hpp"

namespace engine::asset {

// One id allocator per asset type, made on first use. Thread-safe. Stores and the loads that
// fill them share these, so ids reserved on any thread never collide.
class HandleAllocators {
public:
    std::shared_ptr<HandleAllocator> get(std::type_index type);
    template <typename T>
    std::shared_ptr<HandleAllocator> get() {
        return get(std::type_index(typeid(T)));
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<HandleAllocator>> allocators_;
};

// Non-owning view of the stores a drain may write into, by asset type.
class AssetStores {
public:
    template <typename T>
    void bind(Assets<T>& store) {
        stores_[std::type_index(typeid(T))] = &store;
    }
    // The bound store of `T`, or null.
    template <typename T>
    Assets<T>* find() const {
        auto it = stores_.find(std::type_index(typeid(T)));
        return it == stores_.end() ? nullptr : static_cast<Assets<T>*>(it->second);
    }

private:
    std::unordered_map<std::type_index, void*> stores_;
};

class LoadContext {
public:
    // Hands a job to an idle loader thread; jobs may start late or never (at shutdown).
    using Submit = std::function<void(std::function<void()>)>;

    // `asset_root`: the folder a loader may read files from (empty: anywhere). `labels`: where
    // requests for the file's labelled sub-assets wait (none: labels get fresh handles). `submit`
    // and `helpers`: how for_each_parallel reaches other loader threads (none: it runs alone).
    explicit LoadContext(std::shared_ptr<HandleAllocators> allocators = std::make_shared<HandleAllocators>(),
                         std::filesystem::path asset_root = {}, std::shared_ptr<LabelBook> labels = nullptr,
                         Submit submit = nullptr, unsigned helpers = 0)
        : allocators_(std::move(allocators)),
          asset_root_(std::move(asset_root)),
          labels_(std::move(labels)),
          submit_(std::move(submit)),
          helpers_(helpers) {}

    const std::filesystem::path& asset_root() const { return asset_root_; }

    // Runs job(i) for every i below `count`, on this thread and on up to `helpers` idle loader
    // threads, and returns once all have run. This thread never waits for a helper to start, so
    // busy loader threads cannot stall it. The first exception a job throws is rethrown here.
    void for_each_parallel(size_t count, const std::function<void(size_t)>& job);

    // Reserves a strong handle for `value`; the value reaches its store at commit().
    template <typename T>
    Handle<T> add(T value) {
        return keep(Handle<T>::reserve(allocators_->get<T>()), std::move(value));
    }
    // As add(value), under `label`: a request for "file#label" as a T gets the same handle.
    template <typename T>
    Handle<T> add_labeled(const std::string& label, T value) {
        if (labels_ == nullptr) {
            return add(std::move(value));
        }
        auto claim = labels_->claim(label, std::type_index(typeid(T)), allocators_->get<T>());
        return keep(Handle<T>::from_strong(std::move(claim.strong)), std::move(value));
    }
    // The sub-asset behind `handle` before commit, or null.
    template <typename T>
    const T* get(const Handle<T>& handle) const {
        for (const Pending& pending : pending_) {
            if (pending.type == typeid(T) && pending.id == handle.id()) {
                return std::any_cast<T>(&pending.value);
            }
        }
        return nullptr;
    }
    size_t size() const { return pending_.size(); }

    // Moves every sub-asset that still has a strong handle into its store (main thread). A type
    // with no bound store is dropped.
    void commit(AssetStores& stores);

private:
    template <typename T>
    Handle<T> keep(Handle<T> handle, T value) {
        pending_.push_back({std::type_index(typeid(T)), handle.id(), handle.watch(), std::any(std::move(value)),
                            [](AssetStores& stores, AssetId id, std::any& stored) {
                                if (Assets<T>* store = stores.find<T>()) {
                                    store->insert(id, std::any_cast<T&&>(std::move(stored)));
                                }
                            }});
        return handle;
    }

    struct Pending {
        std::type_index type;
        AssetId id;
        std::weak_ptr<const StrongRef> watch;
        std::any value;
        void (*insert)(AssetStores&, AssetId, std::any&);
    };

    std::shared_ptr<HandleAllocators> allocators_;
    std::filesystem::path asset_root_;
    std::shared_ptr<LabelBook> labels_;
    Submit submit_;
    unsigned helpers_ = 0;
    std::vector<Pending> pending_;
};

}  // namespace engine::asset
