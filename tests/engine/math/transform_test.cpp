/*
 * Checks the math behind Transform and GlobalTransform: quaternion component order and handedness,
 * local axes, aiming at a target, matrix building, composition, and splitting a matrix back into
 * parts. Expected values are either worked out by hand from quarter turns or reached by a second
 * route, such as moving a point through two transforms one after the other. Comparisons go through
 * the `expect_near` overloads and `expect_same_rotation`; exact equality is kept for values that
 * should come through unrounded.
 */
#include "engine/math/transform.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include "engine/math/quat.hpp"

namespace {

using engine::math::GlobalTransform;
using engine::math::quat_from_xyzw;
using engine::math::Transform;

// An absolute tolerance, not a relative one. Checks that chain several products or use larger
// numbers pass 1e-4 instead, because their rounding error grows with the values.
constexpr float kTolerance = 1e-5f;

void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation: q and -q turn every vector alike.
void expect_same_rotation(glm::quat actual, glm::quat expected) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and abs folds q and -q together. Both inputs must have unit length. Near 1 the cosine is
    // flat, so a tolerance of 1e-5 still accepts rotations about 0.009 radians apart.
    EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0f, kTolerance)
        << "actual " << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// glm matrices are indexed by column first, so a failure message reads "column,row".
void expect_near(const glm::mat4& actual, const glm::mat4& expected, float tolerance = kTolerance) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], tolerance) << column << "," << row;
        }
    }
}

TEST(QuatFromXyzw, ComponentsLandWhereTheirNamesSay) {
    // Four different values, so any swap shows. They do not form a unit quaternion, which is fine
    // because nothing is rotated here; glm's own constructor takes w first, the mix-up this guards
    // against.
    const glm::quat q = quat_from_xyzw(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_EQ(q.x, 0.1f);
    EXPECT_EQ(q.y, 0.2f);
    EXPECT_EQ(q.z, 0.3f);
    EXPECT_EQ(q.w, 0.9f);
    // glm keeps x, y, z, w in memory, the order data files use.
    const float* raw = &q.x;
    EXPECT_EQ(raw[0], 0.1f);
    EXPECT_EQ(raw[3], 0.9f);
}

TEST(QuatFromXyzw, QuarterTurnAboutYTurnsForwardToTheLeft) {
    // A quaternion holds the sine and cosine of half the angle. For a quarter turn both are those
    // of 45 degrees, sqrt(0.5).
    const float half = std::sqrt(0.5f);
    const glm::quat quarter_y = quat_from_xyzw(0.0f, half, 0.0f, half);
    expect_near(quarter_y * glm::vec3(0, 0, -1), glm::vec3(-1, 0, 0));
    expect_near(quarter_y * glm::vec3(1, 0, 0), glm::vec3(0, 0, -1));
}

// i * j = k is the Hamilton convention; the other one gives -k.
TEST(QuatFromXyzw, ProductIsHamilton) {
    const glm::quat i = quat_from_xyzw(1, 0, 0, 0);
    const glm::quat j = quat_from_xyzw(0, 1, 0, 0);
    const glm::quat k = i * j;
    EXPECT_EQ(k.x, 0.0f);
    EXPECT_EQ(k.y, 0.0f);
    EXPECT_EQ(k.z, 1.0f);
    EXPECT_EQ(k.w, 0.0f);
    // The product applies the right-hand rotation first.
    const float half = std::sqrt(0.5f);
    const glm::quat about_x = quat_from_xyzw(half, 0, 0, half);
    const glm::quat about_y = quat_from_xyzw(0, half, 0, half);
    expect_near((about_y * about_x) * glm::vec3(0, 1, 0), about_y * (about_x * glm::vec3(0, 1, 0)));
    // About X first, +Y goes to +Z; then about Y, +Z goes to +X. In the other order the turn about
    // Y would leave +Y alone and the result would be +Z, so this pins the order down.
    expect_near((about_y * about_x) * glm::vec3(0, 1, 0), glm::vec3(1, 0, 0));
}

TEST(Transform, AxesOfTheIdentityAndATurnedTransform) {
    const Transform identity;
    expect_near(identity.forward(), glm::vec3(0, 0, -1));
    expect_near(identity.right(), glm::vec3(1, 0, 0));
    expect_near(identity.up(), glm::vec3(0, 1, 0));

    Transform turned;
    // A positive quarter turn about Y takes -Z to -X and +X to -Z, and leaves +Y where it is.
    turned.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    turned.scale = glm::vec3(5.0f);  // axes stay unit length
    expect_near(turned.forward(), glm::vec3(-1, 0, 0));
    expect_near(turned.right(), glm::vec3(0, 0, -1));
    expect_near(turned.up(), glm::vec3(0, 1, 0));
}

// One aiming problem. `up` is only a hint: it may be parallel to the view or zero, and the result
// must still be a proper frame.
struct LookCase {
    glm::vec3 eye;
    glm::vec3 target;
    glm::vec3 up;
};

class LookingAt : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookingAt, ForwardPointsAtTheTargetWithAnOrthonormalFrame) {
    const LookCase& c = GetParam();
    Transform eye = Transform::from_translation(c.eye);
    // A non-uniform scale, so the test notices if aiming drops the scale or lets it leak into the
    // axes.
    eye.scale = glm::vec3(2.0f, 1.0f, 3.0f);
    const Transform looking = eye.looking_at(c.target, c.up);
    expect_near(looking.forward(), glm::normalize(c.target - c.eye));
    EXPECT_NEAR(glm::length(looking.rotation), 1.0f, kTolerance);
    EXPECT_NEAR(glm::dot(looking.right(), looking.forward()), 0.0f, kTolerance);
    EXPECT_NEAR(glm::dot(looking.up(), looking.forward()), 0.0f, kTolerance);
    // Up leans toward the requested up whenever that is not along the view.
    if (glm::length(glm::cross(c.target - c.eye, c.up)) > 1e-3f) {
        EXPECT_GT(glm::dot(looking.up(), c.up), 0.0f);
    }
    expect_near(looking.translation, c.eye);
    expect_near(looking.scale, eye.scale);
}

// Covers both ways along Z, a slanted view with the eye off the origin, a side view with Z up, and
// three useless hints: parallel, opposite and zero. Looking along +Z is a half turn, where w is
// close to 0 and conversions to a quaternion easily go wrong.
INSTANTIATE_TEST_SUITE_P(
    Directions, LookingAt,
    ::testing::Values(LookCase{{0, 0, 0}, {0, 0, -5}, {0, 1, 0}}, LookCase{{0, 0, 0}, {0, 0, 5}, {0, 1, 0}},
                      LookCase{{1, 2, 3}, {4, -2, 0}, {0, 1, 0}}, LookCase{{0, 0, 0}, {3, 0, 0}, {0, 0, 1}},
                      // Straight up or down along the up axis: the up hint is useless and replaced.
                      LookCase{{0, 0, 0}, {0, 10, 0}, {0, 1, 0}}, LookCase{{0, 5, 0}, {0, -5, 0}, {0, 1, 0}},
                      LookCase{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}));

// There is no direction to aim at, and normalizing a zero vector would give NaN. The rotation must
// come back untouched, hence the exact comparison. The parameterized cases are registered as
// Directions/LookingAt, so this plain test can share the name.
TEST(LookingAt, EyeAndTargetEqualKeepsTheRotation) {
    Transform eye = Transform::from_translation({1, 2, 3});
    eye.rotation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 1, 0)));
    const Transform same = eye.looking_at({1, 2, 3}, {0, 1, 0});
    EXPECT_EQ(same.rotation, eye.rotation);
}

TEST(LookingAt, FromTheSideMatchesAKnownRotation) {
    // Looking along +X from the origin with Y up is a quarter turn clockwise about Y.
    const Transform looking = Transform::identity().looking_to({1, 0, 0}, {0, 1, 0});
    expect_same_rotation(looking.rotation, glm::angleAxis(-glm::half_pi<float>(), glm::vec3(0, 1, 0)));
    expect_near(looking.right(), glm::vec3(0, 0, 1));
}

// The axis is normalized here because `angleAxis` expects unit length, so callers may write {1, 0,
// 1}. It must not be zero, even when the angle is.
Transform sample_transform(glm::vec3 translation, float angle, glm::vec3 axis, glm::vec3 scale) {
    Transform transform = Transform::from_translation(translation);
    transform.rotation = glm::angleAxis(angle, glm::normalize(axis));
    transform.scale = scale;
    return transform;
}

TEST(Transform, MatrixPointAndCompositionAgree) {
    // The parent's scale has to be uniform. A non-uniform one over a rotated child produces shear,
    // which a translation, rotation and scale cannot express, and the composed transform would
    // then differ from the matrix product.
    const Transform parent = sample_transform({1, 2, 3}, 0.8f, {0, 1, 0}, glm::vec3(2.0f));
    const Transform child = sample_transform({0, 1, -4}, -1.3f, {1, 0, 1}, {1.0f, 0.5f, 3.0f});
    const glm::vec3 point(0.25f, -2.0f, 7.0f);

    // Scale, then rotate, then translate.
    expect_near(child.transform_point(point), child.rotation * (child.scale * point) + child.translation);
    expect_near(glm::vec3(child.compute_matrix() * glm::vec4(point, 1)), child.transform_point(point), 1e-4f);
    // Uniform parent scale: composing transforms equals multiplying matrices.
    const Transform composed = parent.mul_transform(child);
    expect_near(composed.compute_matrix(), parent.compute_matrix() * child.compute_matrix(), 1e-4f);
    expect_near(composed.transform_point(point), parent.transform_point(child.transform_point(point)), 1e-4f);
}

TEST(Transform, ComputeMatrixColumnsAreScaledRotatedAxes) {
    // A quarter turn about Z takes X to Y and Y to -X. Scaled by 2, 3 and 4, the columns become
    // (0, 2, 0), (-3, 0, 0) and (0, 0, 4).
    const Transform transform = sample_transform({4, 5, 6}, glm::half_pi<float>(), {0, 0, 1}, {2, 3, 4});
    const glm::mat4 matrix = transform.compute_matrix();
    expect_near(glm::vec3(matrix[0]), glm::vec3(0, 2, 0));
    expect_near(glm::vec3(matrix[1]), glm::vec3(-3, 0, 0));
    expect_near(glm::vec3(matrix[2]), glm::vec3(0, 0, 4));
    EXPECT_EQ(matrix[3], glm::vec4(4, 5, 6, 1));
    // The bottom row of an affine matrix must be exactly 0, 0, 0, 1, or transformed points would
    // pick up a w other than 1.
    EXPECT_EQ(glm::vec4(matrix[0][3], matrix[1][3], matrix[2][3], matrix[3][3]), glm::vec4(0, 0, 0, 1));
}

class Decomposition : public ::testing::TestWithParam<Transform> {};

// Goes from parts to matrix and back. The rotation is compared up to sign because q and -q build
// the same matrix; the last check compares the rebuilt matrix itself.
TEST_P(Decomposition, RoundTripsThroughTheMatrix) {
    const Transform& original = GetParam();
    const GlobalTransform global = GlobalTransform::from(original);
    const Transform back = global.to_scale_rotation_translation();
    expect_near(back.translation, original.translation);
    expect_near(back.scale, original.scale, 1e-4f);
    expect_same_rotation(back.rotation, original.rotation);
    EXPECT_NEAR(glm::length(back.rotation), 1.0f, kTolerance);
    expect_near(back.compute_matrix(), global.matrix, 1e-4f);
}

// All scales here are non-zero, since a zero axis loses its direction and cannot round trip.
INSTANTIATE_TEST_SUITE_P(Transforms, Decomposition,
                         ::testing::Values(Transform{}, sample_transform({1, -2, 3}, 0.5f, {0, 1, 0}, {1, 1, 1}),
                                           sample_transform({0, 0, 0}, 2.0f, {1, 2, 3}, {2, 0.5f, 7}),
                                           sample_transform({10, 0, -3}, 3.1f, {0, 0, 1}, {0.01f, 100, 1}),
                                           sample_transform({0, 5, 0}, -1.2f, {1, 0, 0}, {3, 3, 3}),
                                           // A mirrored transform: the flip shows on the first axis.
                                           sample_transform({1, 1, 1}, 0.9f, {0, 1, 1}, {-2, 1, 4})));

TEST(Decomposition, MirrorOnAnotherAxisMovesToTheFirst) {
    const GlobalTransform global = GlobalTransform::from(sample_transform({}, 0.0f, {0, 1, 0}, {1, -2, 1}));
    const Transform back = global.to_scale_rotation_translation();
    // A matrix shows that there is a flip, not which axis had it. Flipping Y equals flipping X
    // followed by a half turn about Z, so scale (1, -2, 1) returns as (-1, 2, 1) and the rotation
    // takes up the difference.
    expect_near(back.scale, glm::vec3(-1, 2, 1));
    expect_near(back.compute_matrix(), global.matrix);
}

TEST(Decomposition, ZeroScaleGivesFiniteValues) {
    // Scaling X by 0 leaves a zero first column. Dividing it by its own length would be 0/0 and
    // spread NaN into the rotation.
    const GlobalTransform global = GlobalTransform::from(sample_transform({1, 2, 3}, 1.0f, {0, 1, 0}, {0, 1, 1}));
    const Transform back = global.to_scale_rotation_translation();
    expect_near(back.translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(back.scale.x, 0.0f);
    EXPECT_FALSE(std::isnan(back.rotation.w) || std::isnan(back.rotation.x));
}

TEST(GlobalTransform, ChildPlacementInverseAndPoints) {
    // Unlike the Transform composition test, the parent may be scaled unevenly here: a
    // GlobalTransform keeps the full matrix, so shear survives.
    const Transform parent = sample_transform({1, 2, 3}, 0.8f, {0, 1, 0}, {1, 2, 3});
    const Transform child = sample_transform({0, 1, -4}, -1.3f, {1, 0, 1}, {1.0f, 0.5f, 3.0f});
    const GlobalTransform parent_global = GlobalTransform::from(parent);
    const GlobalTransform child_global = parent_global.mul_transform(child);
    const glm::vec3 point(0.25f, -2.0f, 7.0f);

    expect_near(child_global.transform_point(point), parent.transform_point(child.transform_point(point)), 1e-4f);
    expect_near(child_global.translation(), parent.transform_point(child.translation));
    // Applying the inverse to a transformed point must return the start. This needs every scale
    // factor to be non-zero, as they are in both samples.
    expect_near(child_global.inverse().transform_point(child_global.transform_point(point)), point, 1e-4f);
    expect_near(parent_global.mul(parent_global.inverse()).matrix, glm::mat4(1.0f), 1e-5f);
}

}  // namespace
