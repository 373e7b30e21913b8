/*
 * Brings the colliders of the collision world in line with the entities, then reports which
 * entities touch. sync_colliders drops entries whose entity or Collider is gone, then adds or
 * updates one collider per remaining entity and copies its flags. PhysicsWorld's entries remember
 * the placement, scale and tick last applied, so unchanged colliders cost only a comparison.
 * update_collisions works on the colliders as they stand, so it sees entity changes only after a
 * sync; it turns pair changes into messages and the full pair list into CollidingEntities.
 */
#include "engine/physics/sync.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/log.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;
using ecs::World;

// Solid colliders closer than this count as touching: a body resting one slide skin (0.01 m)
// above the ground touches it.
constexpr float touch_distance = 0.02f;

// `shape` grown by the entity's world scale. Boxes and meshes take it per axis; a sphere takes
// the largest axis, a capsule the largest of X and Z for its radius and Y for its segment.
Shape scaled_shape(const Shape& shape, glm::vec3 scale) {
    const glm::vec3 size = glm::abs(scale);
    // A scale of (-1, 1, 1) has size 1 but does not return here, since a mesh must still be
    // mirrored.
    if (size == glm::vec3(1.0f) && scale == glm::vec3(1.0f)) return shape;
    if (const auto* box = std::get_if<Cuboid>(&shape)) return Cuboid{box->half_extents * size};
    if (const auto* sphere = std::get_if<Sphere>(&shape))
        return Sphere{sphere->radius * std::max(size.x, std::max(size.y, size.z))};
    // With scale (2, 3, 1), a capsule of radius 0.5 and half segment 0.5 becomes radius 1 and half
    // segment 1.5.
    if (const auto* capsule = std::get_if<Capsule>(&shape))
        return Capsule{capsule->radius * std::max(size.x, size.z), capsule->half_segment * size.y};
    const auto& mesh = std::get<TriangleMesh>(shape);
    // Meshes take the signed scale, so mirroring survives; the other shapes are symmetric and use
    // its absolute value.
    return TriangleMesh{mesh.data, mesh.scale * scale};
}

// What the collider of one entity should be, apart from its shape and placement.
struct Flags {
    // Without a CollisionLayers component a collider is in layer bit 1 and accepts all layers.
    std::uint32_t membership = 1;
    std::uint32_t filter = all_layers;
    bool sensor = false;
    bool enabled = true;
    // Bits of the kinematic body that carries the collider, or 0 when there is none. Touch tests
    // start only from colliders with a non-zero id and skip pairs with equal ids.
    std::uint64_t body_id = 0;
};

Flags flags_of(const World& world, Entity entity) {
    Flags flags;
    if (const auto* layers = world.get<CollisionLayers>(entity)) {
        flags.membership = layers->membership;
        flags.filter = layers->filter;
    }
    flags.sensor = world.has<Sensor>(entity);
    flags.enabled = !world.has<ColliderDisabled>(entity);
    const Entity body = body_of(world, entity);
    const RigidBody* kind = body.is_none() ? nullptr : world.get<RigidBody>(body);
    // Colliders on different child entities of one kinematic body get the same id, so they never
    // touch each other. A body of another kind counts as static.
    flags.body_id = kind && *kind == RigidBody::Kinematic ? body.bits() : 0;
    return flags;
}

// Each setter runs only when its value differs from the collider's description, so a sync without
// changes leaves the collision world alone.
void apply_flags(CollisionWorld& collisions, ColliderHandle handle, const Flags& flags, std::uint64_t user_id) {
    const ColliderDesc& desc = collisions.desc(handle);
    if (desc.membership != flags.membership || desc.filter != flags.filter)
        collisions.set_layers(handle, flags.membership, flags.filter);
    if (desc.sensor != flags.sensor) collisions.set_sensor(handle, flags.sensor);
    if (desc.enabled != flags.enabled) collisions.set_enabled(handle, flags.enabled);
    // set_user takes both ids together. The user id needs no comparison, because add_collider
    // already set it from the same entity.
    if (desc.body_id != flags.body_id) collisions.set_user(handle, user_id, flags.body_id);
}

void warn_refused(Entity entity, const std::string& reason) {
    log::get("engine::physics")->warn("collider of entity {} refused: {}", entity, reason);
}

// Adds the collider of `entity`, or records the refusal (logged when `tell`) so it is not retried
// until the entity moves or its collider changes.
void add_collider(PhysicsWorld& physics, Entity entity, const Shape& shape, const glm::mat4& placement, ecs::Tick now,
                  bool tell = true) {
    const math::Transform parts = math::GlobalTransform{placement}.to_scale_rotation_translation();
    ColliderDesc desc;
    desc.shape = scaled_shape(shape, parts.scale);
    desc.pose = {parts.translation, parts.rotation};
    desc.user_id = entity.bits();
    // The entry is stored even when the world refuses the collider, with an empty handle. It then
    // serves as the record of the placement and tick that failed.
    PhysicsWorld::Entry entry{ColliderHandle{}, placement, parts.scale, now};
    if (auto added = physics.world().add(std::move(desc)))
        entry.handle = added.value();
    else if (tell)
        warn_refused(entity, added.error());
    physics.entries()[entity] = entry;
}

// Moves and reshapes the collider of `entity` when its placement or its shape changed. A refusal
// is logged once per change of the Collider, not on every frame a broken body moves.
void update_collider(PhysicsWorld& physics, PhysicsWorld::Entry& entry, Entity entity, const Shape& shape,
                     const glm::mat4& placement, ecs::Tick shape_changed, ecs::Tick now) {
    // With shaped_at 40, a Collider changed at tick 41 counts as reshaped; one changed at 40 was
    // already handled.
    const bool reshaped = shape_changed > entry.shaped_at;
    if (placement == entry.placement && !reshaped) return;
    if (!physics.world().contains(entry.handle)) {
        // An earlier add was refused, so the whole add is tried again. If the entity only moved,
        // the old shaped_at is kept and nothing is logged, because the same broken shape was
        // already reported.
        add_collider(physics, entity, shape, placement, reshaped ? now : entry.shaped_at, reshaped);
        return;
    }
    // Must be read before entry.refused is overwritten below: the first refusal after a success is
    // logged, repeats are not.
    const bool tell = reshaped || !entry.refused;
    if (reshaped) entry.shaped_at = now;
    const math::Transform parts = math::GlobalTransform{placement}.to_scale_rotation_translation();
    Status status;
    // A plain move or rotation skips the shape and only sets the pose.
    if (reshaped || parts.scale != entry.scale)
        status = physics.world().set_shape(entry.handle, scaled_shape(shape, parts.scale));
    // The pose is set only if the shape was accepted or did not need changing.
    if (status) status = physics.world().set_pose(entry.handle, {parts.translation, parts.rotation});
    entry.refused = !status.ok();
    if (entry.refused) {
        // Keeps the last good shape and pose, and tries again on the next sync.
        if (tell) warn_refused(entity, status.error());
        return;
    }
    // Stored only after success, so a refused move still differs from entry.placement and is tried
    // again on the next sync.
    entry.placement = placement;
    entry.scale = parts.scale;
}

// Whether the entity is alive is tested before its components are looked up. erase returns the
// next iterator, so the loop advances by itself only when an entry is kept.
void remove_stale(World& world, PhysicsWorld& physics) {
    auto& entries = physics.entries();
    for (auto it = entries.begin(); it != entries.end();) {
        if (world.alive(it->first) && world.has<Collider>(it->first)) {
            ++it;
            continue;
        }
        physics.world().remove(it->second.handle);
        it = entries.erase(it);
    }
}

// Each collider entity's touching entities, and the same gathered on their bodies.
std::unordered_map<Entity, std::vector<Entity>> touching_by_entity(const World& world,
                                                                   std::span<const TouchPair> pairs) {
    std::unordered_map<Entity, std::vector<Entity>> lists;
    const auto add = [&](Entity self, Entity other) {
        lists[self].push_back(other);
        // A pair may name an entity that no longer exists, so ancestors are searched only for
        // living ones. A body that is itself the collider is skipped below, as it already has the
        // entry.
        const Entity body = world.alive(self) ? body_of(world, self) : Entity::none();
        if (!body.is_none() && body != self) lists[body].push_back(other);
    };
    for (const TouchPair& pair : pairs) {
        add(entity_of(pair.a_id), entity_of(pair.b_id));
        add(entity_of(pair.b_id), entity_of(pair.a_id));
    }
    for (auto& [entity, list] : lists) {
        // A body with two child colliders on the same wall collects the wall twice. unique drops
        // only neighbouring duplicates, so the list is sorted first, which also gives a stable
        // order to compare.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return lists;
}

void write_lists(World& world, std::span<const TouchPair> pairs) {
    const auto lists = touching_by_entity(world, pairs);
    // Static because changed keeps pointers to it beyond the loop. Entities that touch nothing
    // compare against this empty list and so have old contents cleared.
    static const std::vector<Entity> none;
    std::vector<std::pair<Entity, const std::vector<Entity>*>> changed;
    for (auto [entity, colliding] : world.query<CollidingEntities>()) {
        auto it = lists.find(entity);
        const std::vector<Entity>& now = it == lists.end() ? none : it->second;
        if (colliding.entities != now) changed.emplace_back(entity, &now);
    }
    // Written after the query has finished, so no component is modified while it is being
    // iterated.
    for (auto [entity, now] : changed) world.get_mut<CollidingEntities>(entity)->entities = *now;
}

template <typename Message>
Message ordered(const TouchPair& pair) {
    // Pairs are ordered by collider handle, so the entities are ordered again here: a message
    // always names the smaller entity first.
    const Entity a = entity_of(pair.a_id), b = entity_of(pair.b_id);
    return Message{std::min(a, b), std::max(a, b)};
}

}  // namespace

// Walks up from the entity itself, so the nearest RigidBody wins over one further up.
Entity body_of(const World& world, Entity entity) {
    for (Entity at = entity;;) {
        if (world.has<RigidBody>(at)) return at;
        const std::optional<Entity> parent = world.parent(at);
        if (!parent) return Entity::none();
        at = *parent;
    }
}

math::GlobalTransform collider_placement(const World& world, Entity entity) {
    glm::mat4 matrix(1.0f);
    for (Entity at = entity;;) {
        const auto* interpolation = world.get<TransformInterpolation>(at);
        const auto* local = world.get<math::Transform>(at);
        // A set interpolation end replaces the local transform at that level only; an unset one
        // falls back to it. An entity with neither adds nothing. Each parent is multiplied on the
        // left: a child at x = 1 under a parent at x = 10 ends at x = 11.
        if (interpolation && interpolation->end)
            matrix = interpolation->end->compute_matrix() * matrix;
        else if (local)
            matrix = local->compute_matrix() * matrix;
        const std::optional<Entity> parent = world.parent(at);
        if (!parent) return math::GlobalTransform{matrix};
        at = *parent;
    }
}

void sync_colliders(Sys& sys) {
    World& world = sys.world();
    PhysicsWorld& physics = world.res_mut<PhysicsWorld>();
    remove_stale(world, physics);
    const ecs::Tick now = world.change_tick();
    for (auto [entity, collider] : world.query<Collider>()) {
        const glm::mat4 placement = collider_placement(world, entity).matrix;
        auto it = physics.entries().find(entity);
        if (it == physics.entries().end())
            add_collider(physics, entity, collider.shape, placement, now);
        else
            update_collider(physics, it->second, entity, collider.shape, placement, world.changed_at<Collider>(entity),
                            now);
        // Both branches leave an entry, but a refused collider has no live handle and gets no
        // flags. New colliders need this step too, since add_collider fills in only shape, pose
        // and user id.
        const ColliderHandle handle = physics.entries()[entity].handle;
        if (physics.world().contains(handle))
            apply_flags(physics.world(), handle, flags_of(world, entity), entity.bits());
    }
}

void update_collisions(Sys& sys) {
    World& world = sys.world();
    PhysicsWorld& physics = world.res_mut<PhysicsWorld>();
    const TouchChanges changes = physics.world().update_touching(touch_distance);
    for (const TouchPair& pair : changes.started) world.write(ordered<CollisionStarted>(pair));
    for (const TouchPair& pair : changes.stopped) world.write(ordered<CollisionEnded>(pair));
    // Uses all current pairs, not just the changes, so a CollidingEntities added while its entity
    // is already touching something is filled as well.
    write_lists(world, physics.world().touching());
}

}  // namespace engine::physics
