#pragma once
// The hit boxes of a survival monster: a body (a box from the type's numbers, else a standing
// capsule) and, when the type has one, a head sphere, spawned as children of the monster.

#include <array>
#include <optional>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/physics/components.hpp"

namespace brickfire::bots {

// A monster type's hit-box numbers, in the monster's local frame.
struct HitBoxShape {
    // centre x, y, z, then full size x, y, z; none: a capsule of radius 0.45 from 0.05 to 1.95 m up
    std::optional<std::array<float, 6>> body;
    // centre x, y, z, then radius; none: no head, so no headshots
    std::optional<std::array<float, 4>> head;
};

// Spawns the body and head hit boxes under `monster`, each a solid collider on `layers` with
// BotPart{owner} (the head also BotHead). The exported centres are mirrored in x.
void spawn_bot_hitboxes(engine::ecs::Commands& commands, engine::ecs::Entity monster, const HitBoxShape& shape,
                        engine::ecs::Entity owner, engine::physics::CollisionLayers layers);

}  // namespace brickfire::bots
