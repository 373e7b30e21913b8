#pragma once
// The parts of the bodies that shots hit: every bot's root carries BotMarker, and each of its hit
// boxes (and an explosive box's) is a collider carrying BotPart, the head's also BotHead.

#include "engine/ecs/entity.hpp"

namespace brickfire::bots {

// On the root entity of every bot the player fights; its world position is the bot's.
struct BotMarker {};

// On a hit-part collider: a hit on it is a hit on `owner`.
struct BotPart {
    engine::ecs::Entity owner;
};

// Beside the BotPart of a head: hits on it are headshots.
struct BotHead {};

}  // namespace brickfire::bots
