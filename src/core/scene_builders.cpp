#include "src/core/scene_builders.hpp"

namespace brickfire::scene {

// The scenes' features register here as their subsystems arrive; the switch already titles the
// window, publishes the mode and map and runs whatever start-up systems a builder adds.
void build_menu_scene(engine::ecs::World&) {}

void build_game_scene(engine::ecs::World&) {}

}  // namespace brickfire::scene
