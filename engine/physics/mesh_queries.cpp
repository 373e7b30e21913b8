#include "engine/physics/mesh_queries.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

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
    const TreeWalk tree(mesh.data->impl().walk);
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
    if (const auto* sphere = std::get_if<Sphere>(&shape))
        return RoundShape{{pose.position, pose.position}, sphere->radius};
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
    const TreeWalk tree(mesh.data->impl().walk);
    float limit = max_distance;
    std::optional<SweepContact> best;
    bool best_on_face = false;
    const glm::vec3 tree_grow = round.half_size / glm::abs(mesh.scale);
    tree.walk_ray(
        round.centre / mesh.scale, local_direction / mesh.scale, tree_grow, limit, [&](int index, float& reach) {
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
    const TreeWalk tree(mesh.data->impl().walk);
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
