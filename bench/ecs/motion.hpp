#pragma once
// The components and the movement step the world benchmarks share. Each program file that
// includes this compiles its own copy of the step, so a figure shows how that file's compile
// inlined the query.

#include <cstddef>
#include <cstdint>

#include "engine/ecs/world.hpp"

namespace bench::ecs {

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 0.5f, z = -1;
};
struct Health {
    int value = 100;
};

inline constexpr float kFrameStep = 1.0f / 64.0f;

namespace {

// One frame of movement over every entity with both components.
[[gnu::noinline]] size_t move_all(engine::ecs::World& world, float dt) {
    size_t moved = 0;
    for (auto [e, p, v] : world.query<engine::ecs::Mut<Position>, Velocity>()) {
        p.x += v.x * dt;
        p.y += v.y * dt;
        p.z += v.z * dt;
        ++moved;
    }
    return moved;
}

}  // namespace

}  // namespace bench::ecs
