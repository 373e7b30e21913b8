// Collision world costs on a 100,000-triangle map: building its colliders, 1,000 ray casts,
// and one move_and_slide of a walking capsule.

#include <benchmark/benchmark.h>

#include "engine/physics/move_and_slide.hpp"
#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

// Times three costs on one kind of scene: a height-field mesh strewn with 400 boxes. fill_world
// puts the shared mesh and the boxes into an empty CollisionWorld, which the ray and walking
// benchmarks do before their timed loops. The build benchmark repeats that setup inside its loop,
// because the setup is what it measures. Box positions and rays come from formulas rather than
// random numbers, so they are the same in every run.
constexpr int map_cells = 224;  // 224 x 224 squares = 100,352 triangles
constexpr float map_cell = 1.0f;

std::shared_ptr<const TriangleMeshData> map_mesh() {
    // Kept in a static because BM_BuildMapColliders takes begin() and end() from separate calls,
    // which form a valid range only if both return the same mesh.
    static const auto mesh = testing::height_field(map_cells, map_cell, 0.8f);
    return mesh;
}

// The map plus a few hundred boxes (crates, walls) on it.
void fill_world(CollisionWorld& world, std::shared_ptr<const TriangleMeshData> mesh) {
    testing::add(world, testing::solid(TriangleMesh{std::move(mesh)}, {}, 1));
    for (int i = 0; i < 400; ++i) {
        // The remainders scatter the boxes over whole positions from -100 to 99: i = 3 gives x =
        // 111 - 100 = 11 and z = 159 - 100 = 59.
        const float x = static_cast<float>((i * 37) % 200) - 100.0f, z = static_cast<float>((i * 53) % 200) - 100.0f;
        testing::add(world, testing::solid(Cuboid{{0.5f, 1.0f, 0.5f}}, {x, 1.0f, z}, 2 + i));
    }
}

void BM_BuildMapColliders(benchmark::State& state) {
    std::vector<glm::vec3> vertices(map_mesh()->vertices().begin(), map_mesh()->vertices().end());
    std::vector<std::uint32_t> indices(map_mesh()->indices().begin(), map_mesh()->indices().end());
    for (auto _ : state) {
        auto mesh = TriangleMeshData::build(vertices, indices);
        // Destroyed at the end of each iteration, so its teardown is timed too.
        CollisionWorld world;
        fill_world(world, mesh.value());
        benchmark::DoNotOptimize(world.size());
    }
}
BENCHMARK(BM_BuildMapColliders)->Unit(benchmark::kMillisecond);

void BM_ThousandRays(benchmark::State& state) {
    CollisionWorld world;
    fill_world(world, map_mesh());
    const std::uint64_t excluded[] = {7};
    std::size_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Shots from head height in all directions, slightly downward, 100 m long.
            const float angle = i * 0.618f * 6.2831853f;
            const glm::vec3 origin(static_cast<float>((i * 29) % 180) - 90.0f, 1.7f,
                                   static_cast<float>((i * 41) % 180) - 90.0f);
            const glm::vec3 direction(std::cos(angle), -0.05f - 0.002f * (i % 50), std::sin(angle));
            hits += world.cast_ray(origin, direction, 100.0f, true, {5, excluded}).has_value();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (1000.0 * state.iterations());
}
BENCHMARK(BM_ThousandRays)->Unit(benchmark::kMillisecond);

void BM_MoveAndSlide(benchmark::State& state) {
    CollisionWorld world;
    fill_world(world, map_mesh());
    const Capsule body{0.4f, 0.5f};
    const SlideSettings settings;
    glm::vec3 position(0.3f, 3.0f, 0.3f);
    int frame = 0;
    std::size_t contacts = 0;
    for (auto _ : state) {
        // Walks a wide circle over the bumps, pressed to the ground like a grounded body.
        const float heading = 0.002f * static_cast<float>(frame++);
        const glm::vec3 velocity(7.0f * std::cos(heading), -2.0f, 7.0f * std::sin(heading));
        SlideResult result = move_and_slide(world, body, {position}, velocity, 1.0f / 64.0f, settings, {1},
                                            [&](const SlideContact&) { ++contacts; });
        position = result.position;
        // Turning 0.002 rad per call at 7/64 units a call gives a circle of radius about 55, which
        // can carry the body past 100; it then restarts near the origin while heading keeps
        // advancing.
        if (std::abs(position.x) > 100.0f || std::abs(position.z) > 100.0f) position = {0.3f, 3.0f, 0.3f};
    }
    benchmark::DoNotOptimize(contacts);
    state.counters["contacts_per_call"] = static_cast<double>(contacts) / state.iterations();
}
BENCHMARK(BM_MoveAndSlide)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine::physics

BENCHMARK_MAIN();
