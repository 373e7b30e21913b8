/*
 * Renders small scenes through a camera with post-processing effects and judges each effect by the
 * pixels it changes. Most tests share one pattern: draw and measure a plain picture, add or alter
 * a component on the camera, draw again and compare the two, so exact shader output is never
 * written down. Two parameterized suites run tables of named camera changes, one asking only that
 * the scene still shows and the other that edges soften while flat colours stay. The remaining
 * tests cover cameras that stack, pause, or draw to targets that change size.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/render/light.hpp"
#include "engine/render/post.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

// An 8-bit sRGB value back to linear light.
float linear(int srgb) {
    // Bytes up to 10 fall on the straight part of the curve (10 / 255 is about 0.039) and the rest
    // on the power part: 188 gives about 0.50. Ratios and tolerances of light only make sense
    // after this step, since sRGB bytes do not grow in proportion to light.
    const float c = float(srgb) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

class PostTest : public RenderApp {
protected:
    // A camera at z = 5 with a black clear and, by default, tone mapping off.
    ecs::Entity post_camera(Camera settings = {}) {
        // Only an unset clear colour is replaced, so a test can still pass none() to keep an
        // earlier camera's picture.
        if (settings.clear_color.kind == ClearColorConfig::Kind::Default) {
            settings.clear_color = ClearColorConfig::custom({0, 0, 0, 1});
        }
        const ecs::Entity e = camera({0, 0, 5}, settings);
        // Hdr is what makes this a post-processed camera; without it the camera draws as an
        // ordinary one.
        world().insert(e, Hdr{});
        return e;
    }
    // A square turned by 30 degrees: its edges are stair-stepped without anti-aliasing.
    void tilted_square(glm::vec4 color = {1, 1, 1, 1}) {
        math::Transform placed;
        placed.rotation = glm::angleAxis(0.5236f, glm::vec3(0, 0, 1));
        object(add(rectangle(2, 2)), unlit(color), placed);
    }
    // Pixels neither background nor the square's colour: how soft the edges are.
    int partial_pixels() {
        // Looks at red alone and counts values from 31 to 224, so it needs a black background and
        // an object with full red. The margins at both ends keep small colour errors from counting
        // as soft edges.
        const auto image = pixels();
        int count = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const int r = at(image, width, x, y)[0];
                count += r > 30 && r < 225;
            }
        }
        return count;
    }
    // The first column from the centre rightwards on the middle row that is background.
    int right_edge() {
        const auto image = pixels();
        for (uint32_t x = width / 2; x < width; ++x) {
            if (at(image, width, x, height / 2)[0] < 128) {
                return int(x);
            }
        }
        // The row is lit all the way to the frame's edge, so the result is one past the last
        // column.
        return int(width);
    }
};

// A named change to the camera, for tables of cases.
struct EffectCase {
    const char* name;
    std::function<void(ecs::World&, ecs::Entity)> add;
    // GoogleTest finds this by argument lookup and prints the case's name in its messages;
    // otherwise it would dump the struct's raw bytes.
    friend void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }
};

class PostEffectsRender : public PostTest, public ::testing::WithParamInterface<EffectCase> {};

// The change is applied before the first frame, so each case also covers setting the effect up
// from nothing. Three frames give effects that use the previous frame a history to read. The
// emissive cube is brighter than 1, which gives bloom something to spread, and the limit on the
// square is loose because several cases shift its colour.
TEST_P(PostEffectsRender, DrawsASceneWithoutValidationErrors) {
    const ecs::Entity cam = post_camera();
    world().insert(cam, DirectionalLight{});
    GetParam().add(world(), cam);
    tilted_square({0.8f, 0.6f, 0.2f, 1});
    asset::StandardMaterial lit;
    lit.base_color = {0.5f, 0.5f, 0.5f, 1};
    lit.emissive = {4, 4, 4, 1};
    object(add(cuboid({1, 1, 1})), add(lit), math::Transform::from_translation({1, 1, 0}));
    frames(3);
    const auto image = pixels();
    EXPECT_GT(at(image, width, 32, 32)[0], 20);  // the square is still there
}

const EffectCase effect_cases[] = {
    {"Off", [](ecs::World&, ecs::Entity) {}},
    {"Msaa", [](ecs::World& w, ecs::Entity e) { w.get_mut<Camera>(e)->msaa_samples = 4; }},
    {"MsaaWithDepthEffects",
     [](ecs::World& w, ecs::Entity e) {
         // The sample count is a field of the existing camera, so it is changed in place, which
         // keeps the clear colour and other settings made by post_camera.
         w.get_mut<Camera>(e)->msaa_samples = 4;
         w.insert(e, ScreenSpaceAmbientOcclusion{});
         w.insert(e, MotionBlur{});
     }},
    {"Fxaa", [](ecs::World& w, ecs::Entity e) { w.insert(e, Fxaa{}); }},
    {"Smaa", [](ecs::World& w, ecs::Entity e) { w.insert(e, Smaa{}); }},
    {"SmaaUltra", [](ecs::World& w, ecs::Entity e) { w.insert(e, Smaa{Smaa::Preset::Ultra}); }},
    {"Taa", [](ecs::World& w, ecs::Entity e) { w.insert(e, TemporalAntiAliasing{}); }},
    {"AmbientOcclusion", [](ecs::World& w, ecs::Entity e) { w.insert(e, ScreenSpaceAmbientOcclusion{}); }},
    {"MotionBlur",
     [](ecs::World& w, ecs::Entity e) {
         w.insert(e, MotionBlur{0.75f, 10});
     }},
    {"MotionBlurZeroSamples",
     [](ecs::World& w, ecs::Entity e) {
         // Zero samples is the edge case here: the frame must still show the square.
         w.insert(e, MotionBlur{0.5f, 0});
     }},
    {"Bloom", [](ecs::World& w, ecs::Entity e) { w.insert(e, Bloom{}); }},
    {"BloomOddSettings",
     [](ecs::World& w, ecs::Entity e) {
         // Values at or past the ends of any sensible range, among them a negative threshold, a
         // mip dimension of 0 and a horizontal scale of 0. The test does not judge how the glow
         // looks, only that the scene survives such settings.
         Bloom b;
         b.threshold = -3.0f;
         b.threshold_softness = 7.0f;
         b.high_pass_frequency = 0.0f;
         b.low_frequency_boost_curvature = 1.0f;
         b.max_mip_dimension = 0;
         b.scale = {0.0f, 3.0f};
         b.composite_mode = Bloom::Composite::Additive;
         w.insert(e, b);
     }},
    {"LensDistortion", [](ecs::World& w, ecs::Entity e) { w.insert(e, LensDistortion{.intensity = 0.4f}); }},
    {"ChromaticAberration", [](ecs::World& w, ecs::Entity e) { w.insert(e, ChromaticAberration{.max_samples = 0}); }},
    {"ChromaticAberrationWithRamp",
     [](ecs::World& w, ecs::Entity e) {
         // Three opaque RGBA pixels in one row, red, green and blue: 3 * 1 * 4 = 12 bytes, which
         // must match the width and height given.
         asset::Image ramp;
         ramp.width = 3;
         ramp.height = 1;
         ramp.bytes = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
         auto handle = w.res_mut<asset::Assets<asset::Image>>().add(std::move(ramp));
         w.insert(e, ChromaticAberration{.intensity = 0.05f, .max_samples = 8, .color_lut = handle});
     }},
    {"ColorGrading",
     [](ecs::World& w, ecs::Entity e) {
         // Touches the global, shadow and highlight settings at once; the zero gamma is a
         // degenerate value that must not lose the picture.
         ColorGrading g;
         g.global.temperature = 0.5f;
         g.global.hue = 0.3f;
         g.shadows.lift = 0.1f;
         g.highlights.gamma = 0.0f;
         w.insert(e, g);
     }},
    {"Everything",
     [](ecs::World& w, ecs::Entity e) {
         // Stacks the effects on one camera to exercise the passes feeding one another, with tone
         // mapping on as well, which the other cases leave off. Msaa and Fxaa are not part of the
         // stack.
         w.insert(e, ScreenSpaceAmbientOcclusion{ScreenSpaceAmbientOcclusion::Quality::Ultra});
         w.insert(e, MotionBlur{});
         w.insert(e, TemporalAntiAliasing{});
         w.insert(e, Bloom{});
         w.insert(e, LensDistortion{.intensity = 0.2f});
         w.insert(e, ChromaticAberration{});
         w.insert(e, ColorGrading{});
         w.insert(e, Smaa{});
         w.insert(e, Tonemapping::Default);
     }},
};

// The case name becomes the end of the test name, as in
// Modes/PostEffectsRender.DrawsASceneWithoutValidationErrors/Bloom. GoogleTest needs these names
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, PostEffectsRender, ::testing::ValuesIn(effect_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One quad is brighter than white and one is mid-grey, side by side in the same frame, so a single
// switch of tone mapping shows both ends of the curve. With it off, 2.0 clamps to 255 and 0.5 is
// stored as about 188, which reads back as 0.50.
TEST_F(PostTest, ToneMappingRollsOffBrightLightUnlessOff) {
    const ecs::Entity cam = post_camera();
    object(add(rectangle(1, 1)), unlit({2.0f, 2.0f, 2.0f, 1}), math::Transform::from_translation({-1, 0, 0}));
    object(add(rectangle(1, 1)), unlit({0.5f, 0.5f, 0.5f, 1}), math::Transform::from_translation({1, 0, 0}));
    frames();
    const int bright_off = at(16, 32)[0];
    const int mid_off = at(48, 32)[0];
    EXPECT_EQ(bright_off, 255);  // clamped
    EXPECT_NEAR(linear(mid_off), 0.5f, 0.02f);
    world().insert(cam, Tonemapping::Default);
    frames();
    EXPECT_LT(at(16, 32)[0], 250);            // rolled off below white
    EXPECT_GT(linear(at(48, 32)[0]), 0.56f);  // the filmic curve lifts mid-tones
}

TEST_F(PostTest, BloomSpreadsLightBesideABrightQuad) {
    const ecs::Entity cam = post_camera();
    object(add(rectangle(0.4f, 0.4f)), unlit({20, 20, 20, 1}));
    frames();
    EXPECT_LE(at(32, 44)[0], 1);  // beside the quad: dark
    // With a threshold of 1 the quad at 20 feeds the glow while the black background adds nothing.
    // The probe lies 12 pixels from the centre and the corner about 42, so the corner may not be
    // the brighter of the two.
    world().insert(cam, Bloom{.intensity = 0.3f,
                              .threshold = 1.0f,
                              .threshold_softness = 0.5f,
                              .composite_mode = Bloom::Composite::Additive});
    frames();
    EXPECT_GT(at(32, 44)[0], 20);
    EXPECT_LE(at(2, 2)[0], at(32, 44)[0]);  // fading with distance
}

TEST_F(PostTest, AmbientOcclusionDarkensAnInsideCornerOnly) {
    const ecs::Entity cam = post_camera();
    const auto grey = unlit({0.6f, 0.6f, 0.6f, 1});
    object(add(rectangle(4, 4)), grey, math::Transform::from_translation({0, 1, 0}));  // a wall at z = 0
    // The wall spans y from -1 to 3, and the floor, turned flat at y = -1, runs from z = 0 to z =
    // 4, so they meet in a corner below the camera's axis. That is why the search for the darkest
    // pixel covers only the lower half.
    math::Transform floor = math::Transform::from_translation({0, -1, 2});
    floor.rotation = glm::angleAxis(-1.5707963f, glm::vec3(1, 0, 0));  // facing up, meeting the wall
    object(add(rectangle(4, 4)), grey, floor);
    frames(2);
    const auto open = pixels();
    world().insert(cam, ScreenSpaceAmbientOcclusion{ScreenSpaceAmbientOcclusion::Quality::High, 0.5f});
    frames(2);
    const auto occluded = pixels();
    // The share of light left once occlusion is on: 1 means untouched, 0.5 means half is gone.
    // Dividing by the open picture cancels the surface's own colour, and the floor of 1e-3 avoids
    // dividing by zero where that picture is black.
    auto ratio = [&](uint32_t y) {
        return linear(at(occluded, width, width / 2, y)[0]) / std::max(linear(at(open, width, width / 2, y)[0]), 1e-3f);
    };
    // Down the middle column: darkest where the wall meets the floor, untouched high up the wall.
    float darkest = 1.0f;
    for (uint32_t y = height / 2; y < height; ++y) {
        darkest = std::min(darkest, ratio(y));
    }
    EXPECT_LT(darkest, 0.85f);
    EXPECT_NEAR(ratio(height / 8), 1.0f, 0.02f);
}

TEST_F(PostTest, MotionBlurSmearsOnlyWhileTheCameraMoves) {
    const ecs::Entity cam = post_camera();
    world().insert(cam, MotionBlur{1.0f, 16});
    object(add(rectangle(1, 1)), unlit({1, 1, 1, 1}));
    frames(3);
    EXPECT_EQ(partial_pixels(), 0);  // a still camera: hard edges
    // Each move is followed by exactly one frame, so the last picture is drawn with the camera 0.3
    // away from where the previous frame saw it. Extra frames after the last move would measure a
    // still camera again.
    for (int i = 0; i < 2; ++i) {
        world().get_mut<math::Transform>(cam)->translation.x += 0.3f;
        frames();
    }
    EXPECT_GT(partial_pixels(), 20);  // smeared sideways
}

// Exposure counts in stops, so 1 means a factor of two. The colours are low enough that none clips
// when doubled: 0.2 becomes 0.4, stored as about 124 and then 170, which is why the ratio is taken
// in linear light. The tolerance leaves room for rounding to 8 bits.
TEST_F(PostTest, ColorGradingExposureDoublesLinearLight) {
    const ecs::Entity cam = post_camera();
    object(add(rectangle(4, 4)), unlit({0.2f, 0.1f, 0.05f, 1}));
    frames();
    const Rgba before = at(32, 32);
    ColorGrading grading;
    grading.global.exposure = 1.0f;
    world().insert(cam, grading);
    frames();
    const Rgba after = at(32, 32);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(linear(after[c]) / linear(before[c]), 2.0f, 0.12f) << "channel " << c;
    }
}

TEST_F(PostTest, LensDistortionMovesAnEdge) {
    const ecs::Entity cam = post_camera();
    // The square must leave background to its right: if it filled the row, right_edge would
    // already return the width and could not grow in the last check.
    object(add(rectangle(3.6f, 3.6f)), unlit({1, 1, 1, 1}));
    frames();
    const int straight = right_edge();
    world().insert(cam, LensDistortion{.intensity = 0.8f});
    frames();
    EXPECT_LT(right_edge(), straight - 1);  // barrel: the picture pulls in towards the centre
    world().get_mut<LensDistortion>(cam)->intensity = -0.8f;
    frames();
    EXPECT_GT(right_edge(), straight + 1);
}

// Distortion and fringes reach past the picture at the frame's edges: they must repeat the edge,
// never show black there.
TEST_F(PostTest, LensDistortionKeepsTheEdgesFilled) {
    const ecs::Entity cam = post_camera();
    // The quad overfills the view, so any dark pixel on the border has to come from the effects
    // reading outside the picture.
    object(add(rectangle(20, 20)), unlit({1, 1, 1, 1}));
    world().insert(cam, LensDistortion{.intensity = 0.8f});
    world().insert(cam, ChromaticAberration{.intensity = 0.05f});
    frames();
    const auto image = pixels();
    // The index serves as x along the top and bottom and as y along the sides, so the loop relies
    // on the frame being at least as high as it is wide.
    for (uint32_t i = 0; i < width; i += 7) {
        for (const auto& [x, y] :
             {std::pair{i, 0u}, std::pair{i, height - 1}, std::pair{0u, i}, std::pair{width - 1, i}}) {
            EXPECT_GT(at(image, width, x, y)[1], 128) << "pixel " << x << "," << y;
        }
    }
}

class AntiAliasing : public PostTest, public ::testing::WithParamInterface<EffectCase> {};

// The plain picture's count is measured rather than taken as zero, and the mode must beat it by
// more than 10 pixels. Ten frames give the temporal mode time to gather samples; the other modes
// do not need them.
TEST_P(AntiAliasing, SoftensHardEdges) {
    const ecs::Entity cam = post_camera();
    tilted_square();
    frames();
    const int hard = partial_pixels();
    GetParam().add(world(), cam);
    frames(10);
    EXPECT_GT(partial_pixels(), hard + 10);
}

// Away from edges each mode must leave the colour as it was: the display picture some modes work
// on is stored encoded and has to come back exactly.
TEST_P(AntiAliasing, KeepsAFlatColour) {
    const ecs::Entity cam = post_camera();
    // A dark, a middle and a bright channel are checked together, so an encoding error in any part
    // of the range shows. Only one step of 8-bit difference is accepted, both at the centre and
    // near a corner.
    object(add(rectangle(20, 20)), unlit({0.05f, 0.5f, 0.8f, 1}));
    frames();
    const Rgba plain = at(32, 32);
    GetParam().add(world(), cam);
    frames(10);
    EXPECT_TRUE(near_rgba(at(32, 32), plain, 1));
    EXPECT_TRUE(near_rgba(at(3, 60), plain, 1));
}

// Both tests draw a plain picture before applying the case, so every mode here is switched on for
// a camera that is already running, including the change of sample count.
INSTANTIATE_TEST_SUITE_P(
    Modes, AntiAliasing,
    ::testing::Values(EffectCase{"Fxaa", [](ecs::World& w, ecs::Entity e) { w.insert(e, Fxaa{}); }},
                      EffectCase{"Smaa", [](ecs::World& w, ecs::Entity e) { w.insert(e, Smaa{}); }},
                      EffectCase{"Taa", [](ecs::World& w, ecs::Entity e) { w.insert(e, TemporalAntiAliasing{}); }},
                      EffectCase{"Msaa", [](ecs::World& w, ecs::Entity e) { w.get_mut<Camera>(e)->msaa_samples = 4; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostTest, CamerasDrawingOverEarlierOnesCompose) {
    // An ordinary camera first, then a post-processed one that keeps its picture.
    const ecs::Entity first =
        camera({0, 0, 5}, Camera{.order = 0, .clear_color = ClearColorConfig::custom({1, 0, 0, 1})});
    const ecs::Entity over = post_camera(Camera{.order = 1, .clear_color = ClearColorConfig::none()});
    // Only the second camera and the quad are on layer 1, so the first camera never draws the
    // quad. Red at (4, 4) then proves the first picture was kept, and green at (32, 32) that the
    // second camera drew over it.
    world().insert(over, RenderLayers::layer(1));
    const ecs::Entity quad = object(add(rectangle(1, 1)), unlit({0, 1, 0, 1}));
    world().insert(quad, RenderLayers::layer(1));
    frames();
    EXPECT_TRUE(near_rgba(at(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 255, 0, 255}));
    // Two post-processed cameras: the second draws over the first's floating-point picture.
    world().insert(first, Hdr{});
    frames();
    EXPECT_TRUE(near_rgba(at(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 255, 0, 255}));
}

TEST_F(PostTest, CamerasThatPauseGetFreshPicturesBack) {
    const ecs::Entity cam = post_camera();
    world().insert(cam, TemporalAntiAliasing{});
    world().insert(cam, Bloom{});
    object(add(rectangle(4, 4)), unlit({0, 1, 0, 1}));
    frames(2);
    world().get_mut<Camera>(cam)->is_active = false;  // its pictures and history are let go
    frames(4);
    world().get_mut<Camera>(cam)->is_active = true;
    // The returning camera has no earlier frame to blend with, so black or leftover contents in
    // its new pictures would pull the green away from its value. The tolerance of 6 allows for
    // what bloom and temporal blending add.
    frames(2);
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 255, 0, 255}, 6));
}

// The flag asks for one restart of the history. The renderer must clear it in the world's
// component after a frame, or the history would be dropped on every frame and never build up.
TEST_F(PostTest, TemporalResetIsTakenOnce) {
    const ecs::Entity cam = post_camera();
    world().insert(cam, TemporalAntiAliasing{true});
    frames();
    EXPECT_FALSE(world().get<TemporalAntiAliasing>(cam)->reset);
}

TEST_F(PostTest, ImageTargetsAndResizesKeepWorking) {
    asset::Image canvas;
    canvas.width = 40;
    canvas.height = 24;
    const auto image = add(canvas);
    const ecs::Entity cam = post_camera(Camera{.target = RenderTarget::to_image(image)});
    world().insert(cam, Bloom{});
    world().insert(cam, Fxaa{});
    object(add(rectangle(4, 4)), unlit({0, 0, 1, 1}));
    frames();
    EXPECT_TRUE(near_rgba(at(pixels(RenderTarget::to_image(image)), 40, 20, 12), {0, 0, 255, 255}, 12));
    // The window and the image change size before the same frame, so pictures sized for the old
    // targets have to be replaced for both. The image shrinks from 40 to 30 columns and keeps its
    // 24 rows, which moves the centre probe from x = 20 to x = 15 and changes the row width passed
    // to at.
    world().res_mut<RenderSettings>().headless_size = {48, 40};
    world().res_mut<asset::Assets<asset::Image>>().get_mut(image)->width = 30;
    frames(2);
    EXPECT_TRUE(near_rgba(at(pixels(RenderTarget::to_image(image)), 30, 15, 12), {0, 0, 255, 255}, 12));
}

}  // namespace
}  // namespace engine::render::testing
