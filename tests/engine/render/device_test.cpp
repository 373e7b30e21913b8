// Starting the renderer: no driver, and a real window under X.

#include <cstdlib>

#include "engine/base/log.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/shapes.hpp"
#include "engine/window/window_plugin.hpp"
#include "render_app.hpp"

namespace engine::render::testing {
namespace {

// Runs the plugin on a plain app, since a working device is exactly what must be absent; failure
// has to show up as exit code 1 and one logged error, not a crash.
TEST(RendererStart, MissingVulkanDriverExitsCleanly) {
    // Points the loader at no driver for this test only.
    const char* icd = std::getenv("VK_ICD_FILENAMES");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the same variable.
    const std::optional<std::string> saved_icd = icd ? std::optional<std::string>(icd) : std::nullopt;
    ::setenv("VK_ICD_FILENAMES", "/nonexistent/brickfire_icd.json", 1);
    ::setenv("VK_DRIVER_FILES", "/nonexistent/brickfire_icd.json", 1);
    // Must exist before the plugin is added, so that errors logged during start-up or the first
    // update are counted too.
    log::Capture capture;
    app::App app;
    app.add_plugin("engine::render", render_plugin);
    app.update_with_delta(0.0);
    // The second update gives a repeated error the chance to appear; with one update the count
    // below would prove nothing.
    app.update_with_delta(0.0);
    EXPECT_EQ(app.exit_code(), 1);
    EXPECT_TRUE(capture.contains(log::Level::err, "no usable Vulkan device"));
    EXPECT_EQ(capture.count_at_least(log::Level::err), 1u);  // logged once, not every frame
    ::unsetenv("VK_ICD_FILENAMES");
    ::unsetenv("VK_DRIVER_FILES");
    if (saved_icd) {
        ::setenv("VK_ICD_FILENAMES", saved_icd->c_str(), 1);
    }
}

class WindowedRender : public RenderApp {};

TEST_F(WindowedRender, PresentsThePrimaryWindowResizesAndSwitchesVsync) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    window::WindowPluginSettings settings;
    settings.primary_window->physical_size = {96, 64};
    window::window_plugin(app, settings);
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    object(add(uv_sphere(1.0f)), unlit({1, 0, 0, 1}));
    frames(3);
    // This pointer is used again after the resize, so the test relies on the Swapchain object
    // being rebuilt in place rather than replaced by a new one.
    const Swapchain* swapchain = renderer()->swapchain();
    ASSERT_NE(swapchain, nullptr) << "the renderer did not take the primary window";
    EXPECT_EQ(swapchain->extent(), glm::uvec2(96, 64));
    EXPECT_EQ(swapchain->present_mode(), VK_PRESENT_MODE_FIFO_KHR);

    world().res_mut<RenderSettings>().vsync = false;
    for (auto [entity, desc] : world().query<ecs::Mut<window::Window>, ecs::With<window::PrimaryWindow>>()) {
        desc.physical_size = {128, 80};
    }
    frames(3);
    // Only rules out FIFO, the one mode Vulkan requires for every surface; which of the others is
    // available depends on the driver and display.
    EXPECT_NE(swapchain->present_mode(), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(swapchain->extent(), glm::uvec2(128, 80));
    bool saved = false;
    const auto path = std::filesystem::temp_directory_path() / "bkfr_windowed_shot.png";
    // The observer writes to the local `saved` by reference, so it has to fire before this test
    // returns; the frames pumped below give the screenshot time to finish.
    world().observe<ScreenshotSaved>(save_screenshot(world(), path),
                                     [&saved](ecs::World&, const ScreenshotSaved& s, ecs::Entity) { saved = s.ok; });
    frames_until([&] { return saved; });
    EXPECT_TRUE(saved);
    std::filesystem::remove(path);
    EXPECT_EQ(renderer()->gpu().validation().errors.load(), 0u);
    world().remove_resource<RenderState>();  // the swapchain goes before the window
}

}  // namespace
}  // namespace engine::render::testing
