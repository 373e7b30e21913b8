// Screenshots of the headless frame: the PNG on disk and the completion trigger.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/asset/png.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/shapes.hpp"
#include "render_app.hpp"

namespace engine::render::testing {
namespace {

// Adds a temporary folder per test and a helper that requests a screenshot and waits for its
// outcome.
class ScreenshotTest : public RenderApp {
protected:
    ScreenshotTest() {
        // The test name is part of the path, so tests of this fixture do not share a folder within
        // a run.
        folder = std::filesystem::temp_directory_path() /
                 ("bkfr_screenshot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Removes the folder with everything in it, whether the test passed or not.
    ~ScreenshotTest() override { std::filesystem::remove_all(folder); }

    // Runs frames until the request's result arrives.
    std::optional<ScreenshotSaved> take(const std::filesystem::path& path) {
        const ecs::Entity request = save_screenshot(world(), path);
        // Shared with the observer, which may outlive this call if the wait gives up; a reference
        // to a local would then dangle.
        auto result = std::make_shared<std::optional<ScreenshotSaved>>();
        // Observes the request entity itself, and does so before any further frame runs, so the
        // result cannot arrive unseen.
        world().observe<ScreenshotSaved>(
            request, [result](ecs::World&, const ScreenshotSaved& saved, ecs::Entity) { *result = saved; });
        frames_until([&] { return result->has_value(); });
        // The request entity must be gone once the result is in, so requests do not pile up in the
        // world.
        EXPECT_FALSE(world().alive(request));
        // Still empty if the wait ran out, which is why callers assert has_value() before looking
        // inside.
        return *result;
    }

    std::filesystem::path folder;
};

TEST_F(ScreenshotTest, WritesTheFrameToPng) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 1, 1})});
    object(add(rectangle(1, 1)), unlit({1, 0.5f, 0, 1}), math::Transform::from_translation({-1, 1, 0}));
    const auto result = take(folder / "shot.png");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->ok) << result->reason;
    std::ifstream file(folder / "shot.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto image = asset::decode_png(bytes);
    ASSERT_TRUE(image.ok()) << image.error();
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    // Indexes with the window width, which holds only because the size was asserted just above.
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &image->bytes[(size_t{y} * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The quad sits up and to the left of the centre; Y is not flipped in the file.
    EXPECT_TRUE(near_rgba(pixel(22, 22), {255, 188, 0, 255}));
    // The opposite side of the centre shows the clear colour; a picture flipped on both axes would
    // put the quad here.
    EXPECT_TRUE(near_rgba(pixel(42, 42), {0, 0, 255, 255}));
}

TEST_F(ScreenshotTest, ReportsAFailedWrite) {
    camera({0, 0, 5});
    // The parent folder is never created, so the file cannot be written. The failure has to come
    // back through the same trigger, with a reason, instead of leaving the request waiting.
    const auto result = take(folder / "no such folder" / "shot.png");
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->reason.empty());
}

}  // namespace
}  // namespace engine::render::testing
