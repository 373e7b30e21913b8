#include "engine/physics/interpolation.hpp"

#include <vector>

#include "tests/engine/physics/app_fixture.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;
using math::GlobalTransform;
using math::Transform;

// A kinematic body carried 1 m along +X by every fixed step, with a box collider child 1 m
// below it; records where each step found the body.
class Interpolation : public testing::PhysicsApp {
protected:
    Interpolation() {
        body = spawn_at({0, 0, 0});
        world().insert(body, RigidBody::Kinematic);
        world().insert(body, TransformInterpolation{});
        box = spawn_at({0, -1, 0}, body);
        world().insert(box, Collider{Cuboid{{0.25f, 0.25f, 0.25f}}});
        app.add_systems<app::FixedUpdate>(app::system("carry", [this](Sys& sys) {
            Transform& transform = *sys.world().get_mut<Transform>(body);
            seen_by_steps.push_back(transform.translation.x);
            transform.translation.x += 1.0f;
        }));
    }

    float drawn_x() { return world().get<GlobalTransform>(body)->translation().x; }
    float box_x() {
        for (float x = -2.0f; x <= 200.0f; x += 0.5f)
            if (hit_below(x, 0) == box) return x;
        return -1000.0f;
    }

    Entity body, box;
    std::vector<float> seen_by_steps;
    bool teleported = false;
};

TEST_F(Interpolation, DrawnPlacementBlendsByTheOverstepWhileStepsAndCollidersKeepTheTruth) {
    // Frames of 1.5 steps: one step with half a step left over, then two steps with none.
    frame(1.5 * testing::fixed_step);
    EXPECT_FLOAT_EQ(drawn_x(), 0.5f);
    EXPECT_FLOAT_EQ(box_x(), 1.0f) << "the collider is where the step left the body";
    EXPECT_FLOAT_EQ(world().get<GlobalTransform>(box)->translation().x, 0.5f) << "children are drawn blended";

    frame(1.5 * testing::fixed_step);  // two steps, none left over: drawn where the last one started
    EXPECT_FLOAT_EQ(drawn_x(), 2.0f);
    EXPECT_EQ(seen_by_steps, (std::vector<float>{0.0f, 1.0f, 2.0f})) << "steps never see a blended placement";

    frame(0.25 * testing::fixed_step);  // no step: a quarter into the next one
    EXPECT_FLOAT_EQ(drawn_x(), 2.25f);
    frame(0.5 * testing::fixed_step);
    EXPECT_FLOAT_EQ(drawn_x(), 2.75f);
    EXPECT_EQ(seen_by_steps.size(), 3u);
}

TEST_F(Interpolation, TeleportJumpsWithoutBlendingAndMovesTheCollider) {
    frame(1.5 * testing::fixed_step);
    ASSERT_FLOAT_EQ(drawn_x(), 0.5f);

    app.add_systems<app::Update>(app::system("teleport_once", [this](Sys& sys) {
        if (!teleported) teleport(sys.world(), body, Transform::from_translation({100, 0, 0}));
        teleported = true;
    }));
    frame(0.25 * testing::fixed_step);  // no fixed step in this frame
    EXPECT_FLOAT_EQ(drawn_x(), 100.0f);
    EXPECT_FLOAT_EQ(box_x(), 100.0f);

    frame(0.25 * testing::fixed_step);  // one step, nothing left over
    EXPECT_EQ(seen_by_steps.back(), 100.0f);
    EXPECT_FLOAT_EQ(drawn_x(), 100.0f);
    frame(0.5 * testing::fixed_step);
    EXPECT_FLOAT_EQ(drawn_x(), 100.5f) << "the old placement never comes back into the blend";
}

TEST_F(Interpolation, TeleportOfAnEntityWithoutInterpolationPlacesIt) {
    const Entity plain = spawn_at({0, 0, 0});
    EXPECT_TRUE(teleport(world(), plain, Transform::from_translation({4, 5, 6})));
    frame();
    EXPECT_EQ(world().get<GlobalTransform>(plain)->translation(), glm::vec3(4, 5, 6));
    world().despawn(plain);
    EXPECT_FALSE(teleport(world(), plain, Transform{}));
}

}  // namespace
}  // namespace engine::physics
