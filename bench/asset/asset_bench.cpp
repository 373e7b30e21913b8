// Loading the 100,000-triangle benchmark map through the asset server and spawning it: from the
// request to its entities in the world (target: within 150 ms). Reading a file whose 100,000
// nodes hang in one chain, as a hostile file may have them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/math/plugin.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "engine/scene/scene_spawner.hpp"

namespace {

using namespace engine;

// Measures scene loading at two depths. The map benchmark goes through a whole app, running frames
// until the root entity is marked as spawned; the chain benchmark calls load_gltf directly on a
// file it has just written. Each checks the result of its last iteration after the loop and
// reports an error if the count is wrong.
constexpr unsigned worker_count = 4;

void add_plugins(app::App& app) {
    app.add_plugin("engine::asset", asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = worker_count}));
    app.add_plugin("engine::math", math::math_plugin);
    app.add_plugin("engine::scene", scene::scene_plugin);
}

size_t spawned_triangles(ecs::World& world) {
    const auto& meshes = world.res<asset::Assets<asset::Mesh>>();
    size_t triangles = 0;
    // Counts per entity, so a mesh shared by two entities counts twice. A mesh whose asset is not
    // there adds nothing.
    for (auto [entity, mesh] : world.query<scene::Mesh3d>()) {
        if (const asset::Mesh* value = meshes.get(mesh.mesh)) {
            triangles += value->index_count() / 3;
        }
    }
    return triangles;
}

void BM_LoadAndSpawnMap100k(benchmark::State& state) {
    size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new app for each iteration, so that no map loaded by an earlier one is still held by
        // its asset server.
        auto app = std::make_unique<app::App>();
        add_plugins(*app);
        state.ResumeTiming();

        auto labelled =
            app->world().res_mut<asset::AssetServer>().load<scene::Scene>("maps/bench_100k/map.gltf#Scene0");
        const ecs::Entity root = app->world().spawn(scene::SceneRoot::of(std::move(labelled)));
        while (!app->world().has<scene::SceneSpawned>(root)) {
            app->update_with_delta(1.0 / 60.0);
            std::this_thread::yield();
        }

        state.PauseTiming();
        triangles = spawned_triangles(app->world());
        // Destroyed while the clock is stopped; left to the end of the scope, the teardown would
        // be timed.
        app.reset();
        state.ResumeTiming();
    }
    if (triangles != 100000) {
        state.SkipWithError("the benchmark map did not spawn 100,000 triangles (is the sample data built?)");
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
// Real time, because the CPU time of the main thread would leave out work done on the asset
// workers.
BENCHMARK(BM_LoadAndSpawnMap100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A .gltf of `count` nodes, each the only child of the one before, in a folder of its own.
std::filesystem::path write_node_chain(size_t count) {
    // A string rather than a path, since mkdtemp writes the final name over the X characters in
    // place.
    std::string folder = (std::filesystem::temp_directory_path() / "bkfr-chain-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "chain.gltf";
    std::ofstream out(file);
    out << R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[)";
    for (size_t n = 0; n < count; ++n) {
        // The last node has no children, which ends the chain: a count of 3 writes
        // {"children":[1]}, {"children":[2]}, {}. The count must be at least 1, as the scene names
        // node 0.
        out << (n > 0 ? "," : "") << (n + 1 < count ? R"({"children":[)" + std::to_string(n + 1) + "]}" : "{}");
    }
    out << "]}";
    return file;
}

void BM_LoadNodeChain100k(benchmark::State& state) {
    const std::filesystem::path file = write_node_chain(100000);
    size_t nodes = 0;
    for (auto _ : state) {
        asset::LoadContext context;
        // Lives for one iteration only, so destroying the loaded nodes is timed along with reading
        // them.
        Result<scene::Gltf> gltf = scene::load_gltf(file, {}, context);
        nodes = gltf ? gltf->nodes.size() : 0;
    }
    std::filesystem::remove_all(file.parent_path());
    if (nodes != 100000) {
        state.SkipWithError("the chain did not load");
    }
}
BENCHMARK(BM_LoadNodeChain100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
