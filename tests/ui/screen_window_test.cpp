// A sample screen in a real window under X, laid out, drawn by the real renderer on lavapipe and
// clicked through SDL: the click arrives as NguiClick naming the button under the pointer.

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/labels.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "engine/window/window_plugin.hpp"
#include "src/ui/ngui.hpp"
#include "src/ui/ui_images.hpp"

namespace brickfire::ngui {
namespace {

using engine::ecs::Entity;

// Holds an app with a real window and the loaded screen; a test feeds it mouse events through
// SDL's queue and calls update() to have them handled.
class ScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so it never meets an app
        // without a window.
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        engine::window::Window primary;
        // The process id keeps the titles of runs going on side by side apart.
        primary.title = "ngui screen test " + std::to_string(::getpid());
        primary.physical_size = {1024, 768};
        engine::window::window_plugin(app, engine::window::WindowPluginSettings{primary});
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::render", engine::render::render_plugin);
        app.add_plugin("engine::ui", engine::ui::ui_plugin);
        ngui_plugin_build(app);
        app.add_systems<engine::app::Update>(ngui_frame());
        engine::ecs::Commands commands(app.world());
        root = *load_screen(commands, app.world().res_mut<engine::asset::AssetServer>(), BKFR_SAMPLE_DATA, "showcase");
        // The screen is created through queued commands, so they must be applied before screen()
        // can look it up.
        commands.apply();
        // Frames until every image has loaded and the screen stands built.
        for (int frame = 0; frame < 400; ++frame) {
            app.update();
            // At least six updates run, even when nothing is pending. Running out of frames is not
            // reported here; the test's check of dirty catches a screen that is still unbuilt.
            if (app.world().res<engine::asset::AssetServer>().pending() == 0 && frame > 4 && !screen().dirty) {
                break;
            }
            // Gives loading real time to progress, at least two seconds over the full 400 frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // SDL events name their window by id, so the id is found by trying small numbers; 0 means
        // none was found.
        for (uint32_t id = 1; id < 64 && window_id == 0; ++id) {
            if (SDL_GetWindowFromID(id) != nullptr) window_id = id;
        }
    }

    const NguiScreen& screen() { return *app.world().get<NguiScreen>(root); }

    // Positions are in window pixels and lose their fraction. A failed assertion in here ends only
    // this helper, not the calling test.
    void push_mouse(uint32_t type, glm::vec2 at) {
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union, so only the member that belongs to the event type may be filled.
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window_id;
            event.motion.x = int(at.x);
            event.motion.y = int(at.y);
        } else {
            event.button.windowID = window_id;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = int(at.x);
            event.button.y = int(at.y);
        }
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    engine::app::App app;
    Entity root;
    uint32_t window_id = 0;
};

TEST_F(ScreenWindow, TheShowcaseIsBuiltAndAClickOnPlayArrivesAsNguiClick) {
    const NguiScreen& shown = screen();
    ASSERT_FALSE(shown.dirty);
    const std::optional<uint64_t> play = find_node(shown, "BtnPlay");
    ASSERT_TRUE(play.has_value());
    const Entity hit = shown.hits[*play];
    ASSERT_NE(hit, Entity::none());
    // Labels carry glyph quads; every atlas page was corrected once it loaded.
    const uint64_t label = *find_descendant(shown, *play, "Label");
    ASSERT_NE(shown.visuals[label], Entity::none());
    EXPECT_GT(app.world().get<engine::ecs::Children>(shown.visuals[label])->entities.size(), 4u);
    const auto& images = app.world().res<engine::asset::Assets<engine::asset::Image>>();
    for (const auto& [name, atlas] : shown.atlases) {
        // This has to stop the test on a null page, since the next line dereferences it.
        ASSERT_NE(images.get(atlas.page), nullptr) << name;
        EXPECT_NE(images.get(atlas.page)->program_marks & alpha_corrected_mark, 0u) << name;
    }

    const engine::ui::ComputedNode* area = app.world().get<engine::ui::ComputedNode>(hit);
    ASSERT_NE(area, nullptr);
    const glm::vec2 centre = area->rect.center();
    // The button's collider, 240 x 64 virtual units at k = 1, centred 20 units below the middle.
    EXPECT_NEAR(centre.x, 512.0f, 1.0f);
    // Half of the window's 768 pixels is 384, and 20 units further down gives 404.
    EXPECT_NEAR(centre.y, 404.0f, 1.0f);

    engine::ecs::MessageCursor<NguiClick> cursor;
    // Reads away clicks from before, so that only those caused below are counted.
    for (const NguiClick& ignored : app.world().read(cursor)) (void)ignored;
    // The pointer is moved and given a frame of its own, so the button is already under it when
    // the press arrives.
    push_mouse(SDL_MOUSEMOTION, centre);
    app.update();
    push_mouse(SDL_MOUSEBUTTONDOWN, centre);
    std::vector<std::string> clicked;
    // The click is expected on the press, as the release is only sent afterwards. Three frames
    // leave time for it to arrive and would also reveal a repeated one, because the list must hold
    // exactly one name.
    for (int frame = 0; frame < 3; ++frame) {
        app.update();
        for (const NguiClick& click : app.world().read(cursor)) {
            clicked.push_back(click.name);
            EXPECT_EQ(click.screen, root);
            EXPECT_EQ(click.node, *play);
        }
    }
    EXPECT_EQ(clicked, std::vector<std::string>{"BtnPlay"});
    // Lets the app handle the release too, so the test does not end with the button held down.
    push_mouse(SDL_MOUSEBUTTONUP, centre);
    app.update();
}

}  // namespace
}  // namespace brickfire::ngui
