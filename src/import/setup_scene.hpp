#pragma once
// The import scene: the screen that finds the installed game and imports it through the
// exporter, the first screen of a fresh installation.

#include "engine/ecs/world.hpp"

namespace brickfire::setup {

// The import scene's builder: the clear colour, a fresh SetupShared, a new StopImportOnExit (the
// old one stops its exporter first), the scene's systems and the screenshot systems.
void build_setup_scene(engine::ecs::World& world);

// Scene Startup: the screen's nodes and the installed-game check, once.
void add_setup_start_systems(engine::ecs::World& world);

// Scene Update: the screen's systems, every frame.
void add_setup_systems(engine::ecs::World& world);

}  // namespace brickfire::setup
