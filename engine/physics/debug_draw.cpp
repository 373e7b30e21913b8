/*
 * Draws colliders as wireframes made of line segments. draw_colliders goes through the colliders
 * of the collision world, outline_collider picks a colour from the flags, and std::visit selects
 * the outline overload for the shape held. The overloads work in the collider's local frame; Pen
 * turns each end point into world space, so none of them deals with the pose.
 */
#include "engine/physics/debug_draw.hpp"

#include <array>

#include <glm/gtc/constants.hpp>

#include "engine/physics/physics_world.hpp"

namespace engine::physics {
namespace {

constexpr int circle_segments = 16;
const glm::vec4 solid_color{0.2f, 1.0f, 0.2f, 1.0f};
const glm::vec4 sensor_color{1.0f, 0.9f, 0.1f, 1.0f};
const glm::vec4 disabled_color{0.5f, 0.5f, 0.5f, 1.0f};

// Emits segments given in the collider's local frame.
struct Pen {
    // Held by reference, as is the gizmo sink, so a Pen must not outlive the description it was
    // made from.
    const Pose& pose;
    glm::vec4 color;
    render::Gizmos& gizmos;

    // Rotates, then translates. The pose applies no scale, so shapes must pass points already
    // scaled.
    void line(glm::vec3 a, glm::vec3 b) const {
        gizmos.line(pose.position + pose.rotation * a, pose.position + pose.rotation * b, color);
    }
    // An arc of `radius` around `centre` in the plane of the unit axes `u` and `v`, from angle
    // `from` over `sweep` radians.
    void arc(glm::vec3 centre, glm::vec3 u, glm::vec3 v, float radius, float from, float sweep) const {
        // Point i of the arc, with i running from 0 to circle_segments inclusive. A full turn
        // advances 22.5 degrees per step, a half turn 11.25.
        const auto at = [&](int i) {
            const float angle = from + sweep * static_cast<float>(i) / circle_segments;
            return centre + radius * (std::cos(angle) * u + std::sin(angle) * v);
        };
        for (int i = 0; i < circle_segments; ++i) line(at(i), at(i + 1));
    }
};

const glm::vec3 x_axis{1, 0, 0}, y_axis{0, 1, 0}, z_axis{0, 0, 1};
constexpr float full_turn = glm::two_pi<float>();
constexpr float half_turn = glm::pi<float>();

void outline(const Pen& pen, const Cuboid& box) {
    const glm::vec3 h = box.half_extents;
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: corner 5 (binary 101) is (h.x, -h.y,
    // h.z).
    const auto corner = [&](int i) { return glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z); };
    // An edge joins two corners that differ in one bit. Drawing it only from the corner with that
    // bit clear gives each of the 12 edges once.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) pen.line(corner(i), corner(i | bit));
}

void outline(const Pen& pen, const Sphere& sphere) {
    pen.arc({}, x_axis, y_axis, sphere.radius, 0.0f, full_turn);
    pen.arc({}, y_axis, z_axis, sphere.radius, 0.0f, full_turn);
    pen.arc({}, z_axis, x_axis, sphere.radius, 0.0f, full_turn);
}

void outline(const Pen& pen, const Capsule& capsule) {
    const float r = capsule.radius;
    const glm::vec3 top(0.0f, capsule.half_segment, 0.0f);
    pen.arc(top, x_axis, z_axis, r, 0.0f, full_turn);
    pen.arc(-top, x_axis, z_axis, r, 0.0f, full_turn);
    for (glm::vec3 side : {x_axis, -x_axis, z_axis, -z_axis}) pen.line(-top + r * side, top + r * side);
    // The caps are half circles that start on a side line, pass over the pole and end on the
    // opposite side line. The lower pair uses -y_axis to bulge downwards.
    pen.arc(top, x_axis, y_axis, r, 0.0f, half_turn);
    pen.arc(top, z_axis, y_axis, r, 0.0f, half_turn);
    pen.arc(-top, x_axis, -y_axis, r, 0.0f, half_turn);
    pen.arc(-top, z_axis, -y_axis, r, 0.0f, half_turn);
}

void outline(const Pen& pen, const TriangleMesh& mesh) {
    const auto vertices = mesh.data->vertices();
    const auto indices = mesh.data->indices();
    // Written as i + 2 < size because size - 2 would wrap around for an empty unsigned count. An
    // edge shared by two triangles is drawn twice.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::array<glm::vec3, 3> corner = {vertices[indices[i]] * mesh.scale,
                                                 vertices[indices[i + 1]] * mesh.scale,
                                                 vertices[indices[i + 2]] * mesh.scale};
        for (int edge = 0; edge < 3; ++edge) pen.line(corner[edge], corner[(edge + 1) % 3]);
    }
}

}  // namespace

void outline_collider(const ColliderDesc& desc, render::Gizmos& gizmos) {
    // Disabled wins over sensor: a disabled sensor is drawn grey.
    const glm::vec4 color = !desc.enabled ? disabled_color : desc.sensor ? sensor_color : solid_color;
    const Pen pen{desc.pose, color, gizmos};
    // Each shape type that desc.shape can hold needs an outline overload, or this call does not
    // compile.
    std::visit([&](const auto& shape) { outline(pen, shape); }, desc.shape);
}

void draw_colliders(Sys& sys) {
    const auto* draw = sys.resource<PhysicsDebugDraw>();
    // Leaves before PhysicsWorld is asked for, so that resource is needed only while drawing is
    // on.
    if (!draw || !draw->enabled || !sys.resource<render::Gizmos>()) return;
    render::Gizmos& gizmos = *sys.resource_mut<render::Gizmos>();
    const CollisionWorld& collisions = sys.res<PhysicsWorld>().world();
    for (ColliderHandle handle : collisions.colliders()) outline_collider(collisions.desc(handle), gizmos);
}

}  // namespace engine::physics
