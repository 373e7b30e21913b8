#pragma once
// Debug drawing of colliders as line segments, for a renderer (or a test) to pick up.

#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app/system.hpp"
#include "engine/physics/collision_world.hpp"

namespace engine::physics {

struct DebugSegment {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    glm::vec4 color{1.0f};  // linear RGBA
};

// Set `enabled` to get the outline of every collider each frame in `segments` (world space):
// solid colliders green, sensors yellow, disabled colliders grey. Empty while disabled.
struct PhysicsDebugDraw {
    bool enabled = false;
    std::vector<DebugSegment> segments;
};

// Appends the outline of the collider described by `desc` to `out`.
void outline_collider(const ColliderDesc& desc, std::vector<DebugSegment>& out);

// Refills PhysicsDebugDraw from the colliders of PhysicsWorld when enabled (after they are synced).
void draw_colliders(Sys& sys);

}  // namespace engine::physics
