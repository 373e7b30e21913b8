/*
 * Checks how a capsule body moves against the world: standing, sliding along walls, stopping in
 * corners, stepping up, following slopes and platforms, and being pushed out of overlaps. The
 * Slide fixture keeps the position between steps and feeds it back into move_and_slide, while the
 * contacts are replaced on every step, so checks on `touched` speak of the last step only. The
 * wanted velocity is given anew each time, usually with -2 m/s downward to hold the body on the
 * ground. The Projection cases test the velocity arithmetic alone, with no world.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/move_and_slide.hpp"
#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

using testing::add;
using testing::solid;

constexpr float dt = 1.0f / 64.0f;
// Radius, then half the length of the straight part: 0.4 + 0.5 is the 0.9 from centre to sole.
const Capsule body{0.4f, 0.5f};  // 1.8 m tall: its centre rests 0.9 + skin above a floor
constexpr float rest_height = 0.91f;

// A capsule body walking over a mesh floor whose top is at y = 0 (what a map gives).
class Slide : public ::testing::Test {
protected:
    // The floor gets id 1, so the colliders added by the tests start at 2.
    void SetUp() override { add(world, solid(TriangleMesh{testing::box_mesh({-50, -1, -50}, {50, 0, 50})}, {}, 1)); }

    // One step; returns the projected velocity and records what was touched.
    glm::vec3 step(glm::vec3 velocity) {
        // Without this, a contact from an earlier step could satisfy a later check.
        touched.clear();
        SlideResult result = move_and_slide(world, body, {position}, velocity, dt, settings, {1},
                                            [&](const SlideContact& contact) { touched.push_back(contact); });
        position = result.position;
        return result.velocity;
    }

    void walk(glm::vec3 velocity, float seconds) {
        // The projected velocity is dropped, so the body pushes with full speed again in each
        // step. The cast cuts off a partial step: 0.6 s is 38.4 steps and runs 38.
        for (int i = 0; i < static_cast<int>(seconds / dt); ++i) step(velocity);
    }

    // The default cosine of 0.99 accepts normals within about 8 degrees.
    bool touched_normal(glm::vec3 normal, float cosine = 0.99f) const {
        for (const SlideContact& contact : touched)
            if (glm::dot(contact.normal, normal) > cosine) return true;
        return false;
    }

    CollisionWorld world;
    SlideSettings settings;
    glm::vec3 position{0.0f, rest_height, 0.0f};
    std::vector<SlideContact> touched;
};

TEST_F(Slide, StandsStillOnFlatGroundAndReportsIt) {
    // Unsupported, the body would sink 2 m in these 64 steps.
    for (int i = 0; i < 64; ++i) {
        glm::vec3 velocity = step({0, -2, 0});
        EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);
        ASSERT_TRUE(touched_normal({0, 1, 0}));
        EXPECT_EQ(touched.front().id, 1u);
    }
    EXPECT_NEAR(position.y, rest_height, 2e-3f);
    EXPECT_NEAR(position.x, 0.0f, 1e-5f);
}

TEST_F(Slide, StopsASkinBeforeAWall) {
    add(world, solid(Cuboid{{0.5f, 2, 5}}, {5, 2, 0}, 2));
    walk({7, -2, 0}, 2.0f);
    // The wall's near face is at 5 - 0.5 = 4.5; radius and skin come off that, giving about 4.09.
    // Free motion would have gone 14 m.
    EXPECT_NEAR(position.x, 4.5f - 0.4f - settings.skin, 3e-3f);
    EXPECT_NEAR(position.y, rest_height, 3e-3f);
    // One further step at rest, to see that floor and wall are both reported in the same step.
    glm::vec3 velocity = step({7, -2, 0});
    EXPECT_NEAR(velocity.x, 0.0f, 1e-3f);
    EXPECT_TRUE(touched_normal({-1, 0, 0}));
    EXPECT_TRUE(touched_normal({0, 1, 0}));
}

TEST_F(Slide, SlidesAlongACorridorWall) {
    add(world, solid(Cuboid{{40, 2, 0.5f}}, {0, 2, 1.5f}, 2));
    add(world, solid(Cuboid{{40, 2, 0.5f}}, {0, 2, -1.5f}, 3));
    walk({7, -2, 3}, 1.0f);
    // The walls' inner faces are at z = 1 and -1, so the body ends near 0.59 while still being
    // pushed at 3 m/s sideways.
    EXPECT_NEAR(position.z, 1.0f - 0.4f - settings.skin, 3e-3f);
    EXPECT_GT(position.x, 0.97f * 7.0f);  // the wall takes nothing from the motion along it
    EXPECT_NEAR(position.y, rest_height, 3e-3f);
}

TEST_F(Slide, ComesToRestInACornerWithoutJitter) {
    add(world, solid(Cuboid{{0.5f, 2, 5}}, {3.5f, 2, 0}, 2));
    add(world, solid(Cuboid{{5, 2, 0.5f}}, {0, 2, 3.5f}, 3));
    walk({7, -2, 7}, 1.5f);
    // Compared after 32 more steps of the same push: a body bouncing between the two walls would
    // drift or keep some velocity.
    const glm::vec3 settled = position;
    for (int i = 0; i < 32; ++i) {
        glm::vec3 velocity = step({7, -2, 7});
        EXPECT_LT(glm::length(velocity), 1e-3f);
    }
    EXPECT_LT(glm::length(position - settled), 1e-3f);
    // Both inner faces are at 3.0, so each axis settles near 2.59.
    EXPECT_NEAR(position.x, 3.0f - 0.4f - settings.skin, 5e-3f);
    EXPECT_NEAR(position.z, 3.0f - 0.4f - settings.skin, 5e-3f);
}

TEST_F(Slide, ComesToRestInAnAcuteCorner) {
    // Two walls meeting at 60 degrees in front of the body.
    const glm::quat left = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    const glm::quat right = glm::angleAxis(glm::radians(-30.0f), glm::vec3(0, 1, 0));
    add(world, solid(Cuboid{{0.25f, 2, 6}}, glm::vec3(4, 2, 0) + left * glm::vec3(0, 0, 5.5f), 2, left));
    add(world, solid(Cuboid{{0.25f, 2, 6}}, glm::vec3(4, 2, 0) + right * glm::vec3(0, 0, -5.5f), 3, right));
    walk({7, -2, 0.3f}, 3.0f);
    const glm::vec3 settled = position;
    walk({7, -2, 0.3f}, 0.5f);
    EXPECT_LT(glm::length(position - settled), 2e-3f);
    // The negative distance reports only overlaps deeper than 1 mm, so merely touching a wall does
    // not count.
    EXPECT_TRUE(world.contacts(body, {position}, -1e-3f, {}).empty()) << "ended inside a wall";
}

TEST_F(Slide, ClimbsALowStepOnItsEdgeButNotAHighOne) {
    // The edge at 0.2 meets the capsule's lower half sphere, whose centre is 0.41 above the floor.
    // The contact normal there leans upward and turns forward motion into a climb. The second
    // box's edge at 0.6 is above that centre, so its side is met with a level normal and gives no
    // lift.
    add(world, solid(TriangleMesh{testing::box_mesh({2, 0, -5}, {8, 0.2f, 5})}, {}, 2));
    add(world, solid(TriangleMesh{testing::box_mesh({10, 0, -5}, {12, 0.6f, 5})}, {}, 3));
    walk({7, -2, 0}, 0.6f);
    EXPECT_GT(position.x, 3.0f);
    EXPECT_NEAR(position.y, 0.2f + rest_height, 5e-3f);
    walk({7, -2, 0}, 1.5f);  // down off the low step, then blocked by the high one
    // Enough time for 10.5 m more, so only the high step can have stopped the body.
    EXPECT_NEAR(position.x, 10.0f - 0.4f - settings.skin, 5e-3f);
    EXPECT_NEAR(position.y, rest_height, 5e-3f);
}

TEST_F(Slide, FollowsASlopeDown) {
    // A 20 degree ramp going down toward +x from the floor's edge at x = 0.
    const float angle = glm::radians(20.0f);
    const glm::quat tilt = glm::angleAxis(-angle, glm::vec3(0, 0, 1));
    auto ramp = TriangleMeshData::build({{0, 0, -5}, {0, 0, 5}, {20, 0, 5}, {20, 0, -5}}, {0, 1, 2, 0, 2, 3}).value();
    // The flat floor from SetUp would hold the body at y = 0 while the ramp falls away below. It
    // goes first, when it is the only collider and front() can be nothing else.
    world.remove(world.colliders().front());
    add(world, solid(TriangleMesh{ramp}, {}, 2, tilt));
    const glm::vec3 normal = tilt * glm::vec3(0, 1, 0);
    // A point 0.5 m down the ramp, then radius and skin along the normal to the lower sphere's
    // centre, then 0.5 straight up to the capsule's centre, since the body stays upright on a
    // slope.
    position = tilt * glm::vec3(0.5f, 0, 0) + normal * (0.4f + settings.skin) + glm::vec3(0, 0.5f, 0);
    for (int i = 0; i < 96; ++i) {
        // At 3 m/s forward the ramp drops 3 * tan(20 degrees), about 1.1 m/s, so the 2 m/s
        // downward is enough to keep contact.
        step({3, -2, 0});
        ASSERT_TRUE(touched_normal(normal, 0.999f)) << "lost the ramp at step " << i;
        const glm::vec3 bottom = position - glm::vec3(0, 0.5f, 0);  // centre of the lower half sphere
        const float gap = glm::dot(bottom, normal) - 0.4f;          // the ramp's plane passes through the origin
        EXPECT_GT(gap, -1e-3f);
        EXPECT_LT(gap, 2.0f * settings.skin);
    }
    EXPECT_GT(position.x, 4.0f);
}

TEST_F(Slide, RidesAPlatformUpAndDown) {
    ColliderHandle platform = add(world, solid(Cuboid{{2, 0.25f, 2}}, {0, 0.25f, 0}, 2));
    // The platform's top is at 0.25 + 0.25 = 0.5, and the body starts at rest on it.
    position.y = 0.5f + rest_height;
    float top = 0.5f;
    for (int i = 0; i < 64; ++i) {  // rising 1 m/s: the push out keeps the body on top
        // One step raises the top by 1/64, about 0.016, which is more than the 0.01 skin. The
        // platform thus enters the body, which has to be pushed out before it moves.
        top += dt;
        ASSERT_TRUE(world.set_pose(platform, {{0, top - 0.25f, 0}}));
        step({0, -2, 0});
        EXPECT_NEAR(position.y - 0.9f, top, 2.0f * settings.skin);
    }
    for (int i = 0; i < 64; ++i) {  // sinking 1 m/s: the body follows by its own -2 m/s
        top -= dt;
        ASSERT_TRUE(world.set_pose(platform, {{0, top - 0.25f, 0}}));
        step({0, -2, 0});
        EXPECT_NEAR(position.y - 0.9f, top, 2.0f * settings.skin);
        EXPECT_TRUE(touched_normal({0, 1, 0}));
    }
}

TEST_F(Slide, PushesOutOfShallowOverlapsOnlyBelowTheRejection) {
    position = {0.3f, rest_height - 0.2f, -0.7f};
    // With no velocity, only the push out can move the body. It starts 0.19 deep and ends at 0.9,
    // touching the floor without the skin.
    step({0, 0, 0});
    EXPECT_NEAR(position.y, 0.9f, 1e-3f);
    EXPECT_TRUE(touched_normal({0, 1, 0}));

    position = {0.3f, 0.9f - 0.7f, -0.7f};  // deeper than the 0.5 m rejection: left where it is
    step({0, 0, 0});
    EXPECT_NEAR(position.y, 0.2f, 1e-5f);
    EXPECT_NEAR(position.x, 0.3f, 1e-5f);
}

struct ProjectionCase {
    const char* name;
    glm::vec3 velocity;
    // Unit normals of the touched surfaces, pointing away from them toward the body.
    std::vector<glm::vec3> planes;
    glm::vec3 expected;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, RemovesOnlyMotionIntoPlanes) {
    const ProjectionCase& c = GetParam();
    // Motion is taken out only where its dot product with a normal is negative, so the "leaving"
    // case comes back unchanged.
    const glm::vec3 got = project_velocity(c.velocity, c.planes);
    EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
}

// Component of a unit normal at 45 degrees.
const float r = std::sqrt(0.5f);
// In "v_crease", sliding along the second plane alone gives (0.25, 0, -0.25), which runs back into
// the first. Only motion along the line shared by both planes may remain; that line is the y axis,
// and the velocity has no y part, so the result is zero. In "crease" the shared line is z and its
// 1 survives. A plane that is not moved into, as in "second_plane_fine", changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Projection,
    ::testing::Values(ProjectionCase{"no_planes", {1, 2, 3}, {}, {1, 2, 3}},
                      ProjectionCase{"leaving", {1, 2, 3}, {{0, 1, 0}}, {1, 2, 3}},
                      ProjectionCase{"floor", {7, -2, 1}, {{0, 1, 0}}, {7, 0, 1}},
                      ProjectionCase{"crease", {1, -1, 1}, {{0, 1, 0}, {-1, 0, 0}}, {0, 0, 1}},
                      ProjectionCase{"v_crease", {1, 0, 0.5f}, {{-r, 0, r}, {-r, 0, -r}}, {0, 0, 0}},
                      ProjectionCase{"v_crease_up", {1, -1, 0}, {{-r, r, 0}, {0, 1, 0}}, {0, 0, 0}},
                      ProjectionCase{"corner", {1, -1, 1}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {0, 0, 0}},
                      ProjectionCase{"second_plane_fine", {1, -1, 0}, {{0, 1, 0}, {0, 0, 1}}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::physics
