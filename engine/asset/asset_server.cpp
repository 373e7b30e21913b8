/*
 * Loads asset files on worker threads and hands the results to the stores on the thread that calls
 * drain(). A request resolves the path, picks a loader by extension and returns a strong reference
 * at once; a worker then runs the loader and queues a Finished record. drain() takes that queue,
 * stores the values and records the statuses, then settles the requests for labelled sub-assets,
 * which wait for their file's status. One mutex guards the statuses, shared loads, finished
 * records, waits and pending count.
 */
#include "engine/asset/asset_server.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>

#include "engine/asset/asset_path.hpp"
#include "engine/asset/label_book.hpp"
#include "engine/asset/worker_pool.hpp"
#include "engine/base/log.hpp"

namespace engine::asset {

namespace {

using StatusKey = std::pair<std::type_index, AssetId>;

// One earlier request, shared by later requests of the same path, type and settings.
struct SharedLoad {
    // Compared through the loader's same_settings: a request with different settings starts its
    // own load.
    std::any settings;
    // Weak, so remembering a load does not keep its asset alive; once this expires, a new request
    // loads the file again.
    std::weak_ptr<const StrongRef> watch;
    std::shared_ptr<LabelBook> labels;
};

// A started (or shared) load of one file.
struct FileLoad {
    std::shared_ptr<const StrongRef> strong;
    std::shared_ptr<LabelBook> labels;
};

// A request for a labelled sub-asset, settled once its file has loaded.
struct LabelWait {
    AssetServer::RequestedType type;
    AssetId id;
    std::weak_ptr<const StrongRef> watch;
    std::shared_ptr<const StrongRef> file;  // keeps the file loading and loaded until settled
    std::type_index file_type;
    std::string label;
    std::string path;  // "file#label", for messages
};

// "Scene12" -> ("Scene", 12); none without trailing digits.
std::optional<std::pair<std::string_view, size_t>> split_index(std::string_view label) {
    // For "Mesh10" the mark moves back from 6 to 4, which gives the prefix "Mesh" and the index
    // 10.
    size_t digits = label.size();
    while (digits > 0 && label[digits - 1] >= '0' && label[digits - 1] <= '9') {
        --digits;
    }
    size_t index = 0;
    const char* end = label.data() + label.size();
    if (digits == label.size() || std::from_chars(label.data() + digits, end, index).ptr != end) {
        return std::nullopt;
    }
    return std::pair{label.substr(0, digits), index};
}

// What a worker or fail_now() hands to drain(). For a request that never reached a loader, context
// is empty and loader is null; drain() uses neither then, because asset holds an error.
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
        // As an ordinary error the failure still reaches the finished queue, so drain() can report
        // it and lower the pending count.
        return Error{fmt::format("the loader failed: {}", error.what())};
    }
}

}  // namespace

// The state shared by the server's callers and the workers. Queued jobs capture its address, so it
// lives behind a pointer and stays in place when the AssetServer is moved.
struct AssetServer::Impl {
    std::filesystem::path root;
    std::shared_ptr<HandleAllocators> allocators = std::make_shared<HandleAllocators>();
    std::vector<std::unique_ptr<LoaderEntry>> loaders;  // stable addresses for the workers
    std::vector<LabelMaker> label_makers;

    mutable std::mutex mutex;
    // Keyed by type and id together, because ids are reserved from a separate allocator per type.
    std::map<StatusKey, LoadStatus> statuses;
    // A list per key, because one file can be alive under several different settings.
    std::map<std::pair<std::type_index, std::string>, std::vector<SharedLoad>> shared;
    std::vector<Finished> finished;
    std::vector<LabelWait> waits;
    // Requests not settled yet. A labelled request for a file that is not loaded adds two, one for
    // the file and one for the label.
    size_t pending = 0;

    unsigned worker_count;
    WorkerPool workers;  // last: joined before the state above goes away

    Impl(std::filesystem::path root_folder, unsigned workers_wanted)
        : root(std::move(root_folder)), worker_count(workers_wanted), workers(workers_wanted) {}

    // The first registered loader that lists the extension wins. The comparison is exact, so
    // loaders must list extensions the way resolve_asset_path() returns them: lower case, without
    // the dot. The caller holds the mutex.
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
        // A failure gets a real id too, so the caller can look up its status and the Failed event
        // can name it.
        auto strong =
            std::make_shared<const StrongRef>(allocators->get(type.type)->reserve(), allocators->get(type.type));
        std::lock_guard lock(mutex);
        // Loading at first, although the failure is known: the Failed event and status both come
        // from drain(), as for a load that fails on a worker.
        statuses[{type.type, strong->id()}] = {LoadState::Loading, {}};
        finished.push_back(
            {type, strong->id(), strong, std::move(path), Error{std::move(reason)}, std::nullopt, nullptr});
        ++pending;
        return strong;
    }

    std::any settings_for(const LoaderEntry& loader, const std::string& path, const SettingsAdjustment* adjustment) {
        std::any settings = loader.default_settings();
        if (adjustment == nullptr) {
            return settings;
        }
        // The type check has to come before apply(), which edits the loader's own settings value
        // in place.
        if (adjustment->type != loader.settings_type) {
            logger()->error(
                "'{}': the settings function expects {}, which the {} loader does not take; "
                "loading with the default settings",
                path, adjustment->expects, loader.asset.name);
            return settings;
        }
        adjustment->apply(loader.settings_address(settings));
        return settings;
    }

    // An alive earlier load of the same path, type and settings; else none.
    std::optional<FileLoad> find_shared(const std::vector<SharedLoad>& loads, const LoaderEntry& loader,
                                        const std::any& settings) const {
        for (const SharedLoad& load : loads) {
            if (loader.same_settings(load.settings, settings)) {
                // lock() tests the reference and takes ownership in one step, so the asset cannot
                // expire between the check and its use.
                if (auto strong = load.watch.lock()) {
                    return FileLoad{std::move(strong), load.labels};
                }
            }
        }
        return std::nullopt;
    }

    // Starts loading the file as the loader's asset type, or shares the alive load of the same
    // file and settings.
    FileLoad request_file(const LoaderEntry& loader, ResolvedPath path, const SettingsAdjustment* adjustment) {
        // The adjustment runs before the lock is taken, so the mutex is not held during the
        // caller's settings function.
        std::any settings = settings_for(loader, path.relative, adjustment);
        const RequestedType& type = loader.asset;
        // Lookup and insertion share one lock; otherwise two threads asking for the same file
        // could both find nothing and load it twice.
        std::lock_guard lock(mutex);
        auto& loads = shared[{type.type, path.relative}];
        if (auto load = find_shared(loads, loader, settings)) {
            return std::move(*load);
        }
        auto allocator = allocators->get(type.type);
        FileLoad load{std::make_shared<const StrongRef>(allocator->reserve(), allocator),
                      std::make_shared<LabelBook>()};
        // Removes dead entries before adding one, so they do not pile up when a file is dropped
        // and loaded again.
        std::erase_if(loads, [](const SharedLoad& earlier) { return earlier.watch.expired(); });
        loads.push_back({settings, load.strong, load.labels});
        // Status and count are set before the job is submitted, so drain() cannot subtract a
        // result that was never counted.
        statuses[{type.type, load.strong->id()}] = {LoadState::Loading, {}};
        ++pending;
        start(type, load, std::move(path), &loader, std::move(settings));
        return load;
    }

    // The handle of `label` in the file's load; settled by drain() once the file is in.
    std::shared_ptr<const StrongRef> request_label(const RequestedType& type, const LoaderEntry& loader, FileLoad file,
                                                   std::string label, std::string path) {
        LabelBook::Claim claim = file.labels->claim(label, type.type, allocators->get(type.type));
        std::lock_guard lock(mutex);
        // try_emplace leaves an existing status alone: an id that already has one is waiting or
        // settled, and needs no second wait.
        auto [status, added] =
            statuses.try_emplace({type.type, claim.strong->id()}, LoadStatus{LoadState::Loading, {}});
        if (added) {
            waits.push_back({type, claim.strong->id(), claim.strong, std::move(file.strong), loader.asset.type,
                             std::move(label), std::move(path)});
            ++pending;
        }
        return claim.strong;
    }

    // Matches the file's type, the requested type and the label's text before its digits; the
    // first registered match wins.
    const LabelMaker* label_maker(std::type_index file_type, std::type_index sub_type, std::string_view prefix) const {
        for (const LabelMaker& maker : label_makers) {
            if (maker.main == file_type && maker.sub == sub_type && maker.prefix == prefix) {
                return &maker;
            }
        }
        return nullptr;
    }

    // The sub-asset the loader added under the label, or one a label maker builds now.
    Status settle_label(const LabelWait& wait, AssetStores& stores) {
        // drain() commits a file's context before it settles the waits, so a sub-asset added by
        // the loader is found here.
        if (wait.type.stored(stores, wait.id)) {
            return {};
        }
        auto parts = split_index(wait.label);
        // For "Scene12" a maker with the prefix "Scene" gets index 12 and the id the caller
        // already holds. A label without trailing digits has no maker.
        const LabelMaker* maker = parts ? label_maker(wait.file_type, wait.type.type, parts->first) : nullptr;
        if (maker == nullptr) {
            return Error{fmt::format("the file has no {} labelled '{}'", wait.type.name, wait.label)};
        }
        return maker->make(stores, wait.file, parts->second, wait.id);
    }

    // Settles the label requests whose files are in (or failed); the others keep waiting.
    void settle_waits(AssetStores& stores) {
        std::vector<LabelWait> due;
        {
            std::lock_guard lock(mutex);
            // Takes the whole list so the mutex is free during settling: status_of() and
            // finish_label() lock it themselves, and std::mutex is not recursive.
            due = std::exchange(waits, {});
        }
        std::vector<LabelWait> later;
        for (LabelWait& wait : due) {
            // The wait's own strong reference to the file keeps drain() from erasing this status
            // as abandoned.
            const LoadStatus file = status_of({wait.file_type, wait.file->id()});
            if (file.state == LoadState::Loading) {
                later.push_back(std::move(wait));
                continue;
            }
            if (wait.watch.expired()) {
                // Every handle went while the file loaded: nothing would ever drop a value stored now.
                std::lock_guard lock(mutex);
                statuses.erase({wait.type.type, wait.id});
                // The wait was counted when it was queued, so giving it up must lower the count as
                // well.
                --pending;
                continue;
            }
            Status settled = file.state == LoadState::Loaded
                                 ? settle_label(wait, stores)
                                 : Status(Error{fmt::format("the file did not load: {}", file.reason)});
            finish_label(wait, settled, stores);
        }
        std::lock_guard lock(mutex);
        // Appended rather than assigned, because new requests may have queued waits while the
        // mutex was free.
        waits.insert(waits.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    }

    // Publishes the outcome of one label. The event is pushed without the lock; the count and the
    // status then change together under it.
    void finish_label(const LabelWait& wait, const Status& settled, AssetStores& stores) {
        LoadStatus status{LoadState::Loaded, {}};
        if (!settled) {
            logger()->warn("could not load '{}': {}", wait.path, settled.error());
            status = {LoadState::Failed, settled.error()};
        }
        wait.type.push_event(stores, settled ? AssetEventKind::LoadedWithDependencies : AssetEventKind::Failed,
                             wait.id);
        std::lock_guard lock(mutex);
        --pending;
        statuses[{wait.type.type, wait.id}] = std::move(status);
    }

    // Returns a copy, since the map entry may change or vanish once the lock is released. An
    // unknown key gives a default LoadStatus. The caller must not hold the mutex.
    LoadStatus status_of(const StatusKey& key) const {
        std::lock_guard lock(mutex);
        auto it = statuses.find(key);
        return it == statuses.end() ? LoadStatus{} : it->second;
    }

    // Queues the job that runs the loader. The job keeps only a weak reference to the asset, so
    // drain() can tell when nobody wants the result any more, and it owns its path and settings
    // because the request returns without waiting for it.
    void start(const RequestedType& type, const FileLoad& load, ResolvedPath path, const LoaderEntry* loader,
               std::any settings) {
        workers.submit([this, type, id = load.strong->id(), watch = std::weak_ptr(load.strong), labels = load.labels,
                        path = std::move(path), loader, settings = std::move(settings)] {
            // The submit function and worker count let a loader split its work into further jobs
            // on the same pool.
            LoadContext context(
                allocators, root, labels, [this](std::function<void()> job) { workers.submit(std::move(job)); },
                worker_count);
            // The loader runs without the mutex, so loads on several workers do not block each
            // other; only the hand-over below takes it.
            Result<std::any> asset = run_loader(*loader, path.full, settings, context);
            std::lock_guard lock(mutex);
            finished.push_back({type, id, watch, path.relative, std::move(asset), std::move(context), loader});
        });
    }
};

AssetServer::AssetServer(std::filesystem::path root, unsigned worker_count)
    : impl_(std::make_unique<Impl>(std::move(root), worker_count)) {}

// Defaulted here, where Impl is a complete type, as unique_ptr needs in order to delete it.
AssetServer::~AssetServer() = default;
AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&&) noexcept = default;

const std::filesystem::path& AssetServer::root() const { return impl_->root; }

// Applies the same path rules as a load, but splits off no label: a '#' counts as part of the file
// name.
bool AssetServer::file_exists(std::string_view path) const {
    Result<ResolvedPath> resolved = resolve_asset_path(impl_->root, path);
    if (!resolved) {
        logger()->warn("file check refused: {}", resolved.error());
        return false;
    }
    // With an error_code the check does not throw; a missing file, a folder or a file system error
    // gives false.
    std::error_code error;
    return std::filesystem::is_regular_file(resolved->full, error);
}

const std::shared_ptr<HandleAllocators>& AssetServer::allocators() const { return impl_->allocators; }

void AssetServer::add_loader(LoaderEntry entry) {
    std::lock_guard lock(impl_->mutex);
    impl_->loaders.push_back(std::make_unique<LoaderEntry>(std::move(entry)));
}

void AssetServer::add_label_maker(LabelMaker maker) {
    std::lock_guard lock(impl_->mutex);
    impl_->label_makers.push_back(std::move(maker));
}

// Returns a reference even on failure; the reason shows up as a Failed status and event after the
// next drain().
std::shared_ptr<const StrongRef> AssetServer::request(std::string_view path, RequestedType type,
                                                      const SettingsAdjustment* adjustment) {
    const auto [file, label] = split_label(path);
    // For "a.png#" the label is empty but the file part is shorter than the path, which tells a
    // bare '#' from a path without a label.
    if (label.empty() && file.size() != path.size()) {
        return impl_->fail_now(type, std::string(path), fmt::format("asset path '{}' has an empty label", path));
    }
    Result<ResolvedPath> resolved = resolve_asset_path(impl_->root, file);
    if (!resolved) {
        return impl_->fail_now(type, std::string(path), resolved.error());
    }
    const LoaderEntry* loader = nullptr;
    {
        // Locked for the lookup alone, because fail_now() and request_file() take the same mutex
        // again.
        std::lock_guard lock(impl_->mutex);
        loader = impl_->loader_for(resolved->extension);
    }
    if (loader == nullptr) {
        return impl_->fail_now(type, resolved->relative, fmt::format("no loader for '.{}' files", resolved->extension));
    }
    if (!label.empty()) {
        // Must be built before the next statement moves the resolved path away.
        std::string labelled = fmt::format("{}#{}", resolved->relative, label);
        FileLoad load = impl_->request_file(*loader, std::move(resolved).value(), adjustment);
        return impl_->request_label(type, *loader, std::move(load), std::string(label), std::move(labelled));
    }
    // Applies to unlabelled requests only: a label's type may differ from its file's, and those
    // requests returned above.
    if (loader->asset.type != type.type) {
        return impl_->fail_now(type, resolved->relative,
                               fmt::format("the file loads as {}, not as {}", loader->asset.name, type.name));
    }
    return impl_->request_file(*loader, std::move(resolved).value(), adjustment).strong;
}

LoadStatus AssetServer::status(std::type_index type, AssetId id) const { return impl_->status_of({type, id}); }

size_t AssetServer::pending() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending;
}

// Settles what finished since the last call, in the order the results were queued. Files come
// first and labels last, because a label is settled by its file's final status.
void AssetServer::drain(AssetStores& stores) {
    std::vector<Finished> finished;
    {
        std::lock_guard lock(impl_->mutex);
        // Swapping the queue out lets workers add new results while the stores are filled without
        // the lock.
        finished = std::exchange(impl_->finished, {});
        // Lowered for the whole batch, so the abandoned case below leaves the count alone, unlike
        // the one in settle_waits().
        impl_->pending -= finished.size();
    }
    for (Finished& done : finished) {
        LoadStatus status{LoadState::Loaded, {}};
        // Tested before the watch, so a failure is reported even when no handle is left.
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
            // Context and loader are both set here, because only a worker's job queues a record
            // without an error.
            done.context->commit(stores);
            if (!done.loader->store(stores, done.id, done.asset.value())) {
                logger()->error("loaded '{}' but no {} store is bound; the asset is dropped", done.path,
                                done.type.name);
            }
        }
        std::lock_guard lock(impl_->mutex);
        // Written after the store step, so another thread does not read Loaded while the value is
        // still on its way in.
        impl_->statuses[{done.type.type, done.id}] = std::move(status);
    }
    // Needed even when the batch is empty: a label requested from an already loaded file queues a
    // wait but no new Finished record.
    impl_->settle_waits(stores);
}

}  // namespace engine::asset
