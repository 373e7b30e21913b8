#pragma once
// The scene machinery: six schedules owned by the program that the current scene fills, the
// runners that run them from the engine's schedules, and the switch that rebuilds the world in
// place when a scene is requested.

#include <string_view>
#include <unordered_set>

#include "engine/app/app.hpp"
#include "engine/base/fatal.hpp"
#include "src/core/app_state.hpp"

namespace brickfire::scene {

// The scene schedules: distinct types from the engine's labels of the same names.
struct PreStartup {};
struct Startup {};
struct PostStartup {};
struct Update {};
struct FixedUpdate {};
struct PostUpdate {};

// Builds one scene: registers its systems with `add_scene_systems`, inserts its resources.
using SceneBuilder = void (*)(engine::ecs::World&);

// The builders of the import scene, the lobby and a game.
struct SceneBuilders {
    SceneBuilder setup = nullptr;
    SceneBuilder menu = nullptr;
    SceneBuilder game = nullptr;
};

// Root entities that existed when the first scene switch ran; no switch despawns them.
struct PersistentEntities {
    std::unordered_set<engine::ecs::Entity> roots;
};

// Adds `systems` to the scene schedule L, creating it when missing. The engine's schedule
// registry must exist (a broken invariant otherwise).
template <typename L>
void add_scene_systems(engine::ecs::World& world, engine::app::SystemConfigs systems) {
    auto* registry = world.resource_mut<engine::app::Schedules>();
    if (registry == nullptr) {
        engine::fatal("add_scene_systems: the schedule registry is missing");
    }
    registry->add_systems<L>(std::move(systems));
}

// Run condition: true while the one-byte resource R (an enum of the scene's state) equals `value`;
// false while R is missing.
template <typename R>
requires(sizeof(R) == 1) engine::app::Condition state_byte_equals(R value) {
    return [value](engine::Sys& sys) {
        const R* current = sys.resource<R>();
        return current != nullptr && *current == value;
    };
}

inline constexpr std::string_view scenes_plugin_name = "brickfire::scene::ScenesPlugin";

// The build step of ScenesPlugin: the three runners and `apply_scene_request`. Add it with
// `app.add_plugin(scenes_plugin_name, scenes_plugin)`.
void scenes_plugin(engine::app::App& app);

// Runners: each runs its scene schedule once, when it exists.
void run_scene_update(engine::Sys& sys);
void run_scene_fixed_update(engine::Sys& sys);
void run_scene_post_update(engine::Sys& sys);

// The scene switch, at the end of the frame: takes the pending request and rebuilds the world.
void apply_scene_request(engine::Sys& sys);

// The window title of a scene.
std::string scene_title(const AppState& state);

}  // namespace brickfire::scene
