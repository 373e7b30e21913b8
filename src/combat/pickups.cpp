/*
 * Places pickups at the map's bonus points, lets the player collect them and rewards cleared waves
 * with a coin. Pickup's respawn_timer carries the state between the systems: 0 means ready, and a
 * positive value means taken and hidden until it has run down. Health and ammo return this way,
 * while a coin is removed once taken and goes into the saved wallet. All kinds share one model
 * file, of which each pickup shows just its own node.
 */
#include "src/combat/pickups.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/components.hpp"
#include "src/armory/wallet.hpp"
#include "src/bots/wave.hpp"
#include "src/combat/player.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/map.hpp"

namespace brickfire::pickups {

namespace {

using engine::ecs::Entity;
using engine::ecs::Mut;
using engine::math::Transform;
using engine::math::Visibility;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::pickups"); }

struct KindInfo {
    std::string_view printed;
    std::string_view node;
    // Both the index into PickupAssets::sounds and the number in the file name, so a coin plays
    // pickups/sounds/17.wav.
    size_t sound_slot;
};

// By PickupKind value.
constexpr KindInfo kind_infos[] = {{"Health", "health", 1}, {"Ammo", "ammo", 0}, {"Coin", "Coin", 17}};

// Rows must stay in the order of the enum's values. The remainder keeps an out-of-range value
// inside the table: 3 would read row 0.
const KindInfo& kind_table(PickupKind kind) { return kind_infos[static_cast<size_t>(kind) % std::size(kind_infos)]; }

// Every node name of the pickups model that belongs to some kind of pickup.
constexpr std::string_view kind_nodes[] = {"ammo", "mech", "Coin", "armor", "health", "grenade"};

std::vector<glm::vec3> bonus_points(engine::Sys& sys) {
    const auto* markers = sys.resource<map::MapMarkers>();
    return markers ? combat::bonus_zone_positions(markers->markers) : std::vector<glm::vec3>{};
}

bool model_exists(engine::Sys& sys) {
    const auto* server = sys.resource<engine::asset::AssetServer>();
    return server != nullptr && server->file_exists(pickups_model_path);
}

// Shows only the node of the pickup's own kind once its model scene is in the world.
void hide_other_pickup_models(engine::ecs::World& world, const engine::scene::SceneInstanceReady&, Entity pickup) {
    const auto* own = world.get<Pickup>(pickup);
    if (own == nullptr) return;
    const std::string_view keep = model_node(own->kind);
    for (const Entity node : engine::ecs::descendants_depth_first(world, pickup)) {
        const auto* name = world.get<engine::ecs::Name>(node);
        if (name == nullptr || name->value == keep) continue;
        // Only nodes named after a kind are hidden; unnamed nodes and those with other names stay
        // visible, as they may be part of the kept model.
        if (std::find(std::begin(kind_nodes), std::end(kind_nodes), name->value) != std::end(kind_nodes)) {
            world.insert(node, Visibility::Hidden);
        }
    }
}

void spawn_pickup(engine::Sys& sys, PickupKind kind, glm::vec3 at) {
    auto& server = sys.res_mut<engine::asset::AssetServer>();
    const Transform placed = Transform::from_translation(at);
    // The point is stored in Pickup as well as in the Transform because animate_pickups overwrites
    // the translation and needs a fixed home to bob around. The timer of 0 makes the pickup ready
    // at once.
    const Entity pickup = sys.commands().spawn(
        engine::ecs::Name{"pickup " + std::string(printed_name(kind))},
        engine::scene::SceneRoot{server.load<engine::scene::Gltf>(pickups_model_path)}, Pickup{at, 0.0f, kind}, placed,
        engine::math::GlobalTransform::from(placed), Visibility::Inherited);
    sys.world().observe<engine::scene::SceneInstanceReady>(pickup, &hide_other_pickup_models);
}

// A pickup's effect on the player; false when the player cannot use it and it stays.
bool take(PickupKind kind, combat::PlayerVitals& vitals, weapons::Loadout* loadout) {
    switch (kind) {
        case PickupKind::Health:
            // Written as a negated less-than so that a NaN health is refused as well.
            if (!(vitals.health < combat::full_health)) return false;
            vitals.health = std::min(vitals.health + 4.5f, combat::full_health);
            return true;
        case PickupKind::Ammo: {
            if (loadout == nullptr || loadout->current >= loadout->weapons.size()) return false;
            weapons::WeaponState& weapon = loadout->weapons[loadout->current];
            if (weapon.def.is_melee != 0 || weapon.reserve >= weapon.def.max_ammo) return false;
            // Added in 64 bits so that the sum cannot overflow before it is capped: a reserve of
            // 25 with a clip of 10 and a maximum of 30 gives 35, stored as 30.
            const int64_t filled = int64_t{weapon.reserve} + weapon.def.ammo_in_clip;
            weapon.reserve = static_cast<int32_t>(std::min<int64_t>(filled, weapon.def.max_ammo));
            return true;
        }
        // Nothing changes here; collect_pickups pays the coin into the wallet.
        case PickupKind::Coin: return true;
    }
    return false;
}

}  // namespace

std::string_view printed_name(PickupKind kind) { return kind_table(kind).printed; }
std::string_view model_node(PickupKind kind) { return kind_table(kind).node; }
size_t sound_slot(PickupKind kind) { return kind_table(kind).sound_slot; }

int64_t coins_after_prize(int64_t coins) {
    // The largest value stays as it is instead of overflowing, and a negative balance ends at 0: 4
    // gives 5, while -5 becomes -4 and then 0.
    const int64_t more = coins == std::numeric_limits<int64_t>::max() ? coins : coins + 1;
    return more <= 0 ? 0 : more;
}

void spawn_pickups(engine::Sys& sys) {
    // Without the model neither pickups nor the sound resource are created, which is why
    // collect_pickups checks for PickupAssets.
    if (!model_exists(sys)) return;
    auto& server = sys.res_mut<engine::asset::AssetServer>();
    PickupAssets assets;
    for (size_t i = 0; i < pickup_sound_count; ++i) {
        const std::string path = "pickups/sounds/" + std::to_string(i) + ".wav";
        // A missing sound file leaves its slot at the default, so the later slots keep their
        // numbers.
        if (server.file_exists(path)) assets.sounds[i] = server.load<engine::audio::AudioClip>(path);
    }
    sys.commands().insert_resource(std::move(assets));
    const std::vector<glm::vec3> points = bonus_points(sys);
    for (size_t i = 0; i < points.size(); ++i) {
        spawn_pickup(sys, i % 2 == 0 ? PickupKind::Health : PickupKind::Ammo, points[i]);
    }
    logger()->info("{} pickups", points.size());
}

void animate_pickups(engine::Sys& sys) {
    const auto t = static_cast<float>(sys.res<engine::app::VirtualTime>().elapsed);
    // Angle and bob come from the total elapsed time, not from added steps, so they don't drift
    // and all pickups move in unison. A full turn takes about 4.2 s and a bob about 3.1 s.
    const glm::quat turn = glm::angleAxis(1.5f * t, glm::vec3(0.0f, 1.0f, 0.0f));
    const float bob = 0.15f * std::sin(2.0f * t);
    for (auto [entity, pickup, transform] : sys.query<Pickup, Mut<Transform>>()) {
        transform.rotation = turn;
        transform.translation = pickup.home + glm::vec3(0.0f, bob, 0.0f);
    }
}

void collect_pickups(engine::Sys& sys) {
    auto* vitals = sys.resource_mut<combat::PlayerVitals>();
    const auto player = sys.query<combat::Player, Transform>().single();
    if (vitals == nullptr || !player) return;
    if (vitals->health <= 0.0f) return;
    const glm::vec3 at = std::get<2>(*player).translation;
    auto* loadout = sys.resource_mut<weapons::Loadout>();
    const auto* assets = sys.resource<PickupAssets>();
    for (auto [entity, pickup, transform, visibility] : sys.query<Mut<Pickup>, Transform, Mut<Visibility>>()) {
        if (pickup.respawn_timer > 0.0f || !(glm::distance(transform.translation, at) < pickup_reach)) continue;
        // take comes before the timer and the hiding, so a pickup the player has no use for stays
        // in place for later.
        if (!take(pickup.kind, *vitals, loadout)) continue;
        pickup.respawn_timer = pickup_respawn_secs;
        visibility = Visibility::Hidden;
        if (pickup.kind == PickupKind::Coin) {
            if (auto* wallet = sys.resource_mut<wallet::Wallet>()) {
                wallet->coins = coins_after_prize(wallet->coins);
                wallet::save_wallet(*wallet);
            }
            // A coin does not come back, so its entity is removed; the timer and hiding above
            // matter for the other kinds.
            sys.commands().despawn(entity);
        }
        if (assets != nullptr) {
            sound::play_sound(sys.commands(), assets->sounds[sound_slot(pickup.kind)], std::nullopt, 1.0f, 0.25f);
        }
        logger()->info("picked up {}", printed_name(pickup.kind));
    }
}

void respawn_pickups(engine::Sys& sys) {
    const auto dt = static_cast<float>(sys.res<engine::app::VirtualTime>().delta);
    for (auto [entity, pickup, visibility] : sys.query<Mut<Pickup>, Mut<Visibility>>()) {
        // Skips ready pickups, so only a taken one is made visible again, once, when its timer
        // crosses 0.
        if (!(pickup.respawn_timer > 0.0f)) continue;
        pickup.respawn_timer -= dt;
        if (pickup.respawn_timer <= 0.0f) {
            pickup.respawn_timer = 0.0f;
            visibility = Visibility::Inherited;
        }
    }
}

void award_wave_prize(engine::Sys& sys) {
    const auto* found = sys.resource<bots::Wave>();
    const bots::Wave wave = found ? *found : bots::Wave{};
    // All three are needed: before the first wave number and remaining are both 0, and a running
    // countdown shows that the break between waves has begun.
    const bool cleared = wave.number != 0 && wave.remaining == 0 && wave.next_wave_in > 0.0f;
    // Kept between runs of this system; 0 means that no prize has been given yet.
    uint32_t& last_prize_wave = sys.local<uint32_t>();
    // The cleared state lasts for many frames, so the wave number is what limits it to one prize
    // per wave. BKFR_PRIZE counts only for the first prize, which it grants without a cleared
    // wave.
    if (last_prize_wave != 0) {
        if (!cleared || wave.number == last_prize_wave) return;
    } else if (!cleared && !env::is_set("BKFR_PRIZE")) {
        return;
    }
    // At least 1, or a prize given at wave 0 would leave the marker at 0 and be repeated every
    // frame. Such a prize stands for wave 1, so the next one comes after wave 2. The marker is set
    // before the checks below, so a missing model or map point is not retried for this wave.
    last_prize_wave = std::max<uint32_t>(wave.number, 1);
    // A coin left over from an earlier prize is replaced, so uncollected coins don't pile up.
    for (auto [entity, pickup] : sys.query<Pickup>()) {
        if (pickup.kind == PickupKind::Coin) sys.commands().despawn(entity);
    }
    if (!model_exists(sys)) return;
    const std::vector<glm::vec3> points = bonus_points(sys);
    if (points.empty()) return;
    glm::vec3 sum(0.0f);
    for (const glm::vec3& point : points) sum += point;
    // The check for empty points above keeps this from dividing by 0. Points (0, 0, 0) and (10, 2,
    // 4) put the coin at (5, 1, 2).
    const glm::vec3 middle = sum / static_cast<float>(points.size());
    spawn_pickup(sys, PickupKind::Coin, middle);
    logger()->info("wave prize at [{}, {}, {}]", middle.x, middle.y, middle.z);
}

engine::app::SystemConfigs pickup_systems() {
    return engine::app::group(BKFR_SYSTEM(animate_pickups), BKFR_SYSTEM(collect_pickups), BKFR_SYSTEM(respawn_pickups),
                              BKFR_SYSTEM(award_wave_prize));
}

void add_pickup_systems(engine::ecs::World& world) {
    // The map markers must already be a resource when this runs; without them no health or ammo is
    // placed, and it is not tried again during the scene.
    scene::add_scene_systems<scene::Startup>(world, BKFR_SYSTEM(spawn_pickups));
    scene::add_scene_systems<scene::Update>(world, pickup_systems());
}

}  // namespace brickfire::pickups
