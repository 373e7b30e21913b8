// The movement step compiled in a large program file: a few hundred other systems' queries
// around it, as in a game module with many systems. Its figure should match BM_Iterate's.

#include <benchmark/benchmark.h>

#include <array>
#include <utility>

#include "bench/ecs/motion.hpp"

namespace bench::ecs {
namespace {

using engine::ecs::Changed;
using engine::ecs::Mut;
using engine::ecs::Opt;
using engine::ecs::Without;
using engine::ecs::World;

template <int N>
struct Tag {
    float value[3] = {};
};

// A system of the kind a module holds many of: a few queries with filters and optional terms,
// one of them over the same terms as the movement step.
template <int N>
size_t other_system(World& world) {
    size_t seen = 0;
    for (auto [e, p, v] : world.query<Mut<Position>, Velocity>()) {
        p.y = v.x * float(N);
        ++seen;
    }
    for (auto [e, a, b] : world.query<Mut<Tag<N>>, Tag<N + 1>, Without<Tag<N + 2>>>()) {
        a.value[0] += b.value[1];
        ++seen;
    }
    for (auto [e, a, c] : world.query<Tag<N>, Opt<Mut<Tag<N + 3>>>, Changed<Tag<N + 1>>>()) {
        if (c) {
            c->value[2] = a.value[0];
        }
        ++seen;
    }
    return seen;
}

template <size_t... I>
constexpr auto other_systems(std::index_sequence<I...>) {
    return std::array<size_t (*)(World&), sizeof...(I)>{&other_system<int(I)>...};
}

constexpr auto kOtherSystems = other_systems(std::make_index_sequence<200>());

void BM_IterateLargeUnit(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    World world;
    for (int i = 0; i < count; ++i) {
        world.spawn(Position{}, Velocity{float(i % 7), 0.5f, -1}, Health{});
    }
    size_t others = 0;
    for (auto* system : kOtherSystems) {
        others += system(world);
    }
    benchmark::DoNotOptimize(others);
    for (auto _ : state) {
        benchmark::DoNotOptimize(move_all(world, kFrameStep));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IterateLargeUnit)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench::ecs
