#include "engine/render/frustum.hpp"

#include <cmath>

#include <glm/glm.hpp>

namespace engine::render {

Frustum Frustum::from_view_projection(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);  // rows of m as columns
    Frustum f;
    f.planes[0] = t[3] + t[0];  // left
    f.planes[1] = t[3] - t[0];  // right
    f.planes[2] = t[3] + t[1];  // top/bottom (Y is flipped, both are kept)
    f.planes[3] = t[3] - t[1];
    f.planes[4] = t[2];         // far: z >= 0 in reversed Z
    f.planes[5] = t[3] - t[2];  // near: z <= w
    for (glm::vec4& p : f.planes) {
        const float length = glm::length(glm::vec3(p));
        if (length > 0.0f) {
            p /= length;
        }
    }
    return f;
}

bool Frustum::intersects(const asset::Aabb& box) const {
    for (const glm::vec4& p : planes) {
        // The corner furthest along the plane normal.
        const glm::vec3 corner{p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                               p.z >= 0 ? box.max.z : box.min.z};
        if (glm::dot(glm::vec3(p), corner) + p.w < 0.0f) {
            return false;
        }
    }
    return true;
}

asset::Aabb transform_aabb(const asset::Aabb& local, const glm::mat4& model) {
    const glm::vec3 center = (local.min + local.max) * 0.5f;
    const glm::vec3 extent = (local.max - local.min) * 0.5f;
    const glm::vec3 world_center = glm::vec3(model * glm::vec4(center, 1.0f));
    glm::vec3 world_extent{0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        world_extent += glm::abs(glm::vec3(model[axis])) * extent[axis];
    }
    return {world_center - world_extent, world_center + world_extent};
}

}  // namespace engine::render
