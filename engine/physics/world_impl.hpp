#pragma once
// Private to the physics module: the Bullet world behind `CollisionWorld`. Bullet filters
// nothing itself; every query applies our layer, sensor, enabled and exclusion rules.

#include <functional>
#include <vector>

#include "engine/physics/bullet_bridge.hpp"
#include "engine/physics/collision_world.hpp"

namespace engine::physics {

// Members are destroyed bottom-up: the object before its shape, both before `desc`, which may
// hold the last reference to a shared mesh tree.
struct Slot {
    ColliderDesc desc;
    std::uint32_t generation = 0;
    bool live = false;
    BulletShape shape;
    std::unique_ptr<btCollisionObject> object;
};

struct CollisionWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free_slots;
    std::size_t live_count = 0;
    std::vector<TouchPair> touching;
    bool tree_stale = false;  // colliders were added or reshaped since the broadphase tree was rebuilt
    bool tree_moved = false;  // colliders moved since the broadphase tree was last tidied

    // Keeps the broadphase tree in shape before a query (Bullet only does it during its own
    // collision pass, which this world never runs): rebuilt whole after colliders were added or
    // reshaped, tidied by one incremental pass after moves, which update their leaves in place.
    // A whole rebuild per move would cost a frame the cube of the collider count.
    void rebalance();

    ~Impl();

    // The live slot of `collider`, or null.
    const Slot* find(ColliderHandle collider) const;
    // The live slot of `collider`; a stale handle is a broken invariant.
    Slot& live(ColliderHandle collider);
    const Slot& slot_of(const btCollisionObject* object) const { return slots[object->getUserIndex()]; }
    ColliderHandle handle_of(const Slot& slot) const;
};

// Whether a query with `filter` sees the collider of `slot`.
bool query_sees(const Slot& slot, const QueryFilter& filter);

// The accepted colliders whose bounds meet the box from `low` to `high` grown by `reach`.
std::vector<const Slot*> slots_near(CollisionWorld::Impl& impl, btVector3 low, btVector3 high, float reach,
                                    const std::function<bool(const Slot&)>& accept);

}  // namespace engine::physics
