#include "engine/physics/triangle_math.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

// Squared lengths under this count as a point (segments) or no area (triangles).
constexpr float degenerate = 1e-12f;
// Separations under this (metres) count as the segment passing through the triangle.
constexpr float crossing = 1e-6f;
// A sweep ends when the gap is this small (metres), or after this many refinements.
constexpr float sweep_tolerance = 2e-5f;
constexpr int sweep_rounds = 32;
// Gap closing speeds under this (per unit of travel) never close the gap.
constexpr float no_closing = 1e-7f;

struct SegmentPair {
    glm::vec3 first, second;
};

// The closest points of segments p1-q1 and p2-q2; either may be a point.
SegmentPair closest_segments(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2) {
    const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= degenerate && e <= degenerate) return {p1, p2};
    if (a <= degenerate) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= degenerate) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2), denominator = a * e - b * b;
            s = denominator > 0.0f ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return {p1 + d1 * s, p2 + d2 * t};
}

void keep_closer(ClosestPair& best, glm::vec3 on_segment, glm::vec3 on_triangle) {
    const float distance = glm::length(on_segment - on_triangle);
    if (distance < best.distance) best = {on_segment, on_triangle, distance};
}

}  // namespace

glm::vec3 closest_on_triangle(glm::vec3 point, const Triangle& triangle) {
    const glm::vec3 a = triangle.a, b = triangle.b, c = triangle.c;
    const glm::vec3 ab = b - a, ac = c - a, ap = point - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const glm::vec3 bp = point - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = point - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = va + vb + vc;
    if (!(std::abs(denominator) > 0.0f)) return a;  // no area: the corners stand for it
    return a + ab * (vb / denominator) + ac * (vc / denominator);
}

std::optional<float> ray_triangle(glm::vec3 origin, glm::vec3 direction, const Triangle& triangle, float max_t) {
    const glm::vec3 e1 = triangle.b - triangle.a, e2 = triangle.c - triangle.a;
    const glm::vec3 p = glm::cross(direction, e2);
    const float det = glm::dot(e1, p);
    if (!(std::abs(det) > 0.0f)) return std::nullopt;
    const float inverse = 1.0f / det;
    const glm::vec3 s = origin - triangle.a;
    const float u = glm::dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) return std::nullopt;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f) return std::nullopt;
    const float t = glm::dot(e2, q) * inverse;
    if (t < 0.0f || t > max_t) return std::nullopt;
    return t;
}

ClosestPair closest_segment_triangle(const Segment& segment, const Triangle& triangle) {
    const glm::vec3 along = segment.q - segment.p;
    if (glm::dot(along, along) > degenerate)
        if (auto t = ray_triangle(segment.p, along, triangle, 1.0f)) {
            const glm::vec3 point = segment.p + along * *t;
            return {point, point, 0.0f};
        }
    ClosestPair best{segment.p, closest_on_triangle(segment.p, triangle), 0.0f};
    best.distance = glm::length(best.on_segment - best.on_triangle);
    keep_closer(best, segment.q, closest_on_triangle(segment.q, triangle));
    const glm::vec3 corners[3] = {triangle.a, triangle.b, triangle.c};
    for (int i = 0; i < 3; ++i) {
        const SegmentPair pair = closest_segments(segment.p, segment.q, corners[i], corners[(i + 1) % 3]);
        keep_closer(best, pair.first, pair.second);
    }
    return best;
}

RoundContact round_contact(const Segment& segment, float radius, const Triangle& triangle) {
    const ClosestPair pair = closest_segment_triangle(segment, triangle);
    if (pair.distance > crossing)
        return {pair.distance - radius, (pair.on_segment - pair.on_triangle) / pair.distance, pair.on_triangle};
    const glm::vec3 face = glm::cross(triangle.b - triangle.a, triangle.c - triangle.a);
    const float area = glm::length(face);
    if (!(area * area > degenerate)) return {-radius, glm::vec3(0.0f), pair.on_triangle};
    glm::vec3 normal = face / area;
    if (glm::dot(0.5f * (segment.p + segment.q) - triangle.a, normal) < 0.0f) normal = -normal;
    // The end on the far side must come back through the plane, then a radius further.
    const float deepest = std::min(glm::dot(segment.p - triangle.a, normal), glm::dot(segment.q - triangle.a, normal));
    return {std::min(deepest, 0.0f) - radius, normal, pair.on_triangle};
}

std::optional<SweepContact> sweep_round_segment(const Segment& segment, float radius, glm::vec3 direction,
                                                const Triangle& triangle, float max_t, float grazing) {
    // The gap is a convex function of the travel, so each step to where its tangent reaches zero
    // stays short of the contact and the steps close in on it from below.
    float t = 0.0f;
    for (int round = 0; round < sweep_rounds; ++round) {
        const Segment moved{segment.p + direction * t, segment.q + direction * t};
        const RoundContact contact = round_contact(moved, radius, triangle);
        const float closing = -glm::dot(contact.normal, direction);
        if (contact.distance <= sweep_tolerance) {
            if (closing < grazing) return std::nullopt;
            return SweepContact{t, contact.normal, contact.point};
        }
        if (closing <= no_closing) return std::nullopt;
        t += contact.distance / closing;
        if (t > max_t) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace engine::physics
