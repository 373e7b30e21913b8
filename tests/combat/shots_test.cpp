// Shots of the player's weapons on the real collision world: every message a shot writes, the
// bullet holes it leaves, ammunition, reloads and bloom, and the spread directions pinned to their
// 32-bit formula.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bots/hit_parts.hpp"
#include "src/bots/messages.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/messages.hpp"
#include "src/combat/player.hpp"
#include "src/combat/shots.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/app_core.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/world/burst.hpp"

namespace brickfire::weapons {
namespace {

using engine::ecs::Entity;
using engine::math::Transform;

struct GoldenCase {
    float spread;
    uint32_t i;
    float t;
    glm::vec3 expected;
};

// Worked out from the formula in 32-bit floats with the C library's sinf, cosf and sqrtf.
TEST(SpreadDirection, FollowsItsFormulaToTheLastBit) {
    // The w component comes first in this constructor, so this is no turn and the results are
    // relative to -z.
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    for (const GoldenCase& c : {GoldenCase{4.0f, 0, 1.5f, {-3.554313444e-03f, -1.171700656e-02f, -9.999250770e-01f}},
                                GoldenCase{8.0f, 7, 12.25f, {9.385427088e-02f, -7.324456424e-02f, -9.928880334e-01f}},
                                GoldenCase{1.0f, 3, 0.0f, {1.126507111e-02f, 1.305934973e-02f, -9.998512864e-01f}},
                                GoldenCase{0.0f, 5, 3.0f, {0.0f, 0.0f, -1.0f}}}) {
        // Exact comparison, without a tolerance: the literals carry enough digits to name one
        // 32-bit float each. Reordering the arithmetic or keeping a step in double can change the
        // last bit and fail here.
        EXPECT_EQ(spread_direction(identity, c.spread, c.i, c.t), c.expected) << c.spread << " " << c.i << " " << c.t;
    }
}

TEST(SpreadDirection, ZeroSpreadIsTheCamerasForwardAndABrokenTurnFallsBack) {
    const glm::quat turned = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f)));
    // Computed by another route than the function's own, hence the small tolerance below instead
    // of equality.
    const glm::vec3 forward = glm::normalize(turned * glm::vec3(0.0f, 0.0f, -1.0f));
    const glm::vec3 got = spread_direction(turned, 0.0f, 9, 4.5f);
    EXPECT_NEAR(glm::length(got - forward), 0.0f, 1e-6f);
    // A NaN in w spoils every rotated component. As NaN is unequal to everything, the exact check
    // also proves that none leaks into the result.
    const glm::quat broken(std::nanf(""), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(spread_direction(broken, 3.0f, 0, 1.0f), glm::vec3(0.0f, 0.0f, -1.0f));
}

// Every message of one frame.
struct Fired {
    std::vector<bots::BotDamage> damage;
    std::vector<combat::ShotImpact> impacts;
    std::vector<combat::ShotKick> kicks;
    std::vector<combat::SpawnBeam> beams;
    std::vector<combat::SpawnProjectile> projectiles;
    std::vector<combat::HitMark> marks;
    std::vector<particles::Burst> bursts;
};

// Each frame runs the app once with fire_weapon as the system under test, then collects the
// messages it wrote. A test places boxes and bots, calls arm, then frame, and looks at the
// returned messages and at the loadout, which fire_weapon changes in place. The camera stays at
// height 1.5 looking along -z unless look turns it.
class Shots : public ::testing::Test {
protected:
    Shots() {
        // Stands in for a held trigger, so tests fire without mouse input or a locked cursor. The
        // one test about the trigger removes it again.
        env::set("BKFR_AUTOFIRE", "");
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::physics", engine::physics::physics_plugin);
        app.insert_resource(engine::window::ButtonInput<engine::window::KeyCode>{});
        app.insert_resource(engine::window::ButtonInput<engine::window::MouseButton>{});
        app.insert_resource(controls::Controls{});
        app.insert_resource(engine::asset::Assets<engine::asset::Mesh>{});
        app.insert_resource(engine::asset::Assets<engine::asset::StandardMaterial>{});
        add_gameplay_messages(app);
        // The cursor of this default window is not locked, which is why a plain mouse press does
        // not fire until a test locks it.
        world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
        const Transform eye = Transform::from_translation({0.0f, 1.5f, 0.0f});
        // The global placement is given by hand so that it is already right in the first frame.
        world().spawn(combat::PlayerCamera{}, eye, engine::math::GlobalTransform::from(eye));
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(fire_weapon));
    }
    // Environment variables belong to the whole process, so leaving them set would change the
    // tests that run afterwards.
    ~Shots() override {
        env::remove("BKFR_AUTOFIRE");
        env::remove("BKFR_TRACE_SHOTS");
    }

    engine::ecs::World& world() { return app.world(); }

    // Turns the camera at once, its drawn placement too.
    void look(const glm::quat& rotation) {
        auto camera = world().query<engine::ecs::Mut<Transform>, engine::ecs::With<combat::PlayerCamera>>().single();
        Transform& placed = std::get<1>(*camera);
        placed.rotation = rotation;
        *world().get_mut<engine::math::GlobalTransform>(std::get<0>(*camera)) =
            engine::math::GlobalTransform::from(placed);
    }

    // A static box between two corners, on `layer`.
    Entity box(glm::vec3 low, glm::vec3 high, uint32_t layer = 1) {
        // Cuboid takes half sizes around the centre: corners (-20, -10, -6) and (20, 20, -5) give
        // centre (0, 5, -5.5) and half sizes (20, 15, 0.5).
        const auto placed = Transform::from_translation((low + high) * 0.5f);
        return world().spawn(engine::physics::Collider{engine::physics::Cuboid{(high - low) * 0.5f}}, placed,
                             engine::math::GlobalTransform::from(placed),
                             engine::physics::CollisionLayers{layer, engine::physics::all_layers});
    }
    // A bot standing at (0, 0, z): a body part and a head part on layer 4.
    Entity bot(float z) {
        // The root has no collider. Both parts point back to it, so a hit on either is reported
        // with the root as target. The parts meet at height 1.3, which puts a level shot from 1.5
        // into the head.
        const Entity root = world().spawn(bots::BotMarker{});
        world().insert(box({-0.4f, 0.0f, z - 0.3f}, {0.4f, 1.3f, z + 0.3f}, 4), bots::BotPart{root});
        const Entity head = box({-0.25f, 1.3f, z - 0.25f}, {0.25f, 1.8f, z + 0.25f}, 4);
        world().insert(head, bots::BotPart{root});
        world().insert(head, bots::BotHead{});
        return root;
    }

    void arm(WeaponDef def, std::optional<RocketDef> rocket = std::nullopt) {
        WeaponState weapon;
        weapon.name = "Weapon7";
        // Must read def before it is moved into the weapon below. Melee weapons hold no rounds, so
        // their clip starts at 0.
        weapon.clip = def.is_melee != 0 ? 0 : def.ammo_in_clip;
        weapon.reserve = 10;
        weapon.fire_interval = 0.25f;
        weapon.reload_time = 1.5f;
        weapon.head_coef = 2.0f;
        weapon.def = std::move(def);
        weapon.rocket = std::move(rocket);
        Loadout loadout;
        loadout.weapons.push_back(std::move(weapon));
        // Replaces the whole loadout, so arming again in the middle of a test also drops the
        // cooldown, the bloom and the reload of the weapon before.
        app.insert_resource(std::move(loadout));
    }
    Loadout& loadout() { return world().res_mut<Loadout>(); }
    WeaponState& weapon() { return loadout().weapons.at(0); }

    // One frame of `seconds`; what it wrote.
    Fired frame(double seconds = 1.0 / 60.0) {
        // The default of 1/60 s is shorter than the 0.25 s fire interval, so the frame right after
        // a shot cannot fire again.
        app.update_with_delta(seconds);
        Fired out;
        take(out.damage);
        take(out.impacts);
        take(out.kicks);
        take(out.beams);
        take(out.projectiles);
        take(out.marks);
        take(out.bursts);
        return out;
    }
    size_t holes() { return world().query<Impact>().count(); }

    engine::app::App app;

private:
    template <typename M>
    void take(std::vector<M>& out) {
        // The cursor lives in the fixture between frames, so a frame returns only what is new and
        // not the messages of the one before.
        for (const M& message : world().read(cursor<M>())) out.push_back(message);
    }
    template <typename M>
    engine::ecs::MessageCursor<M>& cursor() {
        // Looked up by type, so each message type may stand in the tuple only once. A new message
        // needs a cursor there, a vector in Fired and a take call in frame.
        return std::get<engine::ecs::MessageCursor<M>>(cursors);
    }
    std::tuple<engine::ecs::MessageCursor<bots::BotDamage>, engine::ecs::MessageCursor<combat::ShotImpact>,
               engine::ecs::MessageCursor<combat::ShotKick>, engine::ecs::MessageCursor<combat::SpawnBeam>,
               engine::ecs::MessageCursor<combat::SpawnProjectile>, engine::ecs::MessageCursor<combat::HitMark>,
               engine::ecs::MessageCursor<particles::Burst>>
        cursors;
};

TEST_F(Shots, AShotgunFiresEightPelletsWithThreeSparksButEightBulletHoles) {
    // Wide enough to catch the whole spread, so the number of holes equals the number of pellets.
    box({-20.0f, -10.0f, -6.0f}, {20.0f, 20.0f, -5.0f});
    arm(WeaponDef{.ammo_in_clip = 6, .is_shot_gun = 1, .tek_koof = 2.0f, .count_shots = 8});
    const Fired shot = frame();
    EXPECT_EQ(shot.impacts.size(), 3u);
    EXPECT_EQ(holes(), 8u);
    for (const auto& impact : shot.impacts) {
        // The face is at z = -5 and the point is moved 0.01 along the normal, towards the shooter.
        EXPECT_NEAR(impact.point.z, -4.99f, 1e-4f) << "a centimetre off the wall";
        EXPECT_EQ(impact.normal, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    ASSERT_EQ(shot.kicks.size(), 1u);
    EXPECT_FLOAT_EQ(shot.kicks[0].degrees, 2.2f) << "pellets kick at least 2.2 degrees";
    EXPECT_TRUE(shot.damage.empty());
    // All eight pellets cost one round together: 6 becomes 5.
    EXPECT_EQ(weapon().clip, 5);
    EXPECT_FLOAT_EQ(loadout().cooldown, 0.25f);
    EXPECT_EQ(loadout().anim_request, "Shoot");
    EXPECT_EQ(frame().impacts.size(), 0u) << "the cooldown holds the next shot";
}

TEST_F(Shots, PelletsDamageTheOwnerOfTheHitPartWithTheHeadFactorAndSlowdown) {
    const Entity target = bot(-6.0f);
    arm(WeaponDef{.ammo_in_clip = 30,
                  .is_slowdown = 1,
                  .slowdown_coeff = 0.01f,
                  .slowdown_time = 0.0f,
                  .damage_by_tier = {2.0f},
                  .damage_range = {0.0f, 0.0f}});
    const Fired shot = frame();  // straight ahead at eye height 1.5: the head
    ASSERT_EQ(shot.damage.size(), 1u);
    EXPECT_EQ(shot.damage[0].target, target);
    // 2 damage times the head factor 2 that arm sets.
    EXPECT_FLOAT_EQ(shot.damage[0].amount, 4.0f);
    // Both slowdown values are raised to a lower limit: the coefficient from 0.01 to 0.05 and the
    // time from 0 to 0.1.
    EXPECT_EQ(shot.damage[0].slow, (std::pair{0.05f, 0.1f}));
    ASSERT_EQ(shot.marks.size(), 1u);
    EXPECT_EQ(shot.marks[0].kind, combat::HitKind::Head);
    EXPECT_EQ(holes(), 0u);
}

TEST_F(Shots, TheRailgunPiercesWallsAndDamagesEachBotOnceWithTheHeadFactor) {
    box({-5.0f, -5.0f, -3.0f}, {5.0f, 5.0f, -2.0f});  // a wall in front of both bots
    const Entity near = bot(-6.0f);
    const Entity far = bot(-12.0f);
    arm(WeaponDef{.ammo_in_clip = 4, .railgun = 1, .damage_by_tier = {6.0f}});
    // One bot whose head and body both stand on the line, beyond the others.
    const Entity both = world().spawn(bots::BotMarker{});
    // The body part stands in front of the head part, so the ray meets the body first. The head
    // factor must still win, and the two hits must merge into one message.
    world().insert(box({-1.0f, -2.0f, -16.5f}, {1.0f, 3.0f, -16.0f}, 4), bots::BotPart{both});
    const Entity both_head = box({-1.0f, -2.0f, -17.5f}, {1.0f, 3.0f, -17.0f}, 4);
    world().insert(both_head, bots::BotPart{both});
    world().insert(both_head, bots::BotHead{});
    // Tilting down by 0.02 rad lowers the line by 2 cm a metre. At the near bot, 5.75 m away, it
    // is at about 1.385, above the 1.3 where the head begins; at the far bot, 11.7 m away, it is
    // at about 1.266, in the body.
    look(glm::angleAxis(-0.02f, glm::vec3(1.0f, 0.0f, 0.0f)));  // the near bot's head, the far bot's body
    const Fired shot = frame();
    // The messages come in order of distance along the line, and the checks by index rely on that.
    ASSERT_EQ(shot.damage.size(), 3u);
    EXPECT_EQ(shot.damage[0].target, near);
    EXPECT_FLOAT_EQ(shot.damage[0].amount, 12.0f);
    EXPECT_EQ(shot.damage[1].target, far);
    EXPECT_FLOAT_EQ(shot.damage[1].amount, 6.0f);
    EXPECT_EQ(shot.damage[2].target, both);
    EXPECT_FLOAT_EQ(shot.damage[2].amount, 12.0f) << "one message, with the head factor";
    for (const auto& d : shot.damage) EXPECT_FALSE(d.slow);
    EXPECT_TRUE(shot.marks.empty());
    ASSERT_EQ(shot.beams.size(), 1u);
    EXPECT_EQ(shot.beams[0].weapon, "Weapon7");
    EXPECT_FALSE(shot.beams[0].life);
    EXPECT_FALSE(shot.beams[0].attach);
    EXPECT_EQ(holes(), 0u) << "the railgun leaves no holes";
}

TEST_F(Shots, TheFreezerDrawsA120MetreBeamWhenNothingIsHitThenFiresItsPellet) {
    arm(WeaponDef{.ammo_in_clip = 50, .freezer = 1});
    const Fired shot = frame();
    ASSERT_EQ(shot.beams.size(), 1u);
    const combat::SpawnBeam& beam = shot.beams[0];
    // The fields of attach are read next, so an absent value has to end the test here.
    ASSERT_TRUE(beam.attach);
    EXPECT_FLOAT_EQ(beam.attach->length, 120.0f);
    EXPECT_EQ(beam.attach->offset, glm::vec3(0.14f, -0.12f, -0.6f));
    EXPECT_FLOAT_EQ(*beam.life, 0.4f);
    // The eye at (0, 1.5, 0) plus the attach offset. The far end is measured from the eye instead,
    // which puts it at z = -120.
    EXPECT_EQ(beam.start, glm::vec3(0.14f, 1.38f, -0.6f));
    EXPECT_NEAR(beam.end.z, -120.0f, 1e-3f);
    EXPECT_TRUE(shot.damage.empty());
}

TEST_F(Shots, ARocketIsLaunchedAsAProjectileAimedAtWhatTheCrosshairMeets) {
    box({-20.0f, -10.0f, -21.0f}, {20.0f, 20.0f, -20.0f});
    // Several values here are chosen to be changed on the way: start force 900 becomes speed 90, a
    // lifetime of 0 becomes 5 s, and the explosion radius 0.5 is raised to 1. The self radius of 2
    // and the impulse values pass through unchanged.
    arm(WeaponDef{.ammo_in_clip = 1,
                  .bazooka = 1,
                  .bazooka_explosion_radius = 0.5f,
                  .bazooka_explosion_radius_self = 2.0f,
                  .bazooka_impulse_radius = 3.0f,
                  .impulse_force_self = 12.0f,
                  .damage_by_tier = {5.0f}},
        RocketDef{.start_force = 900.0f, .use_gravity = 1, .life_time = 0.0f, .model = "rockets/Rocket_1/rocket.gltf"});
    const Fired shot = frame();
    ASSERT_EQ(shot.projectiles.size(), 1u);
    const combat::SpawnProjectile& p = shot.projectiles[0];
    EXPECT_EQ(p.self_damage_radius, 2.0f);
    EXPECT_EQ(std::get<combat::ModelLook>(p.look).path, "rockets/Rocket_1/rocket.gltf");
    EXPECT_EQ(p.origin, glm::vec3(0.0f, 1.35f, -0.8f));
    // The rocket starts 0.15 m below and 0.8 m ahead of the eye, so flying parallel to the view
    // would strike low. It aims at the point where the view line meets the wall, which tilts it
    // slightly upwards.
    const glm::vec3 towards = glm::normalize(glm::vec3(0.0f, 1.5f, -20.0f) - p.origin);
    EXPECT_NEAR(glm::length(p.direction - towards), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.speed, 90.0f);
    EXPECT_FLOAT_EQ(p.lifetime, 5.0f);
    EXPECT_FLOAT_EQ(p.damage, 5.0f);
    EXPECT_FLOAT_EQ(p.radius, 1.0f);
    EXPECT_FLOAT_EQ(p.impulse_radius, 3.0f);
    EXPECT_FLOAT_EQ(p.impulse_force, 12.0f);
    EXPECT_TRUE(p.use_gravity);
    EXPECT_FALSE(p.from_enemy);
    ASSERT_EQ(shot.kicks.size(), 1u);
    EXPECT_FLOAT_EQ(shot.kicks[0].degrees, 2.8f);
    EXPECT_EQ(holes(), 0u);
}

TEST_F(Shots, MeleeReachesThreeMetresOrItsRoundRadiusAndNeverKicks) {
    // The front of the body part is at z = -3.7, beyond a reach of 3 m but within the round radius
    // of 5 m.
    const Entity target = bot(-4.0f);
    arm(WeaponDef{.is_melee = 1});
    Fired swing = frame();
    EXPECT_TRUE(swing.damage.empty()) << "4 m is out of a plain blade's reach";
    EXPECT_TRUE(swing.kicks.empty());
    // Arming anew also clears the cooldown of the first swing; otherwise the second would not
    // happen in the very next frame.
    arm(WeaponDef{.is_melee = 1, .radius_round_melee = 5.0f, .is_round_melee = 1});
    swing = frame();
    // Head and body both lie within the radius, yet the bot gets a single message.
    ASSERT_EQ(swing.damage.size(), 1u);
    EXPECT_EQ(swing.damage[0].target, target);
    EXPECT_TRUE(swing.kicks.empty());
    // A clip of 0 neither blocks a swing nor goes below 0.
    EXPECT_EQ(weapon().clip, 0);
}

TEST_F(Shots, AnEmptyClipStartsTheReloadAndAnEmptyReserveClicksOnlyOnAPress) {
    arm(WeaponDef{.ammo_in_clip = 2});
    weapon().clip = 0;
    Fired shot = frame();
    EXPECT_TRUE(shot.kicks.empty()) << "no shot in the frame the reload starts";
    EXPECT_FLOAT_EQ(loadout().reload_timer, 1.5f);
    EXPECT_EQ(loadout().anim_request, "Reload");
    // Cleared by hand instead of waiting 1.5 s, so the next frame meets an empty clip with no
    // reload running. With the reserve at 0 too, the timer has to stay at 0.
    loadout().reload_timer = 0.0f;
    weapon().reserve = 0;
    shot = frame();
    EXPECT_TRUE(shot.kicks.empty());
    EXPECT_FLOAT_EQ(loadout().reload_timer, 0.0f);
}

TEST_F(Shots, BloomGrowsByEachShotUpToItsCapAndTheShotUsesTheBloomBeforeIt) {
    // No decay, so the growth is exact: the first shot gives 0 + 2 = 2, the second would give 4
    // and is held at 4 - 1 = 3.
    arm(WeaponDef{.ammo_in_clip = 30, .tek_koof = 1.0f, .up_koof_fire = 2.0f, .down_koof = 0.0f});
    frame();
    EXPECT_FLOAT_EQ(weapon().bloom, 2.0f);
    // A frame as long as the fire interval, so the cooldown has run out and a second shot is
    // fired.
    frame(0.25);
    EXPECT_FLOAT_EQ(weapon().bloom, 3.0f) << "capped at 4 - tekKoof";
    // Here the cap would be 4 - 5 = -1; the bloom stays at 0 and does not turn negative.
    arm(WeaponDef{.ammo_in_clip = 30, .tek_koof = 5.0f, .up_koof_fire = 2.0f});
    frame();
    EXPECT_FLOAT_EQ(weapon().bloom, 0.0f);
}

TEST_F(Shots, NothingMovesWhileThePlayerIsDeadOrTheTriggerIsFree) {
    arm(WeaponDef{.ammo_in_clip = 30});
    app.insert_resource(combat::PlayerVitals{.health = 0.0f});
    EXPECT_TRUE(frame().kicks.empty());
    EXPECT_EQ(weapon().clip, 30);
    app.insert_resource(combat::PlayerVitals{});
    env::remove("BKFR_AUTOFIRE");
    EXPECT_TRUE(frame().kicks.empty()) << "trigger not pulled";
    // The button is not released again, so this one press still counts in the last frame, once the
    // cursor is locked.
    world().res_mut<engine::window::ButtonInput<engine::window::MouseButton>>().press(
        engine::window::MouseButton::left());
    EXPECT_TRUE(frame().kicks.empty()) << "the cursor is free";
    auto window = world().query<engine::ecs::Mut<engine::window::Window>>().single();
    std::get<1>(*window).cursor.grab = engine::window::CursorGrab::Locked;
    // None of the earlier frames fired, so no cooldown is running and the shot comes in the first
    // frame that meets all conditions.
    EXPECT_EQ(frame().kicks.size(), 1u);
    EXPECT_EQ(weapon().clip, 29);
}

TEST_F(Shots, TheShotTraceSaysWhatEachPelletHitAndHowCloseItPassedAnUnownedHitPart) {
    engine::log::Capture capture;
    // The level is shared by the whole process and is put back to info right after the frame,
    // before the check, so that later tests do not log at debug.
    engine::log::set_level(engine::log::Level::debug);
    env::set("BKFR_TRACE_SHOTS", "1");
    box({-20.0f, -10.0f, -11.0f}, {20.0f, 20.0f, -10.0f});
    box({0.8f, 1.3f, -5.2f}, {1.2f, 1.7f, -4.8f}, 4);    // an explosive box 1 m beside the line
    // Its centre is only 0.2 m beside the line, nearer than the other box. If it were counted, the
    // trace would report 0.2 and not 1.
    box({0.0f, 1.3f, -12.2f}, {0.4f, 1.7f, -11.8f}, 4);  // beyond the wall: not counted
    arm(WeaponDef{.ammo_in_clip = 30});
    frame();
    engine::log::set_level(engine::log::Level::info);
    EXPECT_TRUE(capture.contains(engine::log::Level::debug, "shot Weapon7: world near 1"));
}

}  // namespace
}  // namespace brickfire::weapons
