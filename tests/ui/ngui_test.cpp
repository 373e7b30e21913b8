/*
 * Checks which systems the UI runtime registers, in which order they run, and that switching
 * scenes neither doubles nor leaks them. runtime_systems reads the order from a bare app and gives
 * the reference list; SceneSwitches then runs the full application core through scene changes and
 * compares each scene's schedule with it. Systems belong to a scene, while the message queues are
 * created once by ngui_plugin_build and must outlast the switches. Scene requests are kept outside
 * the app, so the fixture clears them before and after each test.
 */
#include "src/ui/ngui.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app_core.hpp"
#include "src/core/scene.hpp"
#include "src/core/scene_builders.hpp"
#include "src/import/setup_scene.hpp"

namespace brickfire::ngui {
namespace {

using Names = std::vector<std::string>;

// What `ngui_systems` registers, in its run order.
Names runtime_systems() {
    // A bare app keeps other systems out of the list. If nothing was registered there is no
    // schedule, and the result is an empty list instead of a null dereference.
    engine::app::App app;
    ngui_systems(app.world());
    auto* update = app.world().res_mut<engine::app::Schedules>().get<scene::Update>();
    return update != nullptr ? update->order() : Names{};
}

TEST(NguiPlugin, RegistersTheMessagesForTheWholeRun) {
    engine::app::App app;
    ngui_plugin_build(app);
    EXPECT_NE(app.world().message_queue<NguiClick>(), nullptr);
    EXPECT_NE(app.world().message_queue<NguiSlider>(), nullptr);
    // Writing and reading one click shows that the queue works and does not merely exist. The
    // count matters because the checks inside the loop would pass unnoticed if the loop never ran.
    app.world().write(NguiClick{"BtnResume", engine::ecs::Entity{3, 1}, 7});
    engine::ecs::MessageCursor<NguiClick> cursor;
    size_t seen = 0;
    for (const NguiClick& click : app.world().read(cursor)) {
        EXPECT_EQ(click.name, "BtnResume");
        EXPECT_EQ(click.node, 7u);
        ++seen;
    }
    EXPECT_EQ(seen, 1u);
}

// The whole application core with the real scene builders, switching scenes the way a player does.
class SceneSwitches : public ::testing::Test {
protected:
    SceneSwitches() {
        // Taking the request throws away one left by an earlier test, which would otherwise switch
        // this app to the wrong scene.
        scene::take_scene_request();
        add_app_core(app, AppCoreInputs{"/nonexistent",
                                        settings::Settings{},
                                        controls::default_controls(),
                                        wallet::Wallet{},
                                        {setup::build_setup_scene, scene::build_menu_scene, scene::build_game_scene}});
        ngui_plugin_build(app);
    }
    ~SceneSwitches() override { scene::take_scene_request(); }

    Names scene_update_after(const scene::AppState& state) {
        // The request is only stored here; the following frame carries out the switch, so the
        // schedule must be read after the update.
        scene::request_scene(state);
        app.update_with_delta(1.0 / 60.0);
        auto* update = app.world().res_mut<engine::app::Schedules>().get<scene::Update>();
        return update != nullptr ? update->order() : Names{};
    }

    engine::app::App app;
};

TEST_F(SceneSwitches, LobbyAndGameRunOneInstanceOfEveryRuntimeSystemInItsOrder) {
    const Names runtime = runtime_systems();
    // The literal list pins the order itself. The comparisons below use the same registration
    // function and could not notice a change in it.
    EXPECT_EQ(runtime,
              (Names{"prepare_ui_images", "build_ngui_screens", "auto_press", "highlight_hits", "button_feedback",
                     "emit_clicks", "apply_image_overrides", "apply_texture_rects", "drag_sliders"}));
    // Returning to the menu after the game catches systems that a scene leaves behind or registers
    // again on a second visit.
    for (const scene::AppState& state :
         {scene::AppState{scene::Menu{}}, scene::AppState{scene::Game{"arena", std::nullopt, false}},
          scene::AppState{scene::Menu{}}}) {
        const Names update = scene_update_after(state);
        // No system of the scene is registered twice, the runtime's included.
        Names sorted = update;
        // Sorting brings equal names together, so a search for equal neighbours finds any
        // duplicate. It works on a copy because the original order is still needed.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        // The runtime's systems keep their order among the scene's.
        Names seen;
        // Dropping the scene's own systems keeps the relative order of the rest, so other systems
        // may run in between without failing the test.
        std::copy_if(update.begin(), update.end(), std::back_inserter(seen),
                     [&](const std::string& name) { return std::count(runtime.begin(), runtime.end(), name) > 0; });
        EXPECT_EQ(seen, runtime);
    }
}

TEST_F(SceneSwitches, TheImportSceneRunsNoRuntimeSystemButKeepsTheMessages) {
    const Names runtime = runtime_systems();
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(runtime.empty());
    // The menu comes first so that there are runtime systems for the switch to remove.
    scene_update_after(scene::Menu{});
    const Names update = scene_update_after(scene::Setup{});
    for (const std::string& name : runtime) {
        EXPECT_EQ(std::count(update.begin(), update.end(), name), 0) << name;
    }
    EXPECT_NE(app.world().message_queue<NguiClick>(), nullptr);
    EXPECT_NE(app.world().message_queue<NguiSlider>(), nullptr);
}

}  // namespace
}  // namespace brickfire::ngui
