/*
 * Turns an animator's layer states into one pose per bone. The working pose starts from the rest
 * pose; then, layer by layer, the clips of the current state and of the one fading out are sampled
 * into per-bone sums, and those sums are laid over the pose by overriding or adding. The bones to
 * drive, the sums and the working pose all live in the animator's binding, which is written to
 * even though the animator is const, so one animator must not be posed by two calls at once. Bones
 * are addressed by slot throughout and become entities again at the end.
 */
#include "src/animation/animator_pose.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/base/numeric.hpp"
#include "src/animation/animator_blend.hpp"
#include "src/animation/animator_math.hpp"

namespace brickfire::animator {

namespace {

constexpr float min_sum_weight = 0.00001f;  // an override sum lighter than this changes nothing
// A blended quaternion shorter than this has no dependable direction, as when opposite rotations
// cancel out.
constexpr float min_rotation_length = 0.0001f;
constexpr float min_fade_duration = 0.0001f;  // seconds

const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);

bool all_finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool all_finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A fractional frame position as the key it starts from and how far past it. Every track of a
// clip is sampled at the same position.
struct FramePosition {
    uint64_t key = 0;
    float fraction = 0.0f;
};

// Frame 2.75 becomes key 2 and fraction 0.75. A position past the end is kept as it is here;
// `key_at` and `key_after` hold it at the last key of the track in question, since tracks may
// differ in length.
FramePosition frame_position(float frame) {
    return FramePosition{engine::saturating_cast<uint64_t>(std::floor(frame)), frame - std::trunc(frame)};
}

// The rotation of a track that has rotation keys; `arcs` are its key arcs worked out before, or
// null to work them out here.
inline glm::quat rotation_at(const Track& track, const KeyArc* arcs, FramePosition at) {
    const size_t n = track.rotation.size();
    // The arc must come from the same clamped index as key a. Past the end both keys are the last
    // one and its arc runs to itself, so the fraction has no effect.
    const size_t i = key_at(at.key, n);
    const glm::quat& a = track.rotation[i];
    const glm::quat& b = track.rotation[key_after(at.key, n)];
    return blend_keys(a, b, arcs != nullptr ? arcs[i] : key_arc(a, b), at.fraction);
}

// The translation of a track that has translation keys.
inline glm::vec3 translation_at(const Track& track, FramePosition at) {
    const size_t n = track.translation.size();
    return vlerp(track.translation[key_at(at.key, n)], track.translation[key_after(at.key, n)], at.fraction);
}

BonePose sample_keys(const Track& track, const KeyArc* arcs, FramePosition at, const BonePose& rest) {
    return BonePose{track.rotation.empty() ? rest.rotation : rotation_at(track, arcs, at),
                    track.translation.empty() ? rest.translation : translation_at(track, at)};
}

// Gives the sum of a slot, clearing it on its first use since the last reset. `order` lists the
// slots used, so the layer steps visit just those bones. Additive rotations are multiplied
// together and therefore start from the identity.
BoneSum& touch(BoneSums& sums, size_t slot, bool additive) {
    BoneSum& sum = sums.sums[slot];
    if (!sums.touched[slot]) {
        sums.touched[slot] = 1;
        sums.order.push_back(static_cast<uint32_t>(slot));
        sum = BoneSum{};
        if (additive) {
            sum.rotation = identity;
        }
    }
    return sum;
}

// Adds one weighted key blend to an override sum. The rotation is left unnormalized, since more
// leaves may follow; `override_layer` normalizes it. The gathered weight tells that step how much
// of the pose beneath shows through.
void add_override(BoneSum& sum, const Track& track, const IndexedTrack& indexed, FramePosition at, const BonePose& rest,
                  float weight) {
    glm::quat rotation = track.rotation.empty() ? rest.rotation : rotation_at(track, indexed.arcs.data(), at);
    const glm::vec3 translation = track.translation.empty() ? rest.translation : translation_at(track, at);
    // Keys on the far hemisphere from the rest rotation would cancel their neighbours in the sum.
    if (dot4(rotation, rest.rotation) < 0.0f) {
        rotation = -rotation;
    }
    sum.rotation = sum.rotation + rotation * weight;
    sum.translation = sum.translation + translation * weight;
    sum.weight += weight;
}

void add_additive(BoneSum& sum, const Track& track, const IndexedTrack& indexed, FramePosition at, const BonePose& rest,
                  float weight) {
    const BonePose sample = sample_keys(track, indexed.arcs.data(), at, rest);
    // The turn that leads from the first key to the sample, for unit rotations. A channel without
    // keys adds no turn and no shift, where an override would add the rest value.
    const glm::quat turn = track.rotation.empty() ? identity : glm::conjugate(indexed.first_rotation) * sample.rotation;
    const glm::vec3 shift =
        track.translation.empty() ? glm::vec3(0.0f) : sample.translation - indexed.first_translation;
    // Blending from the identity scales the turn: a weight of 0.5 gives half its angle. Turns are
    // chained by multiplication, so the order of the leaves matters.
    sum.rotation = qlerp(identity, turn, weight) * sum.rotation;
    sum.translation = sum.translation + shift * weight;
}

// Receives the leaves of one blend tree walk and adds the tracks of their clips to the sums. It
// holds references to its arguments, so it must not outlive the call that creates it.
class SampleLeaves final : public LeafVisitor {
public:
    SampleLeaves(const Animator& animator, const AnimLibrary& library, const BoneBinding& binding, BoneSums& sums,
                 bool additive, float normalized_time, float weight)
        : animator_(animator),
          library_(library),
          binding_(binding),
          sums_(sums),
          additive_(additive),
          normalized_time_(normalized_time),
          weight_(weight) {}

    void leaf(const std::string& clip_name, float leaf_weight) override {
        // The leaf's share of the tree times the state's share of the crossfade: 0.5 of a state at
        // 0.4 counts 0.2.
        const float w = leaf_weight * weight_;
        const IndexedClip* indexed = library_.find_clip(clip_name);
        // An unknown clip adds nothing and the other leaves are not scaled up for it; in an
        // override layer the pose beneath fills the gap.
        if (indexed == nullptr || indexed->clip->tracks.empty() || animator_.bones.empty()) {
            return;
        }
        const Clip& clip = *indexed->clip;
        // Normalized time to frames: 30 fps, a length of 2 and time 0.25 give frame 15. Rates
        // below 1 count as 1, and a negative or NaN product becomes frame 0.
        const FramePosition at = frame_position(max_of(max_of(clip.fps, 1.0f) * clip.length * normalized_time_, 0.0f));
        for (size_t k = 0; k < clip.tracks.size(); ++k) {
            const IndexedTrack& track = indexed->tracks[k];
            const uint32_t path_id = track.path_id;
            // The clip moves a bone that this animator has no slot for.
            if (path_id >= binding_.slot_of_path.size() || binding_.slot_of_path[path_id] == no_bone_slot) {
                continue;
            }
            const size_t slot = binding_.slot_of_path[path_id];
            BoneSum& sum = touch(sums_, slot, additive_);
            if (additive_) {
                add_additive(sum, clip.tracks[k], track, at, binding_.rest[slot], w);
            } else {
                add_override(sum, clip.tracks[k], track, at, binding_.rest[slot], w);
            }
        }
    }

private:
    const Animator& animator_;
    const AnimLibrary& library_;
    const BoneBinding& binding_;
    BoneSums& sums_;
    bool additive_;
    float normalized_time_;
    float weight_;
};

// An additive layer turns and shifts the pose beneath by its sums, scaled by the layer weight.
void add_layer(BoneBinding& binding, float layer_weight) {
    const BoneSums& sums = binding.layer_sums;
    for (const uint32_t slot : sums.order) {
        const BoneSum& sum = sums.sums[slot];
        // There must be a pose to add to, so bones without one are passed over. A rotation sum
        // that is not finite drops the bone's shift as well.
        if (!binding.in_pose[slot] || !all_finite(sum.rotation)) {
            continue;
        }
        BonePose& pose = binding.pose[slot];
        // The turn goes on the right because it was measured from the first key: a pose equal to
        // that key, turned at full weight, becomes the sample itself.
        const glm::quat turned = pose.rotation * qlerp(identity, sum.rotation, layer_weight);
        const glm::quat rotation = turned / length4(turned);
        // A zero length divides to NaN, which is rejected here so that the bone keeps its earlier
        // rotation.
        if (all_finite(rotation)) {
            pose.rotation = rotation;
        }
        const glm::vec3 translation = pose.translation + sum.translation * layer_weight;
        if (all_finite(translation)) {
            pose.translation = translation;
        }
    }
}

// An override layer replaces the pose beneath in proportion to the weight it gathered.
void override_layer(BoneBinding& binding) {
    const BoneSums& sums = binding.layer_sums;
    for (const uint32_t slot : sums.order) {
        const BoneSum& sum = sums.sums[slot];
        // Written as a negation so that a NaN weight is skipped too.
        if (!(sum.weight > min_sum_weight)) {
            continue;
        }
        const BonePose base = binding.in_pose[slot] ? binding.pose[slot] : BonePose{};
        // A gathered weight of 0.3 leaves 0.7 for the pose beneath; a weight of 1 or more leaves
        // nothing of it.
        const float remainder = max_of(1.0f - sum.weight, 0.0f);
        const Lanes blend = lanes_of(sum.rotation) + lanes_of(base.rotation) * remainder;
        const float length = std::sqrt(dot_lanes(blend, blend));
        // Rotation and translation fall back to the pose beneath separately, so a bad value in one
        // does not discard the other.
        const glm::quat rotation =
            all_finite(quat_of(blend)) && length > min_rotation_length ? quat_of(blend / length) : base.rotation;
        glm::vec3 translation = sum.translation + base.translation * remainder;
        if (!all_finite(translation)) {
            translation = base.translation;
        }
        binding.pose[slot] = BonePose{rotation, translation};
        // A bone without a rest pose joins the pose here, and later additive layers can then act
        // on it.
        binding.in_pose[slot] = 1;
    }
}

void pose_layer(const Animator& animator, const AnimLibrary& library, const Layer& def, const Machine& machine,
                const LayerRuntime& rt, bool first_layer) {
    BoneBinding& binding = animator.binding;
    // The sums are shared by the layers, so what the layer before gathered has to be cleared
    // first.
    binding.layer_sums.reset(binding.slots.size());
    float fade = 1.0f;
    if (rt.previous) {
        // With 0.1 s of a 0.4 s fade elapsed, the new state counts 0.25 and the old one 0.75. The
        // lower bound on the duration avoids dividing by zero.
        fade = std::clamp(rt.fade_elapsed / max_of(rt.fade_duration, min_fade_duration), 0.0f, 1.0f);
        if (rt.previous->state < machine.states.size()) {
            sample_clips_into_pose(animator, library, machine.states[rt.previous->state], def.additive,
                                   rt.previous->time, 1.0f - fade, binding.layer_sums);
        }
    }
    // Goes into the same sums as the previous state, so the two shares are combined before the
    // layer touches the pose.
    sample_clips_into_pose(animator, library, machine.states[rt.current], def.additive, rt.time, fade,
                           binding.layer_sums);
    if (!first_layer && def.additive) {
        add_layer(binding, def.weight);
    } else {
        override_layer(binding);
    }
}

}  // namespace

BonePose sample_track(const Track& track, float frame, const BonePose& rest) {
    // Without a library there are no arcs prepared, so the blend works out its own.
    return sample_keys(track, nullptr, frame_position(frame), rest);
}

void sample_clips_into_pose(const Animator& animator, const AnimLibrary& library, const State& state, bool additive,
                            float time, float weight, BoneSums& sums) {
    const BoneBinding& binding = bind_bones(animator, library);
    // Sums passed in by a caller may not fit yet. Those from `pose_layer` already have this size,
    // so the first half of a crossfade is not wiped by the second.
    if (sums.touched.size() != binding.slots.size()) {
        sums.reset(binding.slots.size());
    }
    if (library.clips.empty()) {
        return;
    }
    // When looping, 2.25 wraps to 0.25, -0.25 to 0.75 and exactly 1 to 0; otherwise 2.25 stays at
    // the end, 1.
    const float normalized_time = state.loop ? time - std::floor(time) : std::clamp(time, 0.0f, 1.0f);
    SampleLeaves sample(animator, library, binding, sums, additive, normalized_time, weight);
    walk_blend_tree(state.tree, 0, animator.params, 1.0f, sample, &library);
}

// A linear search. The pointer leads into `entries` and is good until that vector changes.
const BonePose* Pose::find(engine::ecs::Entity bone) const {
    for (const PoseEntry& entry : entries) {
        if (entry.bone == bone) {
            return &entry.pose;
        }
    }
    return nullptr;
}

void evaluate_animator_layers(const Animator& animator, const AnimLibrary& library, Pose& out) {
    BoneBinding& binding = animator.binding;
    // Has to come before the copies below, which take the rest pose from the binding.
    bind_bones(animator, library);
    binding.pose = binding.rest;
    binding.in_pose = binding.has_rest;
    const ControllerDef& controller = library.controller;
    // An animator that has not been stepped yet may have no layers, and then the result is the
    // rest pose.
    const size_t layer_count = std::min(animator.layers.size(), controller.layers.size());
    for (size_t i = 0; i < layer_count; ++i) {
        const Layer& def = controller.layers[i];
        if (def.state_machine >= controller.state_machines.size()) {
            continue;
        }
        const Machine& machine = controller.state_machines[def.state_machine];
        const LayerRuntime& rt = animator.layers[i];
        if (rt.current < machine.states.size()) {
            pose_layer(animator, library, def, machine, rt, i == 0);
        }
    }
    // Grown to the largest possible count, filled from the front, then cut: 5 slots with 3 bones
    // in the pose leave 3 entries.
    out.entries.resize(binding.slots.size());
    size_t count = 0;
    for (size_t slot = 0; slot < binding.slots.size(); ++slot) {
        if (binding.in_pose[slot]) {
            PoseEntry& entry = out.entries[count++];
            entry.bone = binding.slots[slot];
            entry.pose = binding.pose[slot];
        }
    }
    out.entries.resize(count);
}

Pose evaluate_animator_layers(const Animator& animator, const AnimLibrary& library) {
    Pose pose;
    evaluate_animator_layers(animator, library, pose);
    return pose;
}

}  // namespace brickfire::animator
