// The scene machinery's cost in a frame without a scene request: the two scene runners, the
// fixed-step runner and the switch's look at the empty request slot, against the same app
// without the machinery.

#include <benchmark/benchmark.h>

#include "engine/base/log.hpp"
#include "src/core/scene.hpp"

namespace {

using brickfire::scene::SceneBuilders;

void build_nothing(engine::ecs::World&) {}

// A scene with one trivial system in each per-frame schedule.
void build_small_scene(engine::ecs::World& world) {
    using namespace brickfire::scene;
    add_scene_systems<Update>(world, engine::app::system("tick", [](engine::Sys&) {}));
    add_scene_systems<FixedUpdate>(world, engine::app::system("step", [](engine::Sys&) {}));
    add_scene_systems<PostUpdate>(world, engine::app::system("late", [](engine::Sys&) {}));
}

void frames(benchmark::State& state, bool with_scenes) {
    engine::app::App app;
    if (with_scenes) {
        app.insert_resource(SceneBuilders{build_nothing, build_nothing, build_small_scene});
        app.add_plugin(brickfire::scene::scenes_plugin_name, brickfire::scene::scenes_plugin);
        brickfire::scene::request_scene(brickfire::scene::Game{"arena", std::nullopt, false});
    }
    app.update_with_delta(0.0);
    for (auto _ : state) {
        app.update_with_delta(1.0 / 64.0);  // one fixed step per frame
    }
}

void BM_FrameWithoutSceneMachinery(benchmark::State& state) { frames(state, false); }
void BM_FrameWithSceneAndNoRequest(benchmark::State& state) { frames(state, true); }

// A full switch: despawn, schedule drop, builder and start-up schedules.
void BM_SceneSwitch(benchmark::State& state) {
    engine::log::set_level(engine::log::Level::warn);  // the switch logs each scene at info
    engine::app::App app;
    app.insert_resource(SceneBuilders{build_nothing, build_nothing, build_small_scene});
    app.add_plugin(brickfire::scene::scenes_plugin_name, brickfire::scene::scenes_plugin);
    for (auto _ : state) {
        brickfire::scene::request_scene(brickfire::scene::Game{"arena", std::nullopt, false});
        app.update_with_delta(0.0);
    }
}

BENCHMARK(BM_FrameWithoutSceneMachinery);
BENCHMARK(BM_FrameWithSceneAndNoRequest);
BENCHMARK(BM_SceneSwitch);

}  // namespace

BENCHMARK_MAIN();
