/*
 * Builds the asset plugin and its per-frame update, which binds the stores, drains the server into
 * them and then flushes each store.
 */
#include "engine/asset/asset_plugin.hpp"

#include "engine/asset/image.hpp"
#include "engine/asset/image_loader.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"

namespace engine::asset {

void update_assets(app::Sys& sys) {
    ecs::World& world = sys.world();
    AssetServer& server = sys.res_mut<AssetServer>();
    const RegisteredAssetTypes* types = world.resource<RegisteredAssetTypes>();
    if (types == nullptr) {
        return;
    }
    AssetStores stores;
    // Every store is bound before the drain, since settling one file can also reach the stores of
    // its sub-assets' types.
    for (const auto& entry : types->entries) {
        entry.bind(world, stores);
    }
    server.drain(stores);
    for (const auto& entry : types->entries) {
        entry.flush(world);
    }
}

std::function<void(app::App&)> asset_plugin(AssetPluginSettings settings) {
    return [settings](app::App& app) {
        AssetServer server(settings.root, settings.worker_count);
        register_image_loader(server);
        // The server goes in before the register_asset calls, which end in a fatal error without
        // it.
        app.insert_resource(std::move(server));
        register_asset<Image>(app);
        register_asset<Mesh>(app);
        register_asset<StandardMaterial>(app);
        app.add_systems<app::First>(BKFR_SYSTEM(update_assets));
    };
}

}  // namespace engine::asset
