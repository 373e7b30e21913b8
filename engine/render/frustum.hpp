#pragma once
// View frustum culling against world-space boxes.

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/asset/mesh.hpp"

namespace engine::render {

struct Frustum {
    // Planes as (normal, d) with the inside where dot(normal, p) + d >= 0.
    std::array<glm::vec4, 6> planes;

    // The frustum of a reversed-Z, Vulkan clip-space view-projection matrix.
    static Frustum from_view_projection(const glm::mat4& view_proj);
    // False only when the box is certainly outside.
    bool intersects(const asset::Aabb& box) const;
};

// The world box around `local` moved by the affine `model`.
asset::Aabb transform_aabb(const asset::Aabb& local, const glm::mat4& model);

}  // namespace engine::render
