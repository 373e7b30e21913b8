#pragma once
// The collision world as a resource of the ECS world: it keeps one collider per entity with a
// `Collider` (the physics systems add, move and remove them) and answers queries in entities.
// Main thread only, like the collision world itself.

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/physics/collision_world.hpp"
#include "engine/physics/move_and_slide.hpp"

namespace engine::physics {

// Which colliders a query sees: members of a layer in `mask`, not on an excluded entity.
// Sensors and disabled colliders are never seen.
struct SpatialFilter {
    std::uint32_t mask = all_layers;
    std::vector<ecs::Entity> excluded;
};

struct SpatialRayHit {
    ecs::Entity entity;      // the collider's entity
    float distance = 0.0f;   // along the unit direction
    glm::vec3 normal{0.0f};  // unit, facing the ray's origin; zero for a solid start inside
    glm::vec3 point{0.0f};
};

struct SpatialShapeHit {
    ecs::Entity entity;
    float distance = 0.0f;   // travel of the shape until it touches
    glm::vec3 normal{0.0f};  // unit, from the surface toward the moving shape
    glm::vec3 point{0.0f};   // on the surface
};

// A surface touched by `move_and_slide`.
struct SurfaceContact {
    ecs::Entity entity;
    glm::vec3 normal{0.0f};  // unit, from the surface toward the moving shape
};

using SurfaceCallback = std::function<void(const SurfaceContact&)>;

// The entity whose bits are `id` (a collider's user id).
inline ecs::Entity entity_of(std::uint64_t id) {
    return ecs::Entity{static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32)};
}

class PhysicsWorld {
public:
    PhysicsWorld();

    // The entity-free world underneath, for what the entity queries do not cover.
    CollisionWorld& world() { return *world_; }
    const CollisionWorld& world() const { return *world_; }

    // First hit of a ray (see CollisionWorld::cast_ray for `solid`).
    std::optional<SpatialRayHit> cast_ray(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                          const SpatialFilter& filter) const;
    // The nearest hit of each collider along the ray, sorted by distance, at most `max_hits`.
    std::vector<SpatialRayHit> cast_ray_all(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                            const SpatialFilter& filter, std::size_t max_hits) const;
    // First surface met by `shape` moving from `start` along `direction`, up to `max_distance`.
    std::optional<SpatialShapeHit> cast_shape(const ConvexShape& shape, const Pose& start, glm::vec3 direction,
                                              float max_distance, const SpatialFilter& filter) const;
    // Collide-and-slide of `shape` (see engine/physics/move_and_slide.hpp); `on_surface` hears of
    // every surface touched, with its entity.
    SlideResult move_and_slide(const ConvexShape& shape, const Pose& pose, glm::vec3 velocity, float dt,
                               const SlideSettings& settings, const SpatialFilter& filter,
                               const SurfaceCallback& on_surface = {}) const;

    // The collider of `entity`, once the physics systems have given it one.
    std::optional<ColliderHandle> collider_of(ecs::Entity entity) const;

    // For the physics systems: the colliders by entity, with what they were last placed from.
    struct Entry {
        ColliderHandle handle;      // stale while the collider is refused (invalid shape or placement)
        glm::mat4 placement{1.0f};  // the entity's world matrix the collider was placed from
        glm::vec3 scale{1.0f};      // its scale, applied to the shape
        ecs::Tick shaped_at = 0;    // the change tick at which the Collider component was last applied
        bool refused = false;       // the last move or reshape of a live collider was refused
    };
    std::unordered_map<ecs::Entity, Entry>& entries() { return entries_; }
    // For the physics systems: triangle trees by mesh asset id, shared while any collider uses them.
    std::unordered_map<std::uint64_t, std::weak_ptr<const TriangleMeshData>>& mesh_trees() { return mesh_trees_; }

private:
    std::unique_ptr<CollisionWorld> world_;
    std::unordered_map<ecs::Entity, Entry> entries_;
    std::unordered_map<std::uint64_t, std::weak_ptr<const TriangleMeshData>> mesh_trees_;
};

}  // namespace engine::physics
