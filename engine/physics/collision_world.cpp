/*
 * Keeps colliders in a vector of slots and mirrors each live one as a Bullet object carrying its
 * slot index. Handles pair that index with a generation, checked by find() and live(). Shape and
 * pose changes update description and Bullet together and raise tree_stale or tree_moved for
 * rebalance(); layers, sensor and enabled flags never reach Bullet.
 */
#include "engine/physics/collision_world.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/base/fatal.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine::physics {

// The world holds raw pointers to objects the slots own, so unregister them while both exist.
CollisionWorld::Impl::~Impl() {
    for (Slot& slot : slots)
        if (slot.live) world.removeCollisionObject(slot.object.get());
}

// After handle 3:5 is removed, slot 3 is at generation 6, so 3:5 stays null even once the slot is
// reused.
const Slot* CollisionWorld::Impl::find(ColliderHandle collider) const {
    if (collider.index >= slots.size()) return nullptr;
    const Slot& slot = slots[collider.index];
    return slot.live && slot.generation == collider.generation ? &slot : nullptr;
}

Slot& CollisionWorld::Impl::live(ColliderHandle collider) {
    if (!find(collider))
        fatal(fmt::format("physics: stale collider handle {}:{}", collider.index, collider.generation));
    return slots[collider.index];
}

// A full rebuild includes what a move needs, so tree_stale wins when both are set; moves alone get
// one incremental pass.
void CollisionWorld::Impl::rebalance() {
    if (tree_stale) {
        broadphase.optimize();
    } else if (tree_moved) {
        broadphase.m_sets[0].optimizeIncremental(1);
    }
    tree_stale = false;
    tree_moved = false;
}

// The index comes from the slot's address, so `slot` must be an element of `slots`, not a copy.
ColliderHandle CollisionWorld::Impl::handle_of(const Slot& slot) const {
    return {static_cast<std::uint32_t>(&slot - slots.data()), slot.generation};
}

// One shared bit is enough: membership 0b0110 passes mask 0b0100. The collider's own `filter`
// plays no part here.
bool query_sees(const Slot& slot, const QueryFilter& filter) {
    const ColliderDesc& desc = slot.desc;
    if (!desc.enabled || desc.sensor || (desc.membership & filter.mask) == 0) return false;
    return std::find(filter.excluded.begin(), filter.excluded.end(), desc.user_id) == filter.excluded.end();
}

namespace {

struct BoundsCallback : btBroadphaseAabbCallback {
    const CollisionWorld::Impl& impl;
    const std::function<bool(const Slot&)>& accept;
    std::vector<const Slot*> found;

    BoundsCallback(const CollisionWorld::Impl& impl_, const std::function<bool(const Slot&)>& accept_)
        : impl(impl_), accept(accept_) {}

    bool process(const btBroadphaseProxy* proxy) override {
        const Slot& slot = impl.slot_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (accept(slot)) found.push_back(&slot);
        return true;
    }
};

}  // namespace

// Gives candidates by box overlap, not exact hits: 0 to 1 with reach 0.5 tests -0.5 to 1.5. The
// pointers go into `slots`, so drop them before an add().
std::vector<const Slot*> slots_near(CollisionWorld::Impl& impl, btVector3 low, btVector3 high, float reach,
                                    const std::function<bool(const Slot&)>& accept) {
    const btVector3 grow(reach, reach, reach);
    BoundsCallback callback(impl, accept);
    impl.broadphase.aabbTest(low - grow, high + grow, callback);
    return std::move(callback.found);
}

CollisionWorld::CollisionWorld() : impl_(std::make_unique<Impl>()) {}
CollisionWorld::~CollisionWorld() = default;

Result<ColliderHandle> CollisionWorld::add(ColliderDesc desc) {
    if (Status status = validate(desc.shape); !status) return Error{status.error()};
    if (Status status = validate(desc.pose); !status) return Error{status.error()};
    desc.pose.rotation = glm::normalize(desc.pose.rotation);
    std::uint32_t index;
    // Reused slots keep the generation remove() raised. Validation came first, so a refused
    // collider takes no slot.
    if (impl_->free_slots.empty()) {
        index = static_cast<std::uint32_t>(impl_->slots.size());
        impl_->slots.emplace_back();
    } else {
        index = impl_->free_slots.back();
        impl_->free_slots.pop_back();
    }
    Slot& slot = impl_->slots[index];
    slot.shape = make_bullet_shape(desc.shape);
    slot.object = std::make_unique<btCollisionObject>();
    slot.object->setCollisionShape(slot.shape.shape);
    slot.object->setWorldTransform(to_bt(desc.pose));
    slot.object->setUserIndex(static_cast<int>(index));
    slot.desc = std::move(desc);
    slot.live = true;
    // Bullet filters nothing: our rules are applied by every query.
    impl_->world.addCollisionObject(slot.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    ++impl_->live_count;
    impl_->tree_stale = true;
    return impl_->handle_of(slot);
}

void CollisionWorld::remove(ColliderHandle collider) {
    if (!impl_->find(collider)) return;
    Slot& slot = impl_->slots[collider.index];
    // Bullet lets go of the object before it is freed, and the object goes before the shape it
    // points to. Raising the generation makes every handle to this collider stale.
    impl_->world.removeCollisionObject(slot.object.get());
    slot.object.reset();
    slot.shape = {};
    slot.desc = {};
    slot.live = false;
    ++slot.generation;
    impl_->free_slots.push_back(collider.index);
    --impl_->live_count;
}

bool CollisionWorld::contains(ColliderHandle collider) const { return impl_->find(collider) != nullptr; }
std::size_t CollisionWorld::size() const { return impl_->live_count; }
const ColliderDesc& CollisionWorld::desc(ColliderHandle collider) const { return impl_->live(collider).desc; }

std::vector<ColliderHandle> CollisionWorld::colliders() const {
    std::vector<ColliderHandle> handles;
    handles.reserve(impl_->live_count);
    for (const Slot& slot : impl_->slots)
        if (slot.live) handles.push_back(impl_->handle_of(slot));
    return handles;
}

Status CollisionWorld::set_pose(ColliderHandle collider, const Pose& pose) {
    Slot& slot = impl_->live(collider);
    if (Status status = validate(pose); !status) return status;
    slot.desc.pose = {pose.position, glm::normalize(pose.rotation)};
    slot.object->setWorldTransform(to_bt(slot.desc.pose));
    // Moving the object does not move its broadphase box; without this, queries would look in the
    // old place.
    impl_->world.updateSingleAabb(slot.object.get());
    impl_->tree_moved = true;
    return {};
}

Status CollisionWorld::set_shape(ColliderHandle collider, Shape shape) {
    Slot& slot = impl_->live(collider);
    if (Status status = validate(shape); !status) return status;
    // The broadphase proxy caches the shape type: re-add the object around the change.
    impl_->world.removeCollisionObject(slot.object.get());
    // This frees an owned old shape while the object still points to it; the object must get the
    // new pointer before it rejoins the world.
    slot.shape = make_bullet_shape(shape);
    slot.desc.shape = std::move(shape);
    slot.object->setCollisionShape(slot.shape.shape);
    impl_->world.addCollisionObject(slot.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    impl_->tree_stale = true;
    return {};
}

void CollisionWorld::set_layers(ColliderHandle collider, std::uint32_t membership, std::uint32_t filter) {
    Slot& slot = impl_->live(collider);
    slot.desc.membership = membership;
    slot.desc.filter = filter;
}

// A disabled collider keeps its place in the broadphase; query_sees() turns it away, so toggling
// costs no tree work.
void CollisionWorld::set_enabled(ColliderHandle collider, bool enabled) {
    impl_->live(collider).desc.enabled = enabled;
}
void CollisionWorld::set_sensor(ColliderHandle collider, bool sensor) { impl_->live(collider).desc.sensor = sensor; }

void CollisionWorld::set_user(ColliderHandle collider, std::uint64_t user_id, std::uint64_t body_id) {
    Slot& slot = impl_->live(collider);
    slot.desc.user_id = user_id;
    slot.desc.body_id = body_id;
}

// remove() leaves these pairs alone, so they can name handles that are already stale.
std::span<const TouchPair> CollisionWorld::touching() const { return impl_->touching; }

}  // namespace engine::physics
