#pragma once
// The builders of the lobby and of a game scene, stored in SceneBuilders by start-up.

#include "engine/ecs/world.hpp"

namespace brickfire::scene {

// Builds the lobby: its screens, character, lighting and systems.
void build_menu_scene(engine::ecs::World& world);

// Builds a game on CurrentMap: map, player, weapons, bots and match systems.
void build_game_scene(engine::ecs::World& world);

}  // namespace brickfire::scene
