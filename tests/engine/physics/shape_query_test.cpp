#include <gtest/gtest.h>

#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

using testing::add;
using testing::solid;

// A floor slab with its top at y = 0 and a 0.3 m step whose front face is at x = 2.
class ShapeQueries : public ::testing::Test {
protected:
    void SetUp() override {
        floor = add(world, solid(Cuboid{{20, 0.5f, 20}}, {0, -0.5f, 0}, 1));
        add(world, solid(TriangleMesh{testing::box_mesh({2, 0, -5}, {6, 0.3f, 5})}, {0, 0, 0}, 2));
    }
    CollisionWorld world;
    ColliderHandle floor;
};

TEST_F(ShapeQueries, CapsuleFallsOntoTheFloor) {
    auto hit = world.cast_shape(Capsule{0.4f, 0.5f}, {{-3, 3, 0}}, {0, -1, 0}, 10, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, 1u);
    EXPECT_NEAR(hit->distance, 2.1f, 2e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit->point.y, 0.0f, 5e-3f);
}

TEST_F(ShapeQueries, SphereMeetsTheStepEdgeWithTheEdgeNormal) {
    auto hit = world.cast_shape(Sphere{0.5f}, {{0, 0.5f, 0}}, {1, 0, 0}, 10, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, 2u);
    EXPECT_NEAR(hit->distance, 2.0f - std::sqrt(0.21f), 5e-3f);
    EXPECT_NEAR(hit->normal.x, -std::sqrt(0.21f) / 0.5f, 1e-2f);
    EXPECT_NEAR(hit->normal.y, 0.4f, 1e-2f);
}

TEST_F(ShapeQueries, FiltersDistanceAndRecedingSurfaces) {
    const std::uint64_t step[] = {2};
    const Pose start{{0, 0.25f, 0}};
    EXPECT_FALSE(world.cast_shape(Cuboid{{0.2f, 0.2f, 0.2f}}, start, {1, 0, 0}, 1.5f, {}));
    EXPECT_TRUE(world.cast_shape(Cuboid{{0.2f, 0.2f, 0.2f}}, start, {1, 0, 0}, 2.0f, {}));
    EXPECT_FALSE(world.cast_shape(Cuboid{{0.2f, 0.2f, 0.2f}}, start, {1, 0, 0}, 10, {1, step}));
    EXPECT_FALSE(world.cast_shape(Sphere{0.5f}, start, {1, 0, 0}, 10, {2}));
    // Resting on the floor and moving up or sideways: the floor does not stop the motion.
    EXPECT_FALSE(world.cast_shape(Sphere{0.5f}, {{-3, 0.5f, 0}}, {0, 1, 0}, 5, {1}));
    EXPECT_FALSE(world.cast_shape(Sphere{0.5f}, {{-3, 0.5f, 0}}, {-1, 0, 0}, 5, {1}));
    world.set_enabled(floor, false);
    EXPECT_FALSE(world.cast_shape(Sphere{0.5f}, {{-3, 3, 0}}, {0, -1, 0}, 10, {}));
}

TEST_F(ShapeQueries, ContactsReportSeparationAndPenetration) {
    auto deep = world.contacts(Sphere{1}, {{-3, 0.5f, 0}}, 0.0f, {});
    ASSERT_FALSE(deep.empty());
    EXPECT_EQ(deep[0].id, 1u);
    EXPECT_NEAR(deep[0].distance, -0.5f, 1e-3f);
    EXPECT_NEAR(deep[0].normal.y, 1.0f, 1e-3f);

    auto near = world.contacts(Sphere{1}, {{-3, 1.015f, 0}}, 0.02f, {});
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(near[0].distance, 0.015f, 1e-3f);
    EXPECT_TRUE(world.contacts(Sphere{1}, {{-3, 1.03f, 0}}, 0.02f, {}).empty());

    // Against the step mesh from the side: the face normal points back at the sphere.
    const std::uint64_t floor_id[] = {1};
    auto side = world.contacts(Sphere{0.5f}, {{1.49f, 0.15f, 0}}, 0.02f, {1, floor_id});
    ASSERT_FALSE(side.empty());
    for (const Contact& contact : side) {
        EXPECT_EQ(contact.id, 2u);
        EXPECT_NEAR(contact.distance, 0.01f, 1e-3f);
        EXPECT_NEAR(contact.normal.x, -1.0f, 1e-3f);
    }
}

// A moving body's capsule, a floor and a trigger volume on layer 2.
class Touching : public ::testing::Test {
protected:
    void SetUp() override {
        floor = add(world, solid(Cuboid{{20, 0.5f, 20}}, {0, -0.5f, 0}, 1));
        ColliderDesc trigger = solid(Cuboid{{1, 1, 1}}, {5, 1, 0}, 2);
        trigger.sensor = true;
        trigger.membership = 2;
        this->trigger = add(world, trigger);
        ColliderDesc body = solid(Capsule{0.4f, 0.5f}, {0, 0.91f, 0}, 3);
        body.membership = 8;
        body.body_id = 100;
        capsule = add(world, body);
    }

    void move_to(float x, float y = 0.91f) { ASSERT_TRUE(world.set_pose(capsule, {{x, y, 0}})); }

    CollisionWorld world;
    ColliderHandle floor, trigger, capsule;
};

TEST_F(Touching, StartAndStopFollowTheBody) {
    TouchChanges first = world.update_touching(0.02f);
    ASSERT_EQ(first.started.size(), 1u);  // resting 0.01 above the floor counts as touching
    EXPECT_EQ(first.started[0], (TouchPair{floor, capsule, 1, 3}));
    EXPECT_TRUE(first.stopped.empty());

    move_to(4.5f);
    TouchChanges entered = world.update_touching(0.02f);
    ASSERT_EQ(entered.started.size(), 1u);
    EXPECT_EQ(entered.started[0].b_id, 3u);
    EXPECT_EQ(entered.started[0].a_id, 2u);
    EXPECT_TRUE(entered.stopped.empty());
    EXPECT_EQ(world.touching().size(), 2u);

    move_to(4.6f);
    TouchChanges still = world.update_touching(0.02f);
    EXPECT_TRUE(still.started.empty() && still.stopped.empty());

    move_to(3.58f, 1.5f);  // 0.02 from the trigger and lifted off the floor
    TouchChanges left = world.update_touching(0.02f);
    EXPECT_TRUE(left.started.empty());
    EXPECT_EQ(left.stopped.size(), 2u);
    EXPECT_TRUE(world.touching().empty());
}

TEST_F(Touching, LayersBodiesAndRemovalDecidePairs) {
    move_to(4.5f);
    EXPECT_EQ(world.update_touching(0.02f).started.size(), 2u);

    world.set_layers(capsule, 8, 1);  // no longer interacts with the trigger's layer
    TouchChanges filtered = world.update_touching(0.02f);
    ASSERT_EQ(filtered.stopped.size(), 1u);
    EXPECT_EQ(filtered.stopped[0].a, trigger);

    world.set_user(floor, 1, 100);  // the floor joins the capsule's body: a body never touches itself
    EXPECT_EQ(world.update_touching(0.02f).stopped.size(), 1u);
    world.set_user(floor, 1, 0);
    EXPECT_EQ(world.update_touching(0.02f).started.size(), 1u);

    world.remove(floor);  // a removed collider's pair stops and still names both owners
    TouchChanges removed = world.update_touching(0.02f);
    ASSERT_EQ(removed.stopped.size(), 1u);
    EXPECT_EQ(removed.stopped[0].a_id, 1u);
    EXPECT_EQ(removed.stopped[0].b_id, 3u);
}

TEST_F(Touching, StaticCollidersNeverPairWithEachOther) {
    world.set_enabled(capsule, false);
    add(world, solid(Sphere{1}, {5, 1, 0}, 4));  // overlaps the trigger and the floor
    EXPECT_TRUE(world.update_touching(0.02f).started.empty());
}

}  // namespace
}  // namespace engine::physics
