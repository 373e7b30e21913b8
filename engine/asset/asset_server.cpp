#include "engine/asset/asset_server.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "engine/asset/asset_path.hpp"
#include "engine/asset/worker_pool.hpp"
#include "engine/base/log.hpp"

namespace engine::asset {

namespace {

using StatusKey = std::pair<std::type_index, AssetId>;

// One earlier request, shared by later requests of the same path, type and settings.
struct SharedLoad {
    std::any settings;
    std::weak_ptr<const StrongRef> watch;
};

struct Finished {
    AssetServer::RequestedType type;
    AssetId id;
    std::weak_ptr<const StrongRef> watch;
    std::string path;
    Result<std::any> asset;
    std::optional<LoadContext> context;
    const AssetServer::LoaderEntry* loader;
};

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("engine::asset"); }

// A loader that throws (out of memory on a hostile file, a library error) fails its load only.
Result<std::any> run_loader(const AssetServer::LoaderEntry& loader, const std::filesystem::path& file,
                            const std::any& settings, LoadContext& context) {
    try {
        return loader.load(file, settings, context);
    } catch (const std::exception& error) {
        return Error{fmt::format("the loader failed: {}", error.what())};
    }
}

}  // namespace

struct AssetServer::Impl {
    std::filesystem::path root;
    std::shared_ptr<HandleAllocators> allocators = std::make_shared<HandleAllocators>();
    std::vector<std::unique_ptr<LoaderEntry>> loaders;  // stable addresses for the workers

    mutable std::mutex mutex;
    std::map<StatusKey, LoadStatus> statuses;
    std::map<std::pair<std::type_index, std::string>, std::vector<SharedLoad>> shared;
    std::vector<Finished> finished;
    size_t pending = 0;

    WorkerPool workers;  // last: joined before the state above goes away

    Impl(std::filesystem::path root_folder, unsigned worker_count)
        : root(std::move(root_folder)), workers(worker_count) {}

    const LoaderEntry* loader_for(const std::string& extension) const {
        for (const auto& loader : loaders) {
            if (std::ranges::find(loader->extensions, extension) != loader->extensions.end()) {
                return loader.get();
            }
        }
        return nullptr;
    }

    // Records a request that failed before reaching a loader; drain() reports it.
    std::shared_ptr<const StrongRef> fail_now(const RequestedType& type, std::string path, std::string reason) {
        auto strong = std::make_shared<const StrongRef>(allocators->get(type.type)->reserve(),
                                                        allocators->get(type.type));
        std::lock_guard lock(mutex);
        statuses[{type.type, strong->id()}] = {LoadState::Loading, {}};
        finished.push_back({type, strong->id(), strong, std::move(path), Error{std::move(reason)}, std::nullopt,
                            nullptr});
        ++pending;
        return strong;
    }

    std::any settings_for(const LoaderEntry& loader, const std::string& path, const SettingsAdjustment* adjustment) {
        std::any settings = loader.default_settings();
        if (adjustment == nullptr) {
            return settings;
        }
        if (adjustment->type != loader.settings_type) {
            logger()->error("'{}': the settings function expects {}, which the {} loader does not take; "
                            "loading with the default settings",
                            path, adjustment->expects, loader.asset.name);
            return settings;
        }
        adjustment->apply(loader.settings_address(settings));
        return settings;
    }

    // An alive earlier load of the same path, type and settings; else none.
    std::shared_ptr<const StrongRef> find_shared(const std::vector<SharedLoad>& loads, const LoaderEntry& loader,
                                                 const std::any& settings) const {
        for (const SharedLoad& load : loads) {
            if (loader.same_settings(load.settings, settings)) {
                if (auto strong = load.watch.lock()) {
                    return strong;
                }
            }
        }
        return nullptr;
    }

    void start(const RequestedType& type, const std::shared_ptr<const StrongRef>& strong, ResolvedPath path,
               const LoaderEntry* loader, std::any settings) {
        workers.submit([this, type, id = strong->id(), watch = std::weak_ptr(strong), path = std::move(path), loader,
                        settings = std::move(settings)] {
            LoadContext context(allocators, root);
            Result<std::any> asset = run_loader(*loader, path.full, settings, context);
            std::lock_guard lock(mutex);
            finished.push_back({type, id, watch, path.relative,
                                std::move(asset), std::move(context), loader});
        });
    }
};

AssetServer::AssetServer(std::filesystem::path root, unsigned worker_count)
    : impl_(std::make_unique<Impl>(std::move(root), worker_count)) {}

AssetServer::~AssetServer() = default;
AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&&) noexcept = default;

const std::filesystem::path& AssetServer::root() const { return impl_->root; }

const std::shared_ptr<HandleAllocators>& AssetServer::allocators() const { return impl_->allocators; }

void AssetServer::add_loader(LoaderEntry entry) {
    std::lock_guard lock(impl_->mutex);
    impl_->loaders.push_back(std::make_unique<LoaderEntry>(std::move(entry)));
}

std::shared_ptr<const StrongRef> AssetServer::request(std::string_view path, RequestedType type,
                                                      const SettingsAdjustment* adjustment) {
    Result<ResolvedPath> resolved = resolve_asset_path(impl_->root, path);
    if (!resolved) {
        return impl_->fail_now(type, std::string(path), resolved.error());
    }
    const LoaderEntry* loader = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        loader = impl_->loader_for(resolved->extension);
    }
    if (loader == nullptr) {
        return impl_->fail_now(type, resolved->relative, fmt::format("no loader for '.{}' files", resolved->extension));
    }
    if (loader->asset.type != type.type) {
        return impl_->fail_now(type, resolved->relative,
                               fmt::format("the file loads as {}, not as {}", loader->asset.name, type.name));
    }
    std::any settings = impl_->settings_for(*loader, resolved->relative, adjustment);

    std::lock_guard lock(impl_->mutex);
    auto& loads = impl_->shared[{type.type, resolved->relative}];
    if (auto strong = impl_->find_shared(loads, *loader, settings)) {
        return strong;
    }
    auto allocator = impl_->allocators->get(type.type);
    auto strong = std::make_shared<const StrongRef>(allocator->reserve(), allocator);
    std::erase_if(loads, [](const SharedLoad& load) { return load.watch.expired(); });
    loads.push_back({settings, strong});
    impl_->statuses[{type.type, strong->id()}] = {LoadState::Loading, {}};
    ++impl_->pending;
    impl_->start(type, strong, std::move(resolved).value(), loader, std::move(settings));
    return strong;
}

LoadStatus AssetServer::status(std::type_index type, AssetId id) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->statuses.find({type, id});
    return it == impl_->statuses.end() ? LoadStatus{} : it->second;
}

size_t AssetServer::pending() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending;
}

void AssetServer::drain(AssetStores& stores) {
    std::vector<Finished> finished;
    {
        std::lock_guard lock(impl_->mutex);
        finished = std::exchange(impl_->finished, {});
        impl_->pending -= finished.size();
    }
    for (Finished& done : finished) {
        LoadStatus status{LoadState::Loaded, {}};
        if (!done.asset) {
            logger()->warn("could not load '{}': {}", done.path, done.asset.error());
            status = {LoadState::Failed, done.asset.error()};
            done.type.push_event(stores, AssetEventKind::Failed, done.id);
        } else if (done.watch.expired()) {
            // Every handle went while it loaded: nobody is left to use or drop it.
            std::lock_guard lock(impl_->mutex);
            impl_->statuses.erase({done.type.type, done.id});
            continue;
        } else {
            done.context->commit(stores);
            if (!done.loader->store(stores, done.id, done.asset.value())) {
                logger()->error("loaded '{}' but no {} store is bound; the asset is dropped", done.path,
                                done.type.name);
            }
        }
        std::lock_guard lock(impl_->mutex);
        impl_->statuses[{done.type.type, done.id}] = std::move(status);
    }
}

}  // namespace engine::asset
