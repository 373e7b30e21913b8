/*
 * Builds an App through add_app_core with known inputs and checks what the rest of the game relies
 * on: resources, message queues and scene switching. The fixture does the setup once per test,
 * then spawns a primary window whose title the scene builders change. Scene requests go through
 * free functions rather than through the App, so they are state shared between tests and the
 * fixture drains them at both ends. A switch takes effect when the App is next updated, so each
 * test requests a scene first and updates afterwards.
 */
#include "src/core/app_core.hpp"

#include <gtest/gtest.h>

#include "engine/window/window.hpp"
#include "src/bots/messages.hpp"
#include "src/combat/messages.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/scene_builders.hpp"
#include "src/import/setup_scene.hpp"
#include "src/world/burst.hpp"

namespace brickfire {
namespace {

using engine::app::App;

class AppCore : public ::testing::Test {
protected:
    AppCore() {
        // Takes no App, so a request left over from another test would otherwise be carried out by
        // this App's first update.
        scene::take_scene_request();
        settings::Settings settings;
        settings.fov = 70.0f;
        controls::Controls controls = controls::default_controls();
        // Jump is on Space by default, so finding KeyJ later proves that the table passed in was
        // stored, not a fresh default one.
        controls[controls::ControlAction::Jump] = engine::window::KeyCode::KeyJ;
        add_app_core(app, AppCoreInputs{"/data",
                                        settings,
                                        controls,
                                        wallet::Wallet{12, 3},
                                        {setup::build_setup_scene, scene::build_menu_scene, scene::build_game_scene}});
        window = app.world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
    }
    ~AppCore() override { scene::take_scene_request(); }

    template <typename M>
    bool registered() {
        // A queue is looked up by message type; null means that the type was never registered with
        // this world.
        return app.world().message_queue<M>() != nullptr;
    }

    App app;
    engine::ecs::Entity window;
};

TEST_F(AppCore, InsertsTheApplicationWideResources) {
    const auto& world = app.world();
    EXPECT_EQ(world.res<DataDir>().path, "/data");
    EXPECT_EQ(world.res<settings::Settings>().fov, 70.0f);
    EXPECT_EQ(world.res<controls::Controls>().at(controls::ControlAction::Jump),
              controls::Binding(engine::window::KeyCode::KeyJ));
    EXPECT_EQ(world.res<wallet::Wallet>(), (wallet::Wallet{12, 3}));
    EXPECT_EQ(world.res<CurrentMap>().name, "lobby");
    EXPECT_EQ(world.res<scene::SceneBuilders>().setup, &setup::build_setup_scene);
    EXPECT_TRUE(app.has_plugin(scene::scenes_plugin_name));
}

TEST_F(AppCore, RegistersEveryGameplayAndScreenMessage) {
    EXPECT_TRUE(registered<combat::SpawnBeam>());
    EXPECT_TRUE(registered<bots::BotDamage>());
    EXPECT_TRUE(registered<bots::PlayerHit>());
    EXPECT_TRUE(registered<combat::SpawnAngel>());
    EXPECT_TRUE(registered<particles::Burst>());
    EXPECT_TRUE(registered<combat::SpawnProjectile>());
    EXPECT_TRUE(registered<combat::ShotKick>());
    EXPECT_TRUE(registered<combat::HitMark>());
    EXPECT_TRUE(registered<combat::ShotImpact>());
}

TEST_F(AppCore, MessagesOutliveSceneSwitches) {
    scene::request_scene(scene::Menu{});
    app.update_with_delta(0.0);
    app.world().write(bots::PlayerHit{{1.0f, 2.0f, 3.0f}});
    // The hit is written while the menu is showing and the next update switches to the game. The
    // cursor is new and has read nothing, so finding exactly one hit shows that the switch did not
    // empty the queue.
    scene::request_scene(scene::Game{"arena", std::nullopt, false});
    app.update_with_delta(0.0);
    engine::ecs::MessageCursor<bots::PlayerHit> cursor;
    size_t seen = 0;
    for (const bots::PlayerHit& hit : app.world().read(cursor)) {
        EXPECT_EQ(hit.from.y, 2.0f);
        ++seen;
    }
    EXPECT_EQ(seen, 1u);
}

// Each scene builds and titles the window, whichever subsystem's builder stands behind it.
TEST_F(AppCore, EveryBuilderTakesItsScene) {
    const std::vector<std::pair<scene::AppState, std::string>> scenes = {
        {scene::Setup{}, "Brickfire (Desktop) - import"},
        {scene::Menu{}, "Brickfire (Desktop)"},
        {scene::Game{"arena", "Arena", false}, "Brickfire (Desktop) - arena"},
    };
    for (const auto& [state, title] : scenes) {
        scene::request_scene(state);
        app.update_with_delta(1.0 / 60.0);
        // The title is read after the second frame, so a builder may finish its work one frame
        // after the switch.
        app.update_with_delta(1.0 / 60.0);
        EXPECT_EQ(app.world().get<engine::window::Window>(window)->title, title);
    }
    EXPECT_FALSE(app.exit_code().has_value());
}

}  // namespace
}  // namespace brickfire
