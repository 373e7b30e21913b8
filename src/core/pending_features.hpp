#pragma once
// Stand-ins for the features of subsystems that do not exist yet, so that the lobby and game
// builders already keep their registration order. Each function stands for one owner and
// registers nothing unless noted; the owner's own registration replaces it.

#include "engine/ecs/world.hpp"

namespace brickfire::pending {

// Projectiles, explosions, pickups, pause panel and results screen. Registers the pickups and
// the exported screens' runtime, which a game scene gets through this registration, and starts the scene with
// the pause and results states at their defaults (not paused, no run over).
void projectiles(engine::ecs::World& world);

// ---- other owners: nothing registered yet ----

void lobby_screens(engine::ecs::World& world);  // lobby scene, screens, settings window
void armory(engine::ecs::World& world);         // armory screen and weapon preview

// Team match, team bots and death effect: registers the mirrored-skin fix, as every game has it.
void match_flow(engine::ecs::World& world);

}  // namespace brickfire::pending
