#pragma once
// Registration of the physics module: the PhysicsWorld and PhysicsDebugDraw resources, the
// collision messages and the systems that keep colliders, touching lists and interpolated
// transforms up to date.

#include "engine/app/app.hpp"

namespace engine::physics {

// The PostUpdate set of the physics systems (after transform propagation): order after it to
// read this frame's touching lists, colliders and debug lines.
struct PhysicsSystems {};

// Adds everything the module owns. Add it with `app.add_plugin("engine::physics", physics_plugin)`,
// after the math plugin.
void physics_plugin(app::App& app);

}  // namespace engine::physics
