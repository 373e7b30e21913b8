/*
 * Switches scenes in place: a pending request, taken at the end of a frame, clears out the old
 * scene's entities and systems, publishes the new mode and map, and lets the matching builder fill
 * the world again. Three runners hooked into the engine's own schedules drive the scene's
 * per-frame systems, while the three start-up schedules run once, inside the switch itself. The
 * steps rely on their order, since builders and start-up systems work on what the earlier steps
 * leave behind.
 */
#include "src/core/scene.hpp"

#include <vector>

#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/window/window.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"

namespace brickfire::scene {

namespace {

using engine::ecs::Entity;
using engine::ecs::World;

// Engine-owned entities that outlive every scene whoever spawned them.
bool is_engine_owned(const World& world, Entity entity) {
    return world.has<engine::window::Window>(entity) || world.has<engine::ecs::Observer>(entity);
}

void despawn_scene_roots(World& world) {
    // A copy taken before the loop, because despawning changes which roots exist.
    const std::vector<Entity> roots = engine::ecs::roots(world);
    const auto* persistent = world.resource<PersistentEntities>();
    if (persistent == nullptr) {
        // First switch: what exists now belongs to the program, not to a scene.
        world.insert_resource(PersistentEntities{{roots.begin(), roots.end()}});
        return;
    }
    for (const Entity root : roots) {
        // Only roots are tested, and children go with their root: a window or observer parented to
        // a scene entity is despawned along with it.
        if (!persistent->roots.contains(root) && !is_engine_owned(world, root)) {
            world.despawn_recursive(root);
        }
    }
}

// Removes the schedules whole; add_scene_systems creates them again on demand. Left in place, the
// old scene's systems would keep running beside the new ones.
void drop_scene_schedules(World& world) {
    auto& registry = world.res_mut<engine::app::Schedules>();
    registry.remove<PreStartup>();
    registry.remove<Startup>();
    registry.remove<PostStartup>();
    registry.remove<Update>();
    registry.remove<FixedUpdate>();
    registry.remove<PostUpdate>();
}

// Publishes the mode and sandbox flag of a game (or clears them for the lobby) and the map.
void publish_scene(World& world, const AppState& state) {
    // A game sets or removes both variables, so one without the sandbox flag does not inherit
    // BKFR_NOBOTS from the game before it. Setup matches neither branch and leaves the variables
    // and CurrentMap as they are; the lobby's map is inserted by its own builder.
    if (const Game* game = std::get_if<Game>(&state)) {
        game->mode ? env::set("BKFR_MODE", *game->mode) : env::remove("BKFR_MODE");
        game->sandbox ? env::set("BKFR_NOBOTS", "1") : env::remove("BKFR_NOBOTS");
        world.insert_resource(CurrentMap{game->map});
    } else if (std::holds_alternative<Menu>(state)) {
        env::remove("BKFR_MODE");
        env::remove("BKFR_NOBOTS");
    }
}

// Sets the title and frees the cursor of the primary window, when there is exactly one.
void reset_primary_window(World& world, const std::string& title) {
    using engine::window::PrimaryWindow;
    using engine::window::Window;
    Entity found;
    size_t count = 0;
    for (auto [entity, window] : world.query<Window, engine::ecs::With<PrimaryWindow>>()) {
        found = entity;
        ++count;
    }
    // With no match `found` was never assigned, and with several it holds just the last one, so
    // neither case may go on.
    if (count != 1) {
        return;
    }
    Window* window = world.get_mut<Window>(found);
    window->title = title;
    window->cursor.visible = true;
    window->cursor.grab = engine::window::CursorGrab::None;
}

SceneBuilder builder_of(const SceneBuilders& builders, const AppState& state) {
    if (std::holds_alternative<Setup>(state)) {
        return builders.setup;
    }
    // Whatever is neither Setup nor Menu counts as a game, so a new kind of state needs its own
    // test here.
    return std::holds_alternative<Menu>(state) ? builders.menu : builders.game;
}

template <typename L>
void require_resource(const World& world, std::string_view what) {
    if (!world.has_resource<L>()) {
        engine::fatal("scene switch: the " + std::string(what) + " resource is missing");
    }
}

}  // namespace

std::string scene_title(const AppState& state) {
    if (const Game* game = std::get_if<Game>(&state)) {
        return "Brickfire (Desktop) - " + game->map;
    }
    return std::holds_alternative<Setup>(state) ? "Brickfire (Desktop) - import" : "Brickfire (Desktop)";
}

void run_scene_update(engine::Sys& sys) { engine::app::run_schedule<Update>(sys.world()); }

void run_scene_fixed_update(engine::Sys& sys) { engine::app::run_schedule<FixedUpdate>(sys.world()); }

void run_scene_post_update(engine::Sys& sys) { engine::app::run_schedule<PostUpdate>(sys.world()); }

void apply_scene_request(engine::Sys& sys) {
    std::optional<AppState> request = take_scene_request();
    if (!request) {
        return;
    }
    World& world = sys.world();
    // Checked before the first change, so that a missing resource is reported while the old scene
    // is still whole.
    require_resource<SceneBuilders>(world, "SceneBuilders");
    require_resource<engine::app::Schedules>(world, "schedule registry");
    require_resource<engine::app::VirtualTime>(world, "virtual clock");
    engine::log::get("brickfire::scene")->info("scene: {}", debug_text(*request));

    despawn_scene_roots(world);
    drop_scene_schedules(world);
    // A game left while paused would otherwise hand its stopped clock to the next scene.
    world.res_mut<engine::app::VirtualTime>().unpause();
    publish_scene(world, *request);
    reset_primary_window(world, scene_title(*request));

    // A null builder is allowed and gives a scene with nothing registered; the switch still
    // completes.
    if (SceneBuilder build = builder_of(world.res<SceneBuilders>(), *request)) {
        build(world);
    }
    // These run before the frame ends, so the new scene has finished its start-up when its Update
    // first runs in the next frame.
    engine::app::run_schedule<PreStartup>(world);
    engine::app::run_schedule<Startup>(world);
    engine::app::run_schedule<PostStartup>(world);
}

void scenes_plugin(engine::app::App& app) {
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(run_scene_update));
    app.add_systems<engine::app::FixedUpdate>(BKFR_SYSTEM(run_scene_fixed_update));
    // Scene PostUpdate systems read the frame's final world placement.
    app.add_systems<engine::app::PostUpdate>(
        BKFR_SYSTEM(run_scene_post_update).after<engine::math::TransformSystems>());
    // In Last the old scene is done with its frame, so no scene schedule is removed while one of
    // its own systems is running.
    app.add_systems<engine::app::Last>(BKFR_SYSTEM(apply_scene_request));
}

}  // namespace brickfire::scene
