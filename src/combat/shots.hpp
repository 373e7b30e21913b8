#pragma once
// The fire trigger turned into shots: the weapon timers, ammunition, reload start and empty
// click, bloom and spread, and the shot itself: a rocket launched as a projectile, a railgun ray
// through every bot on its line, a freezer beam, and hitscan pellets (melee too) that damage hit
// parts and mark the world.

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/app/system.hpp"

namespace brickfire::weapons {

// A bullet hole: a small dark sphere where a shot hit the world.
struct Impact {
    float life = 8.0f;  // s left
};

// The direction of ray `i` of a shot at time seed `t`: a pseudo-random point of the cone of
// `spread_deg` around the camera's forward axis (-Z), turned by `rotation`; unit length, (0, 0, -1)
// when the turn gives no usable direction. 32-bit arithmetic throughout, so shots repeat exactly.
glm::vec3 spread_direction(const glm::quat& rotation, float spread_deg, uint32_t i, float t);

// Scene Update: ages the weapon timers and fires the current weapon while the trigger is held.
void fire_weapon(engine::Sys& sys);

}  // namespace brickfire::weapons
