/*
 * Checks the custom mouse cursor: its size, the scaling of its picture, and the systems that give
 * it to the window and lock it. cursor_size and box_filter are called directly with numbers. The
 * systems run in a small app whose world holds the state they read; a test changes that state,
 * runs a frame and looks at the window entity. The plain-cursor variable lives outside the app, so
 * the fixture clears it before and after each test.
 */
#include "src/core/cursor.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/core/env.hpp"
#include "src/match/pause.hpp"
#include "src/match/results.hpp"

namespace brickfire::cursor {
namespace {

using engine::asset::Image;
using engine::window::ButtonInput;
using engine::window::CursorGrab;
using engine::window::CustomCursor;
using engine::window::MouseButton;
using engine::window::PrimaryWindow;
using engine::window::Window;
using Pixels = std::vector<uint8_t>;

struct SizeCase {
    float logical_height;
    uint32_t size;
};

class CursorSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CursorSize, FollowsTheWindowHeightWithinLimits) {
    EXPECT_EQ(cursor_size(GetParam().logical_height), GetParam().size);
}

// The middle heights give a twentieth: 720 / 20 = 36 and 1080 / 20 = 54. 200 would give 10 and
// 4000 would give 200, so they stop at the limits 16 and 128. A negative height and NaN take the
// lower limit, infinity the upper.
INSTANTIATE_TEST_SUITE_P(Heights, CursorSize,
                         ::testing::Values(SizeCase{720.0f, 36}, SizeCase{1080.0f, 54}, SizeCase{200.0f, 16},
                                           SizeCase{4000.0f, 128}, SizeCase{-50.0f, 16},
                                           SizeCase{std::numeric_limits<float>::quiet_NaN(), 16},
                                           SizeCase{std::numeric_limits<float>::infinity(), 128}));

// Results are cut, not rounded: 255*255/383 is 169.8 and 383 / 4 is 95.75, which give 169 and 95.
TEST(BoxFilter, WeighsColoursByAlphaAndAveragesAlpha) {
    // 2 x 2 to 1: half-transparent red and opaque blue and two transparent pixels.
    const Pixels source = {255, 0, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0, 40, 50, 60, 0};
    // Red weighs 128, blue 255: r = 255*128/383, b = 255*255/383, alpha = 383 / 4.
    EXPECT_EQ(box_filter(source, 2, 2, 1), (Pixels{85, 0, 169, 95}));
}

TEST(BoxFilter, HalfTransparentRedStaysPureRedAndTransparentBlocksAreBlack) {
    // Alpha is (100 + 50) / 4 = 37.5, cut to 37.
    const Pixels source = {255, 0, 0, 100, 255, 0, 0, 50, 9, 9, 9, 0, 9, 9, 9, 0};
    // Top row red at two strengths, bottom row transparent grey: the grey adds no colour.
    EXPECT_EQ(box_filter(source, 2, 2, 1), (Pixels{255, 0, 0, 37}));
    // Without any alpha the weights add up to zero, so the colour can't come from a division by
    // them and must be black.
    const Pixels transparent(4 * 4 * 4, 0);
    EXPECT_EQ(box_filter(transparent, 4, 4, 2), Pixels(2 * 2 * 4, 0));
}

TEST(BoxFilter, UpscalingRepeatsSourcePixels) {
    const Pixels source = {10, 20, 30, 255, 200, 100, 50, 255};  // 2 x 1
    // Two columns become four, so each source pixel fills two columns and, as there is one source
    // row, all four rows.
    const Pixels scaled = box_filter(source, 2, 1, 4);
    ASSERT_EQ(scaled.size(), 4u * 4 * 4);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* p = &scaled[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], x < 2 ? 10 : 200) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    }
}

// A world with a primary window, the image store and the mouse, running one system per frame.
class CursorSystems : public ::testing::Test {
protected:
    CursorSystems() {
        env::remove("BKFR_PLAIN_CURSOR");
        auto& world = app.world();
        world.insert_resource(engine::asset::Assets<Image>{});
        world.insert_resource(ButtonInput<MouseButton>{});
        Window state;
        // 720 logical pixels high at the default scale, so the expected cursor size is 36.
        state.physical_size = {1280, 720};
        window = world.spawn(state, PrimaryWindow{});
    }
    ~CursorSystems() override { env::remove("BKFR_PLAIN_CURSOR"); }

    // Stores an opaque white picture and makes it the cursor image in place of an earlier one. It
    // returns nothing because ASSERT_TRUE needs a void function; a failure there ends this helper,
    // not the calling test.
    void with_picture(uint32_t width, uint32_t height) {
        Pixels pixels(size_t{width} * height * 4, 255);
        auto image = Image::from_bytes(width, height, 1, engine::asset::ImageFormat::Rgba8, true, std::move(pixels));
        ASSERT_TRUE(image);
        auto handle = app.world().res_mut<engine::asset::Assets<Image>>().add(std::move(*image));
        app.world().insert_resource(GamepadCursorImage{handle});
    }
    Window& window_state() { return *app.world().get_mut<Window>(window); }
    const CustomCursor* custom_cursor() { return app.world().get<CustomCursor>(window); }

    engine::app::App app;
    engine::ecs::Entity window;
};

TEST_F(CursorSystems, UpdateCursorBuildsTheCursorOncePerSize) {
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(update_cursor));
    app.update_with_delta(0.0);
    EXPECT_EQ(custom_cursor(), nullptr) << "no picture yet";
    with_picture(64, 64);
    app.update_with_delta(0.0);
    ASSERT_NE(custom_cursor(), nullptr);
    EXPECT_EQ(custom_cursor()->image.width, 36u);
    EXPECT_EQ(custom_cursor()->image.rgba.size(), 36u * 36 * 4);
    EXPECT_EQ(custom_cursor()->image.hot_spot, glm::ivec2(18, 18));

    // Taking the component away makes a rebuild visible: had the system built the cursor again, it
    // would be back after the frame.
    app.world().remove<CustomCursor>(window);
    app.update_with_delta(0.0);
    EXPECT_EQ(custom_cursor(), nullptr) << "same size: nothing rebuilt";

    // The cursor size goes from 36 to 1080 / 20 = 54, which sets off a rebuild although the
    // picture is the same.
    window_state().physical_size = {3840, 2160};
    window_state().scale_factor_override = 2.0f;  // 1080 logical pixels high
    app.update_with_delta(0.0);
    ASSERT_NE(custom_cursor(), nullptr);
    EXPECT_EQ(custom_cursor()->image.width, 54u);
}

TEST_F(CursorSystems, UpdateCursorLeavesTheSystemCursorForPlainCursorsAndUnusablePictures) {
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(update_cursor));
    auto grey = Image::from_bytes(2, 2, 1, engine::asset::ImageFormat::R8, true, Pixels(4, 200));
    app.world().insert_resource(
        GamepadCursorImage{app.world().res_mut<engine::asset::Assets<Image>>().add(std::move(*grey))});
    app.update_with_delta(0.0);
    EXPECT_EQ(custom_cursor(), nullptr) << "a one-channel picture is never used";

    with_picture(8, 8);
    // An empty value counts as set. The window keeps its size throughout this test, so the refused
    // frames must not be remembered as built, or the last frame would build nothing.
    env::set("BKFR_PLAIN_CURSOR", "");
    app.update_with_delta(0.0);
    EXPECT_EQ(custom_cursor(), nullptr);
    env::remove("BKFR_PLAIN_CURSOR");
    app.update_with_delta(0.0);
    EXPECT_NE(custom_cursor(), nullptr);
}

// An empty match_over or health means that the resource isn't inserted at all, which must not stop
// the cursor from locking.
struct LockCase {
    const char* name;
    bool paused;
    std::optional<bool> match_over;
    std::optional<float> health;
    bool locks;
};

// CursorSystems is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class LockCursorOnClick : public CursorSystems, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockCursorOnClick, LocksOnlyWhileThePlayerIsInPlay) {
    const LockCase& c = GetParam();
    auto& world = app.world();
    world.insert_resource(pause::Paused{c.paused});
    if (c.match_over) {
        world.insert_resource(results::MatchOver{*c.match_over});
    }
    if (c.health) {
        world.insert_resource(combat::PlayerVitals{.health = *c.health});
    }
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(lock_cursor_on_click));
    app.update_with_delta(0.0);
    EXPECT_TRUE(window_state().cursor.visible) << "no click yet";
    world.res_mut<ButtonInput<MouseButton>>().press(MouseButton::right());
    app.update_with_delta(0.0);
    EXPECT_TRUE(window_state().cursor.visible) << "only the left button locks";
    world.res_mut<ButtonInput<MouseButton>>().press(MouseButton::left());
    app.update_with_delta(0.0);
    // A refused click must neither hide nor grab the cursor, so both are held against the same
    // flag.
    EXPECT_EQ(!window_state().cursor.visible, c.locks);
    EXPECT_EQ(window_state().cursor.grab == CursorGrab::Locked, c.locks);
}

// Each of the last three cases breaks one condition while the other two hold. The names become
// part of the test names, so keep them to letters and digits.
INSTANTIATE_TEST_SUITE_P(States, LockCursorOnClick,
                         ::testing::Values(LockCase{"InPlay", false, std::nullopt, std::nullopt, true},
                                           LockCase{"Alive", false, false, 9.0f, true},
                                           LockCase{"Paused", true, false, 9.0f, false},
                                           LockCase{"MatchOver", false, true, 9.0f, false},
                                           LockCase{"Dead", false, false, 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brickfire::cursor
