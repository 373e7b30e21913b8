// Ray casts: Bullet's broadphase finds the candidates, then primitives are tested exactly and
// triangle meshes through their tree, nearest nodes first.

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/physics/mesh_queries.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine::physics {
namespace {

// `length` is the reach of the tests, not a property of the direction, so `cast_ray` can shrink it
// as hits come in.
struct Ray {
    glm::vec3 origin;
    glm::vec3 direction;  // unit
    float length;
};

std::optional<LocalRayHit> ray_local(const Shape& shape, glm::vec3 origin, glm::vec3 direction, float max_t,
                                     bool solid) {
    if (const auto* box = std::get_if<Cuboid>(&shape)) return ray_cuboid(*box, origin, direction, max_t, solid);
    if (const auto* sphere = std::get_if<Sphere>(&shape)) return ray_sphere(*sphere, origin, direction, max_t, solid);
    if (const auto* capsule = std::get_if<Capsule>(&shape))
        return ray_capsule(*capsule, origin, direction, max_t, solid);
    // Meshes take no `solid` flag, so it changes nothing for them. A new alternative in the
    // variant needs its own branch above, or std::get throws here.
    return ray_mesh(std::get<TriangleMesh>(shape), origin, direction, max_t);
}

// The ray against one collider, in world space.
std::optional<RayHit> ray_collider(const Slot& slot, ColliderHandle handle, const Ray& ray, bool solid) {
    // The conjugate is the inverse only for a unit rotation. Rotating and shifting keep lengths,
    // so the local `t` is also the world distance and the hit point can be taken on the world ray.
    const glm::quat inverse = glm::conjugate(slot.desc.pose.rotation);
    const glm::vec3 origin = inverse * (ray.origin - slot.desc.pose.position);
    const glm::vec3 direction = inverse * ray.direction;
    auto local = ray_local(slot.desc.shape, origin, direction, ray.length, solid);
    if (!local) return std::nullopt;
    return RayHit{slot.desc.user_id, local->t, slot.desc.pose.rotation * local->normal,
                  ray.origin + ray.direction * local->t, handle};
}

// Visits the colliders whose bounds the ray crosses; `visit` returns the new ray length.
template <typename Visit>
struct BroadphaseRay : btBroadphaseRayCallback {
    const CollisionWorld::Impl& impl;
    const QueryFilter& filter;
    Visit visit;

    BroadphaseRay(const CollisionWorld::Impl& impl_, const QueryFilter& filter_, const Ray& ray, Visit visit_)
        : impl(impl_), filter(filter_), visit(visit_) {
        for (int i = 0; i < 3; ++i) {
            // Bullet's box test multiplies by the inverse direction; a zero component gets a huge
            // finite value in place of a division by zero. The signs pick which corner of a box is
            // the near one on each axis.
            m_rayDirectionInverse[i] = ray.direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / ray.direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = ray.length;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const Slot& slot = impl.slot_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (query_sees(slot, filter)) m_lambda_max = visit(slot);
        return true;
    }
};

// The colliders the filter sees whose bounds the ray crosses, primitives before meshes: exact
// primitive hits are cheap and shorten the walk through the mesh trees that follow.
std::vector<const Slot*> candidates(CollisionWorld::Impl& impl, const Ray& ray, const QueryFilter& filter) {
    impl.rebalance();
    std::vector<const Slot*> found;
    // Returning the full length keeps the bound from shrinking, so the list holds every visible
    // collider whose bounds are crossed, as `cast_ray_all` needs.
    BroadphaseRay collect(impl, filter, ray, [&](const Slot& slot) {
        found.push_back(&slot);
        return ray.length;
    });
    impl.broadphase.rayTest(to_bt(ray.origin), to_bt(ray.origin + ray.direction * ray.length), collect);
    std::stable_partition(found.begin(), found.end(),
                          [](const Slot* slot) { return !std::holds_alternative<TriangleMesh>(slot->desc.shape); });
    return found;
}

std::optional<Ray> make_ray(glm::vec3 origin, glm::vec3 direction, float max_distance) {
    const float length = glm::length(direction);
    // The negated comparisons also reject NaN, for which every ordered comparison is false. A
    // `max_distance` of zero is accepted.
    if (!(length > 0.0f) || !std::isfinite(length) || !(max_distance >= 0.0f)) return std::nullopt;
    // One sum checks three components, since an infinity or NaN in one of them leaves the sum
    // non-finite.
    if (!std::isfinite(origin.x + origin.y + origin.z)) return std::nullopt;
    // An infinite distance is cut to 1e9 so that the end point given to the broadphase stays
    // finite. Dividing by the length makes distances independent of it: (0, 0, 2) with a limit of
    // 10 still reaches 10 metres.
    return Ray{origin, direction / length, std::min(max_distance, 1e9f)};
}

}  // namespace

std::optional<RayHit> CollisionWorld::cast_ray(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                               const QueryFilter& filter) const {
    auto ray = make_ray(origin, direction, max_distance);
    if (!ray) return std::nullopt;
    std::optional<RayHit> best;
    Ray shortened = *ray;
    // Each test gets only the reach left by the best hit so far, so a new hit can replace it
    // without a comparison: after a hit at 5, a box entered at 6 reports nothing.
    for (const Slot* slot : candidates(*impl_, *ray, filter))
        if (auto hit = ray_collider(*slot, impl_->handle_of(*slot), shortened, solid)) {
            best = hit;
            shortened.length = hit->distance;
        }
    return best;
}

std::vector<RayHit> CollisionWorld::cast_ray_all(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                                 const QueryFilter& filter, std::size_t max_hits) const {
    std::vector<RayHit> hits;
    auto ray = make_ray(origin, direction, max_distance);
    if (!ray || max_hits == 0) return hits;
    // Uses the full ray for each collider, since a near hit must not hide those behind it.
    for (const Slot* slot : candidates(*impl_, *ray, filter))
        if (auto hit = ray_collider(*slot, impl_->handle_of(*slot), *ray, solid)) hits.push_back(*hit);
    // Equal distances are ordered by handle, so the result does not depend on the order in which
    // the broadphase found the colliders.
    std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.collider < b.collider;
    });
    // Cut only after sorting, so that the nearest hits are the ones kept.
    if (hits.size() > max_hits) hits.resize(max_hits);
    return hits;
}

}  // namespace engine::physics
