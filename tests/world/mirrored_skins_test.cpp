// The winding fix of skinned meshes with a mirrored skeleton.

#include "src/world/mirrored_skins.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/shapes.hpp"
#include "engine/scene/components.hpp"
#include "src/core/scene.hpp"

namespace brickfire::mirrored_skins {
namespace {

using engine::asset::Handle;
using engine::asset::Mesh;
using engine::ecs::Entity;
using engine::math::Transform;

// Swapping two corners reverses a triangle's facing: 3, 4, 5 becomes 3, 5, 4. Indices left over
// after the last full triangle keep their place, like the 6 here.
TEST(FlipWinding, SwapsTheLastTwoOfEveryCompleteTriangle) {
    Mesh narrow = engine::render::rectangle(1, 1);
    narrow.indices = std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::get<std::vector<uint16_t>>(flip_winding(narrow).indices),
              (std::vector<uint16_t>{0, 2, 1, 3, 5, 4, 6}));
    Mesh wide = narrow;
    // The 32-bit list must keep its width, since std::get throws if the variant holds another
    // type. The incomplete pair 10, 11 stays as it is.
    wide.indices = std::vector<uint32_t>{7, 8, 9, 10, 11};
    const Mesh flipped = flip_winding(wide);
    EXPECT_EQ(std::get<std::vector<uint32_t>>(flipped.indices), (std::vector<uint32_t>{7, 9, 8, 10, 11}));
    EXPECT_EQ(flipped.positions, wide.positions);
    EXPECT_EQ(flipped.uv0, wide.uv0);
    Mesh plain = narrow;
    // A mesh without an index list comes back without one; no list is made up for it.
    plain.indices = std::monostate{};
    EXPECT_TRUE(std::holds_alternative<std::monostate>(flip_winding(plain).indices));
}

class MirroredSkins : public ::testing::Test {
protected:
    MirroredSkins() {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({".", 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        add_mirrored_skin_systems(app.world());
        // Ordered after transform propagation, so the skin check sees the global matrices of the
        // same frame. Otherwise a changed joint scale would show up a frame late and the
        // single-frame checks below would fail.
        app.add_systems<engine::app::PostUpdate>(
            BKFR_SYSTEM(scene::run_scene_post_update).after(engine::math::TransformSystems{}));
        // The messages about mirrored skins are logged at debug level and would not reach the
        // capture at info.
        engine::log::set_level(engine::log::Level::debug);
    }
    // The level is shared by the whole process, so it is put back for the tests that follow.
    ~MirroredSkins() override { engine::log::set_level(engine::log::Level::info); }

    engine::ecs::World& world() { return app.world(); }
    engine::asset::Assets<Mesh>& meshes() { return world().res_mut<engine::asset::Assets<Mesh>>(); }
    void frame() { app.update_with_delta(1.0 / 60.0); }

    // A skinned mesh entity whose one joint has scale `joint_scale`.
    Entity skinned(glm::vec3 joint_scale, glm::vec3 own_scale = glm::vec3(1)) {
        // Also stores the joint and the unflipped mesh in the fixture; a second call overwrites
        // both.
        Transform joint_placed;
        joint_placed.scale = joint_scale;
        joint = world().spawn(joint_placed, engine::math::GlobalTransform{});
        Mesh mesh = engine::render::rectangle(1, 1);
        source = meshes().add(mesh);
        Transform own;
        own.scale = own_scale;
        // One identity bind matrix for the one joint, so the signs of the two scales alone decide
        // whether the skin is mirrored.
        auto bind = std::make_shared<const std::vector<glm::mat4>>(1, glm::mat4(1.0f));
        return world().spawn(own, engine::math::GlobalTransform{}, engine::scene::SkinnedMesh{{joint}, bind},
                             engine::scene::Mesh3d{source});
    }
    const Handle<Mesh>& shown(Entity e) { return world().get<engine::scene::Mesh3d>(e)->mesh; }

    engine::app::App app;
    Entity joint;
    Handle<Mesh> source;
};

// The first frame only attaches Winding and the second swaps the mesh. Once Winding is there, a
// change of the joint's scale takes effect within one frame.
TEST_F(MirroredSkins, MirroredJointSwapsInTheFlippedCopyAndBack) {
    engine::log::Capture capture;
    const Entity e = skinned({-1, 1, 1});
    frame();
    ASSERT_TRUE(world().has<Winding>(e));
    EXPECT_EQ(shown(e), source);  // the swap comes on a later run
    frame();
    const Winding& winding = *world().get<Winding>(e);
    ASSERT_TRUE(winding.flipped_mesh);
    EXPECT_TRUE(winding.flipped);
    EXPECT_EQ(shown(e), *winding.flipped_mesh);
    EXPECT_TRUE(capture.contains(engine::log::Level::debug, fmt::format("mirrored skin {}: true", e)));
    // Counted after the flipped copy exists, so a second copy made later would raise it.
    const size_t mesh_count = meshes().size();

    world().get_mut<Transform>(joint)->scale = glm::vec3(1);
    frame();
    EXPECT_EQ(shown(e), source);
    EXPECT_FALSE(world().get<Winding>(e)->flipped);
    EXPECT_TRUE(capture.contains(engine::log::Level::debug, fmt::format("mirrored skin {}: false", e)));

    world().get_mut<Transform>(joint)->scale = glm::vec3(-1, 1, 1);
    frame();
    EXPECT_EQ(shown(e), *world().get<Winding>(e)->flipped_mesh);
    EXPECT_EQ(meshes().size(), mesh_count);  // the copy is reused
}

TEST_F(MirroredSkins, BothMirroredIsNotMirrored) {
    // The joint mirrors x and the entity mirrors y: -1 times -1 is 1, so the triangles still face
    // the right way.
    const Entity e = skinned({-1, 1, 1}, {1, -1, 1});
    frame();
    frame();
    EXPECT_FALSE(world().has<Winding>(e));
    EXPECT_EQ(shown(e), source);
}

TEST_F(MirroredSkins, SourceOnlyOnTheGpuKeepsTheCurrentMesh) {
    const Entity e = skinned({-1, 1, 1});
    // With the data gone from main memory there are no indices to copy. Winding is still attached,
    // but it must not claim a flip that did not happen.
    meshes().get_mut(source)->usage.main_world = false;
    frame();
    frame();
    // One frame more than a swap normally takes, so a late swap would be noticed.
    frame();
    EXPECT_EQ(shown(e), source);
    EXPECT_FALSE(world().get<Winding>(e)->flipped);
    EXPECT_FALSE(world().get<Winding>(e)->flipped_mesh);
}

// Covers a null matrix pointer and a pointer to an empty list; the second skin is mirrored and
// would get Winding if its matrices were present.
TEST_F(MirroredSkins, SkinsWithoutJointsOrBindMatricesAreSkipped) {
    const Entity no_joints =
        world().spawn(Transform{}, engine::math::GlobalTransform{}, engine::scene::SkinnedMesh{{}, nullptr},
                      engine::scene::Mesh3d{meshes().add(Mesh{})});
    const Entity e = skinned({-1, 1, 1});
    world().get_mut<engine::scene::SkinnedMesh>(e)->inverse_bind_matrices =
        std::make_shared<const std::vector<glm::mat4>>();
    frame();
    frame();
    EXPECT_FALSE(world().has<Winding>(no_joints));
    EXPECT_FALSE(world().has<Winding>(e));
}

}  // namespace
}  // namespace brickfire::mirrored_skins
