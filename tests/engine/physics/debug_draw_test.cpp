#include "engine/physics/debug_draw.hpp"

#include <cmath>

#include "tests/engine/physics/app_fixture.hpp"
#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

struct OutlineCase {
    const char* name;
    Shape shape;
    std::size_t segments;
    float reach;  // every segment end lies on the shape's surface, this far from the centre at most
    float floor;  // and at least this far
};

class Outline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(Outline, SegmentsLieOnTheTurnedAndPlacedShape) {
    const OutlineCase& param = GetParam();
    ColliderDesc desc;
    desc.shape = param.shape;
    desc.pose = {{3, 4, 5}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)))};
    std::vector<DebugSegment> segments;
    outline_collider(desc, segments);
    ASSERT_EQ(segments.size(), param.segments);
    for (const DebugSegment& segment : segments)
        for (glm::vec3 end : {segment.from, segment.to}) {
            const float distance = glm::length(end - desc.pose.position);
            EXPECT_LE(distance, param.reach + 1e-4f);
            EXPECT_GE(distance, param.floor - 1e-4f);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Outline,
    ::testing::Values(OutlineCase{"cuboid", Cuboid{{1, 2, 2}}, 12, 3.0f, 3.0f},
                      OutlineCase{"sphere", Sphere{0.5f}, 48, 0.5f, 0.5f},
                      OutlineCase{"capsule", Capsule{0.5f, 1.0f}, 100, 1.5f, 0.5f},
                      OutlineCase{"scaled_mesh", TriangleMesh{testing::box_mesh({-1, -1, -1}, {1, 1, 1}), {2, 1, 2}},
                                  36, 3.0f, std::sqrt(6.0f)}),
    [](const auto& info) { return std::string(info.param.name); });

using DebugDraw = testing::PhysicsApp;

TEST_F(DebugDraw, OutlinesEveryColliderOnlyWhileEnabled) {
    world().insert(spawn_at({0, 0, 0}), Collider{Cuboid{}});
    const ecs::Entity zone = spawn_at({5, 0, 0});
    world().insert(zone, Collider{Cuboid{}});
    world().insert(zone, Sensor{});
    frame();
    EXPECT_TRUE(world().res<PhysicsDebugDraw>().segments.empty());

    world().res_mut<PhysicsDebugDraw>().enabled = true;
    frame();
    frame();  // refilled, not appended
    const auto& segments = world().res<PhysicsDebugDraw>().segments;
    ASSERT_EQ(segments.size(), 24u);
    EXPECT_NE(segments.front().color, segments.back().color) << "sensors are told apart";

    world().res_mut<PhysicsDebugDraw>().enabled = false;
    frame();
    EXPECT_TRUE(world().res<PhysicsDebugDraw>().segments.empty());
}

}  // namespace
}  // namespace engine::physics
