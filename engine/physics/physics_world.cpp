/*
 * Answers spatial queries in entities by passing them to the collision world, which knows only
 * user ids. Excluded entities become ids on the way in, and ids in the hits become entities on the
 * way out. The casts and the slide each keep a local id vector, since the filter handed down only
 * refers to that storage. `collider_of` instead reads the entry map that the physics systems fill
 * through `entries()`.
 */
#include "engine/physics/physics_world.hpp"

namespace engine::physics {
namespace {

// The filter of the collision world: entity exclusions become user ids. `ids` backs the span.
QueryFilter to_query_filter(const SpatialFilter& filter, std::vector<std::uint64_t>& ids) {
    ids.clear();
    for (ecs::Entity entity : filter.excluded) ids.push_back(entity.bits());
    return QueryFilter{filter.mask, ids};
}

// Works only if a collider's user id is its entity's `bits()`: an id of 0x0000000300000007 comes
// back as Entity{7, 3}.
SpatialRayHit to_spatial(const RayHit& hit) { return {entity_of(hit.id), hit.distance, hit.normal, hit.point}; }

}  // namespace

PhysicsWorld::PhysicsWorld() : world_(std::make_unique<CollisionWorld>()) {}

std::optional<SpatialRayHit> PhysicsWorld::cast_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                    bool solid, const SpatialFilter& filter) const {
    // Declared outside the call expression so that the ids outlive the cast that reads them.
    std::vector<std::uint64_t> ids;
    auto hit = world_->cast_ray(origin, direction, max_distance, solid, to_query_filter(filter, ids));
    if (!hit) return std::nullopt;
    return to_spatial(*hit);
}

std::vector<SpatialRayHit> PhysicsWorld::cast_ray_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                      bool solid, const SpatialFilter& filter,
                                                      std::size_t max_hits) const {
    std::vector<std::uint64_t> ids;
    std::vector<SpatialRayHit> hits;
    for (const RayHit& hit :
         world_->cast_ray_all(origin, direction, max_distance, solid, to_query_filter(filter, ids), max_hits))
        hits.push_back(to_spatial(hit));
    return hits;
}

std::optional<SpatialShapeHit> PhysicsWorld::cast_shape(const ConvexShape& shape, const Pose& start,
                                                        glm::vec3 direction, float max_distance,
                                                        const SpatialFilter& filter) const {
    std::vector<std::uint64_t> ids;
    auto hit = world_->cast_shape(shape, start, direction, max_distance, to_query_filter(filter, ids));
    if (!hit) return std::nullopt;
    return SpatialShapeHit{entity_of(hit->id), hit->distance, hit->normal, hit->point};
}

SlideResult PhysicsWorld::move_and_slide(const ConvexShape& shape, const Pose& pose, glm::vec3 velocity, float dt,
                                         const SlideSettings& settings, const SpatialFilter& filter,
                                         const SurfaceCallback& on_surface) const {
    std::vector<std::uint64_t> ids;
    // Stays empty when the caller gave no callback; a wrapper around an empty std::function would
    // throw when called.
    SlideCallback on_contact;
    if (on_surface)
        on_contact = [&](const SlideContact& contact) {
            on_surface(SurfaceContact{entity_of(contact.id), contact.normal});
        };
    // The qualified name is needed because this method hides the free function of the same name.
    return physics::move_and_slide(*world_, shape, pose, velocity, dt, settings, to_query_filter(filter, ids),
                                   on_contact);
}

std::optional<ColliderHandle> PhysicsWorld::collider_of(ecs::Entity entity) const {
    auto it = entries_.find(entity);
    if (it == entries_.end()) return std::nullopt;
    // Returned as stored, without a look at `refused`, so the handle may be a stale one.
    return it->second.handle;
}

}  // namespace engine::physics
