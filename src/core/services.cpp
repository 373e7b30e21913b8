/*
 * Builds an import scene that adds no systems or resources.
 */
#include "src/core/services.hpp"

namespace brickfire::setup {

void build_setup_scene(engine::ecs::World&) {}

}  // namespace brickfire::setup
