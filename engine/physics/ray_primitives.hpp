#pragma once
// Private to the physics module: exact ray tests against cuboids, spheres and capsules in the
// shape's local frame, so that a ray starting inside a shape is told apart reliably.

#include <optional>

#include "engine/physics/shapes.hpp"

namespace engine::physics {

struct LocalRayHit {
    float t = 0.0f;          // along the unit direction
    glm::vec3 normal{0.0f};  // faces the ray's origin; zero for a solid start inside
};

// First hit of the ray `origin + t * direction` (unit direction), 0 <= t <= max_t. Starting
// inside: a solid ray hits at t = 0, a hollow one where it leaves the shape.
std::optional<LocalRayHit> ray_cuboid(const Cuboid& box, glm::vec3 origin, glm::vec3 direction, float max_t,
                                      bool solid);
std::optional<LocalRayHit> ray_sphere(const Sphere& sphere, glm::vec3 origin, glm::vec3 direction, float max_t,
                                      bool solid);
std::optional<LocalRayHit> ray_capsule(const Capsule& capsule, glm::vec3 origin, glm::vec3 direction, float max_t,
                                       bool solid);

}  // namespace engine::physics
