#pragma once
// The bots' messages. Start-up registers their queues once for the whole run.

#include <optional>
#include <utility>

#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"

namespace brickfire::bots {

// Damage dealt to a damageable root entity (a bot, or an explosive box); the owner of the target
// applies it, every other reader skips it.
struct BotDamage {
    engine::ecs::Entity target;
    // Slowing weapons only: the target's speed is multiplied by `first` for `second` seconds.
    std::optional<std::pair<float, float>> slow;
    float amount = 0.0f;  // health points to subtract
};

// The local player was hit by a bot. The attacker has already taken the health off.
struct PlayerHit {
    glm::vec3 from{0.0f};  // world position of the attacker at the hit
};

}  // namespace brickfire::bots
