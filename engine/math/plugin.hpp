#pragma once
// Registration of the math module's systems.

#include "engine/app/app.hpp"

namespace engine::math {

// The PostUpdate set holding transform and visibility propagation; order against it to read
// this frame's world placement (after) or to move things before it is computed (before).
struct TransformSystems {};

// Adds propagate_transforms then propagate_visibility to PostUpdate, both in TransformSystems.
// Add it with `app.add_plugin("engine::math", math_plugin)`.
void math_plugin(app::App& app);

}  // namespace engine::math
