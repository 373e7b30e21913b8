#pragma once
// The builders of the lobby and of a game scene, stored in SceneBuilders by start-up, and the
// registration pieces they are made of. A scene is what they register: its resources and its
// systems in the six scene schedules, in a fixed order.

#include "engine/ecs/world.hpp"

namespace brickfire::scene {

// The lobby: exactly add_lobby_scene_systems.
void build_menu_scene(engine::ecs::World& world);

// A game on CurrentMap: map, player and bots, projectiles, team match, HUD and match, feel, and
// the hot key F10 that leaves for the lobby.
void build_game_scene(engine::ecs::World& world);

// The lobby's clear colour, CurrentMap (BKFR_LOBBY or "lobby"), screens, lighting, cursor,
// screenshots, armory with the effects of its preview.
void add_lobby_scene_systems(engine::ecs::World& world);

// The game's clear colour, map description, markers, navigation mesh, map scene, effects,
// lighting and the player's body. Description and navigation mesh load in PreStartup, before any
// Startup system.
void add_map_scene_systems(engine::ecs::World& world);

// Camera mode (Fly with BKFR_CAM set), the player camera and the camera chain in CameraSet,
// screenshots, sounds, fresh PlayerVitals, the spawn protection's countdown and the respawn.
void add_game_scene_systems(engine::ecs::World& world);

// HUD overlays, in-match UI, explosives, cursor, frame-rate log, ray table and beams.
void add_match_scene_systems(engine::ecs::World& world);

}  // namespace brickfire::scene
