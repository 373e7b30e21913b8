#pragma once
// Bonus pickups: health and ammunition boxes standing at the map's bonus markers, spinning and
// bobbing, taken by walking within reach and back 15 s later; and the prize coin placed once per
// cleared survival wave, which adds a coin to the player's wallet.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "src/combat/sound.hpp"

namespace brickfire::pickups {

enum class PickupKind : uint8_t { Health = 0, Ammo = 1, Coin = 2 };

// "Health", "Ammo", "Coin".
std::string_view printed_name(PickupKind kind);
// The node of the pickups model that shows this kind: "health", "ammo", "Coin".
std::string_view model_node(PickupKind kind);
// The slot of PickupAssets::sounds played when this kind is taken: 1, 0, 17.
size_t sound_slot(PickupKind kind);

// On each pickup entity, beside its name, model scene, transform and visibility.
struct Pickup {
    glm::vec3 home{0.0f};        // the spot it stands on
    float respawn_timer = 0.0f;  // s until it is back; 0: available
    PickupKind kind = PickupKind::Health;
};

inline constexpr size_t pickup_sound_count = 18;

// The pickup sounds: slot i holds "pickups/sounds/{i}.wav" when that file exists.
struct PickupAssets {
    std::array<std::optional<sound::ClipHandle>, pickup_sound_count> sounds;
};

// The data folder's pickup model, in which every kind has its node.
inline constexpr std::string_view pickups_model_path = "pickups/pickups.gltf";

// Seconds a taken health or ammunition pickup stays away.
inline constexpr float pickup_respawn_secs = 15.0f;
// Reach of the player, in metres (a pickup exactly this far away is not taken).
inline constexpr float pickup_reach = 2.2f;

// The wallet's coins after a prize coin: one more, saturating at the largest value; a result of
// 0 or less becomes 0.
int64_t coins_after_prize(int64_t coins);

// Scene Startup: without the pickups model does nothing; otherwise inserts PickupAssets and puts
// health and ammunition pickups in turn on the bonus markers ("{} pickups").
void spawn_pickups(engine::Sys& sys);

// Scene Update: every pickup turns 1.5 rad/s about +Y and bobs 0.15 m around its home.
void animate_pickups(engine::Sys& sys);

// Scene Update: the living player takes every available pickup within reach that it can use:
// health up to full, reserve ammunition of the current gun up to its maximum, and coins.
void collect_pickups(engine::Sys& sys);

// Scene Update: taken pickups count down and show again when back.
void respawn_pickups(engine::Sys& sys);

// Scene Update: once per cleared survival wave (or at once with BKFR_PRIZE) replaces the prize
// coin with one at the middle of the bonus markers ("wave prize at [...]").
void award_wave_prize(engine::Sys& sys);

// animate_pickups, collect_pickups, respawn_pickups and award_wave_prize, unordered.
engine::app::SystemConfigs pickup_systems();

// spawn_pickups in the scene Startup, pickup_systems in the scene Update.
void add_pickup_systems(engine::ecs::World& world);

}  // namespace brickfire::pickups
