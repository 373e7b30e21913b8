#pragma once
// Loads assets from files under the asset root on worker threads. Requests return a strong
// handle at once; finished loads reach their stores when the main thread calls drain().

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/base/result.hpp"

namespace engine::asset {

enum class LoadState { NotLoaded, Loading, Loaded, Failed };

struct LoadStatus {
    LoadState state = LoadState::NotLoaded;
    std::string reason;  // why it failed; empty otherwise
};

// A per-load settings function: adjusts the loader's default settings of one load. Stateless.
template <typename Settings>
using SettingsFunction = void (*)(Settings&);

// Reads one file into an asset of type A; sub-assets go through the context. Runs on a worker.
template <typename A, typename Settings>
using LoaderFunction = std::function<Result<A>(const std::filesystem::path&, const Settings&, LoadContext&)>;

class AssetServer {
public:
    // `root` is the asset root (the data folder); `worker_count` threads do the loading.
    explicit AssetServer(std::filesystem::path root, unsigned worker_count = 4);
    ~AssetServer();
    AssetServer(AssetServer&&) noexcept;
    AssetServer& operator=(AssetServer&&) noexcept;

    // Makes files with these extensions (lower case, no dot) load into A with settings S.
    template <typename A, typename S>
    void register_loader(std::vector<std::string> extensions, LoaderFunction<A, S> load);

    // Makes "file#{prefix}{i}" of a file that loads as Main load as a Sub, built by `make` from the
    // loaded Main (with its strong handle) and the index i, on the main thread. An error from
    // `make` (no such part) fails that load.
    template <typename Main, typename Sub>
    void register_label(std::string prefix, std::function<Result<Sub>(const Main&, const Handle<Main>&, size_t)> make);

    // Starts loading `path` (relative to the root) as a T with the loader's default settings.
    // The same path and settings while a strong handle is alive give the same asset.
    // "file#label" names a labelled sub-asset: the sub-asset the loader added under that label,
    // or one built by a registered label maker. It shares the one load of the file (with the
    // settings given here) and keeps the file loading until the sub-asset is in its store.
    template <typename T>
    Handle<T> load(std::string_view path) {
        return Handle<T>::from_strong(request(path, requested<T>(), nullptr));
    }
    // As load(path), with the defaults adjusted by `settings_fn`. When the file's loader takes
    // another settings type, the function is not called, an error is logged and the defaults apply.
    template <typename T, typename S>
    Handle<T> load(std::string_view path, SettingsFunction<S> settings_fn);

    template <typename T>
    LoadStatus load_status(const Handle<T>& handle) const {
        return status(std::type_index(typeid(T)), handle.id());
    }
    template <typename T>
    LoadState load_state(const Handle<T>& handle) const {
        return load_status(handle).state;
    }

    // Main thread: stores every finished load (main asset and sub-assets) and pushes its
    // LoadedWithDependencies or Failed event into the store of the requested type.
    void drain(AssetStores& stores);
    // Loads requested and not yet drained.
    size_t pending() const;

    // Stores of T must use this allocator, so loaded and runtime-added assets share one id space.
    template <typename T>
    std::shared_ptr<HandleAllocator> allocator() {
        return allocators()->get<T>();
    }
    const std::filesystem::path& root() const;

    // Whether `path` (relative to the root) names a regular file now. Synchronous; any thread. A
    // path that is refused (absolute, leaving the root) is logged and counts as missing.
    bool file_exists(std::string_view path) const;

    // The erased parts the templates above forward to.
    struct RequestedType {
        std::type_index type;
        std::string_view name;
        void (*push_event)(AssetStores&, AssetEventKind, AssetId);
        bool (*stored)(AssetStores&, AssetId);
    };
    struct SettingsAdjustment {
        std::type_index type;
        std::string_view expects;
        std::function<void(void*)> apply;
    };
    struct LoaderEntry {
        std::vector<std::string> extensions;
        RequestedType asset;
        std::type_index settings_type;
        std::function<std::any()> default_settings;
        std::function<bool(const std::any&, const std::any&)> same_settings;
        std::function<void*(std::any&)> settings_address;
        std::function<Result<std::any>(const std::filesystem::path&, const std::any&, LoadContext&)> load;
        std::function<bool(AssetStores&, AssetId, std::any&)> store;  // false: no store bound
    };
    struct LabelMaker {
        std::type_index main;
        std::type_index sub;
        std::string prefix;
        // Builds sub-asset `index` of the loaded main asset into the store under `id`.
        std::function<Status(AssetStores&, const std::shared_ptr<const StrongRef>& main, size_t index, AssetId id)>
            make;
    };

private:
    template <typename T>
    static RequestedType requested() {
        return {std::type_index(typeid(T)), T::type_name,
                [](AssetStores& stores, AssetEventKind kind, AssetId id) {
                    if (Assets<T>* store = stores.find<T>()) {
                        store->push_event(kind, id);
                    }
                },
                [](AssetStores& stores, AssetId id) {
                    const Assets<T>* store = stores.find<T>();
                    return store != nullptr && store->contains(id);
                }};
    }
    std::shared_ptr<const StrongRef> request(std::string_view path, RequestedType type,
                                             const SettingsAdjustment* adjustment);
    void add_loader(LoaderEntry entry);
    void add_label_maker(LabelMaker maker);
    LoadStatus status(std::type_index type, AssetId id) const;
    const std::shared_ptr<HandleAllocators>& allocators() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

template <typename A, typename S>
void AssetServer::register_loader(std::vector<std::string> extensions, LoaderFunction<A, S> load) {
    add_loader({
        std::move(extensions),
        requested<A>(),
        std::type_index(typeid(S)),
        [] { return std::any(S{}); },
        [](const std::any& a, const std::any& b) { return std::any_cast<const S&>(a) == std::any_cast<const S&>(b); },
        [](std::any& settings) -> void* { return std::any_cast<S>(&settings); },
        [load = std::move(load)](const std::filesystem::path& file, const std::any& settings,
                                 LoadContext& context) -> Result<std::any> {
            Result<A> asset = load(file, std::any_cast<const S&>(settings), context);
            if (!asset) {
                return Error{asset.error()};
            }
            return std::any(std::move(asset).value());
        },
        [](AssetStores& stores, AssetId id, std::any& asset) {
            Assets<A>* store = stores.find<A>();
            if (store == nullptr) {
                return false;
            }
            store->insert(id, std::any_cast<A&&>(std::move(asset)));
            store->push_event(AssetEventKind::LoadedWithDependencies, id);
            return true;
        },
    });
}

template <typename Main, typename Sub>
void AssetServer::register_label(std::string prefix,
                                 std::function<Result<Sub>(const Main&, const Handle<Main>&, size_t)> make) {
    add_label_maker({
        std::type_index(typeid(Main)),
        std::type_index(typeid(Sub)),
        std::move(prefix),
        [make = std::move(make)](AssetStores& stores, const std::shared_ptr<const StrongRef>& main, size_t index,
                                 AssetId id) -> Status {
            const Assets<Main>* mains = stores.find<Main>();
            Assets<Sub>* subs = stores.find<Sub>();
            const Main* loaded = mains != nullptr ? mains->get(main->id()) : nullptr;
            if (loaded == nullptr || subs == nullptr) {
                return Error{"no store is bound for the file or its sub-asset"};
            }
            Result<Sub> sub = make(*loaded, Handle<Main>::from_strong(main), index);
            if (!sub) {
                return Error{sub.error()};
            }
            subs->insert(id, std::move(sub).value());
            return {};
        },
    });
}

template <typename T, typename S>
Handle<T> AssetServer::load(std::string_view path, SettingsFunction<S> settings_fn) {
    SettingsAdjustment adjustment{std::type_index(typeid(S)), S::type_name,
                                  [settings_fn](void* settings) { settings_fn(*static_cast<S*>(settings)); }};
    return Handle<T>::from_strong(request(path, requested<T>(), &adjustment));
}

}  // namespace engine::asset
