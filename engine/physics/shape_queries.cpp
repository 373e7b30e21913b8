// Shape casts on Bullet's convex sweeps, and contact gathering on its closest-point algorithms;
// capsules and spheres meet triangle meshes through our exact triangle tests instead (Bullet's
// general algorithms run per triangle and cost most of a slide).

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/physics/mesh_queries.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine::physics {
namespace {

// Cosine between a surface normal and the motion above which the surface does not block it.
constexpr float grazing = 1e-4f;

bool is_mesh(const Slot& slot) { return std::holds_alternative<TriangleMesh>(slot.desc.shape); }

// The colliders `filter` sees among those whose bounds meet the box of `shape` from `from` to `to`.
std::vector<const Slot*> meshes_near(CollisionWorld::Impl& impl, const btConvexShape& shape, const btTransform& from,
                                     const btTransform& to, float reach, const QueryFilter& filter) {
    // The shape is swept without turning, so the box around its two end boxes covers every
    // position in between. A diagonal sweep takes in extra space, which costs candidates but
    // misses none.
    btVector3 low, high, end_low, end_high;
    shape.getAabb(from, low, high);
    shape.getAabb(to, end_low, end_high);
    low.setMin(end_low);
    high.setMax(end_high);
    const auto seen = [&](const Slot& slot) { return is_mesh(slot) && query_sees(slot, filter); };
    return slots_near(impl, low, high, reach, seen);
}

// Keeps the nearest hit whose surface faces against the motion.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const CollisionWorld::Impl& impl;
    const QueryFilter& filter;
    btVector3 direction;
    // Set when the moving shape is round: `cast_shape` then sweeps the meshes itself, and Bullet
    // must not report them too.
    bool skip_meshes;
    std::optional<ShapeHit> best;

    SweepCallback(const CollisionWorld::Impl& impl_, const QueryFilter& filter_, glm::vec3 direction_,
                  bool skip_meshes_)
        : impl(impl_), filter(filter_), direction(to_bt(direction_)), skip_meshes(skip_meshes_) {}

    // Replaces Bullet's own group and mask test, so the query filter alone decides what the sweep
    // meets.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Slot& slot = impl.slot_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return query_sees(slot, filter) && !(skip_meshes && is_mesh(slot));
    }

    // Bullet keeps sweeping up to the fraction returned here. Returning the current one unchanged
    // discards a hit without shortening the search, so a surface behind it can still be found.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world) override {
        const btCollisionObject* object = result.m_hitCollisionObject;
        // A normal given in the object's frame needs only the rotation, hence the basis and not
        // the whole transform.
        btVector3 normal = normal_in_world ? result.m_hitNormalLocal
                                           : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.fuzzyZero()) return m_closestHitFraction;
        // With both vectors unit, the dot product below is a cosine: -1 is head-on, 0 slides
        // alongside. A value of -0.5 blocks the motion, while -0.00005 is above -grazing and is
        // ignored.
        normal.normalize();
        // Grazing and receding surfaces do not stop the motion.
        if (normal.dot(direction) > -grazing) return m_closestHitFraction;
        if (result.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        const Slot& slot = impl.slot_of(object);
        // The distance is left at zero here, as the callback knows only a fraction; `cast_shape`
        // fills it in once the sweep is over.
        best = ShapeHit{slot.desc.user_id, 0.0f, to_glm(normal), to_glm(result.m_hitPointLocal), impl.handle_of(slot)};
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
        // Bullet's default threshold of zero would leave out separated pairs; this also asks for
        // points across a gap of up to `max_distance`.
        m_closestDistanceThreshold = max_distance_;
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Overlaps have a negative distance, so they pass at any depth.
        if (point.getDistance() > max_distance) return 0;
        // Bullet's normal points from the second object toward the first.
        const bool probe_first = first->getCollisionObject() == probe;
        // The probe may come as either object of the pair. If it is the second, Bullet's normal
        // points away from it and is flipped, and the point on the first object is taken, so a
        // contact always has the other collider's surface point and a normal toward the probe.
        const btVector3 normal = probe_first ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        const btVector3 surface = probe_first ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        if (normal.fuzzyZero()) return 0;
        out.push_back(
            Contact{other.desc.user_id, point.getDistance(), to_glm(normal.normalized()), to_glm(surface), handle});
        return 0;
    }
};

}  // namespace

// Sweeps in two passes that share one nearest hit: Bullet's sweep first, then, for round shapes,
// the exact triangle sweep over the meshes Bullet was told to skip. Other shapes get everything
// from Bullet. Invalid input gives no hit.
std::optional<ShapeHit> CollisionWorld::cast_shape(const ConvexShape& shape, const Pose& start, glm::vec3 direction,
                                                   float max_distance, const QueryFilter& filter) const {
    const float length = glm::length(direction);
    // Stricter than the ray casts: the distance must be above zero and finite, because the end
    // transform is computed from it without a cap.
    if (!(length > 0.0f) || !std::isfinite(length) || !(max_distance > 0.0f) || !std::isfinite(max_distance))
        return std::nullopt;
    if (!validate(to_shape(shape)) || !validate(start)) return std::nullopt;
    const glm::vec3 unit = direction / length;
    BulletShape moving = make_bullet_shape(to_shape(shape));
    const btTransform from = to_bt(Pose{start.position, glm::normalize(start.rotation)});
    // Copying the start keeps its rotation, so only the origin differs and the sweep is a pure
    // translation.
    btTransform to = from;
    to.setOrigin(to_bt(start.position + unit * max_distance));
    impl_->rebalance();
    const std::optional<RoundShape> round = round_shape(shape, start);
    // Refers into `moving`, which has to stay alive through both passes.
    const auto& convex = *static_cast<const btConvexShape*>(moving.shape);
    SweepCallback callback(*impl_, filter, unit, round.has_value());
    impl_->world.convexSweepTest(&convex, from, to, callback);
    std::optional<ShapeHit> best = callback.best;
    // The fraction is relative to the whole sweep: 0.25 of 8 metres is a distance of 2.
    if (best) best->distance = callback.m_closestHitFraction * max_distance;
    if (!round) return best;
    for (const Slot* slot : meshes_near(*impl_, convex, from, to, 0.0f, filter)) {
        // Each mesh is swept only as far as the best hit so far. The assignment below compares
        // nothing, so it relies on `sweep_mesh` reporting no hit beyond `reach`.
        const float reach = best ? best->distance : max_distance;
        if (auto hit = sweep_mesh(*slot, impl_->handle_of(*slot), *round, unit, reach, grazing)) best = hit;
    }
    return best;
}

// Gathers the colliders near the probe's box, then adds the contact points of each to one list. A
// collider can add several points, and the list is not sorted by distance. Invalid input gives an
// empty list; a `max_distance` of zero is valid and keeps only touching and overlapping points.
std::vector<Contact> CollisionWorld::contacts(const ConvexShape& shape, const Pose& pose, float max_distance,
                                              const QueryFilter& filter) const {
    std::vector<Contact> found;
    if (!validate(to_shape(shape)) || !validate(pose) || !(max_distance >= 0.0f)) return found;
    impl_->rebalance();
    BulletShape probe_shape = make_bullet_shape(to_shape(shape));
    // A temporary object that is never added to the world, so other queries cannot meet it. Its
    // shape is declared before it and therefore outlives it.
    btCollisionObject probe;
    probe.setCollisionShape(probe_shape.shape);
    probe.setWorldTransform(to_bt(Pose{pose.position, glm::normalize(pose.rotation)}));
    btVector3 low, high;
    probe_shape.shape->getAabb(probe.getWorldTransform(), low, high);
    const std::optional<RoundShape> round = round_shape(shape, pose);
    const auto seen = [&](const Slot& slot) { return query_sees(slot, filter); };
    for (const Slot* slot : slots_near(*impl_, low, high, max_distance, seen)) {
        // Only the pairing of a round shape with a mesh takes the exact path; a cuboid against a
        // mesh still goes through Bullet below.
        if (round && is_mesh(*slot)) {
            mesh_contacts(*slot, impl_->handle_of(*slot), *round, max_distance, found);
            continue;
        }
        PairCallback callback(&probe, *slot, impl_->handle_of(*slot), max_distance, found);
        impl_->world.contactPairTest(&probe, slot->object.get(), callback);
    }
    return found;
}

}  // namespace engine::physics
