/*
 * Runs the window plugin inside an App and checks both directions between the ECS and SDL. The
 * fixture installs the plugin, runs one update and remembers the entity marked PrimaryWindow.
 * Tests then change its Window component or queue SDL events, and a further update carries the
 * change across: component changes reach the SDL window, while events become input state,
 * component fields or messages.
 */
#include "engine/window/window_plugin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <SDL.h>

#include "engine/base/log.hpp"
#include "engine/window/sdl_windows.hpp"

namespace engine::window {
namespace {

class WindowPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        Window primary;
        primary.title = title;
        primary.physical_size = {400, 300};
        window_plugin(app, WindowPluginSettings{primary});
        app.update_with_delta(0.0);
        for (auto [entity] : app.world().query<ecs::With<PrimaryWindow>>()) {
            window = entity;
        }
        ASSERT_FALSE(window.is_none());
    }

    // Usable only while the window is open: once it has been closed and removed, the lookup
    // returns null, as the closing test checks.
    SdlWindow& sdl() { return *app.world().res<SdlWindows>().get(window); }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    // The process id keeps the title distinct from those of other running test processes, which
    // the xdotool search by name depends on.
    const std::string title = "window plugin test " + std::to_string(::getpid());
    app::App app;
    ecs::Entity window;
};

TEST_F(WindowPluginTest, CreatesThePrimaryWindowAndFollowsItsTitle) {
    SDL_Window* handle = SDL_GetWindowFromID(sdl().sdl_id());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), title);
    app.world().get_mut<Window>(window)->title = "renamed";
    // The rename has to reach the window that is already open, since the same handle is asked
    // again.
    app.update_with_delta(0.01);
    EXPECT_STREQ(SDL_GetWindowTitle(handle), "renamed");
    EXPECT_EQ(app.world().get<Window>(window)->logical_size(), glm::vec2(400, 300));
}

TEST_F(WindowPluginTest, PlatformEventsDoNotSwallowAPendingTitleChange) {
    // A title set by the program and a focus change reported in the same frame: the focus
    // update must not count the new title as already sent.
    app.world().get_mut<Window>(window)->title = "after the switch";
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    focus.window.windowID = sdl().sdl_id();
    push(focus);
    app.update_with_delta(0.01);
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(sdl().sdl_id())), "after the switch");
    EXPECT_FALSE(app.world().get<Window>(window)->focused);
}

TEST_F(WindowPluginTest, KeysAndButtonsAreJustPressedForOneFrame) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    push(key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    push(button);
    app.update_with_delta(0.01);
    // This reference is read again after the next update and then shows the new frame. No key-up
    // was sent, so Space stays held while its just-pressed mark goes.
    const auto& keys = app.world().res<ButtonInput<KeyCode>>();
    EXPECT_TRUE(keys.just_pressed(KeyCode::Space));
    EXPECT_TRUE(app.world().res<ButtonInput<MouseButton>>().just_pressed(MouseButton::left()));
    app.update_with_delta(0.01);
    EXPECT_TRUE(keys.pressed(KeyCode::Space));
    EXPECT_FALSE(keys.just_pressed(KeyCode::Space));
}

TEST_F(WindowPluginTest, RealKeyPressesArriveThroughTheXServer) {
    // Sent to this window alone, so other windows on the same display can't take the key.
    const std::string command = "xdotool search --sync --name '" + title + "' key --window %1 a";
    // With --sync xdotool waits until a window matches the title, and %1 stands for the first
    // match.
    ASSERT_EQ(std::system(command.c_str()), 0);
    bool seen = false;
    // The key may take some frames to arrive, so up to 100 updates with pauses of 5 ms are tried,
    // at least half a second in all. Either transition counts, since xdotool sends a press and a
    // release.
    for (int frame = 0; frame < 100 && !seen; ++frame) {
        app.update_with_delta(0.01);
        const auto& keys = app.world().res<ButtonInput<KeyCode>>();
        seen = keys.just_pressed(KeyCode::KeyA) || keys.just_released(KeyCode::KeyA);
        SDL_Delay(5);
    }
    EXPECT_TRUE(seen);
}

TEST_F(WindowPluginTest, ClosingThePrimaryWindowEndsTheAppWithStatusZero) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = sdl().sdl_id();
    push(close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // what SDL sends after the last window's close
    push(quit);
    // The capture starts before the update, so a warning caused by the quit that follows the close
    // would be counted.
    engine::log::Capture log;
    app.update_with_delta(0.01);
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_EQ(log.count_at_least(engine::log::Level::warn), 0u);
    EXPECT_FALSE(app.world().alive(window));
    // The entity is already gone after the first update; the SDL window's removal is checked only
    // after this second one.
    app.update_with_delta(0.01);
    EXPECT_EQ(app.world().res<SdlWindows>().get(window), nullptr);
}

TEST_F(WindowPluginTest, DroppedFilesBecomeMessages) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    const std::string path = "/tmp/dropped folder";
    drop.drop.file = static_cast<char*>(SDL_malloc(path.size() + 1));
    std::copy(path.c_str(), path.c_str() + path.size() + 1, drop.drop.file);
    drop.drop.windowID = sdl().sdl_id();
    push(drop);
    app.update_with_delta(0.01);
    ecs::MessageCursor<FileDropped> cursor;
    std::vector<std::string> paths;
    for (const FileDropped& dropped : app.world().read(cursor)) {
        EXPECT_EQ(dropped.window, window);
        paths.push_back(dropped.path);
    }
    // Comparing whole lists also shows that one drop gives exactly one message.
    EXPECT_EQ(paths, std::vector<std::string>{path});
}

}  // namespace
}  // namespace engine::window
