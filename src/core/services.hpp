#pragma once
// Entry points of other subsystems that start-up wires in: the import scene (game import). Until
// the subsystem provides its own, the entry point here does only what start-up and the scene
// switch rely on: the import builder registers no systems.

#include "engine/app/app.hpp"

namespace brickfire::setup {

// The import scene's builder.
void build_setup_scene(engine::ecs::World& world);

}  // namespace brickfire::setup
