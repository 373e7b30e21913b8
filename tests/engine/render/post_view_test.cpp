/*
 * Checks how extract_post gathers the post-processing components of one camera entity into a
 * PostView. Each test puts components on the fixture's camera, extracts, and looks at the returned
 * optionals, which stay empty for effects the camera lacks. Extraction is not a pure read: it also
 * changes the temporal anti-aliasing component in the world, so the number and order of calls
 * matter there.
 */
#include "engine/render/post_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine::render {
namespace {

class PostViewTest : public ::testing::Test {
protected:
    ecs::World world;
    // Must stay below `world`: members are initialised in declaration order and this one spawns
    // from it.
    ecs::Entity camera = world.spawn();
};

TEST_F(PostViewTest, NoComponentsMeansNoPostEffects) {
    const PostView post = extract_post(world, camera);
    EXPECT_FALSE(post.hdr);
    EXPECT_FALSE(post.bloom || post.fxaa || post.smaa || post.temporal_anti_aliasing);
}

TEST_F(PostViewTest, AnyEffectTurnsTheFloatingPointPictureOn) {
    world.insert(camera, Smaa{});
    EXPECT_TRUE(extract_post(world, camera).hdr);
    world.remove<Smaa>(camera);
    // Smaa is gone by now, so the disabled Fxaa is the only effect left that could raise the flag.
    world.insert(camera, Fxaa{.enabled = false});
    EXPECT_FALSE(extract_post(world, camera).hdr);  // a switched-off FXAA is no effect
    // Fxaa is still present and still disabled, so Hdr alone has to turn the flag on.
    world.insert(camera, Hdr{});
    EXPECT_TRUE(extract_post(world, camera).hdr);
}

TEST_F(PostViewTest, FxaaWinsOverSmaa) {
    world.insert(camera, Fxaa{});
    world.insert(camera, Smaa{});
    const PostView post = extract_post(world, camera);
    EXPECT_TRUE(post.fxaa.has_value());
    EXPECT_FALSE(post.smaa.has_value());
}

TEST_F(PostViewTest, TemporalResetIsTakenOnce) {
    world.insert(camera, TemporalAntiAliasing{true});
    // The first extraction hands out the reset and clears it on the stored component, so an extra
    // extraction before this line would use it up.
    EXPECT_TRUE(extract_post(world, camera).temporal_anti_aliasing->reset);
    EXPECT_FALSE(extract_post(world, camera).temporal_anti_aliasing->reset);
    EXPECT_FALSE(world.get<TemporalAntiAliasing>(camera)->reset);
}

TEST_F(PostViewTest, UnsafeValuesAreMadeSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so it needs a fallback value of its own; a plain range
    // check can let it through.
    world.insert(camera, MotionBlur{.shutter_angle = nan, .samples = 0});
    world.insert(camera, ScreenSpaceAmbientOcclusion{.constant_object_thickness = -1.0f});
    Bloom bloom;
    bloom.threshold = -2.0f;
    bloom.threshold_softness = 5.0f;
    bloom.high_pass_frequency = 0.0f;
    bloom.low_frequency_boost_curvature = 1.0f;
    bloom.intensity = std::numeric_limits<float>::infinity();
    bloom.max_mip_dimension = 0;
    world.insert(camera, bloom);
    world.insert(camera, ChromaticAberration{.intensity = -1.0f, .max_samples = 0});
    ColorGrading grading;
    // The range is given backwards, 0.9 down to 0.1; only its order is checked afterwards, not the
    // exact ends.
    grading.global.midtones_range = {0.9f, 0.1f};
    grading.midtones.gamma = 0.0f;
    grading.global.exposure = nan;
    world.insert(camera, grading);

    const PostView post = extract_post(world, camera);
    EXPECT_FLOAT_EQ(post.motion_blur->shutter_angle, 0.5f);
    EXPECT_EQ(post.motion_blur->samples, 1u);
    EXPECT_GT(post.ambient_occlusion->constant_object_thickness, 0.0f);
    // Finite values move to the nearest bound, -2 to 0 and the softness of 5 to 1, while the
    // infinite intensity below drops to 0.
    EXPECT_FLOAT_EQ(post.bloom->threshold, 0.0f);
    EXPECT_FLOAT_EQ(post.bloom->threshold_softness, 1.0f);
    EXPECT_GT(post.bloom->high_pass_frequency, 0.0f);  // divided by in the bloom weights
    EXPECT_LT(post.bloom->low_frequency_boost_curvature, 1.0f);
    EXPECT_FLOAT_EQ(post.bloom->intensity, 0.0f);
    EXPECT_GE(post.bloom->max_mip_dimension, 4u);
    EXPECT_FLOAT_EQ(post.chromatic_aberration->intensity, 0.0f);
    EXPECT_EQ(post.chromatic_aberration->max_samples, 1u);
    EXPECT_LE(post.color_grading->global.midtones_range.x, post.color_grading->global.midtones_range.y);
    EXPECT_GT(post.color_grading->midtones.gamma, 0.0f);
    EXPECT_FLOAT_EQ(post.color_grading->global.exposure, 0.0f);
}

}  // namespace
}  // namespace engine::render
