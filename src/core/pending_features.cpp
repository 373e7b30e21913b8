/*
 * Hooks feature modules into the ECS world: pickup, interface and mirrored-skin systems are added
 * through their own modules, and the pause and match-over resources are inserted in their default
 * state.
 */
#include "src/core/pending_features.hpp"

#include "src/combat/pickups.hpp"
#include "src/match/pause.hpp"
#include "src/match/results.hpp"
#include "src/ui/ngui.hpp"
#include "src/world/mirrored_skins.hpp"

namespace brickfire::pending {

void projectiles(engine::ecs::World& world) {
    pickups::add_pickup_systems(world);
    ngui::ngui_systems(world);
    world.insert_resource(pause::Paused{});
    world.insert_resource(results::MatchOver{});
}

void lobby_screens(engine::ecs::World&) {}
void armory(engine::ecs::World&) {}

void match_flow(engine::ecs::World& world) { mirrored_skins::add_mirrored_skin_systems(world); }

}  // namespace brickfire::pending
