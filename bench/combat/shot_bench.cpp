// Shots of the player's weapons on the 100,000-triangle sample map with 20 bots (a body and a head
// hit part each) standing on it in front of the player.
//
// BM_ShotgunShot: one 8-pellet shot, the fire system alone, pellets hitting bots and the ground
// (bullet holes, sparks, damage messages). Target: within 50 µs.
// BM_AutomaticFireFrame: a frame of the fire system while the fastest weapon fires without pause
// (a shot every frame in which its interval has run out). Target: within 0.1 ms.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/combat/big_map.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bots/hit_parts.hpp"
#include "src/bots/messages.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/messages.hpp"
#include "src/combat/shots.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/app_core.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/world/burst.hpp"

namespace {

using engine::ecs::Entity;
using engine::math::Transform;
using namespace brickfire;

struct ShotOnly {};  // the schedule holding only the fire system

constexpr int bots = 20;
constexpr double frame_secs = 1.0 / 60.0;

class Range : public bench::BigMap {
public:
    explicit Range(weapons::WeaponDef def, float fire_interval) {
        env::set("BKFR_AUTOFIRE", "1");
        app.insert_resource(engine::window::ButtonInput<engine::window::KeyCode>{});
        app.insert_resource(engine::window::ButtonInput<engine::window::MouseButton>{});
        app.insert_resource(controls::Controls{});
        add_gameplay_messages(app);
        load_map();
        world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
        const float eye_y = ground(0.0f, 0.0f) + 1.7f;
        Transform eye = Transform::from_translation({0.0f, eye_y, 0.0f});
        eye.rotation = glm::angleAxis(-0.12f, glm::vec3(1.0f, 0.0f, 0.0f));
        camera = world().spawn(combat::PlayerCamera{}, eye, engine::math::GlobalTransform::from(eye));
        for (int i = 0; i < bots; ++i) {
            const float angle = -0.5f + static_cast<float>(i) * 0.05f;
            const float distance = 6.0f + static_cast<float>(i % 5) * 3.0f;
            add_bot({distance * std::sin(angle), 0.0f, -distance * std::cos(angle)});
        }
        weapons::WeaponState weapon;
        weapon.name = "Weapon2";
        weapon.def = std::move(def);
        weapon.clip = weapon.def.ammo_in_clip;
        weapon.fire_interval = fire_interval;
        weapons::Loadout loadout;
        loadout.weapons.push_back(std::move(weapon));
        app.insert_resource(std::move(loadout));
        app.add_systems<ShotOnly>(BKFR_SYSTEM(weapons::fire_weapon));
        app.update_with_delta(frame_secs);
    }
    ~Range() { env::remove("BKFR_AUTOFIRE"); }

    // Turns the view to `yaw` (radians), looking a little down, as the mouse would between shots.
    void aim(float yaw) {
        Transform eye = *world().get<Transform>(camera);
        eye.rotation =
            glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(-0.12f, glm::vec3(1.0f, 0.0f, 0.0f));
        *world().get_mut<Transform>(camera) = eye;
        *world().get_mut<engine::math::GlobalTransform>(camera) = engine::math::GlobalTransform::from(eye);
    }

    // One run of the fire system `seconds` after the last, with what a frame does around it:
    // messages age, bullet holes of earlier frames stay until there are too many.
    void fire(double seconds) {
        auto& clock = world().res_mut<engine::app::VirtualTime>();
        clock.delta = seconds;
        clock.elapsed += seconds;
        engine::app::run_schedule<ShotOnly>(world());
        world().update_messages();
    }
    // What one more shot hits: bot parts and world surfaces.
    std::pair<size_t, size_t> one_more_shot(double seconds) {
        clear_holes();
        engine::ecs::MessageCursor<bots::BotDamage> cursor;
        for (const auto& message : world().read(cursor)) (void)message;
        fire(seconds);
        size_t damage = 0;
        for (const auto& message : world().read(cursor)) {
            (void)message;
            ++damage;
        }
        return {damage, static_cast<size_t>(world().query<weapons::Impact>().count())};
    }
    void refill() { world().res_mut<weapons::Loadout>().weapons[0].clip = 1'000'000; }
    void clear_holes() {
        std::vector<Entity> holes;
        for (auto [entity, impact] : world().query<weapons::Impact>()) holes.push_back(entity);
        for (Entity hole : holes) world().despawn(hole);
    }

private:
    Entity camera = Entity::none();

    void add_bot(glm::vec3 at) {
        at.y = ground(at.x, at.z);
        const Entity root = world().spawn(bots::BotMarker{}, Transform::from_translation(at),
                                          engine::math::GlobalTransform::from(Transform::from_translation(at)));
        const auto part = [&](glm::vec3 centre, glm::vec3 half, bool head) {
            const auto placed = Transform::from_translation(at + centre);
            const Entity entity =
                world().spawn(engine::physics::Collider{engine::physics::Cuboid{half}}, placed,
                              engine::math::GlobalTransform::from(placed), engine::physics::RigidBody::Kinematic,
                              engine::physics::CollisionLayers{4, engine::physics::all_layers}, bots::BotPart{root});
            if (head) world().insert(entity, bots::BotHead{});
        };
        part({0.0f, 0.65f, 0.0f}, {0.4f, 0.65f, 0.3f}, false);
        part({0.0f, 1.55f, 0.0f}, {0.25f, 0.25f, 0.25f}, true);
    }
};

void BM_ShotgunShot(benchmark::State& state) {
    Range range(weapons::WeaponDef{.ammo_in_clip = 1'000'000,
                                   .is_shot_gun = 1,
                                   .tek_koof = 4.0f,
                                   .count_shots = 8,
                                   .damage_by_tier = {0.6f},
                                   .damage_range = {0.0f, 10.0f}},
                1.0f);
    int64_t shots = 0;
    for (auto _ : state) {
        // Swept across the bots and the gaps between them to the ground beyond.
        range.aim(0.7f * std::sin(0.37f * static_cast<float>(shots)));
        range.fire(1.0);  // the interval has run out: every run shoots
        if (++shots % 512 == 0) {
            state.PauseTiming();
            range.clear_holes();
            range.refill();
            state.ResumeTiming();
        }
    }
    size_t bot_hits = 0, world_hits = 0;
    for (int i = 0; i < 64; ++i) {
        range.aim(0.7f * std::sin(0.37f * static_cast<float>(i)));
        const auto [bot, world] = range.one_more_shot(1.0);
        bot_hits += bot;
        world_hits += world;
    }
    state.counters["bot_hits_per_shot"] = static_cast<double>(bot_hits) / 64.0;
    state.counters["world_hits_per_shot"] = static_cast<double>(world_hits) / 64.0;
}
BENCHMARK(BM_ShotgunShot)->Unit(benchmark::kMicrosecond);

void BM_AutomaticFireFrame(benchmark::State& state) {
    // The fastest fire: a shot in every 60 Hz frame.
    Range range(weapons::WeaponDef{.ammo_in_clip = 1'000'000,
                                   .tek_koof = 1.0f,
                                   .up_koof_fire = 0.5f,
                                   .down_koof = 3.0f,
                                   .damage_by_tier = {1.1f}},
                static_cast<float>(frame_secs));
    int64_t frames = 0;
    for (auto _ : state) {
        range.fire(frame_secs);
        if (++frames % 4096 == 0) {
            state.PauseTiming();
            range.clear_holes();
            range.refill();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AutomaticFireFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
