// The cursor options and custom cursor pictures of a real SDL window (run under xvfb-run).

#include <cstdlib>

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/window/sdl_window.hpp"

namespace engine::window {
namespace {

class SdlCursor : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        desired.title = "cursor";
        desired.physical_size = {200, 150};
        auto created = SdlWindow::create(desired, /*vulkan=*/false);
        ASSERT_TRUE(created.ok()) << created.error();
        window = std::move(created.value());
        handle = SDL_GetWindowFromID(window->sdl_id());
        ASSERT_NE(handle, nullptr);
        // A grab only holds for the window with input focus.
        SDL_RaiseWindow(handle);
        SDL_SetWindowInputFocus(handle);
        pump_sdl_events();
    }
    void TearDown() override {
        if (window) {
            desired.cursor = {};
            window->apply(desired);
        }
    }

    std::unique_ptr<SdlWindow> window;
    SDL_Window* handle = nullptr;
    Window desired;
};

TEST_F(SdlCursor, GrabModesMapToRelativeModeAndWindowGrab) {
    struct Step {
        CursorGrab grab;
        bool visible;
        bool relative;
        bool grabbed;
    };
    // Every change of mode, so a mode that is left must also be undone.
    const std::vector<Step> steps{
        {CursorGrab::Locked, false, true, false}, {CursorGrab::Confined, true, false, true},
        {CursorGrab::None, true, false, false},   {CursorGrab::Confined, false, false, true},
        {CursorGrab::Locked, false, true, false}, {CursorGrab::None, true, false, false},
    };
    for (const Step& step : steps) {
        desired.cursor = {step.visible, step.grab};
        window->apply(desired);
        pump_sdl_events();
        const int grab = static_cast<int>(step.grab);
        EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, step.relative) << "grab " << grab;
        EXPECT_EQ(SDL_GetWindowGrab(handle) == SDL_TRUE, step.grabbed) << "grab " << grab;
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, step.visible) << "grab " << grab;
    }
}

TEST_F(SdlCursor, CustomPictureReplacesTheDefaultCursorUntilRemoved) {
    CursorImage image;
    image.width = 8;
    image.height = 8;
    image.rgba.assign(8 * 8 * 4, 255);
    image.hot_spot = {3, 4};
    window->set_cursor_image(&image);
    SDL_Cursor* custom = SDL_GetCursor();
    EXPECT_NE(custom, SDL_GetDefaultCursor());

    window->set_cursor_image(nullptr);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());

    // A picture whose bytes do not fill its size never reaches SDL.
    CursorImage short_picture = image;
    short_picture.rgba.resize(10);
    window->set_cursor_image(&short_picture);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

}  // namespace
}  // namespace engine::window
