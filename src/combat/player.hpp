#pragma once
// The player's body in a game scene: a kinematic capsule moved once per fixed step by
// collide-and-slide (walking where the camera looks, jumping, map gravity, steps, trampolines and
// pushes), its spawn at the map's markers, the player's vital numbers, the death zones that kill
// it and the position trace.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/world.hpp"
#include "src/world/map.hpp"

namespace brickfire::combat {

// On the player's root entity.
struct Player {
    glm::vec3 velocity{0.0f};     // m/s; x and z set each step from the input, y integrated
    glm::vec3 spawn_point{0.0f};  // where death and respawn put the body back
    float yaw = 0.0f;             // heading about +Y, radians; the camera writes it
    glm::vec3 push{0.0f};         // m/s of outside push (trampolines, blasts), decaying
    float push_decay = 5.0f;      // decay rate of `push`, per second
    bool grounded = false;        // stood on walkable ground at the end of the last step
    bool jump_request = false;    // the jump control was held; every step consumes it
    bool deadly_contact = false;  // the last move touched a deadly surface
};

// The player's vital numbers in a game scene.
struct PlayerVitals {
    float health = 9.0f;            // <= 0: dead
    float spawn_protection = 2.3f;  // s; no damage while above 0
    int32_t score = 0;
    int32_t kills = 0;
    float respawn_timer = 0.0f;  // s until the respawn while dead; 0 while alive
};

// Full health, and the protection a spawn gives.
inline constexpr float full_health = 9.0f;
inline constexpr float spawn_protection_secs = 2.3f;

// Collision layer bits of the player's world.
inline constexpr uint32_t solid_layer = 1;
inline constexpr uint32_t player_layer = 8;

// The capsule collider's offset below the root's origin.
inline constexpr float body_offset_y = -0.1f;

// Gives `root` its body collider child: a capsule 1.8 m high, radius 0.4, centred 0.1 m below
// the root, on the player's collision layer.
void add_player_body(engine::ecs::Commands& commands, engine::ecs::Entity root);

// Splits `text` at commas and reads each trimmed piece as a finite 32-bit float; none when any
// piece is not one (an empty text is one empty piece).
std::optional<std::vector<float>> parse_float_list(std::string_view text);

// The positions of the markers whose name starts with "BonusCreationZone", in marker order.
std::vector<glm::vec3> bonus_zone_positions(const std::vector<map::Marker>& markers);

// Where the player spawns on a map with `markers`, before BKFR_SPAWN: the first player spawn
// marker, else the bonus zone nearest the zones' centroid, 1 m up; (0, 5, 0) without either.
glm::vec3 spawn_position(const std::vector<map::Marker>& markers);

// Places the player's root at `position` with zero velocity, without blending the drawn body
// from where it was.
void put_player_at(engine::ecs::World& world, engine::ecs::Entity root, glm::vec3 position);

// Scene Startup: spawns the player's body at its spawn position (BKFR_SPAWN "x,y,z" overrides).
void spawn_player(engine::Sys& sys);

// Scene FixedUpdate: sets the jump request while the jump control is held.
void flag_bound_action(engine::Sys& sys);

// Scene FixedUpdate: one step of the body's movement.
void walk_player(engine::Sys& sys);

// Scene Update: a death zone, a deadly surface or a fall below -200 m kills the player; a dead
// player found there is put back at the spawn point.
void apply_kill_zones(engine::Sys& sys);

// Scene Update: with BKFR_TRACE set, logs the body's position, velocity and ground contact
// every 0.5 s of game time.
void trace_player(engine::Sys& sys);

// spawn_player and apply_view_override, the latter after the player and its camera exist.
engine::app::SystemConfigs player_spawn_systems();
// apply_kill_zones and trace_player, unordered.
engine::app::SystemConfigs player_upkeep_systems();

// The player's registration in a game scene: spawn and start view (Startup), jump flag then
// walking (FixedUpdate), kill zones and trace (Update).
void add_player_systems(engine::ecs::World& world);

}  // namespace brickfire::combat
