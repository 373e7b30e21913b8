#pragma once
// The message that starts the effects of a model: start-up registers its queue for the whole run.

#include "engine/ecs/entity.hpp"

namespace brickfire::particles {

// Play the flashes and particle emitters below `entity` (as a rule the root of a model) now.
struct Burst {
    engine::ecs::Entity entity;
};

}  // namespace brickfire::particles
