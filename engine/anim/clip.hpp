#pragma once
// Animation clips: keyed translation, rotation and scale curves per target, a target being a
// node named by its path of names below the animated root ("Armature/Hips/Spine").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::anim {

enum class Interpolation { Step, Linear, CubicSpline };

// Keys of one property. CubicSpline keys hold three values each: in-tangent, value, out-tangent.
template <typename T>
struct Curve {
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;  // seconds, ascending
    std::vector<T> values;
};

// The animated properties of one target; a property without a curve is left as it is.
struct TargetCurves {
    std::string path;  // node names from the first level below the animated root, joined by "/"
    std::optional<Curve<glm::vec3>> translation;
    std::optional<Curve<glm::quat>> rotation;
    std::optional<Curve<glm::vec3>> scale;
};

struct AnimationClip {
    static constexpr std::string_view type_name = "AnimationClip";

    std::vector<TargetCurves> targets;
    float duration = 0.0f;  // seconds: the last key time of any curve
};

// The value of `curve` at `time`: held at the first key before it and at the last key after it.
// A curve without keys (or with too few values for its keys) gives none. `segment`, when given,
// is the key the last sample of this curve started from; it is checked first and updated, which
// makes sampling a clip that plays on cheap.
std::optional<glm::vec3> sample(const Curve<glm::vec3>& curve, float time, uint32_t* segment = nullptr);
// Rotations interpolate along the shorter arc; from unit keys they come out unit length.
std::optional<glm::quat> sample(const Curve<glm::quat>& curve, float time, uint32_t* segment = nullptr);

}  // namespace engine::anim
