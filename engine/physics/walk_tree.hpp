#pragma once
// Private to the physics module: a mesh's bounding-volume tree laid out for our own queries.
// The walks are bound by memory latency, so Bullet's binary tree is copied into nodes of four
// children whose bounds are tested together (one node, two cache lines, per step down), and the
// triangles' corners are copied in leaf order so that neighbouring leaves share cache lines.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/physics/triangle_math.hpp"

class btBvhTriangleMeshShape;

namespace engine::physics {

// Four children, their bounds by axis. A child link >= 0 is a leaf's triangle; a link < 0 is
// -(index of the child node + 1). Unused children have bounds far outside any world.
struct alignas(64) WalkNode {
    std::array<float, 4> low_x, low_y, low_z;
    std::array<float, 4> high_x, high_y, high_z;
    std::array<std::int32_t, 4> link;
};

struct WalkTree {
    std::vector<WalkNode> nodes;     // the root first
    std::vector<glm::vec3> corners;  // three per leaf triangle
};

// The walk layout of `tree`, built over `vertices` and `indices`.
WalkTree build_walk_tree(btBvhTriangleMeshShape& tree, std::span<const glm::vec3> vertices,
                         std::span<const std::uint32_t> indices);

// Walks of one tree in its own (unscaled) frame.
class TreeWalk {
public:
    explicit TreeWalk(const WalkTree& tree) : tree_(tree) {}

    Triangle triangle(std::int32_t leaf) const {
        const glm::vec3* corner = &tree_.corners[3 * static_cast<std::size_t>(leaf)];
        return {corner[0], corner[1], corner[2]};
    }

    // Visits the triangles in the nodes that the ray origin + t * direction (t from 0 to `limit`)
    // crosses once the nodes are grown by `grow`, nearest node first. `visit(triangle, limit)`
    // may shorten `limit`; nodes that start beyond it are skipped.
    template <typename Visit>
    void walk_ray(glm::vec3 origin, glm::vec3 direction, glm::vec3 grow, float& limit, Visit&& visit) const;

    // Visits the triangles in the nodes that meet the box from `low` to `high`.
    template <typename Visit>
    void walk_box(glm::vec3 low, glm::vec3 high, Visit&& visit) const;

private:
    struct Pending {
        std::int32_t link;
        float enter;
    };
    // Deepest pending list of a walk: Bullet splits every node near its middle, so even ten
    // million triangles stay far below this.
    static constexpr std::size_t max_pending = 256;

    // The children of `node` the ray enters before `limit`, nearest first; returns their count.
    int ray_children(const WalkNode& node, glm::vec3 origin, glm::vec3 inverse, glm::vec3 grow, float limit,
                     std::array<Pending, 4>& out) const;
    // The children of `node` that meet the box; returns their count.
    int box_children(const WalkNode& node, glm::vec3 low, glm::vec3 high, std::array<std::int32_t, 4>& out) const;
    static void check_room(std::size_t depth);

    const WalkTree& tree_;
};

template <typename Visit>
void TreeWalk::walk_ray(glm::vec3 origin, glm::vec3 direction, glm::vec3 grow, float& limit, Visit&& visit) const {
    glm::vec3 inverse;
    for (int i = 0; i < 3; ++i) inverse[i] = direction[i] == 0.0f ? 1e30f : 1.0f / direction[i];
    std::array<Pending, max_pending> stack;
    std::size_t depth = 0;
    stack[depth++] = {-1, 0.0f};
    std::array<Pending, 4> children;
    while (depth > 0) {
        const Pending next = stack[--depth];
        if (next.enter > limit) continue;
        if (next.link >= 0) {
            visit(next.link, limit);
            continue;
        }
        const int count =
            ray_children(tree_.nodes[static_cast<std::size_t>(-next.link - 1)], origin, inverse, grow, limit, children);
        check_room(depth + 4);
        for (int i = count - 1; i >= 0; --i) stack[depth++] = children[i];
    }
}

template <typename Visit>
void TreeWalk::walk_box(glm::vec3 low, glm::vec3 high, Visit&& visit) const {
    std::array<std::int32_t, max_pending> stack;
    std::size_t depth = 0;
    stack[depth++] = -1;
    std::array<std::int32_t, 4> children;
    while (depth > 0) {
        const std::int32_t link = stack[--depth];
        if (link >= 0) {
            visit(link);
            continue;
        }
        const int count = box_children(tree_.nodes[static_cast<std::size_t>(-link - 1)], low, high, children);
        check_room(depth + 4);
        for (int i = 0; i < count; ++i) stack[depth++] = children[i];
    }
}

}  // namespace engine::physics
