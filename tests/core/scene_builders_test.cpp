#include "src/core/scene_builders.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/input.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/app_state.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/match/pause.hpp"
#include "src/match/results.hpp"
#include "src/world/map.hpp"
#include "src/world/navmesh.hpp"

namespace brickfire::scene {
namespace {

using Names = std::vector<std::string>;

class SceneBuilding : public ::testing::Test {
protected:
    SceneBuilding() { clear_switches(); }
    ~SceneBuilding() override {
        clear_switches();
        take_scene_request();
    }
    static void clear_switches() {
        for (const char* name : {"BKFR_LOBBY", "BKFR_CAM", "BKFR_MODE", "BKFR_NOBOTS"}) {
            env::remove(name);
        }
    }

    template <typename L>
    Names order() {
        auto* schedule = app.world().res_mut<engine::app::Schedules>().get<L>();
        return schedule ? schedule->order() : Names{};
    }
    glm::vec4 clear_colour() { return app.world().res<engine::render::ClearColor>().color; }

    engine::app::App app;
};

TEST_F(SceneBuilding, LobbyRegistersItsSystemsInOrder) {
    build_menu_scene(app.world());
    EXPECT_EQ(order<PreStartup>(), Names{});
    EXPECT_EQ(order<Startup>(), (Names{"load_light_probes", "apply_map_fog", "cursor::spawn_gamepad_cursor"}));
    EXPECT_EQ(order<Update>(), (Names{"prepare_ui_images",
                                      "build_ngui_screens",
                                      "auto_press",
                                      "highlight_hits",
                                      "button_feedback",
                                      "emit_clicks",
                                      "apply_image_overrides",
                                      "apply_texture_rects",
                                      "drag_sliders",
                                      "setup_skybox",
                                      "hide_skybox_meshes",
                                      "apply_lightmaps",
                                      "apply_lightmap_scale",
                                      "apply_additive_blend",
                                      "setup_sky_materials",
                                      "scroll_sky_materials",
                                      "adjust_material_brightness",
                                      "screenshot::save_screenshot",
                                      "screenshot::auto_screenshot",
                                      "cursor::update_cursor",
                                      "graphics::log_frame_rate",
                                      "setup_particle_emitters",
                                      "fire_bursts",
                                      "expire_flashes",
                                      "emit_particles",
                                      "update_particles",
                                      "build_particle_batches",
                                      "trace_fx_visibility"}));
    const glm::vec4 colour = clear_colour();
    EXPECT_NEAR(colour.r, 0.00719f, 1e-4f);
    EXPECT_NEAR(colour.b, 0.01739f, 1e-4f);
    EXPECT_EQ(colour.a, 1.0f);
}

TEST_F(SceneBuilding, GameRegistersItsSystemsInOrder) {
    build_game_scene(app.world());
    EXPECT_EQ(order<PreStartup>(), (Names{"map::load_map_info", "navmesh::load_navmesh"}));
    // Lighting starts after the player camera exists, the start view once the player has it too.
    EXPECT_EQ(order<Startup>(), (Names{"spawn_map_scene", "spawn_map_colliders", "spawn_player", "spawn_player_camera",
                                       "load_light_probes", "apply_map_fog", "apply_view_override", "load_weapons",
                                       "spawn_pickups", "cursor::spawn_gamepad_cursor"}));
    EXPECT_EQ(order<FixedUpdate>(), (Names{"flag_bound_action", "walk_player", "bots::survival_bot_attacks"}));
    EXPECT_EQ(order<PostUpdate>(), Names{"fix_mirrored_skins"});
    EXPECT_EQ(order<PostStartup>(), Names{"add_spatial_listener"});
    EXPECT_EQ(order<Update>(), (Names{"hide_collision_meshes",
                                      "remove_campaign_teleporter",
                                      "update_collision_ready",
                                      "setup_particle_emitters",
                                      "fire_bursts",
                                      "expire_flashes",
                                      "emit_particles",
                                      "update_particles",
                                      "build_particle_batches",
                                      "trace_fx_visibility",
                                      "setup_skybox",
                                      "hide_skybox_meshes",
                                      "apply_lightmaps",
                                      "apply_lightmap_scale",
                                      "apply_additive_blend",
                                      "setup_sky_materials",
                                      "scroll_sky_materials",
                                      "adjust_material_brightness",
                                      "apply_kill_zones",
                                      "trace_player",
                                      "cursor::lock_cursor_on_click",
                                      "toggle_camera_mode",
                                      "mouse_look",
                                      "fly_camera",
                                      "follow_camera_target",
                                      "screenshot::save_screenshot",
                                      "screenshot::auto_screenshot",
                                      "player_sounds",
                                      "fire_weapon",
                                      "bots::respawn_player",
                                      "animate_pickups",
                                      "collect_pickups",
                                      "respawn_pickups",
                                      "award_wave_prize",
                                      "prepare_ui_images",
                                      "build_ngui_screens",
                                      "auto_press",
                                      "highlight_hits",
                                      "button_feedback",
                                      "emit_clicks",
                                      "apply_image_overrides",
                                      "apply_texture_rects",
                                      "drag_sliders",
                                      "cursor::update_cursor",
                                      "graphics::log_frame_rate",
                                      "pause::relaunch_hotkey"}));
    const glm::vec4 colour = clear_colour();
    EXPECT_NEAR(colour.r, 0.1706f, 1e-3f);
    EXPECT_NEAR(colour.g, 0.3801f, 1e-3f);
    EXPECT_NEAR(colour.b, 0.7874f, 1e-3f);
}

struct LobbyMapCase {
    std::optional<std::string> lobby;
    std::string current_map;
};

class LobbyMap : public SceneBuilding, public ::testing::WithParamInterface<LobbyMapCase> {};

TEST_P(LobbyMap, ComesFromBkfrLobby) {
    if (GetParam().lobby) {
        env::set("BKFR_LOBBY", *GetParam().lobby);
    }
    build_menu_scene(app.world());
    EXPECT_EQ(app.world().res<CurrentMap>().name, GetParam().current_map);
}

INSTANTIATE_TEST_SUITE_P(Switch, LobbyMap,
                         ::testing::Values(LobbyMapCase{std::nullopt, "lobby"}, LobbyMapCase{"", ""},
                                           LobbyMapCase{"lobby_night", "lobby_night"}));

TEST_F(SceneBuilding, CameraModeIsFlyWhenBkfrCamIsSetToAnything) {
    build_game_scene(app.world());
    EXPECT_EQ(app.world().res<combat::CameraMode>(), combat::CameraMode::Walk);
    env::set("BKFR_CAM", "0");
    build_game_scene(app.world());
    EXPECT_EQ(app.world().res<combat::CameraMode>(), combat::CameraMode::Fly);
}

TEST_F(SceneBuilding, EveryGameStartsWithFreshVitalsPauseAndRunStateButKeepsInitialisedResources) {
    build_game_scene(app.world());
    auto& world = app.world();
    world.res_mut<combat::PlayerVitals>().health = 0.0f;
    world.res_mut<pause::Paused>().value = true;
    world.res_mut<results::MatchOver>().value = true;
    world.res_mut<map::MapMarkers>().markers.push_back({"PlayerSpawnPoint", {1, 2, 3}});
    build_game_scene(world);
    EXPECT_EQ(world.res<combat::PlayerVitals>().health, 9.0f);
    EXPECT_EQ(world.res<combat::PlayerVitals>().spawn_protection, 2.3f);
    EXPECT_FALSE(world.res<pause::Paused>().value);
    EXPECT_FALSE(world.res<results::MatchOver>().value);
    EXPECT_EQ(world.res<map::MapMarkers>().markers.size(), 1u);
}

TEST_F(SceneBuilding, F10InAGameRequestsTheLobbyPausedOrNot) {
    build_game_scene(app.world());
    auto& world = app.world();
    engine::window::ButtonInput<engine::window::KeyCode> keys;
    keys.press(engine::window::KeyCode::F10);
    world.insert_resource(keys);
    world.res_mut<pause::Paused>().value = true;
    engine::app::run_schedule<Update>(world);
    EXPECT_EQ(take_scene_request(), std::optional<AppState>(Menu{}));
}

// The whole switch into a game on the sample map.
TEST_F(SceneBuilding, GameOnTheSampleMapLoadsItsDescriptionBeforeTheCameraIsPlaced) {
    app.insert_resource(DataDir{BKFR_SAMPLE_DATA});
    app.insert_resource(settings::Settings{});
    app.insert_resource(CurrentMap{"lobby"});
    app.insert_resource(SceneBuilders{nullptr, build_menu_scene, build_game_scene});
    app.add_plugin(scenes_plugin_name, scenes_plugin);
    request_scene(Game{"arena", std::nullopt, false});
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);

    auto& world = app.world();
    EXPECT_NE(world.resource<navmesh::NavMesh>(), nullptr);
    auto cameras = world.query<engine::render::Camera, engine::math::Transform>();
    ASSERT_EQ(cameras.count(), 1u);
    const auto [entity, camera, placed] = *cameras.single();
    EXPECT_EQ(placed.translation, glm::vec3(0.0f, 1.7f, -8.0f)) << "at the eye of the body on the arena's spawn point";
}

}  // namespace
}  // namespace brickfire::scene
