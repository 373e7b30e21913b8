/*
 * Keeps two placements per interpolated entity and draws a mix of them. Around each fixed step,
 * restore_fixed_transforms puts the true placement back and makes it the blend's start, then
 * record_fixed_transforms stores the moved placement as its end. interpolate_transforms then
 * overwrites the transform with the blend, which the next restore undoes.
 */
#include "engine/physics/interpolation.hpp"

#include <algorithm>

#include "engine/app/time.hpp"
#include "engine/physics/components.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;
using ecs::World;
using math::Transform;

// Exact comparison with no tolerance, so even a tiny movement counts as a change.
bool same(const Transform& a, const Transform& b) {
    return a.translation == b.translation && a.rotation == b.rotation && a.scale == b.scale;
}

// An alpha of 0 gives start and 1 gives end; x going from 2 to 4 at 0.25 gives 2.5.
Transform blend(const Transform& start, const Transform& end, float alpha) {
    Transform out;
    out.translation = glm::mix(start.translation, end.translation, alpha);
    out.rotation = glm::slerp(start.rotation, end.rotation, alpha);
    out.scale = glm::mix(start.scale, end.scale, alpha);
    return out;
}

// Writes `value` into the entity's transform only when it differs, so that resting bodies are
// not marked changed (and re-propagated) every frame.
void write_transform(World& world, Entity entity, const Transform& value) {
    const Transform* current = world.get<Transform>(entity);
    if (current && same(*current, value)) return;
    world.insert(entity, value);
}

// The entities with both components, collected first: writing while iterating is not allowed.
std::vector<Entity> interpolated(World& world) {
    std::vector<Entity> entities;
    for (auto [entity] : world.query<ecs::With<TransformInterpolation>, ecs::With<Transform>>())
        entities.push_back(entity);
    return entities;
}

}  // namespace

void restore_fixed_transforms(Sys& sys) {
    World& world = sys.world();
    for (Entity entity : interpolated(world)) {
        auto& ends = *world.get_mut<TransformInterpolation>(entity);
        // No step has been recorded yet, so the current transform serves as the fixed-step
        // placement.
        if (!ends.end) ends.end = *world.get<Transform>(entity);
        ends.start = ends.end;
        // Without this the step would start from the blended transform and lose part of the last
        // movement.
        write_transform(world, entity, *ends.end);
    }
}

void record_fixed_transforms(Sys& sys) {
    World& world = sys.world();
    for (Entity entity : interpolated(world)) {
        auto& ends = *world.get_mut<TransformInterpolation>(entity);
        ends.end = *world.get<Transform>(entity);
        // The start is still empty if the component arrived after this step's restore. Equal ends
        // make the blend stand still until the next step.
        if (!ends.start) ends.start = ends.end;
    }
}

void interpolate_transforms(Sys& sys) {
    World& world = sys.world();
    // The clamp keeps the blend between the two ends, never beyond the latest placement.
    const float alpha = static_cast<float>(std::clamp(sys.res<app::FixedTime>().overstep_fraction(), 0.0, 1.0));
    for (Entity entity : interpolated(world)) {
        const auto& ends = *world.get<TransformInterpolation>(entity);
        if (ends.start && ends.end) write_transform(world, entity, blend(*ends.start, *ends.end, alpha));
    }
}

bool teleport(World& world, Entity entity, const Transform& transform) {
    if (!world.alive(entity)) return false;
    world.insert(entity, transform);
    // Both ends must change with the transform, or the next blend or restore would bring the old
    // placement back.
    if (auto* ends = world.get_mut<TransformInterpolation>(entity)) ends->start = ends->end = transform;
    return true;
}

}  // namespace engine::physics
