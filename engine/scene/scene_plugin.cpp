/*
 * Connects glTF loading and scene spawning to the app, and stops with a fatal error when the
 * AssetServer resource is not there yet.
 */
#include "engine/scene/scene_plugin.hpp"

#include "engine/asset/asset_plugin.hpp"
#include "engine/base/fatal.hpp"
#include "engine/math/plugin.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "engine/scene/scene_spawner.hpp"

namespace engine::scene {

void scene_plugin(app::App& app) {
    // Fetched as a pointer so that a wrong plugin order gets a clear message before anything is
    // registered.
    asset::AssetServer* server = app.world().resource_mut<asset::AssetServer>();
    if (server == nullptr) {
        engine::fatal("the scene plugin needs the asset plugin first");
    }
    register_gltf_loader(*server);
    asset::register_asset<Gltf>(app);
    asset::register_asset<Scene>(app);
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(spawn_scenes).before<math::TransformSystems>());
}

}  // namespace engine::scene
