#pragma once
// Posing: a state's blend tree sampled at the state's time into per-bone sums, each layer's
// crossfade, and the layers combined over the rest pose, overriding or adding.

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/entity.hpp"
#include "src/animation/animator.hpp"
#include "src/animation/animator_keys.hpp"

namespace brickfire::animator {

// A track's pose at a fractional frame position (>= 0): keys past the end repeat the last one;
// a channel without keys gives the rest value.
BonePose sample_track(const Track& track, float frame, const BonePose& rest);

// Samples the clips of `state`'s blend tree at normalized `time` (wrapped when the state loops,
// else clamped to [0, 1]) and adds them, scaled by `weight`, into `sums`. Override sums add
// weighted keys; additive sums chain each key's turn away from the track's first key.
void sample_clips_into_pose(const Animator& animator, const AnimLibrary& library, const State& state, bool additive,
                            float time, float weight, BoneSums& sums);

struct PoseEntry {
    engine::ecs::Entity bone;
    BonePose pose;
};

// One pose per bone; the order carries no meaning.
struct Pose {
    std::vector<PoseEntry> entries;
    const BonePose* find(engine::ecs::Entity bone) const;
};

// The pose of every layer after the last step, over the rest pose: every bone with a rest pose
// is in it, and so is every bound bone a layer drives. Reuses `out`'s storage.
void evaluate_animator_layers(const Animator& animator, const AnimLibrary& library, Pose& out);
Pose evaluate_animator_layers(const Animator& animator, const AnimLibrary& library);

}  // namespace brickfire::animator
