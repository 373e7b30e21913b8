/*
 * Holds the triangle mesh code against the cuboid code by placing one box in two worlds, once in
 * each form, and asking both the same questions. Each case sweeps a round shape at the box,
 * compares the hits, then backs off a little and compares the contacts. A separate test walks a
 * capsule over a floor of many triangles, where inner edges must not disturb the motion.
 */
#include <gtest/gtest.h>

#include "engine/physics/move_and_slide.hpp"
#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

using testing::add;
using testing::solid;

// The same turned, non-uniformly scaled box twice: as a triangle mesh (swept and touched through
// the exact triangle tests) and as a cuboid (through Bullet's algorithms). They must agree.
const glm::quat turn = glm::angleAxis(0.4f, glm::normalize(glm::vec3(0.3f, 1, 0.2f)));
// The mesh takes the signed scale and the cuboid its absolute value, since half extents cannot be
// negative. The box is symmetric, so both fill the same space, but the mirrored axis reverses the
// winding of the mesh's triangles.
const glm::vec3 scale{1.5f, 0.5f, -2.0f};  // a mirrored axis too
const glm::vec3 centre{1, 2, 3};

struct SweepCase {
    const char* name;
    ConvexShape shape;
    // Must be outside the box and away from `toward`, as their difference is normalised into the
    // sweep direction.
    Pose start;
    glm::vec3 toward;  // the point the shape moves toward
};

class MeshAgainstCuboid : public ::testing::TestWithParam<SweepCase> {
protected:
    MeshAgainstCuboid() {
        add(mesh_world, solid(TriangleMesh{testing::box_mesh(glm::vec3(-1), glm::vec3(1)), scale}, centre, 1, turn));
        add(box_world, solid(Cuboid{glm::abs(scale)}, centre, 1, turn));
    }
    CollisionWorld mesh_world, box_world;
};

TEST_P(MeshAgainstCuboid, SweepsAndContactsAgree) {
    const SweepCase& c = GetParam();
    const glm::vec3 direction = glm::normalize(c.toward - c.start.position);
    auto mesh_hit = mesh_world.cast_shape(c.shape, c.start, direction, 20.0f, {});
    auto box_hit = box_world.cast_shape(c.shape, c.start, direction, 20.0f, {});
    ASSERT_TRUE(mesh_hit);
    ASSERT_TRUE(box_hit);
    EXPECT_NEAR(mesh_hit->distance, box_hit->distance, 5e-3f);
    // A cosine of 0.999 allows about 2.6 degrees between the normals.
    EXPECT_GT(glm::dot(mesh_hit->normal, box_hit->normal), 0.999f);
    EXPECT_LT(glm::length(mesh_hit->point - box_hit->point), 0.05f);

    // Just short of the contact, both see the surface at the same small separation.
    const Pose near{c.start.position + direction * (box_hit->distance - 0.02f), c.start.rotation};
    // Backing off by 0.02 leaves a gap of at most 0.02, less if the surface is met at a slant, so
    // it is within the 0.05 searched.
    auto mesh_contacts = mesh_world.contacts(c.shape, near, 0.05f, {});
    auto box_contacts = box_world.contacts(c.shape, near, 0.05f, {});
    ASSERT_FALSE(mesh_contacts.empty());
    ASSERT_FALSE(box_contacts.empty());
    // Starts above the search range of 0.05, so any contact replaces it. The mesh can report
    // several contacts and no order is assumed for them, hence the minimum.
    float nearest = 1.0f;
    for (const Contact& contact : mesh_contacts) nearest = std::min(nearest, contact.distance);
    EXPECT_NEAR(nearest, box_contacts.front().distance, 5e-3f);
}

const glm::quat tilted = glm::angleAxis(1.1f, glm::vec3(1, 0, 0));

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshAgainstCuboid,
    ::testing::Values(SweepCase{"sphere_from_above", Sphere{0.3f}, {{1.2f, 8, 2.9f}}, centre},
                      SweepCase{"sphere_from_the_side", Sphere{0.6f}, {{-6, 2.1f, 3.2f}}, centre},
                      SweepCase{"capsule_from_below", Capsule{0.25f, 0.5f}, {{0.8f, -5, 3}}, centre},
                      SweepCase{"tilted_capsule_from_behind", Capsule{0.3f, 0.8f}, {{1, 2.2f, 12}, tilted}, centre}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshSlide, WalksAcrossAFloorOfManyTrianglesWithoutCatchingOnTheirEdges) {
    CollisionWorld world;
    add(world, solid(TriangleMesh{testing::height_field(40, 0.5f, 0.0f)}, {}, 1));
    const Capsule body{0.4f, 0.5f};
    // 0.5 half length + 0.4 radius + 0.01 skin above the floor.
    glm::vec3 position{-8, 0.91f, -8};
    // 128 steps of 1/64 s are 2 s, so 5 and 4 m/s must carry the body 10 and 8 m. The slanting
    // course crosses the grid lines of both directions.
    for (int i = 0; i < 128; ++i) {
        SlideResult result = move_and_slide(world, body, {position}, {5, -2, 4}, 1.0f / 64.0f, {}, {});
        position = result.position;
        // The floor may take only the -2 m/s. A contact normal leaning from an inner edge would
        // show up here as lost x or z speed.
        ASSERT_NEAR(result.velocity.x, 5.0f, 1e-3f) << "step " << i;
        ASSERT_NEAR(result.velocity.z, 4.0f, 1e-3f) << "step " << i;
    }
    EXPECT_NEAR(position.x, -8 + 10.0f, 1e-2f);
    EXPECT_NEAR(position.z, -8 + 8.0f, 1e-2f);
    EXPECT_NEAR(position.y, 0.91f, 2e-3f);
}

}  // namespace
}  // namespace engine::physics
