/*
 * Checks the wireframe drawn for colliders, first on its own and then through the app. The
 * parametrised half calls outline_collider on a turned, displaced shape and measures every segment
 * end from the shape's centre. The app half steps whole frames and takes the gizmo vertices out
 * after each one, so a frame is judged only by what it added itself.
 */
#include "engine/physics/debug_draw.hpp"

#include <cmath>
#include <utility>

#include "tests/engine/physics/app_fixture.hpp"
#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

struct OutlineCase {
    const char* name;
    Shape shape;
    // Counted in segments, while the gizmo list holds two vertices for each: the 12 edges of a
    // cuboid make 24 vertices.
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
    render::Gizmos gizmos;
    outline_collider(desc, gizmos);
    ASSERT_EQ(gizmos.vertices.size(), 2 * param.segments);
    for (const render::GizmoVertex& end : gizmos.vertices) {
        // Turning keeps lengths, so the distance from the pose's position can be held against the
        // unturned shape: half extents 1, 2, 2 put every corner at sqrt(1 + 4 + 4) = 3.
        const float distance = glm::length(end.position - desc.pose.position);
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

// The renderer's gizmos, emptied after every frame as the renderer does once it has drawn them.
class DebugDraw : public testing::PhysicsApp {
protected:
    DebugDraw() { world().init_resource<render::Gizmos>(); }
    std::vector<render::GizmoVertex> drawn_frame() {
        frame();
        return std::exchange(world().res_mut<render::Gizmos>().vertices, {});
    }
};

TEST_F(DebugDraw, OutlinesEveryColliderOnlyWhileEnabled) {
    world().insert(spawn_at({0, 0, 0}), Collider{Cuboid{}});
    const ecs::Entity zone = spawn_at({5, 0, 0});
    world().insert(zone, Collider{Cuboid{}});
    world().insert(zone, Sensor{});
    EXPECT_TRUE(drawn_frame().empty());

    world().res_mut<PhysicsDebugDraw>().enabled = true;
    // Two frames, because the list is emptied in between: the outlines must be added anew each
    // frame and must not pile up, 24 vertices per box both times.
    for (int i = 0; i < 2; ++i) {
        const auto lines = drawn_frame();
        ASSERT_EQ(lines.size(), 2 * 24u);
        EXPECT_NE(lines.front().color, lines.back().color) << "sensors are told apart";
    }

    world().res_mut<PhysicsDebugDraw>().enabled = false;
    EXPECT_TRUE(drawn_frame().empty());
}

}  // namespace
}  // namespace engine::physics
