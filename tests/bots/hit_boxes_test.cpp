// The hit boxes of a survival monster on the real collision world: their shapes, places, layers
// and parts, and what a ray finds through them.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plugin.hpp"
#include "src/bots/hit_boxes.hpp"
#include "src/bots/hit_parts.hpp"

namespace brickfire::bots {
namespace {

using engine::ecs::Entity;
using engine::math::Transform;

// Runs the real math and physics plugins, so the tests see the colliders as a shot's ray would.
// One monster is spawned per test and its parts are inspected through the child list.
class HitBoxes : public ::testing::Test {
protected:
    HitBoxes() {
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::physics", engine::physics::physics_plugin);
    }

    // A monster at `at` with `shape`; its hit-box children once the physics has them.
    std::vector<Entity> spawn(const HitBoxShape& shape, glm::vec3 at = glm::vec3(0.0f)) {
        const auto placed = Transform::from_translation(at);
        monster = app.world().spawn(placed, engine::math::GlobalTransform::from(placed),
                                    engine::physics::RigidBody::Kinematic, BotMarker{});
        // Commands only queue their work; the children do not exist until apply() has run.
        engine::ecs::Commands commands(app.world());
        // The monster is passed twice: the parts become its children and also name it as their
        // owner. The 4 is the layer that ray() filters on.
        spawn_bot_hitboxes(commands, monster, shape, monster, {4, engine::physics::all_layers});
        commands.apply();
        // Updates with a delta of 0 run the systems without advancing the clock, so the monster
        // stays where it was put.
        app.update_with_delta(0.0);
        app.update_with_delta(0.0);
        // A monster without children may have no Children component, which gives an empty list
        // instead of a null dereference.
        const auto* children = app.world().get<engine::ecs::Children>(monster);
        return children != nullptr ? children->entities : std::vector<Entity>{};
    }
    // The part must have a Collider, as the pointer is not checked. The reference points into the
    // component, so use it before changing the world.
    const engine::physics::Shape& shape_of(Entity part) {
        return app.world().get<engine::physics::Collider>(part)->shape;
    }
    // This is the place relative to the monster, not in the world.
    glm::vec3 place_of(Entity part) { return app.world().get<Transform>(part)->translation; }
    std::optional<engine::physics::SpatialRayHit> ray(glm::vec3 from, glm::vec3 direction) {
        engine::physics::SpatialFilter filter;
        // The same layer bit as in spawn(), so the ray meets the hit boxes.
        filter.mask = 4;
        return app.world().res<engine::physics::PhysicsWorld>().cast_ray(from, direction, 50.0f, true, filter);
    }

    engine::app::App app;
    Entity monster = Entity::none();
};

TEST_F(HitBoxes, WithoutNumbersAMonsterGetsOneStandingCapsuleAndNoHead) {
    const std::vector<Entity> parts = spawn({});
    ASSERT_EQ(parts.size(), 1u);
    const auto* capsule = std::get_if<engine::physics::Capsule>(&shape_of(parts[0]));
    ASSERT_NE(capsule, nullptr);
    // With its centre at height 1 the capsule reaches 0.5 + 0.45 = 0.95 up and down, from 0.05 to
    // 1.95.
    EXPECT_EQ(capsule->radius, 0.45f);
    EXPECT_EQ(capsule->half_segment, 0.5f);
    EXPECT_EQ(place_of(parts[0]), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(app.world().get<BotPart>(parts[0])->owner, monster);
    EXPECT_FALSE(app.world().has<BotHead>(parts[0]));
    EXPECT_EQ(*app.world().get<engine::physics::CollisionLayers>(parts[0]),
              (engine::physics::CollisionLayers{4, engine::physics::all_layers}));
}

TEST_F(HitBoxes, TheBodyBoxAndHeadSphereStandAtTheirCentresMirroredInX) {
    // The body's six numbers are centre and full size, so 1 x 2 x 1 becomes half extents of 0.5, 1
    // and 0.5. The head's four are centre and radius. The x of both centres changes sign. The body
    // comes first in the list, the head second.
    const std::vector<Entity> parts =
        spawn({std::array<float, 6>{0.2f, 1.0f, 0.0f, 1.0f, 2.0f, 1.0f}, std::array<float, 4>{0.1f, 2.2f, 0.3f, 0.25f}},
              {10.0f, 0.0f, 0.0f});
    ASSERT_EQ(parts.size(), 2u);
    const auto* body = std::get_if<engine::physics::Cuboid>(&shape_of(parts[0]));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->half_extents, glm::vec3(0.5f, 1.0f, 0.5f));
    EXPECT_EQ(place_of(parts[0]), glm::vec3(-0.2f, 1.0f, 0.0f));
    const auto* head = std::get_if<engine::physics::Sphere>(&shape_of(parts[1]));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->radius, 0.25f);
    EXPECT_EQ(place_of(parts[1]), glm::vec3(-0.1f, 2.2f, 0.3f));
    EXPECT_TRUE(app.world().has<BotHead>(parts[1]));
    // The children follow the monster: rays find them at its place.
    const auto through_head = ray({9.9f, 2.2f, 10.0f}, {0.0f, 0.0f, -1.0f});
    ASSERT_TRUE(through_head);
    EXPECT_EQ(through_head->entity, parts[1]);
    // The ray starts at z = 10 and the sphere's near side is at 0.3 + 0.25 = 0.55, which leaves
    // 9.45.
    EXPECT_NEAR(through_head->distance, 10.0f - 0.3f - 0.25f, 1e-3f);
    // x = 9.8 is the monster's 10 less the mirrored 0.2. At height 0.5 the ray passes well below
    // the head, whose lowest point is 1.95.
    const auto through_body = ray({9.8f, 0.5f, 10.0f}, {0.0f, 0.0f, -1.0f});
    ASSERT_TRUE(through_body);
    EXPECT_EQ(through_body->entity, parts[0]);
}

TEST_F(HitBoxes, AHeadWithoutABodyComesWithTheDefaultCapsule) {
    const std::vector<Entity> parts = spawn({std::nullopt, std::array<float, 4>{0.0f, 2.1f, 0.0f, 0.2f}});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<engine::physics::Capsule>(shape_of(parts[0])));
    EXPECT_TRUE(app.world().has<BotHead>(parts[1]));
}

}  // namespace
}  // namespace brickfire::bots
