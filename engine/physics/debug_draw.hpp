#pragma once
// Debug drawing of colliders as lines of the renderer's gizmos.

#include "engine/app/system.hpp"
#include "engine/physics/collision_world.hpp"
#include "engine/render/gizmos.hpp"

namespace engine::physics {

// Set `enabled` to have the outline of every collider drawn each frame: solid colliders green,
// sensors yellow, disabled colliders grey.
struct PhysicsDebugDraw {
    bool enabled = false;
};

// Adds the outline of the collider described by `desc` (world space) to `gizmos`.
void outline_collider(const ColliderDesc& desc, render::Gizmos& gizmos);

// While PhysicsDebugDraw is enabled, adds every collider's outline to the frame's Gizmos
// (when the renderer's resource is there), after the colliders are synced.
void draw_colliders(Sys& sys);

}  // namespace engine::physics
