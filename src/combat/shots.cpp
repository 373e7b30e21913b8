/*
 * Turns the fire control into shots of the current weapon. fire_weapon runs the cooldown, shot
 * pulse and bloom down, spends a round or starts a reload, and then gathers the camera pose and
 * the weapon's numbers into an Aim. A Shooter built on that Aim sends a rocket, a piercing railgun
 * ray or a set of pellets, to which a freezer adds a beam. Rays start at the eye so that they
 * follow the view, while rockets and beams start at a muzzle offset. Damage, projectiles, beams
 * and camera kick leave as messages; bullet holes and sounds go through commands.
 */
#include "src/combat/shots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/color_space.hpp>
#include <glm/mat3x3.hpp>

#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/base/log.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/render/shapes.hpp"
#include "src/bots/hit_parts.hpp"
#include "src/bots/messages.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/messages.hpp"
#include "src/combat/player.hpp"
#include "src/combat/sound.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/world/burst.hpp"
#include "src/world/particles.hpp"

namespace brickfire::weapons {
namespace {

using engine::ecs::Entity;

constexpr float melee_reach = 3.0f;            // m
constexpr float gun_reach = 300.0f;            // m
constexpr float rocket_aim_reach = 200.0f;     // m
constexpr float railgun_beam_length = 150.0f;  // m
constexpr float freezer_beam_reach = 120.0f;   // m without a hit
constexpr size_t railgun_hits = 64;
// The bits combine solid_layer (1) with the hit parts (4). The player's own layer, 8, is left out,
// so a ray that starts at the eye does not stop at the player's capsule.
constexpr uint32_t world_and_parts = 5;  // collision layers 1 and 4
constexpr uint32_t parts_only = 4;
constexpr uint32_t part_layer = 4;
// The camera looks along -z, so this is 0.14 m right, 0.12 m down and 0.6 m ahead of the eye. Both
// defaults give way to the loadout's `muzzle_offset` when it is set.
constexpr glm::vec3 beam_muzzle{0.14f, -0.12f, -0.6f};  // camera space
constexpr glm::vec3 rocket_muzzle{0.0f, -0.15f, -0.8f};
constexpr float sound_spatial_scale = 0.25f;
constexpr size_t impacts_with_sparks = 3;  // pellets whose world hits send ShotImpact

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::weapons"); }

// Uses floor rather than truncation, so negative input also lands between 0 and 1: -0.3 gives 0.7.
// spread_direction relies on this, because it takes a square root of the result and sines are
// often negative.
float fract(float x) { return x - std::floor(x); }

// The mesh and material every bullet hole shares.
struct ImpactAssets {
    engine::asset::Handle<engine::asset::Mesh> mesh;
    engine::asset::Handle<engine::asset::StandardMaterial> material;
};

// Adds new assets on each call, so fire_weapon calls it once and keeps the handles. The colour is
// written in sRGB and converted, and the material is unlit so that holes look equally dark in
// light and shadow.
ImpactAssets make_impact_assets(engine::ecs::World& world) {
    engine::asset::StandardMaterial material;
    material.base_color = glm::convertSRGBToLinear(glm::vec4(0.05f, 0.05f, 0.05f, 1.0f));
    material.unlit = true;
    return {world.res_mut<engine::asset::Assets<engine::asset::Mesh>>().add(engine::render::uv_sphere(0.04f)),
            world.res_mut<engine::asset::Assets<engine::asset::StandardMaterial>>().add(std::move(material))};
}

// Where the shot starts and how it spreads.
struct Aim {
    glm::vec3 eye{0.0f};  // the camera's world position
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Kept beside `rotation` for a reason: directions need the pure rotation to stay undistorted,
    // while muzzle offsets should also follow the camera's scale.
    glm::mat3 basis{1.0f};  // the camera's rotation and scale
    float spread = 0.0f;    // degrees
    float reach = 0.0f;     // m
    float damage = 1.0f;
    uint32_t pellets = 1;
    // Shared by all pellets of one shot; the pellet index is what sets their directions apart.
    float t = 0.0f;  // the time seed

    glm::vec3 muzzle(glm::vec3 offset) const { return eye + basis * offset; }
};

// Lives for one shot on fire_weapon's stack and holds only references. `weapon` is an element of
// the loadout's vector, so nothing may add or remove weapons while a Shooter exists.
class Shooter {
public:
    Shooter(engine::Sys& sys, Loadout& loadout, WeaponState& weapon, const Aim& aim)
        : sys_(sys),
          loadout_(loadout),
          weapon_(weapon),
          aim_(aim),
          physics_(sys.res<engine::physics::PhysicsWorld>()) {}

    // Finds the point under the view with a ray from the eye, then flies from the muzzle towards
    // that point, so the rocket meets the aim although it starts beside it. Only 30% of the
    // weapon's spread applies. With no hit, the target is a point 200 m ahead.
    void rocket(const RocketDef& rocket) {
        const WeaponDef& d = weapon_.def;
        const glm::vec3 aim = spread_direction(aim_.rotation, 0.3f * aim_.spread, 0, aim_.t);
        const glm::vec3 launch = aim_.muzzle(loadout_.muzzle_offset.value_or(rocket_muzzle));
        const auto hit = cast(aim, rocket_aim_reach, world_and_parts);
        const glm::vec3 target = aim_.eye + aim * (hit ? hit->distance : rocket_aim_reach);
        glm::vec3 direction = target - launch;
        const float length = glm::length(direction);
        // If the target coincides with the launch point there is no direction to normalise, so the
        // view direction is used instead.
        direction = length > 0.0f && std::isfinite(length) ? direction / length : aim;
        combat::SpawnProjectile projectile;
        // A radius of 0 is how the projectile is told to spare the shooter.
        projectile.self_damage_radius = rocket.dont_do_self_damage != 0 ? 0.0f : d.bazooka_explosion_radius_self;
        projectile.look = combat::ModelLook{rocket.model};
        projectile.impulse_radius = d.bazooka_impulse_radius;
        projectile.impulse_force = d.impulse_force_self;
        projectile.origin = launch;
        projectile.direction = direction;
        // This comes to a tenth of `start_force`, but at least 5 m/s: 300 gives 30, while 20 would
        // give 2 and is raised to 5.
        projectile.speed = std::max(rocket.start_force * 0.02f / 0.2f, 5.0f);
        projectile.lifetime = rocket.life_time > 0.0f ? rocket.life_time : 5.0f;
        projectile.damage = aim_.damage;
        projectile.radius = std::max(d.bazooka_explosion_radius, 1.0f);
        projectile.use_gravity = rocket.use_gravity != 0;
        sys_.write(std::move(projectile));
    }

    // The mask holds hit parts only, so walls do not stop this ray and it passes through several
    // bots. At most 64 hits are gathered, counted per part and not per bot.
    void railgun() {
        const glm::vec3 v = spread_direction(aim_.rotation, aim_.spread, 0, aim_.t);
        engine::physics::SpatialFilter filter;
        filter.mask = parts_only;
        struct Struck {
            Entity owner;
            bool head;
        };
        // One entry per bot, so that a ray through several of its parts damages it once. If it
        // crosses the chest and head of one bot and the arm of another, two messages result: the
        // first with damage times `head_coef`, the second with plain damage.
        std::vector<Struck> struck;
        for (const auto& hit : physics_.cast_ray_all(aim_.eye, v, aim_.reach, true, filter, railgun_hits)) {
            const auto* part = sys_.world().get<bots::BotPart>(hit.entity);
            if (part == nullptr) continue;
            const bool head = sys_.world().has<bots::BotHead>(hit.entity);
            const auto seen =
                std::find_if(struck.begin(), struck.end(), [&](const Struck& s) { return s.owner == part->owner; });
            if (seen != struck.end()) {
                // Hits may come in any order, so a head found after another part still upgrades
                // the entry, and a later part does not take the head away.
                seen->head = seen->head || head;
            } else {
                struck.push_back({part->owner, head});
            }
        }
        for (const Struck& s : struck) {
            sys_.write(bots::BotDamage{s.owner, std::nullopt, s.head ? weapon_.head_coef * aim_.damage : aim_.damage});
        }
        // The beam has a fixed length of 150 m from the eye, whatever the ray struck.
        sys_.write(combat::SpawnBeam{weapon_.name, std::nullopt, std::nullopt, aim_.muzzle(beam_offset()),
                                     aim_.eye + railgun_beam_length * v});
    }

    // Only shows the beam and deals no damage; the pellets that fire_weapon sends right after do
    // that. Both use index 0 with the same spread and time, so the beam lies exactly along the
    // first pellet.
    void freezer_beam() {
        const glm::vec3 v = spread_direction(aim_.rotation, aim_.spread, 0, aim_.t);
        const auto hit = cast(v, aim_.reach, world_and_parts);
        // The 120 m limit applies only to a miss. A hit farther away, up to the weapon's reach,
        // keeps its true distance so that the beam ends on the surface.
        const float length = hit ? hit->distance : std::min(aim_.reach, freezer_beam_reach);
        sys_.write(combat::SpawnBeam{weapon_.name, 1.6f * weapon_.fire_interval,
                                     combat::BeamAttach{beam_offset(), length}, aim_.muzzle(beam_offset()),
                                     aim_.eye + v * length});
    }

    // Casts one ray per pellet, and each sends its own damage message, so several pellets can hurt
    // the same bot in one shot.
    void pellets(const ImpactAssets& impacts) {
        const WeaponDef& d = weapon_.def;
        std::optional<std::pair<float, float>> slow;
        // The factor is held between 0.05 and 1 and the time to at least 0.1 s, so a slowdown can
        // neither freeze a bot completely nor speed it up.
        if (d.is_slowdown != 0) {
            slow = std::pair{std::min(1.0f, std::max(0.05f, d.slowdown_coeff)), std::max(d.slowdown_time, 0.1f)};
        }
        for (uint32_t i = 0; i < aim_.pellets; ++i) {
            const glm::vec3 v = spread_direction(aim_.rotation, aim_.spread, i, aim_.t);
            const auto hit = cast(v, aim_.reach, world_and_parts);
            const auto* part = hit ? sys_.world().get<bots::BotPart>(hit->entity) : nullptr;
            if (env::is_set("BKFR_TRACE_SHOTS")) trace(v, hit, part != nullptr);
            if (part != nullptr) {
                // Picks a percentage within `damage_range` from the pellet index and the time, so
                // equal inputs give an equal bonus. The sine is first mapped to 0..1: with a range
                // of 0 to 20 and a sine of 0 the bonus is 10, and the damage is multiplied by 1.1.
                const float bonus = (0.5f * std::sin(3.3f * static_cast<float>(i) + 91.7f * aim_.t) + 0.5f) *
                                        (d.damage_range.y - d.damage_range.x) +
                                    d.damage_range.x;
                float amount = aim_.damage * (1.0f + bonus / 100.0f);
                if (sys_.world().has<bots::BotHead>(hit->entity)) amount = headshot(amount);
                sys_.write(bots::BotDamage{part->owner, slow, amount});
            } else if (hit) {
                // Lifts the mark 1 cm off the surface along its normal. A hit on something in the
                // part layer that has no BotPart ends up here too and is treated like a wall.
                const glm::vec3 point = aim_.eye + v * hit->distance + 0.01f * hit->normal;
                // Limits the messages, not the holes: eight pellets into a wall leave eight holes
                // but send at most three ShotImpact.
                if (i < impacts_with_sparks) sys_.write(combat::ShotImpact{point, hit->normal});
                const auto placed = engine::math::Transform::from_translation(point);
                sys_.commands().spawn(Impact{}, engine::render::Mesh3d{impacts.mesh},
                                      engine::render::MeshMaterial3d{impacts.material}, placed,
                                      engine::math::GlobalTransform::from(placed), engine::math::Visibility::Inherited,
                                      engine::math::InheritedVisibility{});
            }
        }
    }

private:
    glm::vec3 beam_offset() const { return loadout_.muzzle_offset.value_or(beam_muzzle); }

    std::optional<engine::physics::SpatialRayHit> cast(glm::vec3 direction, float reach, uint32_t mask) const {
        engine::physics::SpatialFilter filter;
        filter.mask = mask;
        return physics_.cast_ray(aim_.eye, direction, reach, true, filter);
    }

    // Has side effects besides the factor: it plays a sound and sends a head hit mark, so it must
    // be called once per pellet that struck a head. Without a SoundBank only the sound is skipped.
    float headshot(float amount) {
        logger()->debug("headshot: {} x{}", weapon_.name, weapon_.head_coef);
        if (const auto* bank = sys_.resource<sound::SoundBank>()) {
            sound::play_sound(sys_.commands(), sound::pick_sound(*bank, "player/headShotSound", 0), std::nullopt, 0.8f,
                              sound_spatial_scale);
        }
        sys_.write(combat::HitMark{combat::HitKind::Head});
        return amount * weapon_.head_coef;
    }

    // The shot trace: what the pellet hit, and how close it passed to a hit part that belongs to
    // no bot.
    void trace(glm::vec3 v, const std::optional<engine::physics::SpatialRayHit>& hit, bool bot) {
        // Only parts between the eye and the place where the pellet ended are compared.
        const float end = hit ? hit->distance : aim_.reach;
        // Stays at the largest float when no such part lies along the path, and is then logged as
        // that huge number.
        float near = std::numeric_limits<float>::max();
        for (auto [entity, placed, layers] :
             sys_.query<engine::math::GlobalTransform, engine::physics::CollisionLayers>()) {
            if ((layers.membership & part_layer) == 0 || sys_.world().has<bots::BotPart>(entity)) continue;
            const glm::vec3 offset = placed.translation() - aim_.eye;
            // Projects the part's position onto the ray; what is left over is its sideways
            // distance. For an offset of (3, 0, -4) and a direction of (0, 0, -1), `along` is 4
            // and the distance is 3. This needs `v` to have unit length.
            const float along = glm::dot(offset, v);
            if (along > 0.0f && along < end) near = std::min(near, glm::length(offset - along * v));
        }
        logger()->debug("shot {}: {} near {}", weapon_.name, bot ? "bot" : hit ? "world" : "nothing", near);
    }

    engine::Sys& sys_;
    Loadout& loadout_;
    WeaponState& weapon_;
    const Aim& aim_;
    const engine::physics::PhysicsWorld& physics_;
};

// The index of the smallest (or largest) flash position, the first on ties; none when empty.
std::optional<size_t> extreme_flash(const std::vector<float>& flash_x, bool largest) {
    if (flash_x.empty()) return std::nullopt;
    const auto at =
        largest ? std::max_element(flash_x.begin(), flash_x.end()) : std::min_element(flash_x.begin(), flash_x.end());
    return static_cast<size_t>(at - flash_x.begin());
}

// The barrel of a double-barrelled weapon's next shot, put on its model; then its flash.
void flash_muzzle(engine::Sys& sys, Loadout& loadout, const WeaponState& weapon) {
    if (!loadout.view_model) return;
    const auto& clips = weapon.clip_names;
    const auto named = [&](std::string_view clip) {
        return std::find(clips.begin(), clips.end(), clip) != clips.end();
    };
    // A weapon counts as double-barrelled by its flag, or by its clips when it has "Shoot1" but no
    // plain "Shoot".
    if (weapon.def.is_double_shot != 0 || (named("Shoot1") && !named("Shoot"))) {
        // Flips on each shot: from false it becomes true and picks "Shoot2" with barrel 1, and the
        // next shot picks "Shoot1" with barrel 0.
        const bool old = loadout.shot_toggle;
        loadout.shot_toggle = !old;
        const std::string chosen = old ? "Shoot1" : "Shoot2";
        size_t barrel = loadout.shot_toggle ? 1 : 0;
        const auto first = weapon.shot_sides.find("Shoot1");
        const auto second = weapon.shot_sides.find("Shoot2");
        // The sides are used only if both clips have one and the two differ; otherwise the plain
        // alternation stands. With flashes at x = 0.2 and -0.2, the side "left" takes the smallest
        // x and so barrel 1. An empty flash list also keeps the alternating barrel.
        if (first != weapon.shot_sides.end() && second != weapon.shot_sides.end() && first->second != second->second) {
            const std::string& side = weapon.shot_sides.at(chosen);
            if (side == "left" || side == "right") {
                barrel = extreme_flash(loadout.flash_x, side == "right").value_or(barrel);
            }
        }
        sys.commands().insert(*loadout.view_model, particles::Barrel{barrel});
    }
    sys.write(particles::Burst{*loadout.view_model});
}

}  // namespace

// Gives the same direction for the same arguments, so beams and pellets can be matched. It needs
// no stored random state: two sines are scrambled into an angle around the view axis and a
// distance from it.
glm::vec3 spread_direction(const glm::quat& rotation, float spread_deg, uint32_t i, float t) {
    const float index = static_cast<float>(i);
    const float a = fract(std::sin(78.233f * index + 12.9898f * t) * 43758.547f) * 6.2831855f;
    const float r = fract(std::sin(12.345f * index + 4.1414f * t) * 43758.547f);
    // The square root spreads pellets evenly over the disc instead of crowding them at its centre.
    // With 4 degrees of spread, r = 0.25 gives half of that, 2 degrees, and no pellet leaves the
    // cone.
    const float theta = std::sqrt(r) * spread_deg * 0.017453292f;
    const glm::vec3 local(std::cos(a) * std::sin(theta), std::sin(a) * std::sin(theta), -std::cos(theta));
    const glm::vec3 world = rotation * local;
    const float length = glm::length(world);
    // Written as a negated comparison so that a NaN length is caught as well as zero.
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, -1.0f};
    return world / length;
}

// The order of the checks matters: timers run down before the fire control is read, so they
// recover while the player is not shooting, but they stand still while the player is dead.
void fire_weapon(engine::Sys& sys) {
    // An empty value ends the system, whereas false only blocks firing by hand further down.
    const std::optional<bool> grabbed = combat::cursor_grabbed(sys);
    const auto camera = sys.query<engine::math::GlobalTransform, engine::ecs::With<combat::PlayerCamera>>().single();
    auto* loadout_found = sys.resource_mut<Loadout>();
    if (!grabbed || !camera || loadout_found == nullptr) return;
    const auto* vitals = sys.resource<combat::PlayerVitals>();
    if (vitals != nullptr && vitals->health <= 0.0f) return;
    Loadout& loadout = *loadout_found;
    const auto& clock = sys.res<engine::app::VirtualTime>();
    const float dt = clock.delta_secs();
    loadout.cooldown = std::max(loadout.cooldown - dt, 0.0f);
    // Falls from 1 to 0 in a sixth of a second.
    loadout.shot_pulse = std::max(loadout.shot_pulse - 6.0f * dt, 0.0f);
    if (loadout.current >= loadout.weapons.size()) return;
    WeaponState& weapon = loadout.weapons[loadout.current];
    const WeaponDef& d = weapon.def;
    // Only the weapon in hand recovers its accuracy here; the others keep the bloom they had when
    // put away.
    weapon.bloom = std::max(weapon.bloom - dt * d.down_koof, 0.0f);

    const controls::ActionInput input = controls::action_input(sys);
    // BKFR_AUTOFIRE replaces both conditions, so it fires even when the cursor is not grabbed.
    if (!env::is_set("BKFR_AUTOFIRE") &&
        (!controls::action_pressed(input, controls::ControlAction::Fire) || !*grabbed)) {
        return;
    }
    // Testing the reload timer here also keeps an empty clip from restarting its reload on each
    // run while the control is held.
    if (loadout.cooldown > 0.0f || loadout.reload_timer > 0.0f) return;
    const auto play = [&](const char* key, float volume) {
        const auto found = weapon.sounds.find(key);
        if (found == weapon.sounds.end()) return;
        sound::play_sound(sys.commands(), found->second, std::nullopt, volume, sound_spatial_scale);
    };
    // Melee weapons skip the clip entirely and therefore never reload.
    if (d.is_melee != 0) {
        play("shoot", 0.7f);
    } else if (weapon.clip <= 0) {
        // Only starts the reload; the clip is not filled here, and the run ends without a shot.
        // With no reserve left, the empty click needs a fresh press, so that holding the control
        // does not repeat it.
        if (weapon.reserve > 0) {
            loadout.reload_timer = weapon.reload_time;
            loadout.anim_request = "Reload";
            play("reload", 0.8f);
        } else if (controls::action_just_pressed(input, controls::ControlAction::Fire)) {
            play("empty", 0.8f);
        }
        return;
    } else {
        play("shoot", 0.7f);
        weapon.clip -= 1;
    }

    Aim aim;
    // A shotgun with a count below 2 fires a single pellet, which also protects the unsigned
    // conversion from negative counts.
    aim.pellets = d.is_shot_gun != 0 && d.count_shots >= 2 ? static_cast<uint32_t>(d.count_shots) : 1;
    aim.damage = d.damage_by_tier.empty() ? 1.0f : d.damage_by_tier.front();
    aim.reach = d.is_melee == 0         ? gun_reach
                : d.is_round_melee != 0 ? std::max(d.radius_round_melee, melee_reach)
                                        : melee_reach;
    const float extra = aim.pellets >= 2 ? 4.0f : 0.0f;
    const float bloom = weapon.bloom;
    // The shot uses the bloom from before this increase. The cap keeps base spread plus bloom at 4
    // degrees unless the base alone is larger: with `tek_koof` 1, `up_koof_fire` 0.5 and bloom
    // 2.8, this shot spreads 3.8 and the next bloom is min(3.3, 3) = 3. Several pellets add 4
    // degrees on top.
    weapon.bloom = std::min(d.up_koof_fire + bloom, std::max(4.0f - d.tek_koof, 0.0f));
    aim.spread = extra + (d.tek_koof + bloom);
    loadout.cooldown = weapon.fire_interval;
    loadout.shot_pulse = 1.0f;
    loadout.anim_request = "Shoot";
    if (d.is_melee == 0) {
        // Slower weapons kick harder: an interval of 0.1 s gives 0.61, and 1.5 s gives 2.85, which
        // is cut to 2.5. The floors for shotguns and rockets come after the cut, so a rocket
        // reaches 2.8.
        float kick = std::min(2.5f, std::max(0.45f, 1.6f * weapon.fire_interval + 0.45f));
        if (aim.pellets >= 2) kick = std::max(kick, 2.2f);
        if (weapon.rocket) kick = std::max(kick, 2.8f);
        sys.write(combat::ShotKick{kick});
    }
    flash_muzzle(sys, loadout, weapon);
    // Built on the first shot and kept by the system, so later holes reuse the same mesh and
    // material.
    auto& impacts = sys.local<std::optional<ImpactAssets>>();
    if (!impacts) impacts = make_impact_assets(sys.world());

    const engine::math::GlobalTransform& view = std::get<1>(*camera);
    aim.eye = view.translation();
    aim.rotation = view.to_scale_rotation_translation().rotation;
    aim.basis = glm::mat3(view.matrix);
    aim.t = clock.elapsed_secs();
    Shooter shooter(sys, loadout, weapon, aim);
    // The first match wins, so a rocket definition overrides the railgun flag. Melee has no branch
    // of its own: it goes through pellets with its short reach.
    if (weapon.rocket) {
        shooter.rocket(*weapon.rocket);
    } else if (d.railgun != 0) {
        shooter.railgun();
    } else {
        if (d.freezer != 0) shooter.freezer_beam();
        shooter.pellets(*impacts);
    }
}

}  // namespace brickfire::weapons
