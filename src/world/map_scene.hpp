#pragma once
// The map as a game scene puts it into the world: the drawn scene (map.gltf), the collision
// scene (collision.gltf, static triangle meshes that are never drawn) and the primitive colliders,
// triggers and surfaces of colliders.json; then the per-frame upkeep: the collision-ready count,
// hiding collision meshes and removing the campaign teleporter.

#include <cstdint>
#include <string>

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"

namespace brickfire::map {

// Marker on the root entity of the collision scene.
struct CollisionMeshes {};

// What touching a solid primitive collider does to the player and the bots.
enum class Surface : uint8_t { Trampoline = 0, Deadly = 1 };

// On the collider entity of a trigger volume. `triggered` starts false; the gameplay code owns it.
struct Trigger {
    std::string name;  // the collider's name in colliders.json
    bool triggered = false;
};

// Frames in which the collision scene was complete (its meshes had their colliders), saturating.
// Spawners wait for it to be above zero.
struct CollisionReady {
    uint32_t frames = 0;
};

// Game scene Startup: logs "loading maps/<map>/map.gltf" and spawns the root "map <map>" that
// asks for the file's first scene, with AssetDir "maps/<map>".
void spawn_map_scene(engine::app::Sys& sys);

// Game scene Startup: spawns the hidden collision root ("collision meshes") whose meshes become
// static triangle-mesh colliders, then the primitive colliders of colliders.json.
void spawn_map_colliders(engine::app::Sys& sys);

// Game scene Update: one more frame of complete collision, once the collision root exists and
// has given its meshes their colliders.
void update_collision_ready(engine::app::Sys& sys);

// Game scene Update: a mesh that appears below the collision root is hidden.
void hide_collision_meshes(engine::app::Sys& sys);

// Game scene Update: a node of any spawned model whose extras name "got_to_next_level" goes,
// with its descendants.
void remove_campaign_teleporter(engine::app::Sys& sys);

// The map scene's part of a game build: the two Startup spawners, `CollisionReady` set to 0 (so
// nothing waits on the count an earlier game left) and the three Update systems.
void add_map_collision_systems(engine::ecs::World& world);

}  // namespace brickfire::map
