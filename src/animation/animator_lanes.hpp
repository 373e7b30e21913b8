#pragma once
// Four floats in one vector register for the per-bone loops: the x, y, z, w of a rotation, or two
// angles whose sines are wanted together. Every lane computes exactly what the same steps on
// single floats would; only the number of instructions changes.

#include <cstring>

#include <glm/gtc/quaternion.hpp>

#ifdef GLM_FORCE_QUAT_DATA_WXYZ
#error "the animator reads glm quaternions as x, y, z, w in memory"
#endif

namespace brickfire::animator {

using Lanes = float __attribute__((vector_size(16)));

inline Lanes lanes_of(const glm::quat& q) {
    static_assert(sizeof(glm::quat) == sizeof(Lanes));
    Lanes v;
    std::memcpy(&v, &q, sizeof v);
    return v;
}

inline glm::quat quat_of(Lanes v) {
    glm::quat q;
    std::memcpy(&q, &v, sizeof q);
    return q;
}

// x·x' + y·y' + z·z' + w·w', added in that order.
inline float dot_lanes(Lanes a, Lanes b) {
    const Lanes p = a * b;
    return p[0] + p[1] + p[2] + p[3];
}

}  // namespace brickfire::animator
