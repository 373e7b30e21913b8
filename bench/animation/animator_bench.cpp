// A frame of body animation for a crowd: 100 animators, each fed its parameters and triggers
// as the bots feed them, stepped and posed. Every animator plays the same library of three layers
// (locomotion with a 2D blend tree of 5 clips and a jump, an override upper-body layer, additive
// hit reactions) over its own 60 bones. Reports the allocations per frame after the first frames.

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include "bench/animation/count_allocations.hpp"
#include "src/animation/animator.hpp"
#include "src/animation/animator_pose.hpp"

namespace {

using namespace brickfire::animator;
using engine::ecs::Entity;

// Poses a crowd directly through the animator functions, with no app or world around them. One
// library of clips and state machines is shared, while each body owns its animator, its pose and a
// phase that keeps it out of step with its neighbours. A frame runs feed, step_animator and
// evaluate_animator_layers on each body in that order, so the step sees the parameters set for
// that frame. Strings tie the parts together: bone paths, clip names, parameters and triggers must
// be spelled alike where they are defined and where they are used.
constexpr int kAnimators = 100;
constexpr int kBones = 60;
constexpr float kKeysPerSecond = 30.0f;
constexpr float kDt = 1.0f / 60.0f;

// Chains of six bones under one root: "b0/b1/.../b6", "b0/b7/.../b12" and so on.
std::string bone_path(int bone) {
    std::string path = "b0";
    // Integer division finds the first bone of the chain: bone 8 gives 7 / 6 * 6 + 1 = 7, so its
    // path is "b0/b7/b8". Bone 0 is the root and skips the loop.
    for (int b = (bone - 1) / 6 * 6 + 1; bone > 0 && b <= bone; ++b) {
        path += "/b" + std::to_string(b);
    }
    return path;
}

// A clip turning and moving bones [first, last) a little, out of phase with other clips.
Clip make_clip(float length, int first, int last, float phase) {
    Clip clip{length, kKeysPerSecond, {}};
    // One key more than there are intervals, so both ends of the clip have one: 1.0 s gives 31
    // keys, 0.5 s gives 16.
    const int keys = int(length * kKeysPerSecond) + 1;
    for (int bone = first; bone < last; ++bone) {
        Track track{bone_path(bone), {}, {}};
        for (int key = 0; key < keys; ++key) {
            const float angle = 0.4f * std::sin(phase + float(key) * 0.2f + float(bone) * 0.1f);
            track.rotation.push_back(glm::angleAxis(angle, glm::normalize(glm::vec3(1.0f, float(bone % 3), 0.5f))));
            track.translation.emplace_back(0.0f, 0.1f * float(bone % 6), 0.02f * std::cos(phase + float(key) * 0.2f));
        }
        clip.tracks.push_back(std::move(track));
    }
    return clip;
}

Node leaf(std::string clip) {
    Node node;
    node.clip = std::move(clip);
    return node;
}

Condition when(std::string param, std::string mode, float threshold = 0.0f) {
    return Condition{std::move(param), std::move(mode), threshold};
}

Transition go_to(std::string to, std::vector<Condition> conditions, float duration = 0.15f) {
    Transition transition;
    transition.to = std::move(to);
    transition.duration = duration;
    transition.conditions = std::move(conditions);
    return transition;
}

// Without conditions, only the exit time governs leaving the state. The states that do not loop,
// the jump and the hits, return this way.
Transition at_end(std::string to) {
    Transition transition = go_to(std::move(to), {});
    transition.has_exit_time = true;
    transition.exit_time = 1.0f;
    return transition;
}

State state(std::string name, std::vector<Node> tree, bool loop, std::vector<Transition> transitions) {
    return State{std::move(name), 1.0f, std::nullopt, loop, std::move(tree), std::move(transitions)};
}

Machine locomotion() {
    Node walk;
    walk.blend = "freeform_directional";
    walk.x = "MovingDirectionX";
    walk.y = "MovingDirectionY";
    // Indices into the node list of the Walk state, where this node is 0 and the leaves follow it.
    // The positions run parallel to them: child 2, WalkForward, sits at (0, 1). Moving a leaf
    // means changing both lists.
    walk.children = {1, 2, 3, 4, 5};
    walk.positions = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    return Machine{
        "Idle",
        {go_to("Jump", {when("Jump", "if")}, 0.1f)},
        {state("Idle", {leaf("Idle")}, true, {go_to("Walk", {when("MovingSpeed", "greater", 0.1f)})}),
         state("Walk",
               {walk, leaf("WalkIdle"), leaf("WalkForward"), leaf("WalkRight"), leaf("WalkBack"), leaf("WalkLeft")},
               true, {go_to("Idle", {when("MovingSpeed", "less", 0.1f)})}),
         state("Jump", {leaf("Jump")}, false, {at_end("Idle")})}};
}

Machine upper_body() { return Machine{"Hold", {}, {state("Hold", {leaf("Hold")}, true, {})}}; }

Machine hits() {
    std::vector<Transition> any;
    std::vector<State> states = {state("Empty", {}, true, {})};
    // One name serves as trigger, state and clip, so it has to match both the clips in library()
    // and the triggers set by feed().
    for (const std::string name : {"TakeDamage", "TakeDamage2", "TakeDamage3"}) {
        any.push_back(go_to(name, {when(name, "if")}, 0.05f));
        states.push_back(state(name, {leaf(name)}, false, {at_end("Empty")}));
    }
    return Machine{"Empty", std::move(any), std::move(states)};
}

const AnimLibrary& library() {
    // Built on the first call, which falls in the warm-up frames, so neither the time nor the
    // allocations of building it are measured.
    static const AnimLibrary lib = [] {
        ControllerDef controller{{Layer{0, false, 1.0f}, Layer{1, false, 1.0f}, Layer{2, true, 1.0f}},
                                 {locomotion(), upper_body(), hits()}};
        ClipLibrary clips;
        float phase = 0.0f;
        for (const char* name : {"Idle", "WalkIdle", "WalkForward", "WalkRight", "WalkBack", "WalkLeft", "Jump"}) {
            clips.emplace(name, make_clip(1.0f, 0, kBones, phase += 0.7f));
        }
        // The clips cover different bones: locomotion all 60, Hold 30 to 59 and the hits 12 to 41.
        // Bones 30 to 41 therefore have tracks in all three layers.
        clips.emplace("Hold", make_clip(1.0f, 30, kBones, 0.3f));
        for (const char* name : {"TakeDamage", "TakeDamage2", "TakeDamage3"}) {
            clips.emplace(name, make_clip(0.5f, 12, 42, phase += 0.7f));
        }
        return AnimLibrary(std::move(controller), std::move(clips));
    }();
    return lib;
}

struct Body {
    Animator animator;
    Pose pose;
    float phase = 0.0f;
};

Body make_body(int index) {
    Body body;
    body.phase = float(index) * 0.37f;
    for (int bone = 0; bone < kBones; ++bone) {
        // Numbers run on from body to body, so no two bones share an entity: body 0 takes 1 to 60,
        // body 1 starts at 61.
        const Entity entity{uint32_t(index * kBones + bone + 1), 1};
        body.animator.bones.insert_or_assign(bone_path(bone), entity);
        body.animator.rest.insert_or_assign(
            entity, BonePose{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.1f * float(bone % 6), 0.0f)});
    }
    return body;
}

// What the bots feed: moving most of the time in a slowly turning direction, a jump now and
// then, and a hit every few seconds.
void feed(Body& body, int frame) {
    const float t = float(frame) * kDt + body.phase;
    // Walks for 4.5 s of every 6 s. The speeds sent, 3.5 and 0, lie on either side of the 0.1
    // threshold between Idle and Walk.
    const bool moving = std::fmod(t, 6.0f) < 4.5f;
    Animator& animator = body.animator;
    set_param(animator, "MovingSpeed", moving ? 3.5f : 0.0f);
    set_param(animator, "MovingDirectionX", moving ? std::cos(t * 0.5f) : 0.0f);
    set_param(animator, "MovingDirectionY", moving ? std::sin(t * 0.5f) : 0.0f);
    set_param(animator, "MovingRotationX", 0.1f);
    set_param(animator, "RotationSpeed", 0.0f);
    set_param(animator, "IsGrounded", 1.0f);
    set_param(animator, "State", 0.0f);
    // The phase shifts the frame count by about 37 frames per body, which spreads jumps and hits
    // over the frames instead of firing them all at once.
    const int period = frame + int(body.phase * 100.0f);
    if (period % 420 == 0) {
        set_trigger(animator, "Jump");
    }
    if (period % 150 == 0) {
        // The larger period is tested first, as 900 divides by both 450 and 300. From 150 on, the
        // hits are TakeDamage3, TakeDamage2, TakeDamage, TakeDamage2, TakeDamage3, TakeDamage, and
        // then repeat.
        set_trigger(animator, period % 450 == 0 ? "TakeDamage" : period % 300 == 0 ? "TakeDamage2" : "TakeDamage3");
    }
}

void animate(std::vector<Body>& bodies, int frame) {
    for (Body& body : bodies) {
        feed(body, frame);
        step_animator(body.animator, library(), kDt);
        evaluate_animator_layers(body.animator, library(), body.pose);
        benchmark::DoNotOptimize(body.pose.entries.data());
    }
}

void BM_AnimateBodies(benchmark::State& state) {
    std::vector<Body> bodies;
    for (int i = 0; i < kAnimators; ++i) {
        bodies.push_back(make_body(i));
    }
    // Counts on from the warm-up into the timed loop without a jump in time. Its 600 frames hold
    // four successive hits, enough to set all three hit triggers, at least one jump and a full
    // cycle of walking and standing.
    int frame = 0;
    // Let every animator meet each of its states once, as a running match has.
    for (; frame < 600; ++frame) {
        animate(bodies, frame);
    }
    // Read after the warm-up, so that first-time growth of the bodies' containers stays out of the
    // figure.
    const uint64_t allocations_before = bench::allocation_count();
    int64_t frames = 0;
    for (auto _ : state) {
        animate(bodies, frame++);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocation_count() - allocations_before) / double(frames);
    state.counters["bones"] = double(kAnimators * kBones);
}
BENCHMARK(BM_AnimateBodies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
