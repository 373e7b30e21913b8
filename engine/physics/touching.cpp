// Touching pairs: each collider of a moving body is tested against what its bounds meet; the
// new sorted pair list is compared with the previous one.

#include <algorithm>
#include <iterator>

#include "engine/physics/world_impl.hpp"

namespace engine::physics {
namespace {

// Both sides must accept each other. With a in layer 1 accepting 2, and b in layer 2 accepting 4,
// a accepts b but 1 & 4 is 0, so they do not interact.
bool layers_interact(const ColliderDesc& a, const ColliderDesc& b) {
    return (a.membership & b.filter) != 0 && (b.membership & a.filter) != 0;
}

// Only b is checked for being live and enabled; update_touching has already checked a.
bool may_touch(const Slot& a, const Slot& b) {
    if (&a == &b || !b.live || !b.desc.enabled) return false;
    if (a.desc.body_id == b.desc.body_id) return false;  // same body, or both static
    return layers_interact(a.desc, b.desc);
}

struct TouchCallback : btCollisionWorld::ContactResultCallback {
    float limit;
    bool touching = false;
    // Lets Bullet report points that are still apart but within the limit; its default of 0 would
    // leave them out.
    explicit TouchCallback(float limit_) : limit(limit_) { m_closestDistanceThreshold = limit_; }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (point.getDistance() <= limit) touching = true;
        return 0;
    }
};

bool touches(CollisionWorld::Impl& impl, const Slot& a, const Slot& b, float contact_distance) {
    // A sensor must really meet the other shape, while solid colliders touch across a small gap.
    TouchCallback callback(a.desc.sensor || b.desc.sensor ? 0.0f : contact_distance);
    impl.world.contactPairTest(a.object.get(), b.object.get(), callback);
    return callback.touching;
}

// Puts the lower handle first, whichever collider was the mover. Otherwise a pair found from the
// other side would show up as both stopped and started.
TouchPair make_pair(const CollisionWorld::Impl& impl, const Slot& a, const Slot& b) {
    TouchPair pair{impl.handle_of(a), impl.handle_of(b), a.desc.user_id, b.desc.user_id};
    if (pair.b < pair.a) {
        std::swap(pair.a, pair.b);
        std::swap(pair.a_id, pair.b_id);
    }
    return pair;
}

void add_pairs_of(CollisionWorld::Impl& impl, const Slot& mover, float contact_distance, std::vector<TouchPair>& out) {
    btVector3 low, high;
    mover.object->getCollisionShape()->getAabb(mover.object->getWorldTransform(), low, high);
    const auto candidate = [&](const Slot& other) { return may_touch(mover, other); };
    for (const Slot* other : slots_near(impl, low, high, contact_distance, candidate)) {
        // Two moving colliders meet each other twice: test the pair once.
        if (other->desc.body_id != 0 && other < &mover) continue;
        // Static colliders are never movers, so the address test above does not apply to them.
        if (touches(impl, mover, *other, contact_distance)) out.push_back(make_pair(impl, mover, *other));
    }
}

}  // namespace

TouchChanges CollisionWorld::update_touching(float contact_distance) {
    impl_->rebalance();
    std::vector<TouchPair> now;
    for (const Slot& slot : impl_->slots)
        if (slot.live && slot.desc.enabled && slot.desc.body_id != 0) add_pairs_of(*impl_, slot, contact_distance, now);
    // set_difference needs both lists sorted. With AB and CD before and AB and EF now, EF has
    // started and CD has stopped. Pairs of a removed or disabled collider are missing from the new
    // list, so they stop too.
    std::sort(now.begin(), now.end());
    TouchChanges changes;
    const std::vector<TouchPair>& before = impl_->touching;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(changes.started));
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(changes.stopped));
    // Must come after both comparisons, because before refers to this same list.
    impl_->touching = std::move(now);
    return changes;
}

}  // namespace engine::physics
