/*
 * Runs the animation plugin inside a real app and checks the poses that end up in the entities'
 * transforms. A typical test puts clips into a graph, attaches the graph to the player entity,
 * starts nodes on the player and then steps whole frames. In each frame the plugin advances the
 * player, samples the clips, blends them by weight and writes the result to the entities found by
 * name path. The remaining tests cover glTF clips loading in the background, including requests
 * that fail. Expected values follow from the frame step and the keys of the arm model or of
 * one-key clips.
 */
#include "engine/anim/animate.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/gltf_clips.hpp"
#include "engine/anim/graph.hpp"
#include "engine/anim/player.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "tests/engine/anim/arm_model.hpp"

namespace engine::anim {
namespace {

using asset::Handle;
using math::GlobalTransform;
using math::Transform;

// A quarter second is exact in binary floating point, so four frames add up to exactly one second
// and a clip can end precisely on a frame.
constexpr float kStep = 0.25f;

void expect_near(glm::vec3 actual, glm::vec3 expected, const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
    }
}

// A clip holding each listed target at one translation (one key).
AnimationClip hold(std::vector<std::pair<std::string, glm::vec3>> targets) {
    // With a single key the sampled value is the same at any time, so tests built on this clip
    // depend on weights and targets, not on the clock.
    AnimationClip clip;
    for (auto& [path, at] : targets) {
        TargetCurves curves{path, Curve<glm::vec3>{Interpolation::Linear, {0.0f}, {at}}, {}, {}};
        clip.targets.push_back(std::move(curves));
    }
    // Set by hand because the lone key sits at 0 and would suggest a clip of no length. One second
    // lasts four frames, so tests that run longer use repeat().
    clip.duration = 1.0f;
    return clip;
}

// A real app (asset, math, glTF loading, animation) and the tree player > Root > Arm > Hand,
// the player standing where a spawned scene's root would be.
class AnimateTest : public ::testing::Test {
protected:
    // The order matters: the loader is registered on the AssetServer resource, so the asset plugin
    // has to come first. The model is written before any test asks for it.
    AnimateTest() {
        app.add_plugin("engine::asset", asset::asset_plugin({.root = folder.path(), .worker_count = 1}));
        app.add_plugin("engine::math", math::math_plugin);
        asset::register_asset<scene::Gltf>(app);
        scene::register_gltf_loader(app.world().res_mut<asset::AssetServer>());
        app.add_plugin("engine::anim", anim_plugin);
        testing::write_arm_model(folder, "arm/arm.gltf");
        player = world().spawn(AnimationPlayer{}, Transform{}, GlobalTransform{});
        // These names spell the target paths used in the clips, such as "Root/Arm/Hand". The
        // player entity has no name, so paths begin at its child.
        root = named("Root", player);
        arm = named("Arm", root);
        hand = named("Hand", arm);
    }

    ecs::World& world() { return app.world(); }
    ecs::Entity named(const char* name, ecs::Entity parent) {
        const ecs::Entity entity = world().spawn(ecs::Name{name}, Transform{}, GlobalTransform{});
        world().add_child(parent, entity);
        return entity;
    }
    Handle<AnimationClip> add_clip(AnimationClip clip) {
        return world().res_mut<asset::Assets<AnimationClip>>().add(std::move(clip));
    }
    // Gives `on` a graph of `clips` under the root; returns their node indices.
    std::vector<AnimationNodeIndex> use_graph(ecs::Entity on, const std::vector<Handle<AnimationClip>>& clips) {
        auto [graph, nodes] = AnimationGraph::from_clips(clips);
        // Inserting the handle on the entity is what ties the player to its graph. The returned
        // nodes follow the order of the clips passed in.
        world().insert(on,
                       AnimationGraphHandle{world().res_mut<asset::Assets<AnimationGraph>>().add(std::move(graph))});
        return nodes;
    }
    // Runs frames of no time until the clip has arrived.
    void wait_for(const Handle<AnimationClip>& clip) {
        // Loading happens on a worker thread, so frames alternate with short sleeps. The bound of
        // 500 rounds turns a load that never ends into a failed assertion instead of a hang. The
        // zero delta keeps animation time still meanwhile.
        for (int i = 0; i < 500 && !world().res<asset::Assets<AnimationClip>>().contains(clip.id()); ++i) {
            app.update_with_delta(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(world().res<asset::Assets<AnimationClip>>().contains(clip.id()));
    }
    // Loads the model's "Linear" animation (2 s, play once) and starts it on the player.
    AnimationNodeIndex play_linear_clip() {
        const auto clip = load_gltf_clip(world(), "arm/arm.gltf", 0);
        // Waiting before play() means the first counted frame already has a clip to sample, so the
        // frame counts in the tests convert directly to clip time.
        wait_for(clip);
        const AnimationNodeIndex node = use_graph(player, {clip})[0];
        player_of(player).play(node);
        return node;
    }
    AnimationPlayer& player_of(ecs::Entity entity) { return *world().get_mut<AnimationPlayer>(entity); }
    const Transform& local(ecs::Entity entity) { return *world().get<Transform>(entity); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            app.update_with_delta(kStep);
        }
    }

    // Declared before the app because the constructor hands its path to the asset plugin, and
    // because members are destroyed in reverse order: the folder outlives the app that reads from
    // it.
    engine::testing::TempFolder folder;
    app::App app;
    ecs::Entity player, root, arm, hand;
};

TEST_F(AnimateTest, PosesTargetsBeforeTransformPropagation) {
    play_linear_clip();
    // Two frames reach 0.5 s, halfway between the first two keys: the hand goes from x = 0 towards
    // 2 and stands at 1, and the arm has done 45 of its 90 degrees.
    frames(2);

    expect_near(local(hand).translation, {1.0f, 0.0f, 0.0f}, "hand");
    const glm::quat half_turn = glm::angleAxis(float(M_PI / 4), glm::vec3(0.0f, 1.0f, 0.0f));
    // q and -q are the same rotation, so the absolute dot product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(local(arm).rotation, half_turn)), 1.0f, 1e-6f);
    // The same frame's world placement already holds the pose.
    const float c = float(std::sqrt(0.5));
    // The hand's local (1, 0, 0) turned 45 degrees about +Y by the arm gives (cos 45, 0, -sin 45).
    // Had propagation run before posing, this would still hold the previous frame's placement.
    expect_near(world().get<GlobalTransform>(hand)->translation(), {c, 0.0f, -c}, "hand in the world");
}

TEST_F(AnimateTest, PlayOnceFinishesAndHoldsTheLastPose) {
    const AnimationNodeIndex node = play_linear_clip();
    // Seven frames make 1.75 s of the 2 s clip; the eighth lands exactly on the end and finishes
    // it.
    frames(7);
    EXPECT_FALSE(player_of(player).animation(node)->is_finished());
    frames(1);
    EXPECT_TRUE(player_of(player).animation(node)->is_finished());
    frames(2);
    expect_near(local(hand).translation, {2.0f, 4.0f, 0.0f}, "hand");
    // Finishing does not remove the entry. It stays in the player and keeps writing the last key,
    // (2, 4, 0), until something stops it.
    EXPECT_TRUE(player_of(player).is_playing_animation(node));
}

TEST_F(AnimateTest, GraphWeightsBlendTheClips) {
    AnimationClip first = hold({{"Root/Arm/Hand", glm::vec3(0.0f)}});
    first.targets[0].scale = Curve<glm::vec3>{Interpolation::Step, {0.0f}, {glm::vec3(2.0f)}};
    first.targets.push_back(
        {"Root/Arm", {}, Curve<glm::quat>{Interpolation::Linear, {0.0f}, {glm::quat(1, 0, 0, 0)}}, {}});
    AnimationClip second = hold({{"Root/Arm/Hand", glm::vec3(4.0f, 0.0f, 0.0f)}});
    const glm::quat quarter = glm::angleAxis(float(M_PI / 2), glm::vec3(0.0f, 1.0f, 0.0f));
    // The same turn written as -q must not cancel the other clip's rotation.
    second.targets.push_back({"Root/Arm", {}, Curve<glm::quat>{Interpolation::Linear, {0.0f}, {-quarter}}, {}});

    AnimationGraph graph;
    const AnimationNodeIndex a = graph.add_clip(add_clip(first), 1.0f, graph.root());
    const AnimationNodeIndex blend = graph.add_blend(3.0f, graph.root());
    const AnimationNodeIndex b = graph.add_clip(add_clip(second), 1.0f, blend);
    world().insert(player, AnimationGraphHandle{world().res_mut<asset::Assets<AnimationGraph>>().add(graph)});
    player_of(player).play(a);
    // The weight set on the playing entry multiplies with those in the graph: 1/3 here, 1 on the
    // clip node and 3 on the blend node above it.
    player_of(player).play(b).set_weight(1.0f / 3.0f);
    frames(1);

    // Shares 1 : 3 * 1/3 = 1 : 1 for the rotation and translation.
    expect_near(local(hand).translation, {2.0f, 0.0f, 0.0f}, "hand");
    // Weights are shared among the clips that animate a property. The second clip has no scale
    // curve, so the first one's 2 arrives undiluted; mixing in the resting scale of 1 would give
    // 1.5.
    expect_near(local(hand).scale, glm::vec3(2.0f), "scale only the first clip animates");
    // Equal shares of no turn and a 90 degree turn give 45 degrees.
    const glm::quat eighth = glm::angleAxis(float(M_PI / 4), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(std::abs(glm::dot(local(arm).rotation, eighth)), 1.0f, 1e-6f);
}

TEST_F(AnimateTest, CrossfadeReachesTheTransforms) {
    const auto nodes = use_graph(player, {add_clip(hold({{"Root/Arm/Hand", glm::vec3(0.0f)}})),
                                          add_clip(hold({{"Root/Arm/Hand", glm::vec3(4.0f, 0.0f, 0.0f)}}))});
    AnimationTransitions transitions;
    // With nothing playing yet, a zero fade starts the first node at full weight. The second
    // play() then begins a one-second fade away from it.
    transitions.play(player_of(player), nodes[0], 0.0f).repeat();
    transitions.play(player_of(player), nodes[1], 1.0f).repeat();
    // Once the component is on the player entity, the plugin advances the fade as part of the
    // frame; the test does not call advance() itself.
    world().insert(player, std::move(transitions));
    // The clips hold x = 0 and x = 4, so x is 4 times the new node's weight: 0.25 after the first
    // frame gives 1. The fifth frame shows that the value stays put after the fade.
    const std::vector<float> expected_x = {1.0f, 2.0f, 3.0f, 4.0f, 4.0f};
    for (float x : expected_x) {
        frames(1);
        EXPECT_NEAR(local(hand).translation.x, x, 1e-5f);
    }
    EXPECT_FALSE(player_of(player).is_playing_animation(nodes[0]));
}

TEST_F(AnimateTest, ExternallyAnimatedPlayersAndTargetsAreLeftAlone) {
    const auto nodes =
        use_graph(player, {add_clip(hold({{"Root/Arm/Hand", glm::vec3(1.0f)}, {"Root/Arm", glm::vec3(2.0f)}}))});
    player_of(player).play(nodes[0]);
    // The mark on a target excludes just that entity: the arm, posed by the same clip, still
    // moves.
    world().insert(hand, AnimatedExternally{});
    frames(1);
    expect_near(local(arm).translation, glm::vec3(2.0f), "arm");
    expect_near(local(hand).translation, glm::vec3(0.0f), "marked hand");

    // Reset by hand so that a pose written in the next frame would be noticed; the 2 left from the
    // first frame would hide it.
    world().get_mut<Transform>(arm)->translation = glm::vec3(0.0f);
    world().insert(player, AnimatedExternally{});
    frames(1);
    expect_near(local(arm).translation, glm::vec3(0.0f), "arm of a marked player");
    EXPECT_EQ(player_of(player).animation(nodes[0])->seek_time(), kStep) << "a marked player does not advance";
}

TEST_F(AnimateTest, PlayerOnANamedNodeFindsItselfAndALateScene) {
    // The player sits on the scene's root node itself, and the nodes below arrive later.
    const ecs::Entity lone = world().spawn(ecs::Name{"Root"}, AnimationPlayer{}, Transform{}, GlobalTransform{});
    // "Root/Arm/Missing" matches no entity in this test, and that must not keep the other targets
    // from being posed.
    const auto clip = add_clip(hold({{"Root/Arm", glm::vec3(1.0f)}, {"Root/Arm/Missing", glm::vec3(9.0f)}}));
    // The two clips animate different entities, so neither dilutes the other: the root gets the
    // full 5 and the arm the full 1.
    const auto nodes = use_graph(lone, {clip, add_clip(hold({{"Root", glm::vec3(5.0f)}}))});
    player_of(lone).play(nodes[0]).repeat();
    player_of(lone).play(nodes[1]).repeat();
    frames(1);
    expect_near(local(lone).translation, glm::vec3(5.0f), "the player's own node");

    // Spawned after a frame has already looked for it and found nothing, so a failed lookup must
    // not be remembered for good.
    const ecs::Entity late_arm = named("Arm", lone);
    frames(1);
    expect_near(local(late_arm).translation, glm::vec3(1.0f), "arm spawned after play");
}

TEST_F(AnimateTest, ATargetThatGoesIsFoundAgain) {
    const auto nodes =
        use_graph(player, {add_clip(hold({{"Root/Arm", glm::vec3(1.0f)}, {"Root/Arm/Hand", glm::vec3(2.0f)}}))});
    player_of(player).play(nodes[0]).repeat();
    frames(1);
    expect_near(local(hand).translation, glm::vec3(2.0f), "hand");

    // The replacement has the same name and parent but is a new entity. The player has to drop the
    // one it had resolved and search by path again.
    world().despawn(hand);
    const ecs::Entity new_hand = named("Hand", arm);
    frames(1);
    expect_near(local(new_hand).translation, glm::vec3(2.0f), "the hand that replaced it");
    expect_near(local(arm).translation, glm::vec3(1.0f), "arm");
}

TEST_F(AnimateTest, UnloadableClipsAreReportedAndNeverArrive) {
    // Created before the requests so that warnings logged at any point of loading are caught.
    log::Capture capture;
    const auto no_such_animation = load_gltf_clip(world(), "arm/arm.gltf", 7);
    const auto no_such_file = load_gltf_clip(world(), "arm/none.gltf", 0);
    // A failed request has to leave the pending list too, otherwise it would be looked at in each
    // later frame. The loop waits for that, with a limit on the rounds.
    for (int i = 0; i < 100 && !world().res<PendingGltfClips>().requests.empty(); ++i) {
        app.update_with_delta(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(world().res<PendingGltfClips>().requests.empty());
    EXPECT_FALSE(world().res<asset::Assets<AnimationClip>>().contains(no_such_animation.id()));
    EXPECT_FALSE(world().res<asset::Assets<AnimationClip>>().contains(no_such_file.id()));
    EXPECT_TRUE(capture.contains(log::Level::warn, "'arm/arm.gltf' has no animation 7"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "arm/none.gltf"));
}

TEST_F(AnimateTest, ClipsLoadByLabelThroughTheAssetServer) {
    auto& server = world().res_mut<asset::AssetServer>();
    const auto clip = server.load<AnimationClip>("arm/arm.gltf#Animation0");
    const auto missing = server.load<AnimationClip>("arm/arm.gltf#Animation7");
    // Waits for the good label alone. Both labels point into the same file, so the state of the
    // missing one is checked afterwards without a wait of its own.
    for (int i = 0; i < 200 && server.load_state(clip) != asset::LoadState::Loaded; ++i) {
        app.update_with_delta(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    app.update_with_delta(0.0);
    ASSERT_EQ(server.load_state(clip), asset::LoadState::Loaded);
    EXPECT_NE(world().res<asset::Assets<AnimationClip>>().get(clip), nullptr);
    EXPECT_EQ(server.load_state(missing), asset::LoadState::Failed);
    EXPECT_EQ(server.load_status(missing).reason, "no animation 7");
}

}  // namespace
}  // namespace engine::anim
