/*
 * Runs the whole app headless and checks the pixels that come out, for the UI over a window and
 * for the UI inside images that cameras draw into. A test spawns cameras and nodes through the
 * fixture's helpers, calls frames() to let the plugins lay out and draw, then reads a target back
 * with pixels() and compares single points. Glyph positions come from the laid-out components, so
 * they are looked up after frames() has run. When a test ends, TearDown also fails it for Vulkan
 * validation errors or warnings raised along the way.
 */
#include "engine/ui/ui_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/settings.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "tests/engine/ui/boxes.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::ui {
namespace {

using Rgba = std::array<int, 4>;
// Side of the square window in pixels, and the row width to pass to at() for window read-backs.
// Pictures read from an image target need that image's own width instead.
constexpr uint32_t kSize = 64;

// The real app drawing headless on lavapipe with validation on: assets, transforms, the renderer
// and the UI, with a 64x64 primary window entity as the UI's frame of reference.
class UiOverlayApp : public ::testing::Test {
protected:
    // The window entity is spawned before the first update, so the first frame already has a size
    // to lay the UI out against.
    UiOverlayApp() {
        app.insert_resource(render::RenderSettings{.vsync = true, .validation = true, .headless_size = {kSize, kSize}});
        app.add_plugin("engine::asset", asset::asset_plugin({.root = folder.path(), .worker_count = 1}));
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::render", render::render_plugin);
        app.add_plugin("engine::ui", ui_plugin);
        world().spawn(window::Window{.physical_size = {kSize, kSize}}, window::PrimaryWindow{});
    }
    // The renderer is null if no frame ever started it; the counters are then skipped, as frames()
    // has already reported the failure.
    void TearDown() override {
        if (render::Renderer* r = renderer()) {
            EXPECT_EQ(r->gpu().validation().errors.load(), 0u) << "Vulkan validation errors";
            EXPECT_EQ(r->gpu().validation().warnings.load(), 0u) << "Vulkan validation warnings";
        }
    }

    ecs::World& world() { return app.world(); }
    // Null until the render plugin has stored a RenderState that holds a renderer. pixels() uses
    // the result without a check, so frames() has to come first.
    render::Renderer* renderer() {
        const render::RenderState* state = world().resource<render::RenderState>();
        return state ? state->renderer.get() : nullptr;
    }
    // Steps the app by a fixed 1/60 s instead of measured time, so a run does not depend on the
    // machine's speed. The return type must stay void because ASSERT_NE returns from the function
    // on failure.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            app.update_with_delta(1.0 / 60.0);
        }
        ASSERT_NE(renderer(), nullptr) << "the renderer did not start";
    }
    // A camera with nothing to draw but its clear colour (linear RGBA).
    ecs::Entity camera(glm::vec4 clear, render::Camera config = {}) {
        // The caller's config supplies order, target and viewport; whatever clear colour it
        // carries is replaced here.
        config.clear_color = render::ClearColorConfig::custom(clear);
        const auto placed = math::Transform::from_translation({0, 0, 5});
        // Tonemapping::None keeps the clear colour from being remapped. The tests compare it with
        // pure primaries, so a tone curve would break them.
        return world().spawn(std::move(config), render::PerspectiveProjection{}, render::Tonemapping::None, placed,
                             math::GlobalTransform::from(placed));
    }
    // Spawned without a parent, so each box is the root of its own tree and can be given its own
    // UiTargetCamera.
    ecs::Entity box(float left, float top, float width, float height, glm::vec4 color) {
        return world().spawn(testing::box(left, top, width, height), BackgroundColor{color});
    }
    // The text is white so that its ink raises the green channel, which a red panel behind it
    // leaves at zero.
    ecs::Entity label(ecs::Entity parent, std::string text) {
        const ecs::Entity e =
            world().spawn(Node{}, Text{std::move(text)}, TextFont{{}, 24.0f}, TextColor{{1, 1, 1, 1}});
        world().add_child(parent, e);
        return e;
    }

    // An image of `width` x `height` that cameras can draw into.
    asset::Handle<asset::Image> canvas(uint32_t width, uint32_t height) {
        // Only the size is set, no bytes: the content comes from the cameras that target the
        // image.
        asset::Image image;
        image.width = width;
        image.height = height;
        return world().res_mut<asset::Assets<asset::Image>>().add(std::move(image));
    }
    std::vector<std::byte> pixels(const render::RenderTarget& target = render::RenderTarget::window()) {
        // A failed read is recorded as a test failure, and a zeroed picture of window size is
        // returned so that the at() calls that follow stay in bounds.
        auto read = renderer()->read_target(target);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
        return read.ok() ? *read : std::vector<std::byte>(size_t{kSize} * kSize * 4);
    }
    // Pixels are stored row by row, four bytes each. In a 32 pixel wide image, {6, 6} starts at
    // byte (6 * 32 + 6) * 4 = 792.
    static Rgba at(const std::vector<std::byte>& image, uint32_t row_width, glm::ivec2 p) {
        const size_t i = (size_t(p.y) * row_width + size_t(p.x)) * 4;
        return {int(image[i]), int(image[i + 1]), int(image[i + 2]), int(image[i + 3])};
    }
    // Alpha is not compared, and each colour channel may be off by up to 3 steps.
    static void expect_rgb(Rgba got, Rgba want, const std::string& where) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], want[c], 3) << where << " channel " << c;
        }
    }
    // Every glyph of the label shows ink: some pixel inside its quad is white (the node behind
    // it is red, so green only comes from a drawn glyph).
    void expect_every_glyph_inked(ecs::Entity text, const std::vector<std::byte>& image) {
        const TextLayoutInfo* info = world().get<TextLayoutInfo>(text);
        const ComputedNode* node = world().get<ComputedNode>(text);
        ASSERT_TRUE(info && node);
        ASSERT_FALSE(info->glyphs.empty());
        for (size_t g = 0; g < info->glyphs.size(); ++g) {
            // Glyph positions are relative to the node's top-left corner, so the node's rect is
            // added to reach window pixels.
            const glm::ivec2 from = glm::ivec2(node->rect.min + info->glyphs[g].position);
            const glm::ivec2 to = from + glm::ivec2(info->glyphs[g].size);
            int brightest = 0;
            // The quad is clamped to the window to keep at() in bounds. A glyph lying wholly
            // outside is never sampled, so brightest stays 0 and the check below fails.
            for (int y = std::max(from.y, 0); y < std::min(to.y, int(kSize)); ++y) {
                for (int x = std::max(from.x, 0); x < std::min(to.x, int(kSize)); ++x) {
                    brightest = std::max(brightest, at(image, kSize, {x, y})[1]);
                }
            }
            EXPECT_GT(brightest, 200) << "glyph " << g << " drawn";
        }
    }

    // Declared before the app so that the path exists when the constructor hands it to the asset
    // plugin, and so that the folder outlives the app: members are destroyed in reverse order.
    engine::testing::TempFolder folder;  // the asset root
    app::App app;
};

constexpr Rgba Blue{0, 0, 255, 255}, Red{255, 0, 0, 255}, White{255, 255, 255, 255};

TEST_F(UiOverlayApp, NodesAndTextDrawOverTheWindowCameras) {
    camera({0, 0, 1, 1});
    // Covers x 8 to 55 and y 8 to 47. That puts (2, 2) and (60, 60) outside, and (52, 44) inside
    // near the far corner, clear of the letter.
    const ecs::Entity panel = box(8, 8, 48, 40, {1, 0, 0, 1});
    const ecs::Entity text = label(panel, "I");
    frames(2);
    const auto image = pixels();
    expect_rgb(at(image, kSize, {2, 2}), Blue, "the camera's clear colour outside the node");
    expect_rgb(at(image, kSize, {60, 60}), Blue, "below and right of the node");
    expect_rgb(at(image, kSize, {52, 44}), Red, "the node's background");
    const TextLayoutInfo& info = *world().get<TextLayoutInfo>(text);
    ASSERT_EQ(info.glyphs.size(), 1u);
    // An "I" is a single upright stroke, so the centre of its quad is sure to lie on ink.
    const glm::vec2 stem =
        world().get<ComputedNode>(text)->rect.min + info.glyphs[0].position + info.glyphs[0].size * 0.5f;
    expect_rgb(at(image, kSize, glm::ivec2(stem)), White, "the letter's stem");
}

TEST_F(UiOverlayApp, TreesWithATargetCameraDrawIntoItsImageOnly) {
    camera({0, 0, 1, 1});
    asset::Image canvas;
    canvas.width = 32;
    canvas.height = 16;
    const auto image = world().res_mut<asset::Assets<asset::Image>>().add(std::move(canvas));
    const render::RenderTarget target = render::RenderTarget::to_image(image);
    const ecs::Entity picture = camera({0, 1, 0, 1}, render::Camera{.order = -1, .target = target});
    // Its coordinates count in pixels of the 32x16 image once the target camera is set: (6, 6)
    // falls inside the box and (20, 10) outside.
    const ecs::Entity on_image = box(4, 4, 8, 8, {1, 0, 0, 1});
    world().insert(on_image, UiTargetCamera{picture});
    const ecs::Entity on_window = box(40, 40, 8, 8, {1, 1, 1, 1});
    frames(2);
    EXPECT_EQ(world().get<ComputedNode>(on_image)->target_camera, picture);
    const auto drawn = pixels(target);
    ASSERT_EQ(drawn.size(), size_t{32} * 16 * 4);
    expect_rgb(at(drawn, 32, {6, 6}), Red, "the node on the camera's image");
    expect_rgb(at(drawn, 32, {20, 10}), {0, 255, 0, 255}, "the image camera's clear colour");
    const auto window = pixels();
    // The box would cover this same point if its tree were also drawn on the window, so blue here
    // proves that it is not.
    expect_rgb(at(window, kSize, {6, 6}), Blue, "not on the window");
    expect_rgb(at(window, kSize, {44, 44}), White, "the window's own tree");
    (void)on_window;
}

TEST_F(UiOverlayApp, TextDrawsAllItsGlyphsWhileTheAtlasGrows) {
    camera({0, 0, 1, 1});
    // The panel fills the whole window, so wherever a glyph lands it has red behind it, as the ink
    // check requires.
    const ecs::Entity panel = box(0, 0, 64, 64, {1, 0, 0, 1});
    const ecs::Entity text = label(panel, "I");
    frames(2);
    expect_every_glyph_inked(text, pixels());
    // Each change puts new glyphs into the same atlas page, which must be drawn in that very frame.
    for (const char* value : {"IWM", "IWMQ\nbd", "Zx&", "gk%"}) {
        world().get_mut<Text>(text)->value = value;
        frames(1);
        SCOPED_TRACE(value);
        expect_every_glyph_inked(text, pixels());
    }
}

// Frames follow one another without waiting for the GPU while the UI changes every frame (new
// glyphs, moved and added nodes), under validation; the last frame shows its own state. (That
// one slot never rewrites another's data is checked directly in render_test.cpp.)
TEST_F(UiOverlayApp, FramesInFlightKeepTheirOwnBuffersAndSets) {
    camera({0, 0, 1, 1});
    const ecs::Entity panel = box(0, 0, 64, 64, {1, 0, 0, 1});
    const ecs::Entity text = label(panel, "0");
    frames(1);
    for (int frame = 1; frame <= 12; ++frame) {
        // The multiples change the digits each time and the second line alternates: frame 1 shows
        // "7919" over "y", frame 2 "15838" over "Aj".
        world().get_mut<Text>(text)->value = std::to_string(frame * 7919) + (frame % 2 ? "\ny" : "\nAj");
        // Cycles through 1, 2 and 0 px, so the panel moves on every frame.
        world().get_mut<Node>(panel)->left = Val::px(float(frame % 3));
        // Frames 4, 8 and 12 each add a node, so the amount of data to draw grows during the run
        // as well.
        if (frame % 4 == 0) {
            box(float(frame), 50, 4, 4, {0, 1, 0, 1});
        }
        frames(1);
    }
    // Read back only after the loop: reading needs the GPU's finished result, so doing it for each
    // frame would take away the overlap being tested.
    expect_every_glyph_inked(text, pixels());
}

// The picture image cameras draw this frame (green, a red top-left quarter) shows in a window
// image node, even though those cameras come after the window's camera in the frame.
TEST_F(UiOverlayApp, ImageNodesShowWhatCamerasDrawIntoTheirImage) {
    // Has to exist before the first frame, or warnings logged while drawing would be missed.
    log::Capture capture;
    camera({0, 0, 1, 1});
    const auto preview = canvas(16, 24);
    const render::RenderTarget target = render::RenderTarget::to_image(preview);
    // Starts out yellow and turns green before the last frame, so a picture one frame late would
    // show up as yellow.
    const ecs::Entity background = camera({1, 1, 0, 1}, render::Camera{.order = 1, .target = target});
    camera({1, 0, 0, 1}, render::Camera{.order = 2, .target = target, .viewport = render::Viewport{{0, 0}, {8, 12}}});
    const ecs::Entity shown = box(8, 8, 32, 48, {1, 1, 1, 1});
    world().insert(shown, ImageNode{.image = preview});
    frames(2);
    // The node shows the picture of its own frame, not the one before.
    world().get_mut<render::Camera>(background)->clear_color = render::ClearColorConfig::custom({0, 1, 0, 1});
    frames(1);
    const auto image = pixels();
    // The 16x24 picture is shown at twice its size from (8, 8). Window pixel (12, 14) is therefore
    // texel (2, 3), inside the 8x12 red viewport, while (34, 50) is texel (13, 21) and (36, 12) is
    // texel (14, 2), both outside it.
    expect_rgb(at(image, kSize, {12, 14}), Red, "the picture's top-left quarter");
    expect_rgb(at(image, kSize, {34, 50}), {0, 255, 0, 255}, "bottom right of the picture");
    expect_rgb(at(image, kSize, {36, 12}), {0, 255, 0, 255}, "top right of the picture");
    expect_rgb(at(image, kSize, {52, 20}), Blue, "the window camera beside the node");
    EXPECT_FALSE(capture.contains(log::Level::warn, "not sampled"));
}

TEST_F(UiOverlayApp, AWindowWithoutCamerasShowsItsUiOverTheClearColor) {
    // No camera is spawned in this test, so the blue background can only come from this resource.
    world().insert_resource(render::ClearColor{{0, 0, 1, 1}});
    box(8, 8, 16, 16, {1, 0, 0, 1});
    frames(2);
    const auto image = pixels();
    expect_rgb(at(image, kSize, {12, 12}), Red, "the node");
    expect_rgb(at(image, kSize, {40, 40}), Blue, "the clear colour");
}

// UI drawn into an image cannot show that same image: the node draws white, with one warning.
TEST_F(UiOverlayApp, AnImageShownByUiDrawnIntoItDrawsWhite) {
    log::Capture capture;
    const auto picture = canvas(32, 16);
    const render::RenderTarget target = render::RenderTarget::to_image(picture);
    const ecs::Entity picture_camera = camera({0, 1, 0, 1}, render::Camera{.target = target});
    const ecs::Entity mirror = box(4, 4, 8, 8, {1, 1, 1, 1});
    world().insert(mirror, ImageNode{.image = picture});
    world().insert(mirror, UiTargetCamera{picture_camera});
    // Several frames run so that the count below tells one warning in total from one warning per
    // frame.
    frames(3);
    const auto drawn = pixels(target);
    ASSERT_EQ(drawn.size(), size_t{32} * 16 * 4);
    // The camera clears its image to green, so white at this point means the node did not sample
    // the picture.
    expect_rgb(at(drawn, 32, {6, 6}), White, "the node");
    expect_rgb(at(drawn, 32, {20, 10}), {0, 255, 0, 255}, "the camera's clear colour");
    const auto records = capture.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const log::Record& r) { return r.text.find("drawn white") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace engine::ui
