#pragma once
// Stand-ins for the features of subsystems that do not exist yet, so that the lobby and game
// builders already keep their registration order. Each function stands for one owner and
// registers nothing unless noted; the owner's own registration replaces it. The few types here
// are the ones the application core reads or inserts itself.

#include <cstdint>

#include "engine/ecs/world.hpp"

namespace brickfire::pending {

// ---- player and combat ----

// How the player camera moves: walking with the player, or flying freely.
enum class CameraMode : uint8_t { Walk = 0, Fly = 1 };

// The player's state in a game; health is also the maximum at the start.
struct PlayerVitals {
    float health = 9.0f;
    float spawn_protection = 2.3f;  // seconds
    uint32_t score = 0;
    uint32_t kills = 0;
    float respawn_timer = 0.0f;  // seconds
};

// The set of the game scene's camera systems.
struct CameraSet {};

// Player, weapons, projectiles, hit feedback, beams and explosives. Registers only a first-person
// camera at the map's player spawn point, eye height above it, so that a game shows its map.
void player_and_combat(engine::ecs::World& world);

// Projectiles, explosions, pickups, pause panel and results screen. Registers only the exported
// screens' runtime, which a game scene gets through this registration.
void projectiles(engine::ecs::World& world);

// ---- other owners: nothing registered yet ----

void bots(engine::ecs::World& world);           // bot types, survival waves, monsters
void lobby_screens(engine::ecs::World& world);  // lobby scene, screens, settings window
void armory(engine::ecs::World& world);         // armory screen and weapon preview

// ---- match flow and HUD ----

// True while the pause panel is open.
struct Paused {
    bool value = false;
};

// True once a survival run has ended.
struct MatchOver {
    bool value = false;
};

// Team match, HUD and pause: initialises Paused and MatchOver (false), which the cursor reads.
void match_flow(engine::ecs::World& world);

}  // namespace brickfire::pending
