#pragma once
// Post-update systems that turn local placement and visibility into world placement and
// effective visibility, following the entity hierarchy (ChildOf / Children).
//
// Trees hang from parentless entities that have a Transform or GlobalTransform (for transforms),
// or a Visibility or InheritedVisibility (for visibility). Entities in a tree that lack the local
// component count as identity / Inherited and pass their parent's result on to their children.

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/math/transform.hpp"

namespace engine::math {

// GlobalTransform = parent's GlobalTransform * own Transform, for every entity whose Transform,
// GlobalTransform insertion, parent link or any ancestor changed since the system last ran.
void propagate_transforms(Sys& sys);

// InheritedVisibility of every entity, from its Visibility and its parent's result. Run after
// propagate_transforms, before anything draws.
void propagate_visibility(Sys& sys);

// The world placement of `entity` from the current local transforms of it and its ancestors,
// for systems that need it before propagation runs. Identity for an entity that is not alive.
GlobalTransform compute_global_transform(const ecs::World& world, ecs::Entity entity);

}  // namespace engine::math
