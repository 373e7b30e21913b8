/*
 * Puts a map into the world at scene start and looks after its collision while the game runs. One
 * startup system requests the drawn scene; the other spawns a hidden root for the collision scene
 * and then the primitive colliders from JSON. The CollisionMeshes marker on that root links the
 * startup work to the updates: one update finds the root by it to count frames of finished
 * collision, another recognises meshes below it in order to hide them. A map name that is not a
 * single folder name still gets its root entities, but no scene is requested for them.
 */
#include "src/world/map_scene.hpp"

#include <limits>
#include <optional>

#include "engine/asset/asset_server.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/physics/components.hpp"
#include "engine/scene/components.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/asset_settings.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/colliders.hpp"
#include "src/world/map.hpp"

namespace brickfire::map {

namespace {

using engine::ecs::Entity;

// The quoted key, with both double quotes, that marks the installed game's campaign teleporter.
constexpr std::string_view teleporter_key = "\"got_to_next_level\"";

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::map"); }

// The map's folder as an asset path ("maps/<map>"); none when the name is not one folder name,
// so no request can leave the maps folder.
std::optional<std::string> map_asset_folder(std::string_view map) {
    // Used purely as a test; the joined path is thrown away, since asset paths are built as text
    // with forward slashes.
    if (!engine::join_plain("maps", map)) {
        logger()->warn("the map name \"{}\" is not a single folder name; its scene is not loaded", map);
        return std::nullopt;
    }
    return "maps/" + std::string(map);
}

// Spawns the root of the collision scene; its scene is requested only for a usable map name.
void spawn_collision_root(engine::app::Sys& sys, const std::optional<std::string>& folder) {
    // The root is spawned in any case. ColliderConstructorHierarchy asks for colliders on the
    // meshes below it, and its later absence is what update_collision_ready takes as the sign that
    // they are built.
    const Entity root = sys.commands().spawn(
        engine::ecs::Name{"collision meshes"}, engine::math::Transform{}, engine::math::GlobalTransform{},
        engine::math::Visibility::Hidden, engine::math::InheritedVisibility{false},
        engine::physics::ColliderConstructorHierarchy{}, engine::physics::RigidBody::Static, CollisionMeshes{});
    if (folder) {
        auto gltf = sys.res_mut<engine::asset::AssetServer>().load<engine::scene::Gltf>(
            *folder + "/collision.gltf", &asset_settings::collision_mesh_settings);
        sys.commands().insert(root, engine::scene::SceneRoot{std::move(gltf), 0});
    }
}

// Spawns the colliders of the entries; returns the solid and trigger counts.
std::pair<size_t, size_t> spawn_collider_list(engine::ecs::Commands& commands, const std::vector<ColliderDef>& defs) {
    size_t solids = 0;
    size_t triggers = 0;
    for (const ColliderDef& def : defs) {
        // Two layers of outcome: an empty optional means the entry has no shape to spawn and is
        // passed over silently, while an error inside it means a shape that could not be planned
        // and is logged by name.
        std::optional<engine::Result<ShapePlan>> plan = plan_shape(def);
        if (!plan) {
            continue;
        }
        if (!*plan) {
            logger()->warn("collider \"{}\" left out: {}", def.name, plan->error());
            continue;
        }
        // Counted only when spawn_collider reports success, so the totals in the log can be lower
        // than the number of entries in the file.
        if (spawn_collider(commands, def, std::move((*plan)->shape), (*plan)->rotation)) {
            ++(def.trigger ? triggers : solids);
        }
    }
    return {solids, triggers};
}

// Walks up the parents until it meets the marker. The entity's own components are not looked at,
// only those of its ancestors.
bool has_collision_ancestor(const engine::ecs::World& world, Entity entity) {
    for (Entity ancestor : engine::ecs::ancestors(world, entity)) {
        if (world.has<CollisionMeshes>(ancestor)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void spawn_map_scene(engine::app::Sys& sys) {
    const std::string& map = sys.res<CurrentMap>().name;
    const std::string folder = "maps/" + map;
    logger()->info("loading {}", folder + "/map.gltf");
    // The root carries its AssetDir from the start, before any scene is requested, and keeps it
    // even if none is.
    const Entity root = sys.commands().spawn(engine::ecs::Name{"map " + map}, AssetDir{folder});
    // Called for its check and its warning; `folder` already holds the same text.
    if (map_asset_folder(map)) {
        auto gltf = sys.res_mut<engine::asset::AssetServer>().load<engine::scene::Gltf>(folder + "/map.gltf");
        sys.commands().insert(root, engine::scene::SceneRoot{std::move(gltf), 0});
    }
}

void spawn_map_colliders(engine::app::Sys& sys) {
    const std::string& map = sys.res<CurrentMap>().name;
    const std::string& data_dir = sys.res<DataDir>().path;
    // Done before the JSON is read, so the triangle-mesh collision does not depend on
    // colliders.json: a missing or broken file costs only the primitive colliders.
    spawn_collision_root(sys, map_asset_folder(map));
    const std::string path = map_file_text(data_dir, map, "colliders.json");
    const engine::Result<std::string> text = read_map_file(data_dir, map, "colliders.json");
    if (!text) {
        logger()->error("{}: Some({})", path, text.error());
        return;
    }
    const engine::Result<std::vector<ColliderDef>> defs = read_collider_defs(*text);
    if (!defs) {
        logger()->error("{}: None", path);
        return;
    }
    const auto [solids, triggers] = spawn_collider_list(sys.commands(), *defs);
    logger()->info("colliders: {} solid shapes, {} triggers", solids, triggers);
}

void update_collision_ready(engine::app::Sys& sys) {
    bool any = false;
    for (auto [root] : sys.query<engine::ecs::With<CollisionMeshes>>()) {
        // The component is still present, so colliders are still to be made. With several roots, a
        // single unfinished one holds back the count for that frame.
        if (sys.world().has<engine::physics::ColliderConstructorHierarchy>(root)) {
            return;
        }
        any = true;
    }
    // Without a root nothing has been built yet, and an empty query must not pass for finished
    // collision.
    if (!any) {
        return;
    }
    uint32_t& frames = sys.res_mut<CollisionReady>().frames;
    // Stops at the maximum instead of wrapping to 0, which would look to waiting code as if the
    // collision were missing again.
    if (frames < std::numeric_limits<uint32_t>::max()) {
        ++frames;
    }
}

void hide_collision_meshes(engine::app::Sys& sys) {
    // Only newly added meshes are looked at, so the walk up the hierarchy happens once per mesh
    // and not every frame.
    for (auto [mesh] : sys.query<engine::ecs::Added<engine::scene::Mesh3d>>()) {
        if (has_collision_ancestor(sys.world(), mesh)) {
            sys.commands().insert(mesh, engine::math::Visibility::Hidden);
        }
    }
}

void remove_campaign_teleporter(engine::app::Sys& sys) {
    for (auto [node, extras] : sys.query<engine::scene::GltfExtras, engine::ecs::Added<engine::scene::GltfExtras>>()) {
        // A plain text search in the raw extras, with no JSON parsing. The quotes in the key make
        // it match the whole name, so "got_to_next_level_2" is left alone.
        if (extras.value.find(teleporter_key) != std::string::npos) {
            sys.commands().despawn(node);
            logger()->info("campaign teleporter removed");
        }
    }
}

void add_map_collision_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Startup>(
        world, engine::app::group(BKFR_SYSTEM(spawn_map_scene), BKFR_SYSTEM(spawn_map_colliders)));
    // Runs when the systems are added, so the count starts from 0 before the first update of the
    // new scene.
    world.insert_resource(CollisionReady{});
    scene::add_scene_systems<scene::Update>(
        world, engine::app::group(BKFR_SYSTEM(hide_collision_meshes), BKFR_SYSTEM(remove_campaign_teleporter),
                                  BKFR_SYSTEM(update_collision_ready)));
}

}  // namespace brickfire::map
