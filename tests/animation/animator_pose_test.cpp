/*
 * Checks the pose arithmetic from single blends up to whole layer stacks. Clips address bones by
 * path, the animator maps paths to entities, and rest poses are stored by entity, so a track moves
 * a bone once its path is bound. Layer records are written by hand through playing and fading
 * instead of by stepping, which lets the expected values be worked out from the given times and
 * weights. Record i in the animator belongs to layer i of the controller.
 */
#include "src/animation/animator_pose.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "tests/animation/controller_kit.hpp"

namespace brickfire::animator {
namespace {

using namespace kit;
using engine::ecs::Entity;

// The glm constructor takes w first, although keys are written x, y, z, w in JSON.
const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
const glm::quat quarter_turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
const Entity hip{1, 1};
const Entity leg{2, 1};

void expect_near(const glm::vec3& actual, const glm::vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Compares component by component, so q and -q count as different although they are the same turn.
// Expected values must have the right sign.
void expect_near(const glm::quat& actual, const glm::quat& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

// Two bound bones: "hip" rests 10 units up, "hip/leg" at its parent's origin.
Animator bound_animator() {
    Animator animator;
    // The entity is the link between the two maps: bones finds it by path, rest is keyed by it.
    // Changing a path's entity therefore does not move the rest pose along.
    animator.bones = {{"hip", hip}, {"hip/leg", leg}};
    animator.rest = {{hip, BonePose{identity, {0.0f, 10.0f, 0.0f}}}, {leg, BonePose{}}};
    return animator;
}

// Translation comes first here because most tests need nothing else, but Track stores rotation
// before translation, hence the swap below.
Track track(std::string path, std::vector<glm::vec3> translation, std::vector<glm::quat> rotation = {}) {
    return Track{std::move(path), std::move(rotation), std::move(translation)};
}

// One key per frame at `fps`: frame k moves the hip k units along x.
Clip counting_clip(float length, float fps, int keys) {
    // The x of the sampled hip can be read as a frame number, up to the last key at keys - 1.
    std::vector<glm::vec3> translation;
    for (int k = 0; k < keys; ++k) translation.emplace_back(float(k), 0.0f, 0.0f);
    return Clip{length, fps, {track("hip", translation)}};
}

Clip still_clip(glm::vec3 translation, glm::quat rotation = identity) {
    // With a single key the pose is the same at every time, so tests using this clip depend on
    // weights alone.
    return Clip{1.0f, 30.0f, {track("hip", {translation}, {rotation})}};
}

// The state is an index into the machine's list, and time counts passes through the state, not
// seconds: 0.5 is halfway through.
LayerRuntime playing(uint64_t state, float time) {
    LayerRuntime rt;
    rt.started = true;
    rt.current = state;
    rt.time = time;
    return rt;
}

// The target is the current state and the source sits in previous, both at time 0. The target's
// weight is elapsed / duration, so 0.25 of 1 gives it a quarter.
LayerRuntime fading(uint64_t from, uint64_t to, float elapsed, float duration) {
    LayerRuntime rt = playing(to, 0.0f);
    rt.previous = PreviousState{from, 0.0f};
    rt.fade_elapsed = elapsed;
    rt.fade_duration = duration;
    return rt;
}

BonePose hip_pose(const Animator& animator, const AnimLibrary& lib) {
    const Pose pose = evaluate_animator_layers(animator, lib);
    const BonePose* found = pose.find(hip);
    // A missing hip is recorded as a failure, and the default pose returned below lets the caller
    // finish without a null dereference.
    EXPECT_NE(found, nullptr);
    return found != nullptr ? *found : BonePose{};
}

TEST(Qlerp, ShorterArcSphericalAndNearlyEqualRotations) {
    const glm::quat eighth_turn = glm::angleAxis(glm::radians(45.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    expect_near(qlerp(identity, quarter_turn, 0.5f), eighth_turn);
    // The negated quaternion is the same turn, so the blend has to flip it to take the shorter arc
    // and reach 45 degrees again.
    expect_near(qlerp(identity, -quarter_turn, 0.5f), eighth_turn);
    expect_near(qlerp(identity, quarter_turn, 0.0f), identity);
    expect_near(qlerp(quarter_turn, quarter_turn, 0.3f), quarter_turn);
    // Nearly equal rotations blend linearly and come out unit length.
    expect_near(qlerp(identity * 2.0f, identity * 2.0f, 0.5f), identity);
    // At a quarter of the way, x goes from 0 to 4 and gives 1, while z goes from 4 to 0 and gives
    // 3.
    expect_near(vlerp({0.0f, 2.0f, 4.0f}, {4.0f, 2.0f, 0.0f}, 0.25f), {1.0f, 2.0f, 3.0f});
}

TEST(SampleTrack, InterpolatesKeysAndHoldsTheLast) {
    // These rest values differ from the keys, so a wrong fallback to rest would be noticed.
    const BonePose rest{quarter_turn, {7.0f, 7.0f, 7.0f}};
    const Track moving = track("hip", {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}}, {identity});
    // Frame 0.25 lies a quarter of the way from x = 0 to x = 2, which is 0.5. The last key has
    // index 1, so later frames hold 2. Frame 1e30 fits no integer type, so the sampler must limit
    // it before using it as an index.
    const struct {
        float frame;
        float x;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {1.0f, 2.0f}, {7.5f, 2.0f}, {1e30f, 2.0f}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.frame);
        const BonePose pose = sample_track(moving, test.frame, rest);
        expect_near(pose.translation, {test.x, 0.0f, 0.0f});
        // One rotation key poses the bone with it at every frame.
        expect_near(pose.rotation, identity);
    }
    // A channel without keys keeps the rest value.
    const BonePose turning = sample_track(track("hip", {}, {identity, quarter_turn}), 0.5f, rest);
    // The rotation has keys and the translation has none, which shows that each channel falls back
    // to rest by itself.
    expect_near(turning.translation, rest.translation);
    expect_near(turning.rotation, qlerp(identity, quarter_turn, 0.5f));
}

TEST(EvaluateAnimatorLayers, LoopingStatesWrapTimeAndOneShotsClampIt) {
    // The frame is time * length * keys per second. The loop turns 1.7 into 0.7, and 0.7 * 1 * 10
    // is frame 7; the one-shot clamps 1.7 to 1 and shows frame 10. A rate of 0.5 is raised to 1,
    // so 0.5 * 4 * 1 is frame 2. In the last case frame 30 is asked for, but the fourth key, x =
    // 3, is the last.
    const struct {
        const char* name;
        bool loop;
        float time;
        Clip clip;
        float x;
    } cases[] = {
        {"a one-shot past its end shows its last frame", false, 1.7f, counting_clip(1.0f, 10.0f, 11), 10.0f},
        {"a loop wraps", true, 1.7f, counting_clip(1.0f, 10.0f, 11), 7.0f},
        {"a one-shot before its start shows its first frame", false, -0.5f, counting_clip(1.0f, 10.0f, 11), 0.0f},
        {"fewer than one key per second counts as one", true, 0.5f, counting_clip(4.0f, 0.5f, 5), 2.0f},
        {"keys past the track's end repeat the last", false, 1.0f, counting_clip(1.0f, 30.0f, 4), 3.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        State state = looping("S", {leaf("Clip")});
        state.loop = test.loop;
        const auto lib = library(controller({machine("S", {state})}), {{"Clip", test.clip}});
        Animator animator = bound_animator();
        animator.layers = {playing(0, test.time)};
        expect_near(hip_pose(animator, *lib).translation, {test.x, 0.0f, 0.0f});
    }
}

TEST(EvaluateAnimatorLayers, CrossfadesWeighBothStatesAndAlignQuaternionSigns) {
    const glm::vec3 a{4.0f, 0.0f, 0.0f};
    const glm::vec3 b{0.0f, 0.0f, 8.0f};
    const auto lib = library(controller({machine("A", {looping("A", {leaf("A")}), looping("B", {leaf("B")})})}),
                             {{"A", still_clip(a, quarter_turn)}, {"B", still_clip(b, -quarter_turn)}});
    Animator animator = bound_animator();
    animator.layers = {fading(0, 1, 0.25f, 1.0f)};
    const BonePose pose = hip_pose(animator, *lib);
    // The new state has weight 0.25 / 1, so the result is (3, 0, 2).
    expect_near(pose.translation, a * 0.75f + b * 0.25f);
    // -q is the same turn as q: summed as written they would cancel out.
    expect_near(pose.rotation, quarter_turn);

    // Elapsed time beyond the duration must cap the weight at 1. Uncapped, a weight of 2 would
    // extrapolate to (-4, 0, 16).
    animator.layers = {fading(0, 1, 2.0f, 1.0f)};
    expect_near(hip_pose(animator, *lib).translation, b);
}

TEST(EvaluateAnimatorLayers, OverrideLayersKeepWhatTheirWeightLeaves) {
    // A blend that puts 0.6 on the clip and 0.4 on a leaf without one.
    const std::vector<Node> partial = {one_d("X", {1, 2}, {0.0f, 1.0f}), leaf("Step"), Node{}};
    const auto lib = library(controller({machine("Base", {looping("Base", {leaf("Base")})}),
                                         machine("Partial", {looping("Partial", partial)})}),
                             {{"Step", still_clip({1.0f, 0.0f, 0.0f})}, {"Base", still_clip({0.0f, 0.0f, 5.0f})}});
    Animator animator = bound_animator();
    // 0.4 of the way between the thresholds 0 and 1 leaves 0.6 for the first child and gives 0.4
    // to the second.
    set_param(animator, "X", 0.4f);

    // Over the rest pose (the first layer)...
    ControllerDef first_only = lib->controller;
    // Machine 1 now plays in layer 0, so one record is enough.
    first_only.layers = {Layer{1, false, 1.0f}};
    const AnimLibrary over_rest(first_only, lib->clips);
    animator.layers = {playing(0, 0.0f)};
    // 0.6 of the step (1, 0, 0) plus the remaining 0.4 of the rest pose (0, 10, 0).
    expect_near(hip_pose(animator, over_rest).translation, {0.6f, 4.0f, 0.0f});

    // ...and over the layer beneath; an override layer's own weight plays no part.
    ControllerDef stacked = lib->controller;
    // Were this weight applied, x would come out as 0.06 instead of 0.6.
    stacked.layers[1].weight = 0.1f;
    const AnimLibrary over_base(stacked, lib->clips);
    animator.layers = {playing(0, 0.0f), playing(0, 0.0f)};
    // The same 0.6 of the step, now with 0.4 of the base layer's (0, 0, 5), which gives z = 2. The
    // rest pose no longer shows because the base covers the hip fully.
    expect_near(hip_pose(animator, over_base).translation, {0.6f, 0.0f, 2.0f});
}

TEST(EvaluateAnimatorLayers, AdditiveLayersTurnAndShiftThePoseBeneath) {
    // One key per second over one second: frame 0 is neutral, frame 1 moves 2 up and turns by 90
    // degrees.
    const Clip nod{1.0f, 1.0f, {track("hip", {{0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}}, {identity, quarter_turn})}};
    ControllerDef def =
        controller({machine("Base", {looping("Base", {leaf("Base")})}), machine("Nod", {once("Nod", {leaf("Nod")})})});
    // Unlike an override layer, an additive layer does use its own weight.
    def.layers[1] = Layer{1, true, 0.5f};
    const auto lib = library(def, {{"Base", still_clip({3.0f, 0.0f, 0.0f}, quarter_turn)}, {"Nod", nod}});
    Animator animator = bound_animator();
    animator.layers = {playing(0, 0.0f), playing(0, 1.0f)};
    const BonePose pose = hip_pose(animator, *lib);
    // Half of the nod's 2 units is added to the base's (3, 0, 0).
    expect_near(pose.translation, {3.0f, 1.0f, 0.0f});
    // The turn is scaled from the identity and then applied to the base: 90 degrees plus half of
    // 90 make 135 about y.
    expect_near(pose.rotation, quarter_turn * qlerp(identity, quarter_turn, 0.5f));

    // An additive first layer is combined as an override and gathers no weight: nothing moves.
    ControllerDef additive_first = def;
    additive_first.layers = {Layer{1, true, 1.0f}};
    const AnimLibrary nothing(additive_first, lib->clips);
    animator.layers = {playing(0, 1.0f)};
    EXPECT_EQ(hip_pose(animator, nothing), (BonePose{identity, {0.0f, 10.0f, 0.0f}}));
}

TEST(EvaluateAnimatorLayers, UndrivenBonesKeepTheirRestPose) {
    const Animator bound = bound_animator();
    // Works on a copy for every call, so layer records from one check do not reach the next. The
    // rest poses must come back exactly, not just nearly.
    const auto check_rest = [&](const AnimLibrary& lib, std::vector<LayerRuntime> layers) {
        Animator animator = bound;
        animator.layers = std::move(layers);
        const Pose pose = evaluate_animator_layers(animator, lib);
        ASSERT_EQ(pose.entries.size(), 2u);
        for (const auto& [bone, rest] : bound.rest) {
            ASSERT_NE(pose.find(bone), nullptr);
            EXPECT_EQ(*pose.find(bone), rest);
        }
    };
    check_rest(*library(ControllerDef{}), {});
    // The clip has a track, but its path is bound to no bone.
    const auto elsewhere = library(controller({machine("S", {looping("S", {leaf("Clip")})})}),
                                   {{"Clip", Clip{1.0f, 30.0f, {track("nowhere", {{1.0f, 1.0f, 1.0f}})}}}});
    check_rest(*elsewhere, {playing(0, 0.5f)});
    // Layer records beyond the controller's layers, or with a state out of range, do nothing.
    check_rest(*elsewhere, {playing(5, 0.5f), playing(0, 0.5f)});
}

TEST(EvaluateAnimatorLayers, BonesFollowTheirBindingAndBonesWithoutRestJoinThePose) {
    const Entity foot{3, 1};
    const auto lib = library(controller({machine("S", {looping("S", {leaf("Clip")})})}),
                             {{"Clip", Clip{1.0f,
                                            30.0f,
                                            {track("hip", {{1.0f, 0.0f, 0.0f}}),
                                             track("hip/leg/foot", {{0.0f, 0.0f, 2.0f}}, {quarter_turn})}}}});
    Animator animator = bound_animator();
    animator.layers = {playing(0, 0.0f)};
    // The foot's track is skipped while its path is unbound, leaving the two rest bones.
    EXPECT_EQ(evaluate_animator_layers(animator, *lib).entries.size(), 2u);

    // The foot gets a binding but no rest pose; being animated is enough to enter the pose.
    animator.bones.insert_or_assign("hip/leg/foot", foot);
    Pose pose = evaluate_animator_layers(animator, *lib);
    ASSERT_NE(pose.find(foot), nullptr);
    expect_near(pose.find(foot)->rotation, quarter_turn);
    expect_near(pose.find(foot)->translation, {0.0f, 0.0f, 2.0f});

    // Rebinding "hip" to another entity moves the hip's animation there; the old bone keeps
    // its rest entry, which stays in the pose.
    animator.bones = {{"hip", leg}};
    // This overload writes into a pose that still holds the foot from the last evaluation, so it
    // also has to drop entries that no longer apply.
    evaluate_animator_layers(animator, *lib, pose);
    expect_near(pose.find(leg)->translation, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(*pose.find(hip), (BonePose{identity, {0.0f, 10.0f, 0.0f}}));
    EXPECT_EQ(pose.find(foot), nullptr);
}

TEST(EvaluateAnimatorLayers, NonFiniteSamplesFallBackToThePoseBeneath) {
    // The product of two such values overflows to infinity, and infinity minus infinity is NaN.
    const float huge = std::numeric_limits<float>::max();
    // Length and rate beyond the float range give an infinite frame, whose fraction is NaN.
    const Clip broken{huge, huge, {track("hip", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, {identity, quarter_turn})}};
    ControllerDef def = controller(
        {machine("Base", {looping("Base", {leaf("Base")})}), machine("Broken", {once("Broken", {leaf("Broken")})})});
    // The broken clip plays twice, in an override layer and in this additive one, because a NaN
    // has to be kept out of both ways of combining.
    def.layers.push_back(Layer{1, true, 1.0f});
    const auto lib = library(def, {{"Base", still_clip({3.0f, 0.0f, 0.0f}, quarter_turn)}, {"Broken", broken}});
    Animator animator = bound_animator();
    animator.layers = {playing(0, 0.0f), playing(0, 0.5f), playing(0, 0.5f)};
    const BonePose pose = hip_pose(animator, *lib);
    // The base layer's pose comes through unchanged, not the rest pose.
    expect_near(pose.translation, {3.0f, 0.0f, 0.0f});
    expect_near(pose.rotation, quarter_turn);
}

}  // namespace
}  // namespace brickfire::animator
