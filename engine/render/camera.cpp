#include "engine/render/camera.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

float Exposure::multiplier() const {
    // Saturation-based exposure with the usual 1.2 lens and sensor factor.
    return 1.0f / (1.2f * std::exp2(ev100));
}

glm::mat4 projection_matrix(const PerspectiveProjection& projection) {
    const float aspect = projection.aspect > 0.0f ? projection.aspect : 1.0f;
    // Swapping near and far gives reversed Z, which spreads depth precision evenly.
    glm::mat4 m = glm::perspectiveRH_ZO(projection.fov_y, aspect, projection.far, projection.near);
    m[1][1] *= -1.0f;
    return m;
}

}  // namespace engine::render
