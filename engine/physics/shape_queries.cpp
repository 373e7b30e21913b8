// Shape casts on Bullet's convex sweeps, and contact gathering on its closest-point algorithms.

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/physics/world_impl.hpp"

namespace engine::physics {
namespace {

// Cosine between a surface normal and the motion above which the surface does not block it.
constexpr float grazing = 1e-4f;

// Keeps the nearest hit whose surface faces against the motion.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const CollisionWorld::Impl& impl;
    const QueryFilter& filter;
    btVector3 direction;
    std::optional<ShapeHit> best;

    SweepCallback(const CollisionWorld::Impl& impl_, const QueryFilter& filter_, glm::vec3 direction_)
        : impl(impl_), filter(filter_), direction(to_bt(direction_)) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return query_sees(impl.slot_of(static_cast<const btCollisionObject*>(proxy->m_clientObject)), filter);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world) override {
        const btCollisionObject* object = result.m_hitCollisionObject;
        btVector3 normal = normal_in_world ? result.m_hitNormalLocal
                                           : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.fuzzyZero()) return m_closestHitFraction;
        normal.normalize();
        // Grazing and receding surfaces do not stop the motion.
        if (normal.dot(direction) > -grazing) return m_closestHitFraction;
        if (result.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        const Slot& slot = impl.slot_of(object);
        best = ShapeHit{slot.desc.user_id, 0.0f, to_glm(normal), to_glm(result.m_hitPointLocal),
                        impl.handle_of(slot)};
        return m_closestHitFraction;
    }
};

// Contact points between the probe (one side of the pair) and another collider.
struct PairCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    const Slot& other;
    ColliderHandle handle;
    float max_distance;
    std::vector<Contact>& out;

    PairCallback(const btCollisionObject* probe_, const Slot& other_, ColliderHandle handle_, float max_distance_,
                 std::vector<Contact>& out_)
        : probe(probe_), other(other_), handle(handle_), max_distance(max_distance_), out(out_) {
        m_closestDistanceThreshold = max_distance_;
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (point.getDistance() > max_distance) return 0;
        // Bullet's normal points from the second object toward the first.
        const bool probe_first = first->getCollisionObject() == probe;
        const btVector3 normal = probe_first ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        const btVector3 surface = probe_first ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        if (normal.fuzzyZero()) return 0;
        out.push_back(Contact{other.desc.user_id, point.getDistance(), to_glm(normal.normalized()), to_glm(surface), handle});
        return 0;
    }
};

}  // namespace

std::optional<ShapeHit> CollisionWorld::cast_shape(const ConvexShape& shape, const Pose& start, glm::vec3 direction,
                                                   float max_distance, const QueryFilter& filter) const {
    const float length = glm::length(direction);
    if (!(length > 0.0f) || !std::isfinite(length) || !(max_distance > 0.0f) || !std::isfinite(max_distance))
        return std::nullopt;
    if (!validate(to_shape(shape)) || !validate(start)) return std::nullopt;
    const glm::vec3 unit = direction / length;
    BulletShape moving = make_bullet_shape(to_shape(shape));
    const btTransform from = to_bt(Pose{start.position, glm::normalize(start.rotation)});
    btTransform to = from;
    to.setOrigin(to_bt(start.position + unit * max_distance));
    impl_->rebalance();
    SweepCallback callback(*impl_, filter, unit);
    impl_->world.convexSweepTest(static_cast<const btConvexShape*>(moving.shape), from, to, callback);
    if (callback.best) callback.best->distance = callback.m_closestHitFraction * max_distance;
    return callback.best;
}

std::vector<Contact> CollisionWorld::contacts(const ConvexShape& shape, const Pose& pose, float max_distance,
                                              const QueryFilter& filter) const {
    std::vector<Contact> found;
    if (!validate(to_shape(shape)) || !validate(pose) || !(max_distance >= 0.0f)) return found;
    impl_->rebalance();
    BulletShape probe_shape = make_bullet_shape(to_shape(shape));
    btCollisionObject probe;
    probe.setCollisionShape(probe_shape.shape);
    probe.setWorldTransform(to_bt(Pose{pose.position, glm::normalize(pose.rotation)}));
    btVector3 low, high;
    probe_shape.shape->getAabb(probe.getWorldTransform(), low, high);
    const auto seen = [&](const Slot& slot) { return query_sees(slot, filter); };
    for (const Slot* slot : slots_near(*impl_, low, high, max_distance, seen)) {
        PairCallback callback(&probe, *slot, impl_->handle_of(*slot), max_distance, found);
        impl_->world.contactPairTest(&probe, slot->object.get(), callback);
    }
    return found;
}

}  // namespace engine::physics
