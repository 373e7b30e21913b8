#include "engine/math/transform.hpp"

#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

namespace engine::math {

namespace {

// Below this squared length a direction has no usable orientation.
constexpr float kDegenerateLengthSquared = 1e-12f;

// A rotation whose -Z axis is `forward` (unit length) and whose Y axis leans toward `up`.
glm::quat rotation_looking_to(glm::vec3 forward, glm::vec3 up) {
    glm::vec3 right = glm::cross(forward, up);
    if (glm::dot(right, right) < kDegenerateLengthSquared) {
        // `up` is parallel to the view direction (or zero): any perpendicular axis will do; pick
        // the world axis least aligned with the view so the cross product is well conditioned.
        const glm::vec3 a = glm::abs(forward);
        const glm::vec3 fallback = a.x <= a.y && a.x <= a.z ? glm::vec3(1, 0, 0)
                                   : a.y <= a.z             ? glm::vec3(0, 1, 0)
                                                            : glm::vec3(0, 0, 1);
        right = glm::cross(forward, fallback);
    }
    right = glm::normalize(right);
    const glm::vec3 true_up = glm::cross(right, forward);
    return glm::normalize(glm::quat_cast(glm::mat3(right, true_up, -forward)));
}

}  // namespace

Transform Transform::from_translation(glm::vec3 translation) {
    Transform transform;
    transform.translation = translation;
    return transform;
}

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up) const { return looking_to(target - translation, up); }

Transform Transform::looking_to(glm::vec3 direction, glm::vec3 up) const {
    Transform turned = *this;
    if (glm::dot(direction, direction) < kDegenerateLengthSquared) {
        return turned;
    }
    turned.rotation = rotation_looking_to(glm::normalize(direction), up);
    return turned;
}

Transform Transform::mul_transform(const Transform& child) const {
    Transform result;
    result.translation = transform_point(child.translation);
    result.rotation = rotation * child.rotation;
    result.scale = scale * child.scale;
    return result;
}

glm::vec3 Transform::transform_point(glm::vec3 point) const { return rotation * (scale * point) + translation; }

glm::mat4 Transform::compute_matrix() const {
    const glm::mat3 rotation_matrix = glm::mat3_cast(rotation);
    glm::mat4 matrix(1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        matrix[axis] = glm::vec4(rotation_matrix[axis] * scale[axis], 0.0f);
    }
    matrix[3] = glm::vec4(translation, 1.0f);
    return matrix;
}

Transform GlobalTransform::to_scale_rotation_translation() const {
    const glm::mat3 linear(matrix);
    Transform result;
    result.translation = translation();
    const float sign = glm::determinant(linear) < 0.0f ? -1.0f : 1.0f;
    result.scale = glm::vec3(sign * glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2]));
    if (result.scale.x == 0.0f || result.scale.y == 0.0f || result.scale.z == 0.0f) {
        return result;
    }
    const glm::mat3 rotation_matrix(linear[0] / result.scale.x, linear[1] / result.scale.y, linear[2] / result.scale.z);
    result.rotation = glm::normalize(glm::quat_cast(rotation_matrix));
    return result;
}

GlobalTransform GlobalTransform::inverse() const { return GlobalTransform{glm::affineInverse(matrix)}; }

}  // namespace engine::math
