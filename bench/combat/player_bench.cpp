// One fixed step of the player's body on the 100,000-triangle sample map (its meshes turned into
// colliders as a map's collision scene is), with 0.4 m steps standing on it every 8 m: the jump
// flag, the automatic walk's input, gravity and jumps, collide-and-slide, the step-up casts where a
// step blocks the body, the surfaces touched and the kill-zone check. The body walks a wide circle
// over the hills and steps, turning as the mouse would turn it. Target: within 30 µs.
//
// BM_PlayerStep runs the player's own systems of a fixed step and a frame (scene FixedUpdate and
// scene Update); BM_PlayerFrame a whole frame of the app with one fixed step in it (physics
// bookkeeping, transforms and interpolation included).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/combat/big_map.hpp"
#include "engine/app/app.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "engine/window/input.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/world/map.hpp"

namespace {

using brickfire::combat::Player;
using engine::ecs::Entity;

constexpr double step_secs = 1.0 / 64.0;
constexpr float map_half = 48.0f;     // the walk stays inside the 100 m map
constexpr float step_spacing = 8.0f;  // m between the 0.4 m steps

class PlayerOnBigMap : public brickfire::bench::BigMap {
public:
    PlayerOnBigMap() {
        app.insert_resource(engine::window::ButtonInput<engine::window::KeyCode>{});
        app.insert_resource(engine::window::ButtonInput<engine::window::MouseButton>{});
        app.insert_resource(brickfire::controls::Controls{});
        app.insert_resource(brickfire::settings::Settings{});
        app.insert_resource(brickfire::combat::CameraMode::Walk);
        app.insert_resource(brickfire::combat::PlayerVitals{});
        app.insert_resource(brickfire::map::MapMarkers{});
        app.add_systems<engine::app::FixedUpdate>(BKFR_SYSTEM(brickfire::scene::run_scene_fixed_update));
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(brickfire::scene::run_scene_update));
        brickfire::combat::add_player_systems(world());
        load_map();
        add_steps();
        brickfire::env::set("BKFR_AUTOWALK", "1");
        brickfire::env::set("BKFR_SPAWN", "0.5," + std::to_string(ground(0.5f, 0.5f) + 1.1f) + ",0.5");
        engine::app::run_schedule<brickfire::scene::Startup>(world());
        brickfire::env::remove("BKFR_SPAWN");
        app.update_with_delta(step_secs);
        root = std::get<0>(*world().query<engine::ecs::With<Player>>().single());
    }
    ~PlayerOnBigMap() { brickfire::env::remove("BKFR_AUTOWALK"); }

    // Turns the body a little, as the mouse would, and brings it back to the middle before it
    // walks off the map.
    void steer() {
        auto& player = *world().get_mut<Player>(root);
        player.yaw += 0.004f;
        const glm::vec3 at = world().get<engine::math::Transform>(root)->translation;
        if (std::abs(at.x) > map_half || std::abs(at.z) > map_half) {
            brickfire::combat::put_player_at(world(), root, {0.5f, ground(0.5f, 0.5f) + 1.1f, 0.5f});
        }
    }

    Entity root = Entity::none();

private:
    // 0.4 m steps of 3 x 3 m on the ground, as a map's boxes stand.
    void add_steps() {
        for (float x = -map_half; x <= map_half; x += step_spacing) {
            for (float z = -map_half; z <= map_half; z += step_spacing) {
                const auto placed = engine::math::Transform::from_translation({x, ground(x, z) + 0.2f, z});
                world().spawn(engine::physics::Collider{engine::physics::Cuboid{{1.5f, 0.2f, 1.5f}}}, placed,
                              engine::math::GlobalTransform::from(placed), engine::physics::RigidBody::Static);
            }
        }
        app.update_with_delta(0.0);
    }
};

void BM_PlayerStep(benchmark::State& state) {
    PlayerOnBigMap game;
    auto& world = game.world();
    size_t grounded = 0;
    for (auto _ : state) {
        game.steer();
        auto& clock = world.res_mut<engine::app::FixedTime>();
        clock.delta = step_secs;
        clock.elapsed += step_secs;  // the automatic walk jumps every 2 s of it
        engine::app::run_schedule<brickfire::scene::FixedUpdate>(world);
        engine::app::run_schedule<brickfire::scene::Update>(world);
        grounded += world.get<Player>(game.root)->grounded ? 1 : 0;
    }
    state.counters["grounded_share"] = static_cast<double>(grounded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayerStep)->Unit(benchmark::kMicrosecond);

void BM_PlayerFrame(benchmark::State& state) {
    PlayerOnBigMap game;
    for (auto _ : state) {
        game.steer();
        game.app.update_with_delta(step_secs);
    }
}
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
