#pragma once
// Interpolation of bodies moved in fixed steps: code sees and moves the fixed-step placement;
// between steps the drawn transform is blended from the previous step's placement to the latest
// one by the fixed clock's overstep.

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/math/transform.hpp"

namespace engine::physics {

// FixedPreUpdate: puts every interpolated transform back to its latest fixed-step placement,
// which becomes the start of the next blend.
void restore_fixed_transforms(Sys& sys);

// FixedPostUpdate: takes every interpolated transform as the end of the blend.
void record_fixed_transforms(Sys& sys);

// PostUpdate, before transform propagation: blends every interpolated transform.
void interpolate_transforms(Sys& sys);

// Places `entity` at `transform` at once, without blending from where it was (both ends of the
// blend become `transform`). Works with or without TransformInterpolation; false when the
// entity is not alive.
bool teleport(ecs::World& world, ecs::Entity entity, const math::Transform& transform);

}  // namespace engine::physics
