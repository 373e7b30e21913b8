#include "src/core/scene.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/window/window.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"

namespace brickfire::scene {
namespace {

using engine::Sys;
using engine::app::App;
using engine::ecs::Entity;
using engine::ecs::World;

// What the scene builders and scene systems saw, in order.
struct Journal {
    std::vector<std::string> lines;
};

struct SceneThing {};
struct Counter {
    int value = 0;
};

void note(World& world, std::string line) { world.res_mut<Journal>().lines.push_back(std::move(line)); }

std::string env_text(std::string_view name) { return env::get(name).value_or("<unset>"); }

// Every builder records the environment it sees, spawns a scene entity with a child and a global
// observer, and fills the start-up schedules.
void build_common(World& world, const std::string& scene) {
    note(world, "build " + scene + " mode=" + env_text("BKFR_MODE") + " nobots=" + env_text("BKFR_NOBOTS"));
    const Entity root = world.spawn(SceneThing{});
    world.add_child(root, world.spawn(SceneThing{}));
    world.observe<Counter>([](World&, const Counter&, Entity) {});
    add_scene_systems<PostStartup>(world, engine::app::system("post", [](Sys& sys) { note(sys.world(), "post"); }));
    add_scene_systems<Startup>(world, engine::app::system("start", [](Sys& sys) { note(sys.world(), "start"); }));
    add_scene_systems<PreStartup>(world, engine::app::system("pre", [](Sys& sys) { note(sys.world(), "pre"); }));
}

void build_setup(World& world) { build_common(world, "setup"); }
void build_menu(World& world) { build_common(world, "menu"); }
void build_game(World& world) {
    build_common(world, "game");
    // Counts its own runs in a local: a rebuilt scene starts again from 1.
    add_scene_systems<Update>(world, engine::app::system("count", [](Sys& sys) {
                                  note(sys.world(), "update " + std::to_string(++sys.local<int>()));
                              }));
    add_scene_systems<FixedUpdate>(world, engine::app::system("fixed", [](Sys& sys) { note(sys.world(), "fixed"); }));
    add_scene_systems<PostUpdate>(world, engine::app::system("late", [](Sys& sys) { note(sys.world(), "late"); }));
}

class SceneSwitch : public ::testing::Test {
protected:
    SceneSwitch() {
        take_scene_request();
        for (const char* name : {"BKFR_MODE", "BKFR_NOBOTS", "BKFR_NO_RELAUNCH"}) {
            env::remove(name);
        }
        app.insert_resource(Journal{});
        app.insert_resource(CurrentMap{"lobby"});
        app.insert_resource(SceneBuilders{build_setup, build_menu, build_game});
        app.add_plugin(scenes_plugin_name, scenes_plugin);
        window = app.world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
    }
    ~SceneSwitch() override {
        take_scene_request();
        for (const char* name : {"BKFR_MODE", "BKFR_NOBOTS", "BKFR_NO_RELAUNCH"}) {
            env::remove(name);
        }
    }

    void frame() { app.update_with_delta(1.0 / 60.0); }
    std::vector<std::string> take_journal() { return std::exchange(app.world().res_mut<Journal>().lines, {}); }
    const engine::window::Window& primary() { return *app.world().get<engine::window::Window>(window); }
    size_t scene_things() {
        size_t count = 0;
        for ([[maybe_unused]] auto [entity] : app.world().query<engine::ecs::With<SceneThing>>()) {
            ++count;
        }
        return count;
    }

    App app;
    Entity window;
};

TEST_F(SceneSwitch, NewerRequestReplacesOneNotYetTaken) {
    request_scene(Game{"a", std::nullopt, false});
    request_scene(Menu{});
    frame();
    EXPECT_EQ(take_journal(),
              (std::vector<std::string>{"build menu mode=<unset> nobots=<unset>", "pre", "start", "post"}));
    EXPECT_EQ(app.world().res<CurrentMap>().name, "lobby");
    EXPECT_EQ(primary().title, "Brickfire (Desktop)");
}

TEST_F(SceneSwitch, NoSceneRunsBeforeTheFirstSwitchAndStartSchedulesRunOnce) {
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    // The first frame runs no scene systems; its switch builds the game and runs its start-up.
    EXPECT_EQ(take_journal(),
              (std::vector<std::string>{"build game mode=<unset> nobots=<unset>", "pre", "start", "post"}));
    app.update_with_delta(1.0 / 64.0);
    app.update_with_delta(1.0 / 64.0);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"fixed", "update 1", "late", "fixed", "update 2", "late"}));
}

TEST_F(SceneSwitch, EnvironmentTitleAndMapFollowEachScene) {
    struct Step {
        AppState request;
        std::string built;
        std::string mode_after;
        std::string nobots_after;
        std::string map_after;
        std::string title_after;
    };
    const std::vector<Step> steps = {
        {Game{"arena", "teamfight", true}, "build game mode=teamfight nobots=1", "teamfight", "1", "arena",
         "Brickfire (Desktop) - arena"},
        // The import scene keeps the game's switches and map.
        {scene::Setup{}, "build setup mode=teamfight nobots=1", "teamfight", "1", "arena",
         "Brickfire (Desktop) - import"},
        // A plain game after a sandbox team match: both switches are gone before the builder runs.
        {Game{"beach", std::nullopt, false}, "build game mode=<unset> nobots=<unset>", "<unset>", "<unset>", "beach",
         "Brickfire (Desktop) - beach"},
        {Game{"beach", "Arena", false}, "build game mode=Arena nobots=<unset>", "Arena", "<unset>", "beach",
         "Brickfire (Desktop) - beach"},
        // The lobby clears both and leaves the map to its builder.
        {Menu{}, "build menu mode=<unset> nobots=<unset>", "<unset>", "<unset>", "beach", "Brickfire (Desktop)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(debug_text(step.request));
        request_scene(step.request);
        frame();
        // The previous game's systems ran in this frame before the switch.
        const std::vector<std::string> journal = take_journal();
        const auto built = std::find_if(journal.begin(), journal.end(),
                                        [](const std::string& line) { return line.starts_with("build "); });
        ASSERT_NE(built, journal.end());
        EXPECT_EQ(*built, step.built);
        EXPECT_EQ(env_text("BKFR_MODE"), step.mode_after);
        EXPECT_EQ(env_text("BKFR_NOBOTS"), step.nobots_after);
        EXPECT_EQ(app.world().res<CurrentMap>().name, step.map_after);
        EXPECT_EQ(primary().title, step.title_after);
    }
}

TEST_F(SceneSwitch, DespawnsSceneRootsAndKeepsPersistentAndEngineOwnedOnes) {
    const Entity before_first = app.world().spawn(SceneThing{});
    request_scene(Menu{});
    frame();
    const auto& persistent = app.world().res<PersistentEntities>().roots;
    EXPECT_TRUE(persistent.contains(window));
    EXPECT_TRUE(persistent.contains(before_first));
    EXPECT_EQ(scene_things(), 3u);  // the early root, the lobby's root and its child

    // An entity spawned by an application-wide system during the game (a sound player, say).
    const Entity app_spawned = app.world().spawn(SceneThing{});
    const Entity observer = app.world().observe<Counter>([](World&, const Counter&, Entity) {});
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    EXPECT_FALSE(app.world().alive(app_spawned));
    EXPECT_TRUE(app.world().alive(observer));
    EXPECT_TRUE(app.world().alive(before_first));
    EXPECT_TRUE(app.world().alive(window));
    EXPECT_EQ(scene_things(), 3u);  // the early root and the game's two: the lobby's went
}

TEST_F(SceneSwitch, ObserverOfAnEarlierSceneSurvivesLaterSwitches) {
    size_t observers_after_first = 0;
    for (int i = 0; i < 3; ++i) {
        request_scene(Menu{});
        frame();
        size_t observers = 0;
        for ([[maybe_unused]] auto [entity] : app.world().query<engine::ecs::With<engine::ecs::Observer>>()) {
            ++observers;
        }
        if (i == 0) {
            observers_after_first = observers;
        }
        EXPECT_EQ(observers, observers_after_first + static_cast<size_t>(i));
    }
}

TEST_F(SceneSwitch, RebuildDropsSystemStateAndUnpausesTheClock) {
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    frame();
    frame();
    app.world().res_mut<engine::app::VirtualTime>().pause();
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    EXPECT_FALSE(app.world().res<engine::app::VirtualTime>().is_paused());
    take_journal();
    frame();
    const std::vector<std::string> journal = take_journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "update 1"), journal.end());
}

TEST_F(SceneSwitch, LobbyAfterGameRemovesTheGameSchedules) {
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    request_scene(Menu{});
    frame();
    take_journal();
    frame();
    EXPECT_TRUE(take_journal().empty());
    auto& registry = app.world().res_mut<engine::app::Schedules>();
    EXPECT_FALSE(registry.contains<Update>());
    EXPECT_FALSE(registry.contains<FixedUpdate>());
    EXPECT_FALSE(registry.contains<PostUpdate>());
}

TEST_F(SceneSwitch, RequestMadeDuringASwitchAppliesAtTheEndOfTheNextFrame) {
    app.insert_resource(SceneBuilders{build_setup,
                                      [](World& world) {
                                          build_menu(world);
                                          request_scene(scene::Setup{});
                                      },
                                      build_game});
    request_scene(Menu{});
    frame();
    EXPECT_EQ(primary().title, "Brickfire (Desktop)");
    frame();
    EXPECT_EQ(primary().title, "Brickfire (Desktop) - import");
}

TEST_F(SceneSwitch, RequestFromAnotherThreadIsTaken) {
    std::thread([] { request_scene(Game{"arena", std::nullopt, true}); }).join();
    frame();
    EXPECT_EQ(app.world().res<CurrentMap>().name, "arena");
}

TEST_F(SceneSwitch, TitleAndCursorStepNeedsExactlyOnePrimaryWindow) {
    app.world().get_mut<engine::window::Window>(window)->cursor = {false, engine::window::CursorGrab::Locked};
    request_scene(scene::Setup{});
    frame();
    EXPECT_TRUE(primary().cursor.visible);
    EXPECT_EQ(primary().cursor.grab, engine::window::CursorGrab::None);

    app.world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
    request_scene(Game{"arena", std::nullopt, false});
    frame();
    EXPECT_EQ(primary().title, "Brickfire (Desktop) - import");
}

TEST_F(SceneSwitch, PluginIsRefusedASecondTime) { EXPECT_FALSE(app.add_plugin(scenes_plugin_name, scenes_plugin)); }

TEST(SceneSwitchDeath, MissingBuildersEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            App app;
            app.add_plugin(scenes_plugin_name, scenes_plugin);
            request_scene(Menu{});
            app.update_with_delta(0.0);
        },
        "SceneBuilders");
}

struct GameStartCase {
    std::optional<std::string> map;
    bool sandbox;
    std::optional<std::string> mode;
    bool no_relaunch;
    std::string logged;
    std::optional<AppState> requested;
};

class GameStart : public ::testing::TestWithParam<GameStartCase> {};

TEST_P(GameStart, LogsAndRequests) {
    const GameStartCase& c = GetParam();
    take_scene_request();
    c.no_relaunch ? env::set("BKFR_NO_RELAUNCH", "") : env::remove("BKFR_NO_RELAUNCH");
    engine::log::Capture capture;
    request_game_start(c.map, c.sandbox, c.mode);
    env::remove("BKFR_NO_RELAUNCH");
    EXPECT_TRUE(capture.contains(engine::log::Level::info, c.logged));
    EXPECT_EQ(take_scene_request(), c.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameStart,
    ::testing::Values(GameStartCase{"arena", true, "teamfight", false,
                                    R"(starting Some("arena") mode=Some("teamfight") sandbox=true)",
                                    Game{"arena", "teamfight", true}},
                      // No map means the lobby, whatever mode and sandbox say.
                      GameStartCase{std::nullopt, true, "teamfight", false,
                                    R"(starting None mode=Some("teamfight") sandbox=true)", Menu{}},
                      GameStartCase{"arena", false, std::nullopt, true,
                                    R"(starting Some("arena") mode=None sandbox=false)", std::nullopt}));

TEST(GameStart, RestartKeepsTheCurrentMode) {
    take_scene_request();
    env::set("BKFR_MODE", "Arena");
    restart_in_current_mode("beach", true);
    EXPECT_EQ(take_scene_request(), AppState(Game{"beach", "Arena", true}));
    env::remove("BKFR_MODE");
    restart_in_current_mode("beach", false);
    EXPECT_EQ(take_scene_request(), AppState(Game{"beach", std::nullopt, false}));
}

TEST(AppStateText, DebugForms) {
    EXPECT_EQ(debug_text(scene::Setup{}), "Setup");
    EXPECT_EQ(debug_text(Menu{}), "Menu");
    EXPECT_EQ(debug_text(Game{"a", "teamfight", true}), R"(Game { map: "a", mode: Some("teamfight"), sandbox: true })");
    EXPECT_EQ(debug_text(Game{"say \"hi\"", std::nullopt, false}),
              R"(Game { map: "say \"hi\"", mode: None, sandbox: false })");
}

}  // namespace
}  // namespace brickfire::scene
