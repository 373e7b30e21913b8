// A game scene on the sample arena, from the scene request to the first frame whose collision is
// complete (map and collision scenes loaded and spawned, every collider in the physics world).
// Target: under 300 ms.

#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/math/plugin.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/scene.hpp"
#include "src/world/map_scene.hpp"

namespace {

void build_game(engine::ecs::World& world) { brickfire::map::add_map_collision_systems(world); }

void BM_ArenaUntilCollisionReady(benchmark::State& state) {
    engine::app::App app;
    app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 4}));
    app.add_plugin("engine::math", engine::math::math_plugin);
    app.add_plugin("engine::scene", engine::scene::scene_plugin);
    app.add_plugin("engine::physics", engine::physics::physics_plugin);
    app.insert_resource(brickfire::DataDir{BKFR_SAMPLE_DATA});
    app.insert_resource(brickfire::CurrentMap{"lobby"});
    app.insert_resource(brickfire::scene::SceneBuilders{nullptr, nullptr, build_game});
    app.add_plugin(brickfire::scene::scenes_plugin_name, brickfire::scene::scenes_plugin);
    size_t frames = 0;
    for (auto _ : state) {
        brickfire::scene::request_scene(brickfire::scene::Game{"arena", std::nullopt, false});
        app.update_with_delta(1.0 / 60.0);
        while (app.world().res<brickfire::map::CollisionReady>().frames == 0) {
            app.update_with_delta(1.0 / 60.0);
            ++frames;
        }
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ArenaUntilCollisionReady)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
