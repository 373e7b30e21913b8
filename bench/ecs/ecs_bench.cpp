// Throughput of the core world operations: query iteration (position += velocity, in cache and
// out of it), spawn/despawn, messages.
// Targets on the reference machine: iteration <= 2 ns per entity; spawning or despawning
// 100,000 entities <= 20 ms each way; writing and reading 100,000 messages <= 5 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/ecs/world.hpp"

namespace {

using engine::ecs::Entity;
using engine::ecs::Mut;
using engine::ecs::World;

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 0, z = 0;
};
struct Health {
    int value = 100;
};
struct Hit {
    Entity target;
    float amount = 0;
};

void BM_IterateTwoComponents(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    for (int i = 0; i < count; ++i) {
        world.spawn(Position{}, Velocity{float(i), 0, 0});
    }
    for (auto _ : state) {
        for (auto [e, p, v] : world.query<Mut<Position>, Velocity>()) {
            p.x += v.x;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IterateTwoComponents)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same loop when the storages do not line up: velocities were given in reverse order, and
// every tenth entity was despawned, so each entity's velocity has to be looked up.
void BM_IterateTwoComponentsScattered(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    std::vector<Entity> entities;
    for (int i = 0; i < count; ++i) {
        entities.push_back(world.spawn(Position{}));
    }
    for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
        world.insert(*it, Velocity{1, 0, 0});
    }
    for (size_t i = 0; i < entities.size(); i += 10) {
        world.despawn(entities[i]);
    }
    for (auto _ : state) {
        for (auto [e, p, v] : world.query<Mut<Position>, Velocity>()) {
            p.x += v.x;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * world.entity_count());
}
BENCHMARK(BM_IterateTwoComponentsScattered)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SpawnThreeComponents(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        for (int i = 0; i < count; ++i) {
            world->spawn(Position{}, Velocity{}, Health{});
        }
        benchmark::DoNotOptimize(world->entity_count());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpawnThreeComponents)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DespawnThreeComponents(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        std::vector<Entity> entities;
        entities.reserve(count);
        for (int i = 0; i < count; ++i) {
            entities.push_back(world->spawn(Position{}, Velocity{}, Health{}));
        }
        state.ResumeTiming();
        for (Entity e : entities) {
            world->despawn(e);
        }
        benchmark::DoNotOptimize(world->entity_count());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DespawnThreeComponents)->Arg(100'000)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
