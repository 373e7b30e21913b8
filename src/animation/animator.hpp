#pragma once
// The animator of one skinned body: its parameters and triggers, one runtime record per layer of
// the controller, and the binding of the body's bones. The caller sets parameters, steps the
// animator once per frame and then asks for the pose (animator_pose.hpp). Plain data and plain
// functions: the caller decides where animators live and writes the pose to its bones.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "src/animation/animator_controller.hpp"
#include "src/animation/animator_library.hpp"
#include "src/animation/counted_map.hpp"
#include "src/animation/trigger_set.hpp"

namespace brickfire::animator {

// A bone's local rotation and translation, in its parent's space; scale is never animated.
struct BonePose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    bool operator==(const BonePose&) const = default;
};

struct PreviousState {
    uint64_t state = 0;  // index into the layer machine's states
    float time = 0.0f;   // normalized, as `LayerRuntime::time`
};

struct LayerRuntime {
    std::optional<PreviousState> previous;  // the state being faded out; none when no crossfade runs
    uint64_t current = 0;                   // index into the layer machine's states
    // Normalized: 1.0 is one pass through the state's weighted clip length. It grows without
    // bound; sampling wraps or clamps it.
    float time = 0.0f;
    float fade_elapsed = 0.0f;   // seconds since the last transition was taken
    float fade_duration = 0.0f;  // seconds, the `duration` of that transition
    bool started = false;        // whether the layer has entered its machine's default state
};

using Params = std::map<std::string, float, std::less<>>;

// One bone's weighted sums within one layer: rotations are summed as they are (not normalized).
struct BoneSum {
    glm::quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    float weight = 0.0f;  // the sum of the weights that went in
};

// A layer's sums, per slot of the animator's `BoneBinding`. `touched` marks the slots that hold a
// sum and `order` lists them in the order they were first summed.
struct BoneSums {
    std::vector<BoneSum> sums;
    std::vector<uint8_t> touched;
    std::vector<uint32_t> order;

    // Sized for `slot_count` slots, all untouched.
    void reset(size_t slot_count);
};

inline constexpr uint32_t no_bone_slot = UINT32_MAX;

// Derived from an animator's bones and rest pose and from the library it plays: every bone the
// pose can hold gets a slot, and every track path of the library the slot of its bone. Rebuilt
// when `bones` or `rest` changed; also holds the per-frame working storage of the pose, so that
// posing allocates nothing once the binding is built.
struct BoneBinding {
    const AnimLibrary* library = nullptr;
    uint64_t bones_revision = UINT64_MAX;
    uint64_t rest_revision = UINT64_MAX;

    std::vector<engine::ecs::Entity> slots;  // the rest pose's bones, then bound bones without one
    std::vector<BonePose> rest;              // per slot; identity for a bone without rest pose
    std::vector<uint8_t> has_rest;           // per slot
    std::vector<uint32_t> slot_of_path;      // per library path id; `no_bone_slot` when unbound

    std::vector<BonePose> pose;    // per slot, the pose being built
    std::vector<uint8_t> in_pose;  // per slot
    BoneSums layer_sums;

    // The slot of `bone`, or none.
    std::optional<size_t> slot_of(engine::ecs::Entity bone) const;
};

struct Animator {
    std::vector<LayerRuntime> layers;  // one per controller layer once stepped; empty before
    Params params;                     // float, integer and boolean parameters, all as floats
    TriggerSet triggers;
    CountedMap<std::string, engine::ecs::Entity> bones;  // bone path (as in `Track::path`) to bone
    CountedMap<engine::ecs::Entity, BonePose> rest;      // each bound bone's pose when it was bound
    // Derived; see `BoneBinding`. Posing updates it, so one animator is posed by one thread at a time.
    mutable BoneBinding binding;
};

// Sets a float parameter (a boolean as 1.0 or 0.0).
void set_param(Animator& animator, std::string_view name, float value);
// Sets a trigger; it stays set until a transition whose conditions name it is taken.
void set_trigger(Animator& animator, std::string_view name);

// Advances every layer by `dt` seconds (> 0): transitions, crossfades and state times. The first
// step creates the layer records and enters each machine's default state.
void step_animator(Animator& animator, const AnimLibrary& library, float dt);

// Whether every condition holds; a missing parameter reads as 0.
bool conditions_hold(const Animator& animator, const std::vector<Condition>& conditions);

// The state's clip length in seconds, weighted by its blend tree at the current parameters; 1.0
// when the tree reaches no clip.
float state_duration(const Animator& animator, const AnimLibrary& library, const State& state);

// Name of the first layer's current state; none before the first step or when out of range.
std::optional<std::string> current_state_name(const Animator& animator, const AnimLibrary& library);

// The binding of `animator`'s bones to `library`, rebuilt first when it is stale. An animator
// plays one library for its whole life.
const BoneBinding& bind_bones(const Animator& animator, const AnimLibrary& library);

}  // namespace brickfire::animator
