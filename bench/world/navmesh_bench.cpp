// Navigation mesh costs on a synthetic 5,000-polygon map: two 50 x 50 fields of unit squares
// 2 m apart with a trampoline, loaded from its files with the jump-link pass; and paths across.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "src/world/navmesh.hpp"
#include "src/world/navmesh_query.hpp"
#include "tests/world/navmesh_fixture.hpp"

namespace brickfire::navmesh {
namespace {

constexpr size_t field_side = 50;
constexpr float second_field_x = 52;

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary folder removed with everything in it when the program ends.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bkfr-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A data folder holding map "synthetic", kept for the whole run.
const std::filesystem::path& data_dir() {
    static const TempFolder folder;
    static const std::filesystem::path& root = [] {
        const std::filesystem::path& root = folder.path;
        std::vector<NavPolygon> polygons;
        testing::add_field(polygons, field_side, field_side, 0);
        testing::add_field(polygons, field_side, field_side, second_field_x);
        write(root / "maps/synthetic/navmesh.json", testing::nav_json(polygons));
        write(
            root / "maps/synthetic/colliders.json",
            R"([{"kind": "box", "tag": "Trampoline", "size": [2, 0.5, 2], "world": [1,0,0,0, 0,1,0,0, 0,0,1,0, 25,0.25,25,1]}])");
        return root;
    }();
    return root;
}

void BM_LoadNavmesh(benchmark::State& state) {
    for (auto _ : state) {
        const NavMesh mesh = load_navmesh_from(data_dir(), "synthetic");
        benchmark::DoNotOptimize(mesh.polygons.size());
    }
}
BENCHMARK(BM_LoadNavmesh)->Unit(benchmark::kMillisecond);

// Corner to corner of one field (0), and from one field over a jump to the far corner of the
// other (1), with the search records kept from one path to the next as a bot's system keeps them.
void BM_FindPath(benchmark::State& state) {
    const NavMesh mesh = load_navmesh_from(data_dir(), "synthetic");
    const bool over_jump = state.range(0) == 1;
    const glm::vec3 from = over_jump ? glm::vec3(0.5f, 0, 49.5f) : glm::vec3(0.5f, 0, 0.5f);
    const glm::vec3 to = over_jump ? glm::vec3(101.5f, 0, 0.5f) : glm::vec3(49.5f, 0, 49.5f);
    PathSearch search;
    for (auto _ : state) {
        const auto path = find_path(mesh, from, to, search);
        if (!path) {
            state.SkipWithError("no path");
            break;
        }
        benchmark::DoNotOptimize(path->size());
    }
}
BENCHMARK(BM_FindPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The path over the jump with records made afresh for every search.
void BM_FindPathFreshRecords(benchmark::State& state) {
    const NavMesh mesh = load_navmesh_from(data_dir(), "synthetic");
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_path(mesh, {0.5f, 0, 49.5f}, {101.5f, 0, 0.5f}));
    }
}
BENCHMARK(BM_FindPathFreshRecords)->Unit(benchmark::kMicrosecond);

// The polygon scan that starts every path search.
void BM_PolygonAt(benchmark::State& state) {
    const NavMesh mesh = load_navmesh_from(data_dir(), "synthetic");
    for (auto _ : state) {
        benchmark::DoNotOptimize(polygon_at(mesh.polygons, {49.5f, 0, 49.5f}));
    }
}
BENCHMARK(BM_PolygonAt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brickfire::navmesh
BENCHMARK_MAIN();
