/*
 * Checks that a ColliderConstructorHierarchy on an entity turns the meshes below it into
 * colliders. The loaded cases spawn a glTF scene under a root, run frames until the asset server
 * has nothing pending, then look at the components and cast rays down at known places. The last
 * case mixes a scene that cannot be found with a hierarchy built by hand, so it covers waiting,
 * skipping and building in one run. Results are valid only after run_until_settled, since loading
 * happens on worker threads.
 */
#include "engine/physics/mesh_colliders.hpp"

#include <chrono>
#include <thread>

#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "tests/engine/physics/app_fixture.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;

// The sample arena's collision scene: a 20 x 20 m floor slab with its top at y = 0, a 0.3 m step
// over x 2..6, z -6..-2, and more, each mesh on its own node.
class HierarchyColliders : public testing::PhysicsApp {
protected:
    HierarchyColliders() {
        app.add_plugin("engine::asset", asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 2}));
        app.add_plugin("engine::scene", scene::scene_plugin);
    }

    // A collision root for `path`, placed by `transform`.
    Entity request(const char* path, const math::Transform& transform) {
        // The handle is returned before the file is loaded, so the entity starts as a bare root
        // and gets its children in some later frame.
        auto handle = world().res_mut<asset::AssetServer>().load<scene::Gltf>(path);
        return world().spawn(scene::SceneRoot{handle, 0}, transform, math::GlobalTransform{},
                             ColliderConstructorHierarchy{}, RigidBody::Static);
    }

    void run_until_settled() {
        // The sleep gives the workers time between frames. The limit of 500 rounds, at least 2.5 s
        // of sleeping, ends the loop if loading hangs, and the test then fails on its own checks.
        for (int i = 0; i < 500 && world().res<asset::AssetServer>().pending() > 0; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more frame after the last load has finished, so the systems can act on what arrived.
        frame();
    }

    // The name of the node whose primitive `entity` is.
    std::string node_name(Entity entity) {
        // A primitive's entity hangs below the named node, so the name is read from the parent.
        // Without a parent or a Name the result is empty and matches no expected node.
        const auto parent = world().parent(entity);
        const ecs::Name* name = parent ? world().get<ecs::Name>(*parent) : nullptr;
        return name ? name->value : std::string();
    }
};

TEST_F(HierarchyColliders, EveryMeshOfTheSpawnedSceneCollidesAtTheRootsScale) {
    math::Transform placement = math::Transform::from_translation({100, 5, 0});
    // Uneven on purpose: x and z double while y stays 1, so widths and heights tell whether the
    // scale reached the right axes.
    placement.scale = {2, 1, 2};
    const Entity root = request("maps/arena/collision.gltf", placement);
    run_until_settled();
    ASSERT_FALSE(world().has<ColliderConstructorHierarchy>(root)) << "the constructor removes itself";

    std::size_t meshes = 0;
    for (auto [entity, drawn] : world().query<scene::Mesh3d>()) {
        ++meshes;
        EXPECT_TRUE(world().has<Collider>(entity));
        EXPECT_TRUE(physics().collider_of(entity).has_value());
    }
    // The count keeps the loop above from passing on an empty scene.
    EXPECT_EQ(meshes, 12u);

    // Beyond the unscaled floor's edge (x = 10) but on the scaled one (x = 20).
    const Entity floor = hit_below(100 + 15, -8);
    ASSERT_FALSE(floor.is_none());
    EXPECT_EQ(node_name(floor), "Floor_Collision");
    // Relative to the root this is x = 8, z = -8, which is 4, -4 before scaling and so on the
    // step. Its top stays 0.3 above the root's y = 5, leaving 4.7 from the ray's start at y = 10.
    auto step = physics().cast_ray({100 + 8, 10, -8}, {0, -1, 0}, 20, true, {});
    ASSERT_TRUE(step);
    EXPECT_EQ(node_name(step->entity), "Step_Collision");
    EXPECT_NEAR(step->distance, 10 - 5 - 0.3f, 1e-4f);
    // 25 m out is 12.5 before scaling, past the floor's edge at 10.
    EXPECT_TRUE(hit_below(100 + 25, 0).is_none());
}

TEST_F(HierarchyColliders, InstancesOfOneSceneShareTheirTriangles) {
    const Entity first = request("maps/arena/collision.gltf", math::Transform{});
    const Entity second = request("maps/arena/collision.gltf", math::Transform::from_translation({0, 0, 50}));
    run_until_settled();
    const auto floor_data = [&](Entity root) {
        // Searches only below the given root, as both instances contain a node of the same name.
        for (Entity entity : ecs::descendants_depth_first(world(), root))
            if (node_name(entity) == "Floor_Collision" && world().has<Collider>(entity))
                return std::get<TriangleMesh>(world().get<Collider>(entity)->shape).data;
        return std::shared_ptr<const TriangleMeshData>();
    };
    // Needed before the comparison: two null pointers would also be equal. Equal shared pointers
    // mean one set of triangles, not two equal copies.
    ASSERT_NE(floor_data(first), nullptr);
    EXPECT_EQ(floor_data(first), floor_data(second));
    // The second instance is 50 m along z, so sharing triangles must not share the placement.
    EXPECT_EQ(node_name(hit_below(0, 50)), "Floor_Collision");
}

TEST_F(HierarchyColliders, MissingSceneKeepsItsConstructorAndUnusableMeshesAreSkipped) {
    log::Capture capture;
    const Entity missing = request("maps/nowhere/collision.gltf", math::Transform{});

    // A hand-made hierarchy: one mesh of points (no triangles), one of two triangles.
    auto& meshes = world().res_mut<asset::Assets<asset::Mesh>>();
    asset::Mesh points;
    // The positions alone could form a triangle; only the topology rules this mesh out.
    points.topology = asset::PrimitiveTopology::PointList;
    points.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    asset::Mesh quad;
    quad.positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    quad.indices = std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3};
    const Entity root = spawn_at({0, 0, 30});
    world().insert(root, ColliderConstructorHierarchy{});
    const Entity point_entity = spawn_at({}, root);
    world().insert(point_entity, scene::Mesh3d{meshes.add(std::move(points))});
    const Entity quad_entity = spawn_at({}, root);
    world().insert(quad_entity, scene::Mesh3d{meshes.add(std::move(quad))});
    run_until_settled();
    frame();

    EXPECT_TRUE(world().has<ColliderConstructorHierarchy>(missing));
    EXPECT_FALSE(world().has<ColliderConstructorHierarchy>(root));
    EXPECT_FALSE(world().has<Collider>(point_entity));
    // The probe is at 0.5, 0.5 from the root, on the diagonal both triangles share; either one
    // names the same entity.
    EXPECT_EQ(hit_below(0.5f, 30.5f), quad_entity);
    EXPECT_TRUE(capture.contains(log::Level::warn, "not a triangle list"));
}

}  // namespace
}  // namespace engine::physics
