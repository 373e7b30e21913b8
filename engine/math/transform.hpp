#pragma once
// Local and world placement of entities. Right-handed, Y up, -Z forward: an identity rotation
// looks down -Z with +X to the right.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine::math {

// An entity's placement relative to its parent (or the world when it has none).
// Applied to a point: scale first, then rotation, then translation.
struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static Transform identity() { return Transform{}; }
    static Transform from_translation(glm::vec3 translation);

    // This transform turned so that forward() points at `target` and up() lies in the plane of
    // forward and `up`. A target at the translation keeps the rotation; an `up` parallel to the
    // view direction is replaced by another axis, so the result is always a valid rotation.
    Transform looking_at(glm::vec3 target, glm::vec3 up) const;
    // The same turn, given the direction to look along instead of a point.
    Transform looking_to(glm::vec3 direction, glm::vec3 up) const;

    // Unit axes of the rotated frame (scale ignored).
    glm::vec3 forward() const { return rotation * glm::vec3(0.0f, 0.0f, -1.0f); }
    glm::vec3 right() const { return rotation * glm::vec3(1.0f, 0.0f, 0.0f); }
    glm::vec3 up() const { return rotation * glm::vec3(0.0f, 1.0f, 0.0f); }

    // `child` expressed in this transform's parent space (this * child). With a non-uniform scale
    // and a rotated child the exact result has shear, which a Transform cannot hold; use
    // GlobalTransform when that matters.
    Transform mul_transform(const Transform& child) const;
    glm::vec3 transform_point(glm::vec3 point) const;
    // translation * rotation * scale, as a column-major matrix.
    glm::mat4 compute_matrix() const;
};

// An entity's placement in the world: an affine matrix (bottom row 0, 0, 0, 1). Written by
// transform propagation; read it, do not set it, outside that.
struct GlobalTransform {
    glm::mat4 matrix{1.0f};

    static GlobalTransform from(const Transform& transform) { return GlobalTransform{transform.compute_matrix()}; }

    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    // Scale, rotation and translation whose product is this matrix (exact when it has no shear).
    // A negative determinant shows as a negative x scale; an axis of length zero gives an identity
    // rotation instead of dividing by zero.
    Transform to_scale_rotation_translation() const;
    glm::vec3 transform_point(glm::vec3 point) const { return glm::vec3(matrix * glm::vec4(point, 1.0f)); }
    // The world placement of a child with local transform `child`.
    GlobalTransform mul_transform(const Transform& child) const { return mul(GlobalTransform::from(child)); }
    GlobalTransform mul(const GlobalTransform& child) const { return GlobalTransform{matrix * child.matrix}; }
    // The inverse placement; the matrix must be invertible (no zero scale).
    GlobalTransform inverse() const;

    friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

}  // namespace engine::math
