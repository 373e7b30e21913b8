// The world's costs as a game sees them: one frame of movement (position += velocity * dt) over
// fresh, scattered, sparse and thinned-out worlds; spawning and despawning 100,000 entities with
// three components, warm and in a process where nothing ran before; a churn of entities born and
// dying every frame; the memory an entity takes; messages.
// Targets on the reference machine: at most 80 bytes per entity with three small components; a
// cold spawn within 50 ns per entity; a sparse match within 7 ns; the survivors of a world that
// lost 90 % of its entities iterate within 1.5x of a fresh world of their number.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ecs/cold_process.hpp"
#include "bench/ecs/motion.hpp"

namespace bench::ecs {
namespace {

using engine::ecs::Entity;
using engine::ecs::World;
using Clock = std::chrono::steady_clock;

constexpr int kSpawnCount = 100'000;

struct Hit {
    Entity target;
    float amount = 0;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `count` entities in a random but fixed order.
std::vector<Entity> shuffled(std::vector<Entity> entities, uint32_t seed) {
    std::mt19937 random(seed);
    std::shuffle(entities.begin(), entities.end(), random);
    return entities;
}

std::vector<Entity> spawn_movers(World& world, int count) {
    std::vector<Entity> entities;
    entities.reserve(count);
    for (int i = 0; i < count; ++i) {
        entities.push_back(world.spawn(Position{}, Velocity{float(i % 7), 0.5f, -1}, Health{}));
    }
    return entities;
}

void BM_Iterate(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    spawn_movers(world, count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(move_all(world, kFrameStep));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Iterate)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The storages do not line up: velocities were given in reverse order, and every tenth entity
// was despawned, so each entity's velocity has to be looked up.
void BM_IterateScattered(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    std::vector<Entity> entities;
    for (int i = 0; i < count; ++i) {
        entities.push_back(world.spawn(Position{}));
    }
    for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
        world.insert(*it, Velocity{});
    }
    for (size_t i = 0; i < entities.size(); i += 10) {
        world.despawn(entities[i]);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(move_all(world, kFrameStep));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * world.entity_count());
}
BENCHMARK(BM_IterateScattered)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 1,000,000 entities with a position, every other one with a velocity: items are matches.
void BM_IterateSparse(benchmark::State& state) {
    World world;
    constexpr int count = 1'000'000;
    for (int i = 0; i < count; ++i) {
        const Entity e = world.spawn(Position{});
        if (i % 2 == 0) {
            world.insert(e, Velocity{});
        }
    }
    size_t matches = 0;
    for (auto _ : state) {
        matches = move_all(world, kFrameStep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(matches));
}
BENCHMARK(BM_IterateSparse)->Unit(benchmark::kMillisecond);

// The 100,000 survivors of 1,000,000 entities of which 90 % were despawned in random order,
// nothing inserted since. Timed alone; "vs_fresh" is its time over that of a fresh world of
// 100,000 timed in turn with it in the same run.
void BM_IterateSurvivors(benchmark::State& state) {
    World thinned;
    const std::vector<Entity> doomed = shuffled(spawn_movers(thinned, 1'000'000), 7);
    for (size_t i = 0; i < doomed.size() * 9 / 10; ++i) {
        thinned.despawn(doomed[i]);
    }
    World fresh;
    spawn_movers(fresh, static_cast<int>(thinned.entity_count()));
    double thinned_seconds = 0, fresh_seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(move_all(thinned, kFrameStep));
        benchmark::ClobberMemory();
        const double elapsed = seconds_since(start);
        thinned_seconds += elapsed;
        state.SetIterationTime(elapsed);
        start = Clock::now();
        benchmark::DoNotOptimize(move_all(fresh, kFrameStep));
        benchmark::ClobberMemory();
        fresh_seconds += seconds_since(start);
    }
    state.SetItemsProcessed(state.iterations() * thinned.entity_count());
    state.counters["vs_fresh"] = thinned_seconds / fresh_seconds;
}
BENCHMARK(BM_IterateSurvivors)->UseManualTime()->Unit(benchmark::kMillisecond);

// Spawning 100,000 entities into a fresh world, again and again in one process: the allocator
// has the memory of the last world at hand.
void BM_SpawnWarm(benchmark::State& state) {
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        for (int i = 0; i < kSpawnCount; ++i) {
            world->spawn(Position{}, Velocity{}, Health{});
        }
        benchmark::DoNotOptimize(world->entity_count());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSpawnCount);
}
BENCHMARK(BM_SpawnWarm)->Unit(benchmark::kMillisecond);

void BM_DespawnWarm(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        const std::vector<Entity> entities = spawn_movers(*world, kSpawnCount);
        state.ResumeTiming();
        for (Entity e : entities) {
            world->despawn(e);
        }
        benchmark::DoNotOptimize(world->entity_count());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSpawnCount);
}
BENCHMARK(BM_DespawnWarm)->Unit(benchmark::kMillisecond);

// What a cold run times, in a process of its own.
double cold_spawn_seconds() {
    const auto start = Clock::now();
    World world;
    for (int i = 0; i < kSpawnCount; ++i) {
        world.spawn(Position{}, Velocity{}, Health{});
    }
    benchmark::DoNotOptimize(world.entity_count());
    return seconds_since(start);
}

double cold_despawn_seconds() {
    World world;
    const std::vector<Entity> entities = shuffled(spawn_movers(world, kSpawnCount), 11);
    const auto start = Clock::now();
    for (Entity e : entities) {
        world.despawn(e);
    }
    benchmark::DoNotOptimize(world.entity_count());
    return seconds_since(start);
}

const ColdRun kColdRuns[] = {{"spawn", cold_spawn_seconds}, {"despawn", cold_despawn_seconds}};

// Each iteration starts a new process (glibc's default allocator settings, nothing allocated
// before) and times only the spawning, or the despawning in random order, inside it.
void BM_Cold(benchmark::State& state, const char* run) {
    for (auto _ : state) {
        const double seconds = run_cold(run);
        if (seconds < 0) {
            state.SkipWithError("the cold process failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSpawnCount);
}
BENCHMARK_CAPTURE(BM_Cold, spawn, "spawn")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cold, despawn, "despawn")->UseManualTime()->Unit(benchmark::kMillisecond);

// 100,000 movers; each frame 5 % of them (in random order) die and as many are born, then all
// move. One iteration is 1,000 frames.
void BM_Churn(benchmark::State& state) {
    constexpr int frames = 1000;
    constexpr int turnover = kSpawnCount / 20;
    for (auto _ : state) {
        state.PauseTiming();
        World world;
        std::vector<Entity> alive = spawn_movers(world, kSpawnCount);
        std::mt19937 random(3);
        state.ResumeTiming();
        for (int frame = 0; frame < frames; ++frame) {
            for (int i = 0; i < turnover; ++i) {
                const size_t pick = random() % alive.size();
                world.despawn(alive[pick]);
                alive[pick] = alive.back();
                alive.pop_back();
            }
            for (int i = 0; i < turnover; ++i) {
                alive.push_back(world.spawn(Position{}, Velocity{}, Health{}));
            }
            benchmark::DoNotOptimize(move_all(world, kFrameStep));
            world.advance_tick();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frame_us"] = benchmark::Counter(
        double(frames) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Churn)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes handed out by the allocator, from its heaps and in blocks of their own.
size_t bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes the allocator hands out per entity with three components (12, 12 and 4 bytes), spawned
// a hundred a frame as a game would: "bytes_per_entity" counts everything the world holds.
void BM_MemoryPerEntity(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    double per_entity = 0;
    for (auto _ : state) {
        const size_t before = bytes_in_use();
        auto world = std::make_unique<World>();
        for (int i = 0; i < count; ++i) {
            world->spawn(Position{}, Velocity{}, Health{});
            if (i % 100 == 99) {
                world->advance_tick();
            }
        }
        per_entity = double(bytes_in_use() - before) / count;
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_entity"] = per_entity;
}
BENCHMARK(BM_MemoryPerEntity)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteAndReadMessages(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    world.add_message<Hit>();
    engine::ecs::MessageCursor<Hit> cursor;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            world.write(Hit{Entity{uint32_t(i), 1}, 1.0f});
        }
        float total = 0;
        for (const Hit& hit : world.read(cursor)) {
            total += hit.amount;
        }
        benchmark::DoNotOptimize(total);
        world.update_messages();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteAndReadMessages)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench::ecs

int main(int argc, char** argv) {
    if (const int status = bench::ecs::serve_cold_run(argc, argv, bench::ecs::kColdRuns); status >= 0) {
        return status;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
