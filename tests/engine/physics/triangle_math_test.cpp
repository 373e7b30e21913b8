/*
 * Checks the closest-point, sweep, contact and ray functions for single triangles. The
 * closest-point functions run on seeded random input, degenerate shapes included, and are held
 * against brute-force sampling: a sample can never be nearer than the true closest point, so the
 * result must not exceed the best sample. The remaining functions are compared with cases worked
 * out by hand, mostly against one large floor triangle. A rounded shape is given as a segment plus
 * a radius, and a segment of zero length stands for a sphere.
 */
#include "engine/physics/triangle_math.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

// Random triangles and segments in a 4 m box, some of them degenerate on purpose.
class RandomGeometry : public ::testing::Test {
protected:
    // Values in braces are evaluated left to right, so x, y and z take their numbers from the
    // generator in a fixed order.
    glm::vec3 point() { return {coordinate(rng), coordinate(rng), coordinate(rng)}; }
    // At i = 0 both conditions hold and the second one wins, leaving c at the midpoint of a and b.
    Triangle triangle(int i) {
        Triangle t{point(), point(), point()};
        if (i % 17 == 0) t.c = t.b;                 // a segment
        if (i % 23 == 0) t.c = 0.5f * (t.a + t.b);  // three points on a line
        return t;
    }
    // Some indices pair a point-like segment with a flattened triangle, such as 187 = 11 * 17 and
    // 253 = 11 * 23.
    Segment segment(int i) {
        Segment s{point(), point()};
        if (i % 11 == 0) s.q = s.p;  // a sphere's axis
        return s;
    }
    // Whether `p` lies on the triangle (within `tolerance` of its plane and inside its edges).
    static bool on_triangle(glm::vec3 p, const Triangle& t, float tolerance = 2e-4f) {
        // A point on the triangle is its own closest point, so the distance to that point is zero
        // up to rounding.
        return glm::length(closest_on_triangle(p, t) - p) <= tolerance;
    }
    // Walks a grid of weights in steps of 1/40, where i + j <= 40 keeps u + v <= 1 and so every
    // sample inside the triangle. The result can only be too large, which is why callers test with
    // an upper bound and not for equality.
    static float sampled_distance(glm::vec3 p, const Triangle& t) {
        float best = INFINITY;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; i + j <= 40; ++j) {
                const float u = i / 40.0f, v = j / 40.0f;
                best = std::min(best, glm::length(t.a + u * (t.b - t.a) + v * (t.c - t.a) - p));
            }
        return best;
    }

    // The fixed seed makes a failing index repeatable, and gtest builds a new fixture for each
    // test, so one test's draws do not shift another's.
    std::mt19937 rng{12345};
    std::uniform_real_distribution<float> coordinate{-2.0f, 2.0f};
};

TEST_F(RandomGeometry, ClosestPointOnTriangleIsOnItAndNoFartherThanAnySample) {
    for (int i = 0; i < 300; ++i) {
        const Triangle t = triangle(i);
        const glm::vec3 p = point();
        const glm::vec3 closest = closest_on_triangle(p, t);
        ASSERT_TRUE(on_triangle(closest, t)) << i;
        EXPECT_LE(glm::length(closest - p), sampled_distance(p, t) + 1e-4f) << i;
    }
}

TEST_F(RandomGeometry, SegmentTrianglePairIsRealAndNoFartherThanAnySample) {
    for (int i = 0; i < 300; ++i) {
        const Triangle t = triangle(i);
        const Segment s = segment(i);
        const ClosestPair pair = closest_segment_triangle(s, t);
        ASSERT_TRUE(on_triangle(pair.on_triangle, t)) << i;
        const glm::vec3 along = s.q - s.p;
        // Recovers where on_segment lies between p (0) and q (1). A zero-length segment would
        // divide 0 by 0, so it takes 0 instead.
        const float param =
            glm::dot(along, along) > 0.0f ? glm::dot(pair.on_segment - s.p, along) / glm::dot(along, along) : 0.0f;
        // Rebuilding the point from its parameter shows that it lies on the segment's line; the
        // two bounds after it keep it between the ends.
        EXPECT_LE(glm::length(s.p + param * along - pair.on_segment), 1e-4f) << i;
        EXPECT_GE(param, -1e-4f);
        EXPECT_LE(param, 1.0f + 1e-4f);
        EXPECT_NEAR(pair.distance, glm::length(pair.on_segment - pair.on_triangle), 1e-4f) << i;
        float sampled = INFINITY;
        for (int k = 0; k <= 200; ++k) {
            // Only the segment is sampled here; the triangle side uses closest_on_triangle, which
            // has its own test above.
            const glm::vec3 p = s.p + (k / 200.0f) * along;
            sampled = std::min(sampled, glm::length(closest_on_triangle(p, t) - p));
        }
        EXPECT_LE(pair.distance, sampled + 1e-4f) << i;
    }
}

// A floor triangle (y = 0, covering x, z in [-10, 10]) and a capsule standing on its own axis.
const Triangle floor_triangle{{-10, 0, -10}, {30, 0, -10}, {-10, 0, 30}};

struct SweepCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Segment axis;
    float radius;
    glm::vec3 direction;  // unit
    Triangle triangle;
    // Expected travel before contact, a distance because direction has unit length. Empty means no
    // hit, and normal is then not looked at.
    std::optional<float> t;
    glm::vec3 normal;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, FirstContactMatchesTheGeometry) {
    const SweepCase& c = GetParam();
    auto hit = sweep_round_segment(c.axis, c.radius, c.direction, c.triangle, 10.0f, 1e-4f);
    ASSERT_EQ(hit.has_value(), c.t.has_value());
    if (!hit) return;
    EXPECT_NEAR(hit->t, *c.t, 1e-4f);
    EXPECT_GT(glm::dot(hit->normal, c.normal), 0.9999f);
    // At a contact after some travel the shape touches the triangle: its separation is (nearly) zero.
    if (hit->t == 0.0f) return;
    // A hit at t = 0 may start out overlapping, as in the last case with its depth of 0.2, so only
    // later hits reach this check.
    const Segment moved{c.axis.p + c.direction * hit->t, c.axis.q + c.direction * hit->t};
    EXPECT_NEAR(round_contact(moved, c.radius, c.triangle).distance, 0.0f, 1e-4f);
}

// Makes (diagonal, -diagonal, 0) a unit vector.
const float diagonal = std::sqrt(0.5f);

// Expected travel is the gap along the motion. The falling capsule's lower end is at 1.5, less
// radius 0.5, giving 1. The angled sphere must drop 3 - 1 = 2 but sinks only about 0.707 per unit
// travelled, giving about 2.83. The lying capsule has 2 to the wall less 0.2, giving 1.8. Motion
// along or away from the face gives no hit even at a gap of 0.01 or 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sweep,
    ::testing::Values(
        SweepCase{
            "capsule_falls_on_face", {{0, 1.5f, 0}, {0, 2.5f, 0}}, 0.5f, {0, -1, 0}, floor_triangle, 1.0f, {0, 1, 0}},
        SweepCase{"sphere_falls_at_an_angle",
                  {{0, 3, 0}, {0, 3, 0}},
                  1.0f,
                  {diagonal, -diagonal, 0},
                  floor_triangle,
                  2.0f / diagonal,
                  {0, 1, 0}},
        SweepCase{"lying_capsule_meets_a_wall",
                  {{-1, 0.2f, -1}, {-1, 0.2f, 1}},
                  0.2f,
                  {1, 0, 0},
                  {{1, -1, -5}, {1, -1, 5}, {1, 1, 0}},
                  1.8f,
                  {-1, 0, 0}},
        SweepCase{"sphere_meets_a_corner",
                  {{0, 0, 0}, {0, 0, 0}},
                  0.5f,
                  {1, 0, 0},
                  {{2, 0, 0}, {3, 1, 0}, {3, -1, 0}},
                  1.5f,
                  {-1, 0, 0}},
        SweepCase{"gliding_along_the_face_is_no_hit",
                  {{0, 0.51f, 0}, {0, 1.5f, 0}},
                  0.5f,
                  {1, 0, 0},
                  floor_triangle,
                  std::nullopt,
                  {}},
        SweepCase{"leaving_the_face_is_no_hit",
                  {{0, 0.5f, 0}, {0, 1.5f, 0}},
                  0.5f,
                  {0, 1, 0},
                  floor_triangle,
                  std::nullopt,
                  {}},
        SweepCase{
            "passing_beside_is_no_hit", {{20, 3, 20}, {20, 3, 20}}, 1.0f, {1, 0, 0}, floor_triangle, std::nullopt, {}},
        SweepCase{"overlapping_and_going_deeper_hits_at_once",
                  {{0, 0.3f, 0}, {0, 1.3f, 0}},
                  0.5f,
                  {0, -1, 0},
                  floor_triangle,
                  0.0f,
                  {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundContact, SegmentThroughTheTriangleIsPushedOutOnItsMiddlesSide) {
    // The capsule's axis pierces the floor: 0.3 below it, 0.7 above.
    const RoundContact contact = round_contact({{0, -0.3f, 0}, {0, 0.7f, 0}}, 0.25f, floor_triangle);
    // The lower end must rise 0.3 to the plane and 0.25 more for the radius. The axis's middle, at
    // y = 0.2, decides that the way out is up.
    EXPECT_NEAR(contact.distance, -0.55f, 1e-5f);
    EXPECT_EQ(contact.normal, glm::vec3(0, 1, 0));
    const RoundContact below = round_contact({{0, -0.7f, 0}, {0, 0.3f, 0}}, 0.25f, floor_triangle);
    // Mirrored: the middle is at y = -0.2, so the normal turns down and the upper end sets the
    // same depth.
    EXPECT_EQ(below.normal, glm::vec3(0, -1, 0));
    EXPECT_NEAR(below.distance, -0.55f, 1e-5f);
}

TEST(RayTriangle, HitsBothSidesWithinReachOnly) {
    EXPECT_NEAR(*ray_triangle({1, 2, 1}, {0, -1, 0}, floor_triangle, 5.0f), 2.0f, 1e-6f);
    // The result counts in lengths of the direction vector: a height of 2 crossed with a step of 2
    // gives 1.
    EXPECT_NEAR(*ray_triangle({1, -2, 1}, {0, 2, 0}, floor_triangle, 5.0f), 1.0f, 1e-6f);
    EXPECT_FALSE(ray_triangle({1, 2, 1}, {0, -1, 0}, floor_triangle, 1.5f));
    // A ray parallel to the plane never meets it, however long its reach.
    EXPECT_FALSE(ray_triangle({1, 2, 1}, {1, 0, 0}, floor_triangle, 50.0f));
    // Here x + z is 50, beyond the long edge at 20.
    EXPECT_FALSE(ray_triangle({25, 2, 25}, {0, -1, 0}, floor_triangle, 5.0f));
}

}  // namespace
}  // namespace engine::physics
