// The sample "showcase" screen drawn through the whole runtime by the real renderer on lavapipe
// (validation on, headless): its atlas sprites simple, nine-sliced, border-only, tiled, filled and
// flipped, its textures, and its labels with shadows, outlines and gradients, compared pixel by
// pixel with a reference picture, plus a few places whose look follows from the screen alone.
//
// BKFR_UPDATE_REFERENCE=1 writes the reference picture from what is drawn instead of comparing.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/labels.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/png.hpp"
#include "engine/math/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/settings.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "src/ui/ngui.hpp"

namespace brickfire::ngui {
namespace {

using engine::ecs::Entity;
using Rgba = std::array<int, 4>;

// The screen's virtual frame: one pixel per virtual unit.
constexpr uint32_t kWidth = 1366;
constexpr uint32_t kHeight = 768;
// Per channel, between this run and the reference (both from lavapipe).
constexpr int kTolerance = 3;

const std::filesystem::path reference_path =
    std::filesystem::path(BKFR_SOURCE_DIR) / "tests" / "ui" / "reference" / "showcase.png";

class ScreenRender : public ::testing::Test {
protected:
    void SetUp() override {
        app.insert_resource(
            engine::render::RenderSettings{.vsync = true, .validation = true, .headless_size = {kWidth, kHeight}});
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::render", engine::render::render_plugin);
        app.add_plugin("engine::ui", engine::ui::ui_plugin);
        ngui_plugin_build(app);
        app.add_systems<engine::app::Update>(ngui_frame());
        app.world().spawn(engine::window::Window{.physical_size = {kWidth, kHeight}}, engine::window::PrimaryWindow{});
        engine::ecs::Commands commands(app.world());
        const std::optional<Entity> loaded =
            load_screen(commands, app.world().res_mut<engine::asset::AssetServer>(), BKFR_SAMPLE_DATA, "showcase");
        ASSERT_TRUE(loaded.has_value());
        root = *loaded;
        commands.apply();
        // Frames until every picture has loaded and been corrected and the screen stands built,
        // then a few more so the corrected pictures are uploaded and drawn.
        int settled = 0;
        for (int frame = 0; frame < 2000 && settled < 4; ++frame) {
            app.update_with_delta(1.0 / 60.0);
            const bool done = app.world().res<engine::asset::AssetServer>().pending() == 0 && !screen().dirty;
            settled = done ? settled + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(settled, 4) << "the screen never settled";
        ASSERT_NE(renderer(), nullptr) << "the renderer did not start";
        auto read = renderer()->read_target(engine::render::RenderTarget::window());
        ASSERT_TRUE(read.ok()) << read.error();
        for (const std::byte b : *read) frame_pixels.push_back(uint8_t(b));
    }
    void TearDown() override {
        if (engine::render::Renderer* r = renderer()) {
            EXPECT_EQ(r->gpu().validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }

    engine::render::Renderer* renderer() {
        const auto* state = app.world().resource<engine::render::RenderState>();
        return state ? state->renderer.get() : nullptr;
    }
    const NguiScreen& screen() { return *app.world().get<NguiScreen>(root); }

    // The pixel rectangle of a node's visual, found by name.
    engine::ui::Rect visual_rect(std::string_view name) {
        const std::optional<uint64_t> node = find_node(screen(), name);
        EXPECT_TRUE(node.has_value()) << name;
        if (!node) return {};
        const Entity visual = screen().visuals[*node];
        const auto* computed = app.world().get<engine::ui::ComputedNode>(visual);
        EXPECT_NE(computed, nullptr) << name;
        return computed ? computed->rect : engine::ui::Rect{};
    }
    // The drawn colour at a place given as fractions of a rectangle.
    Rgba at(const engine::ui::Rect& rect, float fx, float fy) const {
        const auto x = uint32_t(std::clamp(rect.min.x + fx * rect.size().x, 0.0f, float(kWidth - 1)));
        const auto y = uint32_t(std::clamp(rect.min.y + fy * rect.size().y, 0.0f, float(kHeight - 1)));
        const size_t i = (size_t{y} * kWidth + x) * 4;
        return {frame_pixels[i], frame_pixels[i + 1], frame_pixels[i + 2], frame_pixels[i + 3]};
    }

    engine::asset::Image frame_image() const {
        engine::asset::Image image;
        image.width = kWidth;
        image.height = kHeight;
        image.bytes = frame_pixels;
        return image;
    }

    engine::app::App app;
    Entity root;
    std::vector<uint8_t> frame_pixels;
};

TEST_F(ScreenRender, TheShowcaseLooksAsItsReference) {
    if (std::getenv("BKFR_UPDATE_REFERENCE") != nullptr) {
        std::filesystem::create_directories(reference_path.parent_path());
        ASSERT_TRUE(engine::asset::save_png(reference_path, frame_image()).ok());
        GTEST_SKIP() << "wrote " << reference_path;
    }
    std::ifstream in(reference_path, std::ios::binary);
    ASSERT_TRUE(in) << "no reference picture at " << reference_path;
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto reference = engine::asset::decode_png(file);
    ASSERT_TRUE(reference.ok()) << reference.error();
    ASSERT_EQ(reference->width, kWidth);
    ASSERT_EQ(reference->height, kHeight);

    size_t differing = 0;
    size_t first = frame_pixels.size();
    for (size_t i = 0; i < frame_pixels.size(); ++i) {
        if (std::abs(int(frame_pixels[i]) - int(reference->bytes[i])) > kTolerance) {
            ++differing;
            first = std::min(first, i);
        }
    }
    if (differing > 0) {
        const std::filesystem::path drawn = std::filesystem::path(::testing::TempDir()) / "showcase_drawn.png";
        (void)engine::asset::save_png(drawn, frame_image());
        ADD_FAILURE() << differing << " channel values differ by more than " << kTolerance << ", the first at pixel ("
                      << (first / 4) % kWidth << ", " << (first / 4) / kWidth << "); drawn picture: " << drawn;
    }
}

TEST_F(ScreenRender, SpritesShowTheirSlicesFillsAndFlips) {
    const auto goldish = [](const Rgba& c) { return c[0] > 150 && c[1] > 110 && c[2] < 90; };
    // The ring is sliced without its centre: its border is the atlas gold, its middle shows the
    // frame's light fill underneath.
    const engine::ui::Rect ring = visual_rect("Ring");
    EXPECT_TRUE(goldish(at(ring, 0.04f, 0.5f)));
    EXPECT_FALSE(goldish(at(ring, 0.5f, 0.5f)));
    EXPECT_GT(at(ring, 0.5f, 0.5f)[2], 150);

    // The health bar is filled to 0.6 in the file: the left 60% of its sprite, whose red rises
    // from left to right, is stretched over the whole bar, so its right end is less red than the
    // sprite's own right end.
    const engine::ui::Rect bar = visual_rect("HealthBar");
    const int left_red = at(bar, 0.02f, 0.5f)[0];
    const int right_red = at(bar, 0.98f, 0.5f)[0];
    EXPECT_GT(right_red, left_red + 30);
    EXPECT_LT(right_red, 225);

    // The arrow's stroke stands on the left of the sprite; flipped horizontally it stands right.
    const engine::ui::Rect arrow = visual_rect("Arrow");
    const auto stroke = [](const Rgba& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    EXPECT_TRUE(stroke(at(arrow, 0.9f, 0.3f)));
    EXPECT_FALSE(stroke(at(arrow, 0.1f, 0.3f)));
}

}  // namespace
}  // namespace brickfire::ngui
