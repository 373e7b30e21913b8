// Effect runtime costs: one frame of the particle chain (set-up, bursts, flashes, emission, motion
// and looks, and the rebuild of the batch meshes) with 50 looping emitters and their live
// particles. Emission stops at the live-particle limit, so the larger loads are spawned directly.
// Counters: live particles, batch meshes, and the draws the renderer's extraction makes of them
// for the camera's view.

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
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/scene/components.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {
namespace {

using engine::asset::AlphaMode;
using engine::ecs::Entity;

constexpr int emitter_count = 50;

// Even emitters: blended smoke; odd ones: additive fire. Two batches in all.
std::string emitter_extras(int index) {
    const bool smoke = index % 2 == 0;
    return std::string(R"({"particle_texture": ")") + (smoke ? "smoke.png" : "fire.png") +
           R"(", "particle": {"v": 2, "life": 1e6, "size": 0.3, "color": [1, 0.6, 0.2, 1],
        "tiles": [4, 2], "row": 0, "single_row": false, "duration": 2, "looping": true, "play_on_awake": true,
        "speed_range": [0.5, 1], "gravity": 0.1, "rate": 20, "shape": {"type": 4, "angle": 20, "radius": 0.2},
        "size_curve": [0.5, 1, 0.2], "color_curve": [[1, 1, 1, 1], [1, 0.5, 0.3, 0]],
        "render": {"mode": )" +
           (smoke ? "0" : "1") + R"(, "blend": ")" + (smoke ? "alpha" : "add") + R"("}}})";
}

// An app running the effect runtime on a map with `emitter_count` playing emitters.
struct Scene {
    engine::app::App app;
    std::vector<Entity> emitters;

    Scene() {
        // The emitters' textures are not there: their load warnings are not what is measured.
        engine::log::set_level(engine::log::Level::err);
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = ".", .worker_count = 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_message<Burst>();
        add_particle_systems(app.world());
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
        auto& world = app.world();
        const auto eye = engine::math::Transform::from_translation({9, 2, 25});
        world.spawn(combat::PlayerCamera{}, engine::render::Camera{}, engine::render::PerspectiveProjection{}, eye,
                    engine::math::GlobalTransform::from(eye));
        const Entity map = world.spawn(AssetDir{"maps/bench"}, engine::math::Transform{});
        for (int i = 0; i < emitter_count; ++i) {
            const auto placed =
                engine::math::Transform::from_translation({float(i % 10) * 2.0f, 0, float(i / 10) * 2.0f});
            const Entity node = world.spawn(placed, engine::math::GlobalTransform::from(placed),
                                            engine::scene::GltfExtras{emitter_extras(i)});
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
        for (size_t n = world.query<Particle>().count(), i = 0; n < total; ++n, ++i) {
            const size_t index = i % emitters.size();
            const ParticleEmitter& emitter = *world.get<ParticleEmitter>(emitters[index]);
            Particle particle;
            particle.settings = emitter.settings;
            particle.texture = emitter.texture;
            particle.blend = index % 2 == 0 ? AlphaMode::Blend : AlphaMode::Add;
            particle.emitter = emitters[index];
            particle.life = 1e6f;
            particle.size = 0.3f;
            particle.velocity = {0.0f, 0.5f, 0.1f * float(i % 7)};
            world.spawn(std::move(particle), engine::math::Transform{}, engine::math::GlobalTransform{},
                        engine::render::RenderLayers{}, engine::math::Visibility::Inherited,
                        engine::math::InheritedVisibility{});
        }
    }
};

void run_frames(benchmark::State& state, size_t live) {
    Scene scene;
    scene.fill(live);
    auto& world = scene.app.world();
    auto& meshes = world.res_mut<engine::asset::Assets<engine::asset::Mesh>>();
    // What the renderer would draw of the batches, before gravity takes the particles out of view.
    engine::app::run_schedule<scene::Update>(world);
    engine::render::ExtractedFrame frame;
    engine::render::extract_frame(world, {1280, 720}, frame);
    const size_t draws = frame.views.empty() ? 0 : frame.views[0].opaque.size() + frame.views[0].transparent.size();
    for (auto _ : state) {
        engine::app::run_schedule<scene::Update>(world);
        // The frame's asset system takes the store's events each frame.
        benchmark::DoNotOptimize(meshes.take_events());
    }
    state.counters["particles"] = static_cast<double>(world.query<Particle>().count());
    state.counters["batches"] = static_cast<double>(world.query<ParticleBatch>().count());
    state.counters["draws"] = static_cast<double>(draws);
}

// Only the rebuild of the batch meshes, from 2,000 particles placed by the chain.
void BM_ParticleBatches2000(benchmark::State& state) {
    Scene scene;
    scene.fill(2000);
    auto& world = scene.app.world();
    engine::app::run_schedule<scene::Update>(world);
    engine::app::Schedule batches;
    batches.add_systems(BKFR_SYSTEM(build_particle_batches));
    auto& meshes = world.res_mut<engine::asset::Assets<engine::asset::Mesh>>();
    for (auto _ : state) {
        batches.run(world);
        benchmark::DoNotOptimize(meshes.take_events());
    }
    state.counters["batches"] = static_cast<double>(world.query<ParticleBatch>().count());
}
BENCHMARK(BM_ParticleBatches2000)->Unit(benchmark::kMicrosecond);

// The live-particle limit reached by emission alone.
void BM_ParticleChainAtLimit(benchmark::State& state) { run_frames(state, 0); }
BENCHMARK(BM_ParticleChainAtLimit)->Unit(benchmark::kMicrosecond);

// 2,000 live particles over 50 emitters.
void BM_ParticleChain2000(benchmark::State& state) { run_frames(state, 2000); }
BENCHMARK(BM_ParticleChain2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brickfire::particles

BENCHMARK_MAIN();
