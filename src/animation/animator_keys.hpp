#pragma once
// Blending between two keys. Which way and how far two rotation keys lie apart depends on the keys
// alone, so a library works that out once per pair of neighbouring keys (`KeyArc`) and a frame
// only finishes the blend.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "src/animation/animator_lanes.hpp"
#include "src/animation/animator_math.hpp"

namespace brickfire::animator {

// The absolute dot product above which two rotations are blended linearly.
inline constexpr float nearly_parallel = 0.9999999f;

// How two rotations blend, worked out once: whether the second is negated first (the two point
// apart), and the angle between them.
struct KeyArc {
    float theta = 0.0f;  // when not linear
    float inverse_sin_theta = 0.0f;
    bool flip = false;
    bool linear = false;  // nearly equal: blended linearly, then normalized
    bool small = false;   // theta is at most 1/2, as between the keys of most clips
};

// Key i of n keys (n > 0), and the key after it; both stay at the last key past the end.
inline size_t key_at(uint64_t i, size_t n) { return i < n - 1 ? static_cast<size_t>(i) : n - 1; }
inline size_t key_after(uint64_t i, size_t n) { return i < n - 1 ? static_cast<size_t>(i) + 1 : n - 1; }

inline float dot4(const glm::quat& a, const glm::quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length4(const glm::quat& q) { return std::sqrt(dot4(q, q)); }

inline KeyArc key_arc(const glm::quat& a, const glm::quat& b) {
    KeyArc arc;
    float cosine = dot4(a, b);
    if (cosine < 0.0f) {
        arc.flip = true;
        cosine = -cosine;
    }
    arc.linear = cosine > nearly_parallel;
    if (!arc.linear) {
        arc.theta = fast_acos(cosine);
        arc.inverse_sin_theta = 1.0f / fast_sin(arc.theta);
        arc.small = arc.theta <= 0.5f;
    }
    return arc;
}

// The blend of a and b at t along their arc. The spherical blend is not renormalized, so keys that
// are not unit length give rotations that are not either.
inline glm::quat blend_keys(const glm::quat& from, const glm::quat& to, const KeyArc& arc, float t) {
    const Lanes a = lanes_of(from);
    const Lanes b = arc.flip ? -lanes_of(to) : lanes_of(to);
    if (arc.linear) {
        const Lanes blend = a * (1.0f - t) + b * t;
        return quat_of(blend / std::sqrt(dot_lanes(blend, blend)));
    }
    // Both angles at once: lane 0 before, lane 1 after.
    const Lanes angles = Lanes{1.0f - t, t, 0.0f, 0.0f} * arc.theta;
    Lanes sines;
    // theta is at most a quarter turn, so for t in [0, 1] both angles are at most theta.
    if (!(t >= 0.0f && t <= 1.0f)) {
        sines = Lanes{fast_sin(angles[0]), fast_sin(angles[1]), 0.0f, 0.0f};
    } else if (arc.small) {
        sines = fast_sin_small(angles);
    } else {
        sines = fast_sin_quarter(angles);
    }
    return quat_of(a * (sines[0] * arc.inverse_sin_theta) + b * (sines[1] * arc.inverse_sin_theta));
}

// Interpolates along the shorter arc (b is negated when the two point apart).
inline glm::quat qlerp(const glm::quat& a, const glm::quat& b, float t) { return blend_keys(a, b, key_arc(a, b), t); }

inline glm::vec3 vlerp(const glm::vec3& a, const glm::vec3& b, float t) { return a * (1.0f - t) + b * t; }

}  // namespace brickfire::animator
