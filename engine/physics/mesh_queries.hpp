#pragma once
// Private to the physics module: queries against triangle-mesh colliders that walk the mesh's
// tree themselves, nearest nodes first, and test each triangle exactly: rays, and sweeps and
// contacts of capsules and spheres (boxes go through Bullet's general algorithms).

#include <optional>
#include <vector>

#include "engine/physics/ray_primitives.hpp"
#include "engine/physics/triangle_math.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine::physics {

// First hit of a ray given in the mesh collider's frame (rotated and placed, not scaled), with
// a unit direction; the normal faces the ray's origin.
std::optional<LocalRayHit> ray_mesh(const TriangleMesh& mesh, glm::vec3 origin, glm::vec3 direction, float max_t);

// A capsule or a sphere in world space: its axis (a point for a sphere) and radius.
struct RoundShape {
    Segment axis;
    float radius = 0.0f;
};

// The round form of `shape` at `pose`; none for a cuboid.
std::optional<RoundShape> round_shape(const ConvexShape& shape, const Pose& pose);

// The first contact of `shape` moving along the unit `direction` by up to `max_distance` with
// the mesh collider of `slot` (see sweep_round_segment for `grazing`).
std::optional<ShapeHit> sweep_mesh(const Slot& slot, ColliderHandle handle, const RoundShape& shape,
                                   glm::vec3 direction, float max_distance, float grazing);

// One contact for each triangle of the mesh collider of `slot` closer than `max_distance` to
// `shape`, appended to `out`.
void mesh_contacts(const Slot& slot, ColliderHandle handle, const RoundShape& shape, float max_distance,
                   std::vector<Contact>& out);

}  // namespace engine::physics
