#include "engine/physics/mesh_queries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/geometric.hpp>

#include "engine/base/fatal.hpp"

namespace engine::physics {
namespace {

// Node bounds are widened by this much (tree units) so that rounding in their decoding never
// drops a triangle that touches them.
constexpr float bounds_slack = 1e-4f;
// Deepest walk of a tree. Bullet splits every node near its middle, so even ten million
// triangles stay far below this.
constexpr std::size_t max_depth = 128;

// A mesh's tree, walked in the mesh's unscaled frame.
class Tree {
public:
    explicit Tree(const TriangleMeshData& data) : tree_(data.impl().walk) {}

    Triangle triangle(int leaf) const {
        const glm::vec3* corner = &tree_.corners[3 * static_cast<std::size_t>(leaf)];
        return {corner[0], corner[1], corner[2]};
    }

    // Visits the triangles in the nodes that the ray origin + t * direction (t from 0 to `limit`)
    // crosses once the nodes are grown by `grow`, nearest node first. `visit(triangle, limit)`
    // may shorten `limit`; nodes that start beyond it are skipped.
    template <typename Visit>
    void walk_ray(glm::vec3 origin, glm::vec3 direction, glm::vec3 grow, float& limit, Visit&& visit) const {
        glm::vec3 inverse;
        for (int i = 0; i < 3; ++i) inverse[i] = direction[i] == 0.0f ? 1e30f : 1.0f / direction[i];
        const Ray ray(origin, inverse, grow + bounds_slack);
        struct Pending {
            std::int32_t link;
            float enter;
        };
        std::array<Pending, max_depth> stack;
        std::size_t depth = 0;
        if (const float enter = ray.enter(tree_.root); enter <= limit) stack[depth++] = {tree_.root.link, enter};
        while (depth > 0) {
            const Pending next = stack[--depth];
            if (next.enter > limit) continue;
            if (next.link >= 0) {
                visit(next.link, limit);
                continue;
            }
            const TreeChildren& children = tree_.children[static_cast<std::size_t>(-next.link - 1)];
            Pending near{children.node[0].link, ray.enter(children.node[0])};
            Pending far{children.node[1].link, ray.enter(children.node[1])};
            if (far.enter < near.enter) std::swap(near, far);
            if (depth + 2 > stack.size()) fatal("physics: triangle tree deeper than its walk allows");
            if (far.enter <= limit) stack[depth++] = far;
            if (near.enter <= limit) stack[depth++] = near;
        }
    }

    // Visits the triangles in the nodes that meet the box from `low` to `high`.
    template <typename Visit>
    void walk_box(glm::vec3 low, glm::vec3 high, Visit&& visit) const {
        low -= bounds_slack;
        high += bounds_slack;
        const auto meets = [&](const TreeNode& node) {
            return glm::all(glm::lessThanEqual(node.low, high)) && glm::all(glm::lessThanEqual(low, node.high));
        };
        if (!meets(tree_.root)) return;
        std::array<std::int32_t, max_depth> stack;
        std::size_t depth = 0;
        stack[depth++] = tree_.root.link;
        while (depth > 0) {
            const std::int32_t link = stack[--depth];
            if (link >= 0) {
                visit(link);
                continue;
            }
            const TreeChildren& children = tree_.children[static_cast<std::size_t>(-link - 1)];
            if (depth + 2 > stack.size()) fatal("physics: triangle tree deeper than its walk allows");
            for (const TreeNode& child : children.node)
                if (meets(child)) stack[depth++] = child.link;
        }
    }

private:
#if defined(__SSE2__)
    // The slab test on all three axes at once: a node's bounds load as (x, y, z, payload) and
    // the fourth lane is masked to stand for the [0, infinity) range of the ray itself.
    struct Ray {
        Ray(glm::vec3 origin, glm::vec3 inverse, glm::vec3 grow)
            : low_offset(_mm_setr_ps(origin.x + grow.x, origin.y + grow.y, origin.z + grow.z, 0.0f)),
              high_offset(_mm_setr_ps(origin.x - grow.x, origin.y - grow.y, origin.z - grow.z, 0.0f)),
              inverse(_mm_setr_ps(inverse.x, inverse.y, inverse.z, 0.0f)) {}

        // Where the ray enters the grown node (0 when it starts inside), or infinity when it
        // misses it.
        [[gnu::always_inline]] float enter(const TreeNode& node) const {
            const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(&node.low.x), low_offset), inverse);
            const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(&node.high.x), high_offset), inverse);
            const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
            const __m128 near = _mm_and_ps(_mm_min_ps(t1, t2), xyz);
            const __m128 far = _mm_or_ps(_mm_and_ps(_mm_max_ps(t1, t2), xyz),
                                         _mm_andnot_ps(xyz, _mm_set1_ps(std::numeric_limits<float>::infinity())));
            __m128 enter = _mm_max_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(1, 0, 3, 2)));
            enter = _mm_max_ss(enter, _mm_shuffle_ps(enter, enter, _MM_SHUFFLE(2, 3, 0, 1)));
            __m128 leave = _mm_min_ps(far, _mm_shuffle_ps(far, far, _MM_SHUFFLE(1, 0, 3, 2)));
            leave = _mm_min_ss(leave, _mm_shuffle_ps(leave, leave, _MM_SHUFFLE(2, 3, 0, 1)));
            const float t_enter = _mm_cvtss_f32(enter);
            return _mm_cvtss_f32(leave) < t_enter ? std::numeric_limits<float>::infinity() : t_enter;
        }

        __m128 low_offset, high_offset, inverse;
    };
#else
    struct Ray {
        Ray(glm::vec3 origin_, glm::vec3 inverse_, glm::vec3 grow_) : origin(origin_), inverse(inverse_), grow(grow_) {}

        // Where the ray enters the grown node (0 when it starts inside), or infinity when it
        // misses it.
        float enter(const TreeNode& node) const {
            const glm::vec3 t1 = (node.low - grow - origin) * inverse;
            const glm::vec3 t2 = (node.high + grow - origin) * inverse;
            const glm::vec3 near = glm::min(t1, t2), far = glm::max(t1, t2);
            const float enter = std::max(std::max(near.x, near.y), std::max(near.z, 0.0f));
            const float leave = std::min(far.x, std::min(far.y, far.z));
            return leave < enter ? std::numeric_limits<float>::infinity() : enter;
        }

        glm::vec3 origin, inverse, grow;
    };
#endif

    const WalkTree& tree_;
};

// A mesh collider's frame: world = position + rotation * (scale * tree).
struct MeshFrame {
    const TriangleMesh& mesh;
    const Pose& pose;

    glm::vec3 to_local(glm::vec3 world) const { return glm::conjugate(pose.rotation) * (world - pose.position); }
    glm::vec3 local_vector(glm::vec3 world) const { return glm::conjugate(pose.rotation) * world; }
    glm::vec3 to_world(glm::vec3 local) const { return pose.position + pose.rotation * local; }
    Triangle scaled(const Triangle& t) const { return {t.a * mesh.scale, t.b * mesh.scale, t.c * mesh.scale}; }
};

// The round shape in the mesh's scaled local frame, with its half size along each axis.
struct LocalRound {
    Segment axis;
    float radius;
    glm::vec3 centre;
    glm::vec3 half_size;
};

LocalRound to_local(const MeshFrame& frame, const RoundShape& shape) {
    const Segment axis{frame.to_local(shape.axis.p), frame.to_local(shape.axis.q)};
    const glm::vec3 centre = 0.5f * (axis.p + axis.q);
    return {axis, shape.radius, centre, glm::abs(axis.q - centre) + glm::vec3(shape.radius)};
}

// A contact with one triangle of a mesh; `face` when its normal is the triangle's own (the
// closest point lies inside the triangle) rather than an edge's or a corner's.
struct TriangleContact {
    RoundContact contact;
    bool face = false;
};

// Sine of the angle under which a contact normal counts as the triangle's face normal.
constexpr float face_alignment = 1e-4f;
// Metres within which a contact point lies on another contact's plane.
constexpr float on_plane = 1e-4f;
// Metres of travel within which two sweep contacts count as simultaneous.
constexpr float sweep_tie = 1e-4f;

bool faces_along(const Triangle& triangle, glm::vec3 normal) {
    const glm::vec3 face = glm::cross(triangle.b - triangle.a, triangle.c - triangle.a);
    const float area = glm::length(face);
    return area > 0.0f && glm::length(glm::cross(face / area, normal)) < face_alignment;
}

// An edge or corner contact whose point lies on the plane of a face contact at least as close:
// the edge is inside a surface that continues flat (or bends away) there, and its slanted normal
// would make a smooth floor feel like a row of ridges.
bool triangulation_artefact(const TriangleContact& candidate, const std::vector<TriangleContact>& all) {
    if (candidate.face) return false;
    return std::any_of(all.begin(), all.end(), [&](const TriangleContact& other) {
        return other.face && other.contact.distance <= candidate.contact.distance &&
               std::abs(glm::dot(candidate.contact.point - other.contact.point, other.contact.normal)) <= on_plane;
    });
}

}  // namespace

std::optional<LocalRayHit> ray_mesh(const TriangleMesh& mesh, glm::vec3 origin, glm::vec3 direction, float max_t) {
    const Tree tree(*mesh.data);
    // The ray in the unscaled frame keeps its parameter: t is still the distance in metres.
    const glm::vec3 tree_origin = origin / mesh.scale, tree_direction = direction / mesh.scale;
    float limit = max_t;
    std::optional<int> nearest;
    tree.walk_ray(tree_origin, tree_direction, glm::vec3(0.0f), limit, [&](int index, float& reach) {
        if (auto t = ray_triangle(tree_origin, tree_direction, tree.triangle(index), reach)) {
            reach = *t;
            nearest = index;
        }
    });
    if (!nearest) return std::nullopt;
    const Triangle hit = tree.triangle(*nearest);
    // Normals take the inverse scale (the inverse transpose of a diagonal scale).
    glm::vec3 normal = glm::normalize(glm::cross(hit.b - hit.a, hit.c - hit.a) / mesh.scale);
    if (glm::dot(normal, direction) > 0.0f) normal = -normal;
    return LocalRayHit{limit, normal};
}

std::optional<RoundShape> round_shape(const ConvexShape& shape, const Pose& pose) {
    if (const auto* sphere = std::get_if<Sphere>(&shape)) return RoundShape{{pose.position, pose.position}, sphere->radius};
    if (const auto* capsule = std::get_if<Capsule>(&shape)) {
        const glm::vec3 half = glm::normalize(pose.rotation) * glm::vec3(0.0f, capsule->half_segment, 0.0f);
        return RoundShape{{pose.position - half, pose.position + half}, capsule->radius};
    }
    return std::nullopt;
}

std::optional<ShapeHit> sweep_mesh(const Slot& slot, ColliderHandle handle, const RoundShape& shape,
                                   glm::vec3 direction, float max_distance, float grazing) {
    const auto& mesh = std::get<TriangleMesh>(slot.desc.shape);
    const MeshFrame frame{mesh, slot.desc.pose};
    const LocalRound round = to_local(frame, shape);
    const glm::vec3 local_direction = frame.local_vector(direction);
    const Tree tree(*mesh.data);
    float limit = max_distance;
    std::optional<SweepContact> best;
    bool best_on_face = false;
    const glm::vec3 tree_grow = round.half_size / glm::abs(mesh.scale);
    tree.walk_ray(round.centre / mesh.scale, local_direction / mesh.scale, tree_grow, limit,
                  [&](int index, float& reach) {
                      const Triangle triangle = frame.scaled(tree.triangle(index));
                      auto hit = sweep_round_segment(round.axis, round.radius, local_direction, triangle, reach, grazing);
                      if (!hit) return;
                      // Contacts found within a tie of each other: a face beats the edge or corner
                      // of a neighbour, which only stands for the same flat surface.
                      const bool on_face = faces_along(triangle, hit->normal);
                      const bool tie = best && std::abs(hit->t - best->t) <= sweep_tie;
                      if (best && !(hit->t < best->t - sweep_tie || (tie && on_face && !best_on_face))) return;
                      best = hit;
                      best_on_face = on_face;
                      reach = std::min(max_distance, hit->t + sweep_tie);
                  });
    if (!best) return std::nullopt;
    return ShapeHit{slot.desc.user_id, best->t, slot.desc.pose.rotation * best->normal, frame.to_world(best->point),
                    handle};
}

void mesh_contacts(const Slot& slot, ColliderHandle handle, const RoundShape& shape, float max_distance,
                   std::vector<Contact>& out) {
    const auto& mesh = std::get<TriangleMesh>(slot.desc.shape);
    const MeshFrame frame{mesh, slot.desc.pose};
    const LocalRound round = to_local(frame, shape);
    const glm::vec3 reach = round.half_size + glm::vec3(std::max(max_distance, 0.0f));
    // The box in the unscaled frame: a negative scale swaps its sides.
    const glm::vec3 a = (round.centre - reach) / mesh.scale, b = (round.centre + reach) / mesh.scale;
    const Tree tree(*mesh.data);
    std::vector<TriangleContact> found;
    tree.walk_box(glm::min(a, b), glm::max(a, b), [&](int index) {
        const Triangle triangle = frame.scaled(tree.triangle(index));
        const RoundContact contact = round_contact(round.axis, round.radius, triangle);
        if (contact.distance > max_distance || contact.normal == glm::vec3(0.0f)) return;
        found.push_back({contact, faces_along(triangle, contact.normal)});
    });
    for (const TriangleContact& candidate : found) {
        if (triangulation_artefact(candidate, found)) continue;
        const RoundContact& contact = candidate.contact;
        out.push_back(Contact{slot.desc.user_id, contact.distance, slot.desc.pose.rotation * contact.normal,
                              frame.to_world(contact.point), handle});
    }
}

}  // namespace engine::physics
