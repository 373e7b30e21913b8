#pragma once
// Systems that keep the collision world in step with the entities: colliders follow their
// entities' world placement, layers, sensor and disabled markers and bodies; touching pairs
// become CollisionStarted / CollisionEnded messages and CollidingEntities lists.

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/math/transform.hpp"

namespace engine::physics {

// Adds, updates and removes the colliders of `PhysicsWorld` so they match the entities with a
// `Collider`. Bodies with `TransformInterpolation` are placed where the last fixed step left
// them, not where they are drawn. Runs every fixed step and every frame.
void sync_colliders(Sys& sys);

// Recomputes the touching pairs; writes the messages of the pairs that started and stopped, and
// the CollidingEntities lists that changed.
void update_collisions(Sys& sys);

// The entity whose `RigidBody` the collider of `entity` belongs to: the entity itself or its
// nearest ancestor with one; none when there is no body.
ecs::Entity body_of(const ecs::World& world, ecs::Entity entity);

// The world placement colliders use: like the world transform, except that a body with
// `TransformInterpolation` counts at its last fixed-step placement.
math::GlobalTransform collider_placement(const ecs::World& world, ecs::Entity entity);

}  // namespace engine::physics
