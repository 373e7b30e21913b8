/*
 * Checks a real SDL window and the translation of SDL's event queue into PlatformEvents. The
 * fixture creates the window and keeps its description in desired; the title test edits that copy,
 * hands it to apply and asks SDL for the result. Input goes the other way: push queues hand-made
 * SDL events, and pump_sdl_events turns what is queued into one list per kind. Without a DISPLAY
 * the tests are skipped.
 */
#include "engine/window/sdl_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace engine::window {
namespace {

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        Window desc;
        desc.title = "first title";
        desc.physical_size = {320, 200};
        auto created = SdlWindow::create(desc, /*vulkan=*/true);
        ASSERT_TRUE(created.ok()) << created.error();
        window = std::move(created.value());
        desired = desc;
        // Empties the queue of events that came from creating the window, so that a later pump
        // reports what the test itself pushed.
        pump_sdl_events();
    }

    void push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    std::unique_ptr<SdlWindow> window;
    Window desired;
};

TEST_F(SdlWindowTest, FollowsTitleAndSizeChanges) {
    SDL_Window* handle = SDL_GetWindowFromID(window->sdl_id());
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(handle), "first title");
    desired.title = "Brickfire é✓";
    window->apply(desired);
    EXPECT_STREQ(SDL_GetWindowTitle(handle), "Brickfire é✓");
    EXPECT_EQ(window->physical_size(), glm::uvec2(320, 200));
    EXPECT_FLOAT_EQ(window->platform_scale_factor(), 1.0f);
}

TEST_F(SdlWindowTest, OffersVulkanSurfaceExtensions) {
    const auto extensions = window->vulkan_instance_extensions();
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), "VK_KHR_surface"), extensions.end());
}

TEST_F(SdlWindowTest, TranslatesKeysButtonsWheelAndDrops) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    push(key);
    key.key.repeat = 1;  // auto-repeat is no new press
    push(key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_X1;
    push(button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(wheel);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    const char* path = "/tmp/some game/folder";
    // The receiver of an SDL drop event owns the path and releases it with SDL_free, so the string
    // must come from SDL_malloc. The extra byte holds the terminator.
    drop.drop.file = static_cast<char*>(SDL_malloc(std::strlen(path) + 1));
    std::strcpy(drop.drop.file, path);
    drop.drop.windowID = window->sdl_id();
    push(drop);

    // One pump takes all five queued events. The second key event carries the repeat flag, so the
    // result is one entry in each of the four lists.
    PlatformEvents events = pump_sdl_events();
    ASSERT_EQ(events.keys.size(), 1u);
    EXPECT_EQ(events.keys[0].key, KeyCode::KeyW);
    EXPECT_TRUE(events.keys[0].down);
    ASSERT_EQ(events.buttons.size(), 1u);
    EXPECT_EQ(events.buttons[0].button, MouseButton::back());
    ASSERT_EQ(events.wheel.size(), 1u);
    EXPECT_FLOAT_EQ(events.wheel[0].y, -1.0f);  // a flipped wheel reports the physical turn
    ASSERT_EQ(events.drops.size(), 1u);
    EXPECT_EQ(events.drops[0].second, path);
}

}  // namespace
}  // namespace engine::window
