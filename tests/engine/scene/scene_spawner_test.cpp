/*
 * Checks how a SceneRoot entity turns into a tree of entities once its glTF document has loaded.
 * Each test requests scenes, runs frames until the asset server has no pending loads, and then
 * inspects the children, components and ready events. Requests must come before the frames,
 * because loading and spawning only show their results as the app updates. The expected names,
 * extras and positions come from the shared sample model.
 */
#include "engine/scene/scene_spawner.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "tests/engine/scene/scene_app.hpp"

namespace engine::scene {
namespace {

using ecs::Entity;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder, app and
// world.
class SceneSpawn : public ::testing::Test, protected testing::SceneApp {
protected:
    ecs::World& world() { return app.world(); }

    // Spawns a root for the scene at the given index and records its ready event. The observer is
    // attached before any further frame runs, so an event sent during a later update is not
    // missed.
    Entity request(const char* path, size_t scene = 0) {
        auto handle = world().res_mut<asset::AssetServer>().load<Gltf>(path);
        const Entity root = world().spawn(SceneRoot{handle, scene});
        world().observe<SceneInstanceReady>(root, [this](ecs::World&, const SceneInstanceReady& ready, Entity target) {
            ready_events.emplace_back(ready.root, target);
        });
        return root;
    }

    // Runs frames until every load is drained, then one more so the spawner sees the results.
    void run_until_settled() {
        // The sleep gives the loading workers time between frames. The limit of 500 rounds, at
        // least 2.5 seconds of sleeping, keeps a stuck load from hanging the test; reaching it
        // reports nothing here, and the caller's checks have to notice.
        for (int i = 0; i < 500 && world().res<asset::AssetServer>().pending() > 0; ++i) {
            app.update_with_delta(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app.update_with_delta(1.0 / 60.0);
    }

    // Looks at direct children only and returns the first match. A miss records a failure but does
    // not stop the test, so the caller goes on with Entity::none().
    Entity child_named(Entity parent, const std::string& name) {
        for (Entity child : world().children(parent)) {
            const ecs::Name* found = world().get<ecs::Name>(child);
            if (found != nullptr && found->value == name) {
                return child;
            }
        }
        ADD_FAILURE() << "no child named " << name;
        return Entity::none();
    }

    // Pairs of the root named in the event and the entity it was delivered to, in order of
    // arrival.
    std::vector<std::pair<Entity, Entity>> ready_events;
};

TEST_F(SceneSpawn, BuildsTheNodeTreeUnderTheRoot) {
    const Entity root = request("models/model.gltf");
    run_until_settled();
    ASSERT_EQ(ready_events, (std::vector<std::pair<Entity, Entity>>{{root, root}}));

    // Scene roots in file order: "root" (with "child" below it), then the unnamed third node.
    const auto top = world().children(root);
    ASSERT_EQ(top.size(), 2u);
    const Entity node_root = child_named(root, "root");
    EXPECT_EQ(top[0], node_root);
    EXPECT_EQ(world().get<ecs::Name>(top[1]), nullptr);
    EXPECT_EQ(world().get<math::Transform>(top[1])->translation, glm::vec3(0, 1, 0));
    // The exact text also proves that key order survives loading: "zeta" stays ahead of "alpha",
    // and "b" ahead of "a".
    EXPECT_EQ(world().get<GltfExtras>(node_root)->value, R"({"zeta":true,"alpha":{"b":1,"a":2}})");
    EXPECT_EQ(world().get<math::Transform>(node_root)->translation, glm::vec3(1, 2, 3));

    const Entity node_child = child_named(node_root, "child");
    EXPECT_EQ(world().get<GltfExtras>(node_child), nullptr);
    // The child's world placement went through propagation in the same frame.
    const glm::vec3 world_position = world().get<math::GlobalTransform>(node_child)->translation();
    // The parent scales (4, 5, 6) to (8, 10, 12), the quarter turn about Y makes that (12, 10,
    // -8), and its translation gives (13, 12, -5). The child's own scale of 3 does not move its
    // origin.
    const glm::vec3 expected =
        glm::vec3(1, 2, 3) + glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0)) * (2.0f * glm::vec3(4, 5, 6));
    EXPECT_NEAR(glm::distance(world_position, expected), 0.0f, 1e-4f)
        << world_position.x << " " << world_position.y << " " << world_position.z;

    // The node with the mesh holds one entity per readable primitive.
    const auto primitives = world().children(node_child);
    // The mesh lists three primitives, but the third has an accessor that runs past its buffer, so
    // two entities remain. The assertion stops the test before the indexing below could go out of
    // range.
    ASSERT_EQ(primitives.size(), 2u);
    const auto& gltf = *world().res<asset::Assets<Gltf>>().get(world().get<SceneRoot>(root)->gltf);
    EXPECT_EQ(world().get<Mesh3d>(primitives[0])->mesh, gltf.meshes[0].primitives[0].mesh);
    EXPECT_EQ(world().get<MeshMaterial3d>(primitives[0])->material, gltf.materials[0].handle);
    EXPECT_EQ(world().get<GltfMeshExtras>(primitives[0])->value, R"({"kind":"quad"})");
    EXPECT_EQ(world().get<GltfMaterialExtras>(primitives[0])->value, R"({"z":1,"a":"two"})");
    EXPECT_EQ(world().get<GltfMaterialExtras>(primitives[1]), nullptr) << "the second material has no extras";

    const SkinnedMesh* skinned = world().get<SkinnedMesh>(primitives[1]);
    ASSERT_NE(skinned, nullptr);
    // The skin lists nodes 0 and 2, so the joints are the entities of those nodes in that order,
    // even though neither lies below the skinned node.
    EXPECT_EQ(skinned->joints, (std::vector<Entity>{node_root, top[1]}));
    EXPECT_EQ((*skinned->inverse_bind_matrices)[1], gltf.skins[0].inverse_bind_matrices[1]);
    // The first primitive has no joint or weight attributes, yet it carries the skin too, since
    // the skin is set on the node that holds the mesh.
    EXPECT_EQ(world().get<SkinnedMesh>(primitives[0])->inverse_bind_matrices, skinned->inverse_bind_matrices);

    // Later frames do not spawn the scene again.
    app.update_with_delta(1.0 / 60.0);
    EXPECT_EQ(world().children(root).size(), 2u);
    EXPECT_EQ(ready_events.size(), 1u);
}

TEST_F(SceneSpawn, OneDocumentServesSeveralRoots) {
    const Entity first = request("models/model.gltf");
    const Entity second = request("models/model.gltf");
    run_until_settled();
    // Both requests name the same path and get equal handles, while each root still receives
    // entities of its own.
    EXPECT_EQ(world().get<SceneRoot>(first)->gltf, world().get<SceneRoot>(second)->gltf);
    EXPECT_EQ(world().children(first).size(), 2u);
    EXPECT_EQ(world().children(second).size(), 2u);
    EXPECT_NE(world().children(first)[0], world().children(second)[0]);
    EXPECT_EQ(ready_events.size(), 2u);
}

TEST_F(SceneSpawn, AFailedLoadOrAMissingSceneLeavesTheRootEmpty) {
    const Entity missing = request("models/none.gltf");
    // The model has a single scene, index 0, so the document loads but index 3 matches nothing.
    const Entity bad_index = request("models/model.gltf", 3);
    // Must exist before the frames run, as the warning about the scene index is expected while
    // they do.
    log::Capture capture;
    run_until_settled();
    EXPECT_TRUE(world().children(missing).empty());
    EXPECT_TRUE(world().children(bad_index).empty());
    EXPECT_TRUE(ready_events.empty());
    EXPECT_TRUE(capture.contains(log::Level::warn, "scene 3 does not exist"));
    // The root is marked as spawned even though its load failed and it got neither children nor a
    // ready event.
    EXPECT_TRUE(world().has<SceneSpawned>(missing));
}

}  // namespace
}  // namespace engine::scene
