#pragma once
// Private to the physics module: exact ray, distance and sweep tests of segments (capsule axes;
// a sphere's is a point) against single triangles, for queries against triangle meshes.
// Triangles are double-sided.

#include <optional>

#include <glm/vec3.hpp>

namespace engine::physics {

struct Triangle {
    glm::vec3 a, b, c;
};

struct Segment {
    glm::vec3 p, q;  // equal for a point
};

// The nearest point of `triangle` to `point`.
glm::vec3 closest_on_triangle(glm::vec3 point, const Triangle& triangle);

// The closest pair of points between a segment and a triangle.
struct ClosestPair {
    glm::vec3 on_segment{0.0f};
    glm::vec3 on_triangle{0.0f};
    float distance = 0.0f;
};
ClosestPair closest_segment_triangle(const Segment& segment, const Triangle& triangle);

// Where the ray `origin + t * direction` (any non-zero direction) crosses the triangle,
// 0 <= t <= max_t.
std::optional<float> ray_triangle(glm::vec3 origin, glm::vec3 direction, const Triangle& triangle, float max_t);

// A segment swept with a radius (a capsule, or a sphere for a point) near a triangle.
struct RoundContact {
    float distance = 0.0f;   // surface separation; negative while penetrating
    glm::vec3 normal{0.0f};  // unit, from the triangle toward the shape
    glm::vec3 point{0.0f};   // on the triangle
};

// The separation of the rounded segment from the triangle. A segment through the triangle is
// pushed out along the face normal, toward the side its middle is on.
RoundContact round_contact(const Segment& segment, float radius, const Triangle& triangle);

// The first contact of the rounded segment moving along the unit `direction` by up to `max_t`
// with the triangle. Contact means within `tolerance` of touching. Triangles the shape moves
// along or away from (normal . direction > -grazing at contact) give none; an overlap at the
// start is a hit at 0 when the motion goes deeper.
struct SweepContact {
    float t = 0.0f;
    glm::vec3 normal{0.0f};  // unit, from the triangle toward the shape
    glm::vec3 point{0.0f};   // on the triangle
};
std::optional<SweepContact> sweep_round_segment(const Segment& segment, float radius, glm::vec3 direction,
                                                const Triangle& triangle, float max_t, float grazing);

}  // namespace engine::physics
