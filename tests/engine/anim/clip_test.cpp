/*
 * Checks that glTF animations turn into clips and that their curves give the right values at
 * chosen times. The arm model is written, loaded once and shared by the suite; each parameter case
 * converts one of its animations, finds a target by path and samples one property. Further tests
 * build a glTF value or a curve in memory to cover what the model does not contain: bad channels,
 * too few values, unordered keys and a remembered segment.
 */
#include "engine/anim/clip.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/gltf_clips.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "tests/engine/anim/arm_model.hpp"

namespace engine::anim {
namespace {

enum class Property { Translation, Rotation, Scale };

// One sample to check: animation is the index in the model and path names the target within the
// clip. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct PoseCase {
    const char* name;
    size_t animation;
    const char* path;
    Property property;
    float time;
    glm::vec4 expected;  // xyz (and w for rotations, xyzw)
};

// The result points into the clip, so the clip must stay alive while it is used. Null means that
// the clip does not animate that path.
const TargetCurves* find_target(const AnimationClip& clip, std::string_view path) {
    for (const TargetCurves& target : clip.targets) {
        if (target.path == path) {
            return &target;
        }
    }
    return nullptr;
}

// The curve for the property must exist, since the optional is dereferenced unchecked. Translation
// and scale get w = 0 so that one four-component comparison serves all three properties.
glm::vec4 sampled(const TargetCurves& target, Property property, float time) {
    switch (property) {
        case Property::Translation: return glm::vec4(sample(*target.translation, time).value(), 0.0f);
        case Property::Scale: return glm::vec4(sample(*target.scale, time).value(), 0.0f);
        case Property::Rotation: {
            const glm::quat q = sample(*target.rotation, time).value();
            return glm::vec4(q.x, q.y, q.z, q.w);
        }
    }
    return {};
}

// The generated model, loaded by the real glTF loader once for the whole suite.
class GltfClipTest : public ::testing::TestWithParam<PoseCase> {
protected:
    static void SetUpTestSuite() {
        // The folder is local and goes away at the end of the setup, so the tests work from the
        // loaded value and not from the file.
        engine::testing::TempFolder folder;
        testing::write_arm_model(folder, "arm/arm.gltf");
        asset::LoadContext context;
        Result<scene::Gltf> loaded = scene::load_gltf(folder.path() / "arm/arm.gltf", {}, context);
        // A failure here ends the setup with gltf still null, which is why the tests check the
        // pointer before using it.
        ASSERT_TRUE(loaded) << loaded.error();
        gltf = new scene::Gltf(std::move(loaded).value());
    }
    static void TearDownTestSuite() {
        delete gltf;
        gltf = nullptr;
    }
    // Static because the suite setup runs before any fixture object exists, and gtest creates a
    // new fixture for each test.
    static scene::Gltf* gltf;
};

scene::Gltf* GltfClipTest::gltf = nullptr;

TEST_P(GltfClipTest, SamplesKnownPoses) {
    const PoseCase& c = GetParam();
    ASSERT_NE(gltf, nullptr);
    const std::optional<AnimationClip> clip = clip_from_gltf(*gltf, c.animation);
    ASSERT_TRUE(clip);
    const TargetCurves* target = find_target(*clip, c.path);
    ASSERT_NE(target, nullptr) << c.path;
    const glm::vec4 value = sampled(*target, c.property, c.time);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(value[i], c.expected[i], 1e-5f) << "component " << i;
    }
}

// Halfway through the arm's 90 degree turn is 45 degrees, and a quaternion holds the sine and
// cosine of half its angle, here 22.5 degrees or pi/8.
const float kSin22 = static_cast<float>(std::sin(M_PI / 8));
const float kCos22 = static_cast<float>(std::cos(M_PI / 8));

INSTANTIATE_TEST_SUITE_P(
    Interpolations, GltfClipTest,
    ::testing::Values(PoseCase{"LinearStart", 0, "Root/Arm/Hand", Property::Translation, 0.0f, {0, 0, 0, 0}},
                      PoseCase{"LinearMid", 0, "Root/Arm/Hand", Property::Translation, 0.5f, {1, 0, 0, 0}},
                      PoseCase{"LinearOnKey", 0, "Root/Arm/Hand", Property::Translation, 1.0f, {2, 0, 0, 0}},
                      PoseCase{"LinearSecondSegment", 0, "Root/Arm/Hand", Property::Translation, 1.5f, {2, 2, 0, 0}},
                      PoseCase{"LinearBeforeStart", 0, "Root/Arm/Hand", Property::Translation, -1.0f, {0, 0, 0, 0}},
                      PoseCase{"LinearAfterEnd", 0, "Root/Arm/Hand", Property::Translation, 5.0f, {2, 4, 0, 0}},
                      PoseCase{"LinearNaNTime", 0, "Root/Arm/Hand", Property::Translation, NAN, {0, 0, 0, 0}},
                      PoseCase{"SlerpHalfway", 0, "Root/Arm", Property::Rotation, 0.5f, {0, kSin22, 0, kCos22}},
                      PoseCase{"StepHolds", 1, "Root", Property::Scale, 0.999f, {1, 1, 1, 0}},
                      PoseCase{"StepOnKey", 1, "Root", Property::Scale, 1.0f, {2, 2, 2, 0}},
                      PoseCase{"CubicHalf", 2, "Root/Arm/Hand", Property::Translation, 0.5f, {0.875f, 0, 0, 0}},
                      PoseCase{"CubicQuarter", 2, "Root/Arm/Hand", Property::Translation, 0.25f, {0.578125f, 0, 0, 0}},
                      PoseCase{"CubicEnd", 2, "Root/Arm/Hand", Property::Translation, 1.0f, {1, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GltfClipTest, ClipsKnowTheirLengthAndPaths) {
    ASSERT_NE(gltf, nullptr);
    // Paths are listed by node index, not by depth. The model writes its nodes children first, so
    // the hand comes before the root.
    EXPECT_EQ(gltf_node_paths(*gltf), (std::vector<std::string>{"Root/Arm/Hand", "Root/Arm", "Root"}));
    // The longest curve sets the length: the hand's keys run to 2 s, the arm's to 1 s.
    EXPECT_FLOAT_EQ(clip_from_gltf(*gltf, 0)->duration, 2.0f);
    EXPECT_EQ(clip_from_gltf(*gltf, 0)->targets.size(), 2u);
    // The model has animations 0 to 2, so 3 is just past the end and gives no clip.
    EXPECT_FALSE(clip_from_gltf(*gltf, 3).has_value());
}

TEST(GltfClipChannelsTest, UnplayableChannelsAreLeftOut) {
    scene::Gltf gltf;
    gltf.nodes = {scene::GltfNode{.name = "Bone"}};
    scene::GltfAnimation animation{.name = "Broken"};
    // Key times run backwards, from 1.0 to 0.5, so this channel is dropped with a warning.
    animation.channels.push_back({0,
                                  scene::GltfProperty::Translation,
                                  scene::GltfInterpolation::Linear,
                                  {1.0f, 0.5f},
                                  std::vector<glm::vec3>{glm::vec3(1.0f), glm::vec3(2.0f)}});
    // Morph weights have no curve in a target. This channel is left out without a warning, which
    // the count of one at the end confirms.
    animation.channels.push_back(
        {0, scene::GltfProperty::Weights, scene::GltfInterpolation::Linear, {0.0f}, std::vector<float>{0.5f}});
    animation.channels.push_back({0,
                                  scene::GltfProperty::Scale,
                                  scene::GltfInterpolation::Step,
                                  {0.0f, 3.0f},
                                  std::vector<glm::vec3>{glm::vec3(1.0f), glm::vec3(2.0f)}});
    gltf.animations.push_back(animation);

    log::Capture capture;
    const std::optional<AnimationClip> clip = clip_from_gltf(gltf, 0);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->targets.size(), 1u);
    EXPECT_FALSE(clip->targets[0].translation.has_value());
    EXPECT_TRUE(clip->targets[0].scale.has_value());
    // Comes from the scale channel, the one channel that was kept.
    EXPECT_FLOAT_EQ(clip->duration, 3.0f);
    EXPECT_TRUE(capture.contains(log::Level::warn, "keys out of order"));
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 1u);
}

TEST(CurveTest, ShortCurvesSampleSafely) {
    const Curve<glm::vec3> empty;
    EXPECT_FALSE(sample(empty, 0.0f).has_value());
    // Two keys but values for one cubic key only: the one key holds.
    const Curve<glm::vec3> short_cubic{
        Interpolation::CubicSpline, {0.0f, 1.0f}, {glm::vec3(9.0f), glm::vec3(1.0f), glm::vec3(9.0f)}};
    // A cubic key takes three values: in-tangent, value, out-tangent. The middle one, 1, is the
    // key's value; a 9 here would mean that a tangent was returned.
    EXPECT_EQ(sample(short_cubic, 0.5f), glm::vec3(1.0f));
    // Keys out of order still sample within the values.
    const Curve<glm::vec3> unordered{Interpolation::Linear,
                                     {0.0f, 5.0f, 1.0f, 2.0f},
                                     {glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(2.0f), glm::vec3(3.0f)}};
    // Which value comes out is left open for unordered keys; the check is just that sampling gives
    // one.
    EXPECT_TRUE(sample(unordered, 0.5f).has_value());
}

TEST(CurveTest, RememberedSegmentNeverChangesTheResult) {
    const Curve<glm::vec3> curve{Interpolation::Linear,
                                 {0.0f, 1.0f, 2.0f, 3.0f},
                                 {glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(4.0f), glm::vec3(9.0f)}};
    // Carried from one call to the next as a hint for where to search first. It may be stale after
    // a jump in time, so sample() has to check it before relying on it.
    uint32_t segment = 0;
    // Forwards, backwards (a seek), onto keys and outside the keys.
    for (float time : {0.5f, 1.5f, 2.5f, 0.25f, 2.0f, 1.0f, 5.0f, -1.0f, 2.75f, 2.9f}) {
        // Compared exactly, not within a tolerance: the hint may save a search but must lead to
        // the same segment and the same arithmetic.
        EXPECT_EQ(sample(curve, time, &segment), sample(curve, time)) << "at " << time;
    }
}

}  // namespace
}  // namespace engine::anim
