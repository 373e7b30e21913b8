/*
 * Puts together the lobby and the game by registering systems and resources into a world the scene
 * switch has just cleared. The lobby is one piece, while a game is built from a map, a game and a
 * match piece with the pending features between them. Shared parts such as lighting, particles,
 * screenshots and the cursor are registered once per scene, each by a single piece, so a part
 * moved between pieces must leave its old place.
 */
#include "src/core/scene_builders.hpp"

#include "engine/render/camera.hpp"
#include "engine/ui/draw_list.hpp"
#include "src/bots/bots.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/combat/sound.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/cursor.hpp"
#include "src/core/env.hpp"
#include "src/core/frame_limit.hpp"
#include "src/core/pending_features.hpp"
#include "src/core/scene.hpp"
#include "src/core/screenshot.hpp"
#include "src/match/pause.hpp"
#include "src/ui/ngui.hpp"
#include "src/world/lighting.hpp"
#include "src/world/map.hpp"
#include "src/world/map_scene.hpp"
#include "src/world/mirrored_skins.hpp"
#include "src/world/navmesh.hpp"
#include "src/world/particles.hpp"

namespace brickfire::scene {

namespace {

using engine::app::group;

// Clear colours, sRGB.
constexpr glm::vec4 lobby_clear{0.08f, 0.10f, 0.14f, 1.0f};
constexpr glm::vec4 game_clear{0.45f, 0.65f, 0.9f, 1.0f};

// The constants are written in sRGB but the renderer's clear colour is given in linear light: the
// game's red of 0.45 becomes about 0.17. Passing them unconverted would wash the background out.
void insert_clear_colour(engine::ecs::World& world, glm::vec4 srgb) {
    world.insert_resource(engine::render::ClearColor{engine::ui::srgb_to_linear(srgb)});
}

// Shared by both scenes: the lobby calls it directly, a game gets it through
// add_match_scene_systems.
void add_cursor_systems(engine::ecs::World& world) {
    add_scene_systems<Startup>(world, BKFR_SYSTEM(cursor::spawn_gamepad_cursor));
    add_scene_systems<Update>(world, group(BKFR_SYSTEM(cursor::update_cursor), BKFR_SYSTEM(graphics::log_frame_rate)));
}

}  // namespace

void build_menu_scene(engine::ecs::World& world) { add_lobby_scene_systems(world); }

// Keep the order of the calls, as it is the order of registration. The mirrored-skin fix comes in
// through match_flow here, whereas the lobby adds it directly; a second call in this function
// would register it twice.
void build_game_scene(engine::ecs::World& world) {
    add_map_scene_systems(world);
    add_game_scene_systems(world);
    pending::projectiles(world);
    pending::match_flow(world);
    add_match_scene_systems(world);
    add_scene_systems<Update>(world, BKFR_SYSTEM(pause::relaunch_hotkey));
}

void add_lobby_scene_systems(engine::ecs::World& world) {
    insert_clear_colour(world, lobby_clear);
    // The switch publishes no map for the lobby, so CurrentMap is replaced here; otherwise the
    // lobby would still name the map of the game just left.
    world.insert_resource(CurrentMap{env::get("BKFR_LOBBY").value_or("lobby")});
    world.init_resource<map::MapInfo>();
    ngui::ngui_systems(world);
    lighting::add_lighting_systems(world);
    pending::lobby_screens(world);
    screenshot::add_screenshot_systems(world);
    add_cursor_systems(world);
    pending::armory(world);
    // The armory preview's effects (its registration adds the runtime too; only once per scene).
    particles::add_particle_systems(world);
    mirrored_skins::add_mirrored_skin_systems(world);
}

void add_map_scene_systems(engine::ecs::World& world) {
    insert_clear_colour(world, game_clear);
    world.init_resource<map::MapMarkers>();
    world.init_resource<map::MapInfo>();
    add_scene_systems<PreStartup>(world, BKFR_SYSTEM(map::load_map_info));
    map::add_map_collision_systems(world);
    add_scene_systems<PreStartup>(world, BKFR_SYSTEM(navmesh::load_navmesh));
    particles::add_particle_systems(world);
    lighting::add_lighting_systems(world);
    combat::add_player_systems(world);
}

void add_game_scene_systems(engine::ecs::World& world) {
    // Inserted anew for each game, so a camera mode changed during the last game does not carry
    // over.
    world.insert_resource(env::is_set("BKFR_CAM") ? combat::CameraMode::Fly : combat::CameraMode::Walk);
    add_scene_systems<Startup>(world, engine::app::system("spawn_player_camera", &combat::spawn_player_camera));
    // The chain makes the click that locks the cursor take effect before the camera systems run in
    // the same frame.
    add_scene_systems<Update>(world,
                              engine::app::chain(BKFR_SYSTEM(cursor::lock_cursor_on_click), combat::camera_systems())
                                  .in_set(combat::CameraSet{}));
    screenshot::add_screenshot_systems(world);
    sound::build_sound_plugin(world);
    weapons::add_weapon_systems(world);
    // Replaces the vitals of the previous game, which would otherwise survive the switch, since
    // resources are not despawned with the scene's entities.
    world.insert_resource(combat::PlayerVitals{});
    add_scene_systems<FixedUpdate>(world, BKFR_SYSTEM(bots::survival_bot_attacks));
    add_scene_systems<Update>(world, BKFR_SYSTEM(bots::respawn_player));
}

void add_match_scene_systems(engine::ecs::World& world) { add_cursor_systems(world); }

}  // namespace brickfire::scene
