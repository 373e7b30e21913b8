#pragma once
// The physics components, as entities carry them. A collider takes its placement from its
// entity's world transform (scale included), so a collider on a child entity sits at the child's
// local offset from its body. The body of a collider is the nearest of the entity itself and its
// ancestors that has a `RigidBody`.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/collision_world.hpp"

namespace engine::physics {

// A collider shape on an entity. Replacing the component (or writing it) reshapes the collider.
struct Collider {
    Shape shape = Cuboid{};
};

// How a body moves: a static body never does (its colliders follow its transform anyway, at the
// cost of a tree update), a kinematic one is moved by code. Nothing is simulated.
enum class RigidBody : std::uint8_t { Static, Kinematic };

// Takes the collider out of every query, slide and touching pair while present.
struct ColliderDisabled {};

// Makes the collider a sensor: it reports overlaps but queries and slides pass through it.
struct Sensor {};

// The layers a collider belongs to and the layers it interacts with, as bit masks. A collider
// without this component is a member of the first layer only and interacts with every layer.
struct CollisionLayers {
    std::uint32_t membership = 1;
    std::uint32_t filter = all_layers;
    friend bool operator==(const CollisionLayers&, const CollisionLayers&) = default;
};

// The entities touching this collider (sensor overlaps included), in entity order. On a body,
// the entities touching any of its colliders. Rewritten only when the set changes.
struct CollidingEntities {
    std::vector<ecs::Entity> entities;
};

// Gives every entity below this one (and the entity itself) that draws a mesh a static
// triangle-mesh collider built from that mesh, with default layers, then removes itself. It waits
// until at least one mesh is there and every mesh below has loaded.
struct ColliderConstructorHierarchy {};

// Blends the drawn transform of a body moved in fixed steps between its last two fixed-step
// placements by the fixed clock's overstep. Code moves the body in fixed steps only; outside
// them, place it with `teleport`. The fields are the blend's ends, kept by the physics systems.
struct TransformInterpolation {
    std::optional<math::Transform> start;
    std::optional<math::Transform> end;
};

// Two colliders began to touch (or overlap, with a sensor). `a` < `b`.
struct CollisionStarted {
    ecs::Entity a;
    ecs::Entity b;
};

// Two colliders stopped touching, or one of them went away or was disabled. `a` < `b`.
struct CollisionEnded {
    ecs::Entity a;
    ecs::Entity b;
};

}  // namespace engine::physics
