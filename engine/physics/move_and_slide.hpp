#pragma once
// Kinematic collide-and-slide of a convex shape through a collision world: push out of
// overlaps, sweep along the velocity, stop a skin width before surfaces, slide along the
// planes touched, push out again. Bodies moved this way are not simulated; the caller owns
// their velocity and applies the returned position.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/physics/collision_world.hpp"

namespace engine::physics {

struct SlideSettings {
    int iterations = 4;                     // sweeps per call
    int depenetration_iterations = 16;      // push-out rounds, before and after the sweeps
    float max_depenetration_error = 1e-4f;  // metres of overlap left alone
    float penetration_rejection = 0.5f;     // overlaps deeper than this (metres) are not pushed out:
                                            // a body spawned inside a wall is not shot through it
    float skin = 0.01f;                     // metres kept between the shape and surfaces
    float min_sweep = 1e-4f;                // metres; shorter remaining motions end the sweeps
    float plane_similarity = 0.9961947f;    // cosine under which two normals are distinct planes (5°)
    std::size_t max_planes = 20;
    std::vector<glm::vec3> initial_planes;  // planes the velocity is already held by (unit normals)
};

// One surface the shape touched during the call.
struct SlideContact {
    std::uint64_t id = 0;
    glm::vec3 normal{0.0f};  // unit, pointing from the surface toward the shape
    ColliderHandle collider;
};

struct SlideResult {
    glm::vec3 position{0.0f};  // final centre of the shape
    glm::vec3 velocity{0.0f};  // the velocity projected onto the planes touched
};

using SlideCallback = std::function<void(const SlideContact&)>;

// Moves `shape` (centre at `pose.position`, turned by `pose.rotation`) along `velocity` for `dt`
// seconds against the colliders `filter` sees; calls `on_contact` once for each surface touched.
SlideResult move_and_slide(const CollisionWorld& world, const ConvexShape& shape, const Pose& pose, glm::vec3 velocity,
                           float dt, const SlideSettings& settings, const QueryFilter& filter,
                           const SlideCallback& on_contact = {});

// `velocity` with every component that moves into one of `planes` removed (sliding along one
// plane, along the crease of two, stopping against three or more).
glm::vec3 project_velocity(glm::vec3 velocity, std::span<const glm::vec3> planes);

}  // namespace engine::physics
