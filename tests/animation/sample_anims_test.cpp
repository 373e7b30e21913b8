// The sample data's body animation, read by the readers the game uses and played by an animator
// over the seven-bone chain it animates.

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/fs.hpp"
#include "src/animation/animator.hpp"
#include "src/animation/animator_pose.hpp"

namespace brickfire::animator {
namespace {

using engine::ecs::Entity;

// Joined with slashes from the root down, these names form the track paths, such as
// "royale_player_root_bone/rp_pelvis_bone". The order matters: chain[i] becomes entity i + 1, so
// the tests below find the pelvis at Entity{2, 1} and rp_spine_03 at Entity{6, 1}.
const std::string chain[] = {"royale_player_root_bone",
                             "rp_pelvis_bone",
                             "rp_spine_00",
                             "rp_spine_01",
                             "rp_spine_02",
                             "rp_spine_03",
                             "rp_head_bone"};
constexpr float pelvis_height = 0.95f;

// Gives null when the file is not a JSON object or its controller cannot be read, so a test must
// assert on the pointer before using it.
std::unique_ptr<AnimLibrary> load_sample_library() {
    const engine::Result<std::string> text =
        engine::read_file(std::string(BKFR_SAMPLE_DATA) + "/characters/player_body/anims.json");
    // The streamed error() is evaluated only when the expectation fails, so a good result is not
    // asked for its error.
    EXPECT_TRUE(text) << text.error();
    engine::Result<json::Value> file = json::parse(text ? *text : "");
    EXPECT_TRUE(file) << file.error();
    if (!file || file->kind != json::Kind::Object) {
        return nullptr;
    }
    const json::Value* controller_value = nullptr;
    for (const json::Member& member : file->members) {
        // The loop does not stop at a match, so the last of several "_controller" members would
        // count.
        if (member.key == "_controller") {
            controller_value = &member.value;
        }
    }
    EXPECT_NE(controller_value, nullptr);
    // The pointer leads into file->members, so the controller has to be read before the members
    // are moved into the clip map below.
    engine::Result<ControllerDef> controller =
        read_controller_def(controller_value ? *controller_value : json::Value{});
    EXPECT_TRUE(controller) << controller.error();
    if (!controller) {
        return nullptr;
    }
    return std::make_unique<AnimLibrary>(std::move(controller).value(), read_clip_map(std::move(file->members)));
}

// Bones 1 to 7 down the chain; the pelvis rests at its height above the root.
Animator chain_animator() {
    Animator animator;
    std::string path;
    for (uint32_t i = 0; i < 7; ++i) {
        path += (i == 0 ? "" : "/") + chain[i];
        const Entity bone{i + 1, 1};
        animator.bones.insert_or_assign(path, bone);
        animator.rest.insert_or_assign(
            bone, BonePose{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, i == 1 ? pelvis_height : 0.25f, 0.0f)});
    }
    return animator;
}

// Steps at a fixed 60 Hz, so a time between two multiples of the step is rounded up. As t is a
// running float sum, rounding can also add one step at the end.
void step_for(Animator& animator, const AnimLibrary& lib, float seconds) {
    for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f) {
        step_animator(animator, lib, 1.0f / 60.0f);
    }
}

// Looks up a state on a chosen layer by following two indexes, from layer to machine and from the
// animator's current state to its name. Neither index is checked, so the layer must exist in both
// the library and the animator.
std::string layer_state(const Animator& animator, const AnimLibrary& lib, size_t layer) {
    const Machine& machine = lib.controller.state_machines[lib.controller.layers[layer].state_machine];
    return machine.states[animator.layers[layer].current].name;
}

TEST(SampleAnims, EveryClipTheControllerNamesAnimatesTheChain) {
    const auto lib = load_sample_library();
    ASSERT_NE(lib, nullptr);
    std::set<std::string> paths;
    std::string path;
    for (const std::string& name : chain) {
        path += (path.empty() ? "" : "/") + name;
        // These are the same joined paths that chain_animator() binds, so a track outside the set
        // would have no bone there.
        paths.insert(path);
    }
    for (const Machine& machine : lib->controller.state_machines) {
        for (const State& state : machine.states) {
            for (const Node& node : state.tree) {
                if (!node.clip) {
                    continue;
                }
                SCOPED_TRACE(*node.clip);
                // An assertion rather than an expectation, because the next line dereferences the
                // result.
                ASSERT_NE(lib->find_clip(*node.clip), nullptr);
                for (const Track& track : lib->find_clip(*node.clip)->clip->tracks) {
                    EXPECT_TRUE(paths.contains(track.path)) << track.path;
                }
            }
        }
    }
}

// One animator runs through the whole test, so each stage starts in the state the stage before
// left behind: Idle, Walk, Jump, Idle again, and then a flinch on layer 1.
TEST(SampleAnims, BotsWalkJumpAndFlinch) {
    const auto lib = load_sample_library();
    ASSERT_NE(lib, nullptr);
    Animator animator = chain_animator();
    set_param(animator, "IsGrounded", 1.0f);
    step_for(animator, *lib, 0.1f);
    EXPECT_EQ(current_state_name(animator, *lib), "Idle");

    set_param(animator, "MovingSpeed", 3.5f);
    set_param(animator, "MovingDirectionY", 1.0f);
    step_for(animator, *lib, 0.5f);
    EXPECT_EQ(current_state_name(animator, *lib), "Walk");
    const Pose walking = evaluate_animator_layers(animator, *lib);
    ASSERT_EQ(walking.entries.size(), 7u);
    for (const PoseEntry& entry : walking.entries) {
        EXPECT_NEAR(glm::length(entry.pose.rotation), 1.0f, 1e-4f);
    }
    // The walk may move the pelvis a little, but its height has to stay between about 0.919 and
    // 0.981.
    EXPECT_NEAR(walking.find(Entity{2, 1})->translation.y, pelvis_height, 0.031f);

    set_trigger(animator, "Jump");
    set_param(animator, "IsGrounded", 0.0f);
    step_for(animator, *lib, 0.2f);
    EXPECT_EQ(current_state_name(animator, *lib), "Jump");
    // Landing with zero speed must lead back to Idle and not to Walk, hence both parameters change
    // before the long step.
    set_param(animator, "IsGrounded", 1.0f);
    set_param(animator, "MovingSpeed", 0.0f);
    step_for(animator, *lib, 1.0f);
    EXPECT_EQ(current_state_name(animator, *lib), "Idle");

    // Taken before the trigger as the pose to compare with. The evaluated pose is a temporary, so
    // the rotation is copied out within the same statement.
    const glm::quat calm = evaluate_animator_layers(animator, *lib).find(Entity{6, 1})->rotation;
    set_trigger(animator, "TakeDamage2");
    step_for(animator, *lib, 0.1f);
    EXPECT_EQ(layer_state(animator, *lib, 1), "TakeDamage2");
    const glm::quat hit = evaluate_animator_layers(animator, *lib).find(Entity{6, 1})->rotation;
    // The absolute value is needed because a quaternion and its negative are the same rotation.
    // The dot product is the cosine of half the angle between the two, so these bounds ask for a
    // turn of roughly 5 to 52 degrees: visible, but not wild.
    EXPECT_GT(std::fabs(glm::dot(calm, hit)), 0.9f);
    EXPECT_LT(std::fabs(glm::dot(calm, hit)), 0.999f);
    step_for(animator, *lib, 0.6f);
    EXPECT_EQ(layer_state(animator, *lib, 1), "Empty");
}

}  // namespace
}  // namespace brickfire::animator
