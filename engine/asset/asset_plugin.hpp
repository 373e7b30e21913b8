#pragma once
// The asset module in the app: the AssetServer and one Assets<T> store per asset type as
// resources, and each frame (in First) finished loads stored and store events sent as
// AssetEvent<T> messages.

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/base/fatal.hpp"

namespace engine::asset {

struct AssetPluginSettings {
    std::filesystem::path root = "assets";  // the asset root: every asset path is relative to it
    unsigned worker_count = 4;              // loader threads
};

// Per asset type: how the frame's asset system reaches its store in the world.
struct RegisteredAssetTypes {
    struct Entry {
        void (*bind)(ecs::World&, AssetStores&);
        void (*flush)(ecs::World&);  // drops unused assets, sends the store's events as messages
    };
    std::vector<Entry> entries;
};

// Adds the store of T (sharing the server's ids), the AssetEvent<T> message and T's place in
// the frame's asset system. Needs the asset plugin first; a second call for T does nothing.
template <typename T>
void register_asset(app::App& app);

// Stores finished loads, then for every registered type drops the assets whose strong handles
// are gone and sends the store's events as AssetEvent<T> messages. Runs in First.
void update_assets(app::Sys& sys);

// Adds the AssetServer (with the PNG loader), the Image, Mesh and StandardMaterial stores and
// update_assets. Add it with `app.add_plugin("engine::asset", asset_plugin(settings))`.
std::function<void(app::App&)> asset_plugin(AssetPluginSettings settings = {});

template <typename T>
void register_asset(app::App& app) {
    ecs::World& world = app.world();
    if (world.has_resource<Assets<T>>()) {
        return;
    }
    AssetServer* server = world.resource_mut<AssetServer>();
    if (server == nullptr) {
        engine::fatal("register_asset needs the asset plugin first");
    }
    world.insert_resource(Assets<T>(server->allocator<T>()));
    world.add_message<AssetEvent<T>>();
    world.init_resource<RegisteredAssetTypes>().entries.push_back({
        [](ecs::World& w, AssetStores& stores) {
            if (Assets<T>* store = w.resource_mut<Assets<T>>()) {
                stores.bind(*store);
            }
        },
        [](ecs::World& w) {
            Assets<T>* store = w.resource_mut<Assets<T>>();
            if (store == nullptr) {
                return;
            }
            store->collect_dropped();
            for (const AssetEvent<T>& event : store->take_events()) {
                w.write(event);
            }
        },
    });
}

}  // namespace engine::asset
