// A game scene on the sample arena: the drawn map, the hidden collision scene and the colliders
// of colliders.json in the real physics world; the collision-ready count; teleporter removal.

#include "src/world/map_scene.hpp"

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/components.hpp"
#include "src/world/asset_dir.hpp"
#include "tests/world/map_scene_app.hpp"

namespace brickfire::map {
namespace {

using engine::ecs::Entity;
using engine::log::Level;

// Plays map scenes through the real scene switch and checks what ends up in the world, the physics
// and the log. start_game() runs the one frame that builds the scene; asset loads finish later, so
// tests step further frames before looking at spawned nodes or casting rays. The sample arena
// supplies complete data, while the bare map starts with an empty collider list and lets a test
// add its own map.gltf. The ready count links the two: it stays at zero until the collision meshes
// have their colliders, then counts frames.
class SampleArena : public testing::MapSceneApp {
protected:
    // Runs until the arena's collision has been complete for a frame.
    void settle_arena() {
        run_until_settled();
        // Finished loads do not yet mean finished colliders, so this keeps stepping until the
        // count leaves zero. The bound turns a scene that never becomes ready into a failure
        // instead of a hang.
        for (int i = 0; i < 100 && ready() == 0; ++i) {
            frame();
        }
        ASSERT_GT(ready(), 0u);
    }
    // The ray starts at y = 50 and reaches 200 m down, to y = -150, so it covers the floor as well
    // as the kill box far below. A miss gives Entity::none().
    Entity hit_below(float x, float z) {
        auto hit = physics().cast_ray({x, 50.0f, z}, {0, -1, 0}, 200.0f, true, {});
        return hit ? hit->entity : Entity::none();
    }
};

TEST_F(SampleArena, BuildsTheDrawnMapAndItsHiddenCollision) {
    engine::log::Capture log;
    start_game("arena");
    EXPECT_EQ(ready(), 0u) << "nothing may spawn before the collision exists";
    EXPECT_TRUE(log.contains(Level::info, "loading maps/arena/map.gltf"));
    // Both lines are already logged after the single frame of start_game(), before any load has
    // been waited for.
    EXPECT_TRUE(log.contains(Level::info, "colliders: 3 solid shapes, 2 triggers"));
    settle_arena();

    const Entity map_root = named("map arena");
    ASSERT_FALSE(map_root.is_none());
    EXPECT_EQ(world().get<AssetDir>(map_root)->path, "maps/arena");
    const Entity collision_root = named("collision meshes");
    ASSERT_FALSE(collision_root.is_none());
    // The constructor component is a request for colliders and goes away once it has been met; on
    // a map without a collision scene it stays.
    EXPECT_FALSE(world().has<engine::physics::ColliderConstructorHierarchy>(collision_root));

    size_t collision_meshes = 0;
    size_t drawn_meshes = 0;
    // Meshes are sorted by the root they descend from, since the drawn and the collision scene
    // hold the same kind of components.
    for (auto [mesh, drawn, visibility] : world().query<engine::scene::Mesh3d, engine::math::Visibility>()) {
        if (engine::ecs::is_descendant_of(world(), mesh, collision_root)) {
            ++collision_meshes;
            EXPECT_EQ(visibility, engine::math::Visibility::Hidden);
            EXPECT_TRUE(physics().collider_of(mesh).has_value());
        } else if (engine::ecs::is_descendant_of(world(), mesh, map_root)) {
            ++drawn_meshes;
            EXPECT_NE(visibility, engine::math::Visibility::Hidden);
            EXPECT_FALSE(world().has<engine::physics::Collider>(mesh)) << "the drawn map does not collide";
        }
    }
    // The totals also prove that the loop reached both branches; with no meshes found, its checks
    // would pass without testing anything.
    EXPECT_EQ(collision_meshes, 12u);
    EXPECT_GT(drawn_meshes, 0u);
}

TEST_F(SampleArena, CollidersAnswerRaysWithTheirSurfaces) {
    start_game("arena");
    settle_arena();
    // The floor is a collision mesh; the trampoline a tagged box on it.
    const Entity floor = hit_below(0.0f, -8.0f);
    ASSERT_FALSE(floor.is_none());
    EXPECT_TRUE(engine::ecs::is_descendant_of(world(), floor, named("collision meshes")));
    const Entity trampoline = hit_below(5.0f, 5.0f);
    // The ray reports the child that carries the collider, not the named entity, hence
    // collider_of() instead of named().
    ASSERT_EQ(trampoline, collider_of("Trampoline"));
    EXPECT_EQ(*world().get<Surface>(trampoline), Surface::Trampoline);
    // Outside the walls only the mirrored kill box is below (the kill volume above it is a trigger,
    // which rays pass through).
    const Entity abyss = hit_below(15.0f, 15.0f);
    ASSERT_EQ(abyss, collider_of("DeadColl_Abyss"));
    EXPECT_EQ(*world().get<Surface>(abyss), Surface::Deadly);
    // The mirroring sits on the named parent as a negative x scale, and its collider child must
    // still answer rays.
    EXPECT_FLOAT_EQ(world().get<engine::math::Transform>(named("DeadColl_Abyss"))->scale.x, -1.0f);
    auto top = physics().cast_ray({15.0f, 50.0f, 15.0f}, {0, -1, 0}, 200.0f, true, {});
    // The top face is hit 79.5 m below the start of the ray, at 50 - 79.5 = -29.5.
    EXPECT_NEAR(top->point.y, -29.5f, 1e-4f);
}

TEST_F(SampleArena, BodyEnteringTriggerIsReportedWithTheTriggersName) {
    start_game("arena");
    settle_arena();
    const auto at = engine::math::Transform::from_translation({0.0f, 1.0f, 0.0f});
    // The body appears only after the arena has settled, so its overlap with the trigger begins
    // during the frames below and the fixture's recorder sees it.
    const Entity body =
        world().spawn(at, engine::math::GlobalTransform::from(at), engine::physics::RigidBody::Kinematic,
                      engine::physics::Collider{engine::physics::Sphere{0.3f}});
    frame();
    frame();
    std::vector<std::string> entered;
    for (const auto& message : started) {
        // The body may be on either side of the pair, so both are tried, and messages between
        // other entities are dropped.
        const Entity other = message.a == body ? message.b : message.b == body ? message.a : Entity::none();
        if (const Trigger* trigger = other.is_none() ? nullptr : world().get<Trigger>(other)) {
            entered.push_back(trigger->name);
        }
    }
    // Comparing the whole list also checks the number of reports: one on entering, with no repeat
    // in the second frame and no other trigger.
    EXPECT_EQ(entered, std::vector<std::string>{"BonusArea"});
}

TEST_F(SampleArena, ReadyCountRisesEachFrameAndRestartsWithTheNextGame) {
    start_game("arena");
    settle_arena();
    const uint32_t before = ready();
    frame();
    frame();
    EXPECT_EQ(ready(), before + 2);

    start_game("arena");
    EXPECT_EQ(ready(), 0u);
    frame();
    EXPECT_EQ(ready(), 0u) << "the new collision scene is not there yet";
    // This switch comes while the previous game's collision is still on its way, so leftovers of
    // an unfinished scene would show up in the count below.
    start_game("arena");
    settle_arena();
    size_t trampolines = 0;
    for (auto [entity, surface] : world().query<Surface>()) {
        trampolines += surface == Surface::Trampoline ? 1 : 0;
    }
    EXPECT_EQ(trampolines, 1u) << "the earlier game's colliders went with its scene";

    // The count stops at its maximum. Wrapping round to 0 would make a finished map look as if its
    // collision were missing.
    world().res_mut<CollisionReady>().frames = UINT32_MAX;
    frame();
    EXPECT_EQ(ready(), UINT32_MAX);
}

// A map with colliders but neither a collision scene nor a drawn scene on disk.
class BareMap : public testing::TempMapSceneApp {
protected:
    // An empty list is a valid collider file. It is written before any test body runs, so it is
    // there when start_game() reads the map.
    BareMap() { data.put("maps/bare/colliders.json", "[]"); }
};

TEST_F(BareMap, WithoutCollisionSceneTheCountNeverRises) {
    start_game("bare");
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_EQ(ready(), 0u);
    // The request for colliders is still waiting, because no collision scene came to fulfil it.
    EXPECT_TRUE(world().has<engine::physics::ColliderConstructorHierarchy>(named("collision meshes")));
}

// Nodes whose extras name the campaign teleporter, in the map and in any other model.
TEST_F(BareMap, CampaignTeleporterGoesWithItsDescendantsFromEveryModel) {
    // Exit carries the name as a key and has ExitGlow as its child. Sign only holds a longer text
    // that begins with the name, so it must stay: the match is on the whole word.
    data.put("maps/bare/map.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Level", "children": [1, 3]},
                  {"name": "Exit", "extras": {"got_to_next_level": 1}, "children": [2]},
                  {"name": "ExitGlow"},
                  {"name": "Sign", "extras": {"label": "got_to_next_level_soon"}}]})");
    engine::log::Capture log;
    start_game("bare");
    // This entity is outside the map's tree and has the name as a value rather than a key; it must
    // go as well.
    const Entity weapon =
        world().spawn(engine::ecs::Name{"Gun"}, engine::scene::GltfExtras{R"({"mode": "got_to_next_level"})"});
    run_until_settled();
    frame();
    EXPECT_FALSE(named("Level").is_none());
    EXPECT_FALSE(named("Sign").is_none());
    EXPECT_TRUE(named("Exit").is_none());
    EXPECT_TRUE(named("ExitGlow").is_none());
    EXPECT_FALSE(world().alive(weapon));
    size_t removed = 0;
    for (const auto& record : log.records()) {
        removed += record.text == "campaign teleporter removed" ? 1 : 0;
    }
    // One line for Exit and one for Gun. ExitGlow goes along with its parent and gets no line of
    // its own.
    EXPECT_EQ(removed, 2u);
}

// A hostile drawn map: the load is refused with its reason in the log, and the game goes on with
// the colliders and without the drawn map.
struct HostileMap {
    // It becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    const char* reason;
};

class BareMapHostile : public BareMap, public ::testing::WithParamInterface<HostileMap> {};

TEST_P(BareMapHostile, IsRefusedAndTheGameGoesOn) {
    data.put("maps/bare/map.gltf", GetParam().text);
    engine::log::Capture log;
    start_game("bare");
    run_until_settled();
    frame();
    EXPECT_TRUE(log.contains(Level::warn, std::string("could not load 'maps/bare/map.gltf': ") + GetParam().reason));
    const Entity root = named("map bare");
    ASSERT_FALSE(root.is_none());
    // The root is still spawned, but nothing from the refused file hangs below it.
    EXPECT_FALSE(world().has<engine::ecs::Children>(root));
}

// The text stops after a comma, so a case appends only its remaining members and the closing
// brace.
const std::string map_head = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], )";

// The brackets of the first case are balanced, so only their depth of 100000 is at fault. In the
// last case node 0 leads to 1, 1 to 2 and 2 back to 1, which already has node 0 as its parent;
// following the links would never end.
INSTANTIATE_TEST_SUITE_P(
    Files, BareMapHostile,
    ::testing::Values(
        HostileMap{"deep_extras",
                   map_head + R"("nodes": [{"extras": )" + std::string(100000, '[') + std::string(100000, ']') + "}]}",
                   "the JSON nests deeper than 127 levels"},
        HostileMap{"compressed_geometry",
                   map_head + R"("extensionsRequired": ["KHR_draco_mesh_compression"], "nodes": [{}]})",
                   "the file requires the extension 'KHR_draco_mesh_compression', which is not supported"},
        HostileMap{"node_ring", map_head + R"("nodes": [{"children": [1]}, {"children": [2]}, {"children": [1]}]})",
                   "node 2 has child 1 that is missing or already has a parent"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brickfire::map
