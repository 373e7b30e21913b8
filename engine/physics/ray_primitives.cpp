/*
 * Finds where a ray enters and leaves a cuboid, sphere or capsule centred on the local origin. A
 * cuboid is the intersection of three slabs, a capsule the union of a cylinder and two spheres,
 * and `first_hit` turns the resulting stretch into a hit. Keeping both ends is what tells a start
 * inside from one outside. Directions must be unit, because the sphere's quadratic leaves out its
 * leading coefficient.
 */
#include "engine/physics/ray_primitives.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

constexpr float far_away = 1e30f;
// Compared with a direction component in `clip_slab` but with a squared one in
// `cylinder_interval`, where it means a sine of 1e-6 to the axis.
constexpr float parallel = 1e-12f;

// The stretch of the ray inside a convex part, with the normals where it enters and leaves.
struct Interval {
    float t_in = -far_away;
    float t_out = far_away;
    glm::vec3 n_in{0.0f};
    glm::vec3 n_out{0.0f};
    bool empty() const { return t_in > t_out; }
};

// Clipping only raises `t_in` and lowers `t_out`, so an interval that starts out empty stays
// empty.
const Interval no_interval{far_away, -far_away};

// Narrows `span` to the slab |p[axis]| <= half along `axis`.
void clip_slab(Interval& span, int axis, float half, glm::vec3 origin, glm::vec3 direction) {
    const float o = origin[axis], d = direction[axis];
    // A parallel ray never crosses the two faces and the divisions below would blow up; it is
    // inside for its whole length or not at all.
    if (std::abs(d) < parallel) {
        if (std::abs(o) > half) span = no_interval;
        return;
    }
    // With half = 1, o = 3 and d = -1 this gives 4 and 2, which the swap below puts in order.
    float t_near = (-half - o) / d, t_far = (half - o) / d;
    glm::vec3 outward(0.0f);
    outward[axis] = d > 0.0f ? 1.0f : -1.0f;  // the face the ray leaves through
    if (t_near > t_far) std::swap(t_near, t_far);
    if (t_near > span.t_in) span.t_in = t_near, span.n_in = -outward;
    if (t_far < span.t_out) span.t_out = t_far, span.n_out = outward;
}

Interval sphere_interval(glm::vec3 centre, float radius, glm::vec3 origin, glm::vec3 direction) {
    const glm::vec3 m = origin - centre;
    const float b = glm::dot(m, direction);
    const float c = glm::dot(m, m) - radius * radius;
    const float disc = b * b - c;
    // A tangent ray has disc = 0 and gives a stretch of zero length, which still counts as a hit.
    if (disc < 0.0f) return no_interval;
    const float root = std::sqrt(disc);
    Interval span{-b - root, -b + root};
    span.n_in = (m + span.t_in * direction) / radius;
    span.n_out = (m + span.t_out * direction) / radius;
    return span;
}

// The finite cylinder x² + z² <= r², |y| <= half_height.
Interval cylinder_interval(float radius, float half_height, glm::vec3 origin, glm::vec3 direction) {
    const float a = direction.x * direction.x + direction.z * direction.z;
    const float b = origin.x * direction.x + origin.z * direction.z;
    const float c = origin.x * origin.x + origin.z * origin.z - radius * radius;
    Interval span;
    // Along the axis the side is never crossed; inside the radius the span stays unbounded until
    // the slab clip gives it ends.
    if (a < parallel) {
        if (c > 0.0f) return no_interval;
    } else {
        const float disc = b * b - a * c;
        if (disc < 0.0f) return no_interval;
        const float root = std::sqrt(disc);
        span.t_in = (-b - root) / a;
        span.t_out = (-b + root) / a;
        const glm::vec3 p_in = origin + span.t_in * direction, p_out = origin + span.t_out * direction;
        span.n_in = glm::vec3(p_in.x, 0.0f, p_in.z) / radius;
        span.n_out = glm::vec3(p_out.x, 0.0f, p_out.z) / radius;
    }
    clip_slab(span, 1, half_height, origin, direction);
    return span;
}

// Union of overlapping intervals of one convex shape's parts.
Interval merge(const Interval& a, const Interval& b) {
    // Empty spans must be dropped first: {5, 3} widened by {6, 8} would turn into {5, 8}, a hit
    // that does not exist.
    if (a.empty()) return b;
    if (b.empty()) return a;
    Interval span = a;
    if (b.t_in < span.t_in) span.t_in = b.t_in, span.n_in = b.n_in;
    if (b.t_out > span.t_out) span.t_out = b.t_out, span.n_out = b.n_out;
    return span;
}

std::optional<LocalRayHit> first_hit(const Interval& span, float max_t, bool solid) {
    if (span.empty() || span.t_out < 0.0f) return std::nullopt;
    if (span.t_in >= 0.0f) {
        if (span.t_in > max_t) return std::nullopt;
        return LocalRayHit{span.t_in, glm::normalize(span.n_in)};
    }
    if (solid) return LocalRayHit{0.0f, glm::vec3(0.0f)};
    // A hollow shape is hit only where the ray leaves it, so an exit beyond `max_t` is a miss.
    if (span.t_out > max_t) return std::nullopt;
    // Seen from inside, the surface faces back toward the ray's origin.
    return LocalRayHit{span.t_out, -glm::normalize(span.n_out)};
}

}  // namespace

std::optional<LocalRayHit> ray_cuboid(const Cuboid& box, glm::vec3 origin, glm::vec3 direction, float max_t,
                                      bool solid) {
    Interval span;
    for (int axis = 0; axis < 3; ++axis) clip_slab(span, axis, box.half_extents[axis], origin, direction);
    return first_hit(span, max_t, solid);
}

std::optional<LocalRayHit> ray_sphere(const Sphere& sphere, glm::vec3 origin, glm::vec3 direction, float max_t,
                                      bool solid) {
    return first_hit(sphere_interval(glm::vec3(0.0f), sphere.radius, origin, direction), max_t, solid);
}

std::optional<LocalRayHit> ray_capsule(const Capsule& capsule, glm::vec3 origin, glm::vec3 direction, float max_t,
                                       bool solid) {
    const glm::vec3 top(0.0f, capsule.half_segment, 0.0f);
    // The flat ends of this cylinder lie inside the spheres, so the merges below replace their
    // normals with round ones.
    Interval span = cylinder_interval(capsule.radius, capsule.half_segment, origin, direction);
    span = merge(span, sphere_interval(top, capsule.radius, origin, direction));
    span = merge(span, sphere_interval(-top, capsule.radius, origin, direction));
    return first_hit(span, max_t, solid);
}

}  // namespace engine::physics
