// Effect runtime costs: one frame of the particle chain (set-up, bursts, flashes, emission and
// motion with per-particle material writes) with 50 looping emitters and their live particles.
// Emission stops at the live-particle limit, so the larger loads are spawned directly.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/scene/components.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/camera_markers.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {
namespace {

using engine::ecs::Entity;

constexpr int emitter_count = 50;

const std::string emitter_extras =
    R"({"particle_texture": "fire.png", "particle": {"v": 2, "life": 1e6, "size": 0.3, "color": [1, 0.6, 0.2, 1],
        "tiles": [4, 2], "row": 0, "single_row": false, "duration": 2, "looping": true, "play_on_awake": true,
        "speed_range": [0.5, 1], "gravity": 0.1, "rate": 20, "shape": {"type": 4, "angle": 20, "radius": 0.2},
        "size_curve": [0.5, 1, 0.2], "color_curve": [[1, 1, 1, 1], [1, 0.5, 0.3, 0]],
        "render": {"blend": "alpha"}}})";

// An app running the effect runtime on a map with `emitter_count` playing emitters.
struct Scene {
    engine::app::App app;
    std::vector<Entity> emitters;

    Scene() {
        // The emitters' texture is not there: its load warnings are not what is measured.
        engine::log::set_level(engine::log::Level::err);
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = ".", .worker_count = 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_message<Burst>();
        add_particle_systems(app.world());
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
        auto& world = app.world();
        const auto eye = engine::math::Transform::from_translation({0, 2, 20});
        world.spawn(combat::PlayerCamera{}, eye, engine::math::GlobalTransform::from(eye));
        const Entity map = world.spawn(AssetDir{"maps/bench"}, engine::math::Transform{});
        for (int i = 0; i < emitter_count; ++i) {
            const auto placed =
                engine::math::Transform::from_translation({float(i % 10) * 2.0f, 0, float(i / 10) * 2.0f});
            const Entity node = world.spawn(placed, engine::math::GlobalTransform::from(placed),
                                            engine::scene::GltfExtras{emitter_extras});
            world.set_parent(node, map);
            emitters.push_back(node);
        }
        frames(64);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            app.update_with_delta(1.0 / 64.0);
        }
    }
    // Tops the live particles up to `total`, spread over the emitters and moving with them.
    void fill(size_t total) {
        auto& world = app.world();
        const auto settings = world.get<ParticleEmitter>(emitters[0])->settings;
        auto& materials = world.res_mut<engine::asset::Assets<engine::asset::StandardMaterial>>();
        const auto quad = world.res<ParticleQuad>().mesh;
        for (size_t n = world.query<Particle>().count(), i = 0; n < total; ++n, ++i) {
            Particle particle;
            particle.settings = settings;
            particle.emitter = emitters[i % emitters.size()];
            particle.life = 1e6f;
            particle.size = 0.3f;
            particle.velocity = {0.0f, 0.5f, 0.1f * float(i % 7)};
            particle.material = materials.add(engine::asset::StandardMaterial{});
            engine::render::MeshMaterial3d look{particle.material};
            world.spawn(std::move(particle), engine::math::Transform{}, engine::render::Mesh3d{quad}, look);
        }
    }
};

void run_frames(benchmark::State& state, size_t live) {
    Scene scene;
    scene.fill(live);
    auto& world = scene.app.world();
    auto& materials = world.res_mut<engine::asset::Assets<engine::asset::StandardMaterial>>();
    for (auto _ : state) {
        engine::app::run_schedule<scene::Update>(world);
        // The frame's asset system takes the store's events each frame.
        benchmark::DoNotOptimize(materials.take_events());
    }
    state.counters["particles"] = static_cast<double>(world.query<Particle>().count());
}

// The live-particle limit reached by emission alone.
void BM_ParticleChainAtLimit(benchmark::State& state) {
    run_frames(state, 0);
}
BENCHMARK(BM_ParticleChainAtLimit)->Unit(benchmark::kMicrosecond);

// 2,000 live particles over 50 emitters.
void BM_ParticleChain2000(benchmark::State& state) {
    run_frames(state, 2000);
}
BENCHMARK(BM_ParticleChain2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brickfire::particles

BENCHMARK_MAIN();
