/*
 * Bullet's quantized binary tree is flattened into four-child nodes plus a corner list, and the
 * per-node tests that walks of that layout run are defined here. Building is one recursion: a
 * node's members are chosen two Bullet levels down, and each member's link is made by either
 * storing a leaf's corners or adding another node first. The walks start at node 0, so the root
 * has to be added before anything else. The ray and box tests exist as an SSE2 and a plain version
 * that must select the same children and obey the same ordering.
 */
#include "engine/physics/walk_tree.hpp"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/fatal.hpp"
#include "engine/physics/bullet_bridge.hpp"

namespace engine::physics {
namespace {

// Bounds are widened by this much (tree units) so that rounding in their decoding never drops
// a triangle that touches them.
constexpr float bounds_slack = 1e-4f;
// Where unused children sit: no ray or box of a world reaches them.
constexpr float nowhere = 1e30f;

// Copies Bullet's tree (depth first: a node's left child follows it, its right child follows
// the left child's subtree) into four-child nodes.
class Builder {
public:
    Builder(btBvhTriangleMeshShape& tree, std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices)
        : bvh_(*tree.getOptimizedBvh()), nodes_(bvh_.getQuantizedNodeArray()), vertices_(vertices), indices_(indices) {}

    WalkTree build() {
        // Half a node per triangle is only an estimate, which the vector may outgrow; corners need
        // one entry per index. 600 indices reserve 101 nodes and 600 corners.
        walk_.nodes.reserve(indices_.size() / 6 + 1);
        walk_.corners.reserve(indices_.size());
        Members root;
        // A tree of a single leaf still gets a node around it, because the walks begin with link
        // -1 and would otherwise find no node 0.
        if (nodes_[0].isLeafNode())
            root.add(0);
        else
            root = grandchildren(0);
        add_node(root);
        // A member is not moved implicitly on return. The move empties `walk_`, so a Builder is
        // good for one build.
        return std::move(walk_);
    }

private:
    // For an inner node the escape index is the number of nodes in its subtree, itself included; a
    // leaf counts as one.
    int subtree_size(int index) const { return nodes_[index].isLeafNode() ? 1 : nodes_[index].getEscapeIndex(); }

    // Up to four Bullet nodes that become the children of one node.
    struct Members {
        std::array<int, 4> index{};
        std::size_t count = 0;
        void add(int node) { index[count++] = node; }
    };

    // The children of an inner node, each inner one replaced by its own two children.
    Members grandchildren(int index) const {
        // If node 0's left child is inner node 1 with leaves 2 and 3, its subtree size is 3 and
        // the right child is node 4. With 4 a leaf, the members become 2, 3 and 4.
        const int left = index + 1, right = left + subtree_size(left);
        Members members;
        for (int child : {left, right}) {
            if (nodes_[child].isLeafNode()) {
                members.add(child);
                continue;
            }
            members.add(child + 1);
            members.add(child + 1 + subtree_size(child + 1));
        }
        return members;
    }

    // Adds the node holding `members` (Bullet node indices) and everything below; its index.
    std::size_t add_node(const Members& members) {
        // The slot is taken before the recursion so that a parent precedes its descendants and the
        // root lands at 0. The contents are gathered in a local because `link_of` can grow
        // `walk_.nodes` and invalidate references into it.
        const std::size_t slot = walk_.nodes.size();
        walk_.nodes.emplace_back();
        WalkNode node;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            glm::vec3 low(nowhere), high(nowhere);
            // Link 0 on an unused lane would read as triangle 0; only the far-away bounds keep a
            // walk from following it.
            std::int32_t link = 0;
            if (lane < members.count) {
                const btQuantizedBvhNode& member = nodes_[members.index[lane]];
                low = to_glm(bvh_.unQuantize(member.m_quantizedAabbMin)) - bounds_slack;
                high = to_glm(bvh_.unQuantize(member.m_quantizedAabbMax)) + bounds_slack;
                link = link_of(members.index[lane]);
            }
            node.low_x[lane] = low.x, node.low_y[lane] = low.y, node.low_z[lane] = low.z;
            node.high_x[lane] = high.x, node.high_y[lane] = high.y, node.high_z[lane] = high.z;
            node.link[lane] = link;
        }
        walk_.nodes[slot] = node;
        return slot;
    }

    // Recurses through `add_node` for an inner node. Child node 5 becomes link -6; the extra one
    // keeps node links negative, apart from leaf 0.
    std::int32_t link_of(int index) {
        const btQuantizedBvhNode& node = nodes_[index];
        if (!node.isLeafNode()) return -static_cast<std::int32_t>(add_node(grandchildren(index))) - 1;
        // The link is the leaf's place in `corners`, not the mesh's triangle number. Triangle 7
        // reads indices 21 to 23; if four leaves were stored before it, the list grows from 12 to
        // 15 corners and the link is 4.
        const std::size_t first = 3 * static_cast<std::size_t>(node.getTriangleIndex());
        for (std::size_t corner = 0; corner < 3; ++corner) walk_.corners.push_back(vertices_[indices_[first + corner]]);
        return static_cast<std::int32_t>(walk_.corners.size() / 3 - 1);
    }

    btQuantizedBvh& bvh_;
    QuantizedNodeArray& nodes_;
    std::span<const glm::vec3> vertices_;
    std::span<const std::uint32_t> indices_;
    WalkTree walk_;
};

}  // namespace

// The result holds copies of bounds and corners, so it doesn't refer to `tree` or the spans
// afterwards. The triangle numbers in the tree's leaves must match the order of `indices`.
WalkTree build_walk_tree(btBvhTriangleMeshShape& tree, std::span<const glm::vec3> vertices,
                         std::span<const std::uint32_t> indices) {
    return Builder(tree, vertices, indices).build();
}

// The walks ask with `depth + 4` before pushing, as one node adds at most four entries. At 252
// pending entries the request is 256 and still fits.
void TreeWalk::check_room(std::size_t depth) {
    if (depth > max_pending) fatal("physics: triangle tree deeper than its walk allows");
}

#if defined(__SSE2__)

int TreeWalk::ray_children(const WalkNode& node, glm::vec3 origin, glm::vec3 inverse, glm::vec3 grow, float limit,
                           std::array<Pending, 4>& out) const {
    // The slab test of the four children at once, one axis after the other.
    const auto slab = [&](const float* low, const float* high, int axis, __m128& near, __m128& far) {
        const __m128 inv = _mm_set1_ps(inverse[axis]);
        // Growing the box is done by shifting the origin: low 2, high 3, origin 0 and grow 0.5
        // along direction 1 give entry 1.5 and exit 3.5. The aligned loads rely on WalkNode's
        // alignment and its 16-byte arrays.
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(low), _mm_set1_ps(origin[axis] + grow[axis])), inv);
        const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(high), _mm_set1_ps(origin[axis] - grow[axis])), inv);
        // A negative direction swaps which face is met first, hence the min and max. Across the
        // axes the latest entry and the earliest exit remain.
        near = _mm_max_ps(near, _mm_min_ps(t1, t2));
        far = _mm_min_ps(far, _mm_max_ps(t1, t2));
    };
    // Starting at 0 and `limit` rejects boxes wholly behind the origin or beyond the limit; an
    // origin inside a box enters at 0.
    __m128 near = _mm_setzero_ps(), far = _mm_set1_ps(limit);
    slab(node.low_x.data(), node.high_x.data(), 0, near, far);
    slab(node.low_y.data(), node.high_y.data(), 1, near, far);
    slab(node.low_z.data(), node.high_z.data(), 2, near, far);
    const int hits = _mm_movemask_ps(_mm_cmple_ps(near, far));
    alignas(16) float enter[4];
    _mm_store_ps(enter, near);
    int count = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if (!(hits & (1 << lane))) continue;
        // Insertion by entry distance: at most four.
        int at = count++;
        // Entries 5, 2, 3 end up as 2, 3, 5, and equal ones keep lane order. `walk_ray` pushes
        // them in reverse so that the nearest is popped first.
        for (; at > 0 && out[at - 1].enter > enter[lane]; --at) out[at] = out[at - 1];
        out[at] = {node.link[lane], enter[lane]};
    }
    return count;
}

int TreeWalk::box_children(const WalkNode& node, glm::vec3 low, glm::vec3 high,
                           std::array<std::int32_t, 4>& out) const {
    const auto axis = [](const float* node_low, const float* node_high, float query_low, float query_high) {
        // Both comparisons include equality, so boxes that merely touch, and flat ones, still
        // meet.
        return _mm_and_ps(_mm_cmple_ps(_mm_load_ps(node_low), _mm_set1_ps(query_high)),
                          _mm_cmple_ps(_mm_set1_ps(query_low), _mm_load_ps(node_high)));
    };
    const __m128 meets = _mm_and_ps(_mm_and_ps(axis(node.low_x.data(), node.high_x.data(), low.x, high.x),
                                               axis(node.low_y.data(), node.high_y.data(), low.y, high.y)),
                                    axis(node.low_z.data(), node.high_z.data(), low.z, high.z));
    const int mask = _mm_movemask_ps(meets);
    int count = 0;
    for (int lane = 0; lane < 4; ++lane)
        if (mask & (1 << lane)) out[count++] = node.link[lane];
    return count;
}

#else

int TreeWalk::ray_children(const WalkNode& node, glm::vec3 origin, glm::vec3 inverse, glm::vec3 grow, float limit,
                           std::array<Pending, 4>& out) const {
    // Pointers to the per-axis arrays let one loop cover x, y and z.
    const std::array<float, 4>* lows[3] = {&node.low_x, &node.low_y, &node.low_z};
    const std::array<float, 4>* highs[3] = {&node.high_x, &node.high_y, &node.high_z};
    int count = 0;
    for (int lane = 0; lane < 4; ++lane) {
        float near = 0.0f, far = limit;
        for (int axis = 0; axis < 3; ++axis) {
            const float t1 = ((*lows[axis])[lane] - (origin[axis] + grow[axis])) * inverse[axis];
            const float t2 = ((*highs[axis])[lane] - (origin[axis] - grow[axis])) * inverse[axis];
            near = std::max(near, std::min(t1, t2));
            far = std::min(far, std::max(t1, t2));
        }
        if (!(near <= far)) continue;
        int at = count++;
        for (; at > 0 && out[at - 1].enter > near; --at) out[at] = out[at - 1];
        out[at] = {node.link[lane], near};
    }
    return count;
}

int TreeWalk::box_children(const WalkNode& node, glm::vec3 low, glm::vec3 high,
                           std::array<std::int32_t, 4>& out) const {
    int count = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const bool meets = node.low_x[lane] <= high.x && low.x <= node.high_x[lane] && node.low_y[lane] <= high.y &&
                           low.y <= node.high_y[lane] && node.low_z[lane] <= high.z && low.z <= node.high_z[lane];
        if (meets) out[count++] = node.link[lane];
    }
    return count;
}

#endif

}  // namespace engine::physics
