/*
 * Checks that colliders described by entity components reach the collision world and that its
 * answers come back as entities. A test spawns entities, edits their components and then runs
 * frame(), which carries the edits across, so queries and lists are read only after it. The first
 * group covers placement, removal, layers and refused shapes; the second sends rays and shapes at
 * a row of walls; the third compares the messages gathered in started and ended with the
 * CollidingEntities lists. Those messages pile up across frames, so their counts include the frame
 * run by a fixture's constructor.
 */
#include "engine/physics/sync.hpp"

#include <algorithm>

#include <glm/gtc/constants.hpp>

#include "engine/base/log.hpp"
#include "tests/engine/physics/app_fixture.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;
using math::Transform;
using testing::PhysicsApp;

using ColliderSync = PhysicsApp;

TEST_F(ColliderSync, ChildColliderSitsAtItsTurnedOffsetAndFollowsItsBody) {
    const Entity body = spawn_at({5, 0, 0});
    world().insert(body, RigidBody::Kinematic);
    world().get_mut<Transform>(body)->rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    const Entity child = spawn_at({2, 0, 0}, body);
    world().insert(child, Collider{Sphere{0.5f}});
    frame();
    EXPECT_EQ(hit_below(5, -2), child);  // (2, 0, 0) turned a quarter about Y is (0, 0, -2)
    // (7, 0) is where the child would sit if the body's turn were ignored: 5 + 2 along X.
    EXPECT_TRUE(hit_below(7, 0).is_none());

    // Only the body is edited. The child's own Transform stays (2, 0, 0), so its collider has to
    // be placed anew through the parent, at (-3, 0, -2).
    world().get_mut<Transform>(body)->translation = {-3, 0, 0};
    frame();
    EXPECT_EQ(hit_below(-3, -2), child);
    EXPECT_TRUE(hit_below(5, -2).is_none());

    // The body's scale reaches the child: offset and radius double.
    world().get_mut<Transform>(body)->scale = glm::vec3(2.0f);
    frame();
    // The centre is now at z = -4 with radius 1, so the ball spans z from -5 to -3. A radius still
    // at 0.5 would end at -4.5 and miss this probe.
    EXPECT_EQ(hit_below(-3, -4.9f), child);
    EXPECT_TRUE(hit_below(-3, -2).is_none());
    const ColliderDesc& desc = physics().world().desc(*physics().collider_of(child));
    EXPECT_FLOAT_EQ(std::get<Sphere>(desc.shape).radius, 1.0f);
    // user_id names the entity holding the Collider, which is how a hit finds its way back to it,
    // while body_id names the RigidBody above it.
    EXPECT_EQ(desc.user_id, child.bits());
    EXPECT_EQ(desc.body_id, body.bits());
}

TEST_F(ColliderSync, RemovedDespawnedAndDisabledCollidersLeaveTheQueries) {
    const Entity kept = spawn_at({0, 0, 0});
    world().insert(kept, Collider{Cuboid{}});
    const Entity body = spawn_at({3, 0, 0});
    // The collider sits on a child, so despawning the body must take it along.
    world().insert(spawn_at({0, 0, 0}, body), Collider{Cuboid{}});
    const Entity plain = spawn_at({6, 0, 0});
    world().insert(plain, Collider{Cuboid{}});
    frame();
    ASSERT_EQ(physics().world().size(), 3u);

    // Three ways out in a single frame: a marker component, the despawn of a parent and the
    // removal of the Collider itself.
    world().insert(kept, ColliderDisabled{});
    world().despawn_recursive(body);
    world().remove<Collider>(plain);
    frame();
    EXPECT_EQ(physics().world().size(), 1u);  // the disabled one stays, unseen
    for (float x : {0.0f, 3.0f, 6.0f}) EXPECT_TRUE(hit_below(x, 0).is_none()) << x;

    // Taking the marker off is enough to be found again; the Collider is not inserted anew.
    world().remove<ColliderDisabled>(kept);
    frame();
    EXPECT_EQ(hit_below(0, 0), kept);
}

TEST_F(ColliderSync, LayersChangeAtRunTime) {
    const Entity box = spawn_at({0, 0, 0});
    world().insert(box, Collider{Cuboid{}});
    frame();
    EXPECT_EQ(hit_below(0, 0, 1), box) << "member of the first layer by default";
    EXPECT_TRUE(hit_below(0, 0, 4).is_none());

    world().insert(box, CollisionLayers{4, all_layers});
    frame();
    // The last argument is a mask of layers, and a hit needs a bit shared with the membership: 5 &
    // 4 is 4, while 1 & 4 is 0.
    EXPECT_EQ(hit_below(0, 0, 5), box);
    EXPECT_TRUE(hit_below(0, 0, 1).is_none());

    // Away: a member of no layer is hit by nothing.
    world().get_mut<CollisionLayers>(box)->membership = 0;
    frame();
    EXPECT_TRUE(hit_below(0, 0).is_none());

    // Without the component the collider returns to the default layer instead of keeping the
    // membership of 0 it had last.
    world().remove<CollisionLayers>(box);
    frame();
    EXPECT_EQ(hit_below(0, 0, 1), box);
}

TEST_F(ColliderSync, RefusedColliderIsLoggedOnceAndTakenOnceMended) {
    // The capture runs for the whole test, so the warning counts below are running totals.
    log::Capture capture;
    const Entity ball = spawn_at({0, 0, 0});
    world().insert(ball, Collider{Sphere{-1.0f}});
    for (int i = 0; i < 4; ++i) {
        world().get_mut<Transform>(ball)->translation.x += 1.0f;  // moving does not repeat the warning
        frame();
    }
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "sphere radius -1"));
    EXPECT_EQ(physics().world().size(), 0u);

    // Four steps have brought the ball to x = 4. Replacing the Collider gets it tried again, at
    // the entity's present place.
    world().insert(ball, Collider{Sphere{1.0f}});
    frame();
    EXPECT_EQ(hit_below(4, 0), ball);

    // A live collider whose placement turns invalid keeps its last one and says so once.
    world().get_mut<Transform>(ball)->scale = glm::vec3(0.0f);
    // The Transform runs on to x = 7 while the collider stays behind at 4.
    for (int i = 0; i < 3; ++i) {
        world().get_mut<Transform>(ball)->translation.x += 1.0f;
        frame();
    }
    // One warning for the negative radius and one for the zero scale, though the latter lasted
    // three frames.
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 2u);
    EXPECT_EQ(hit_below(4, 0), ball);
    // Once the scale is valid again the collider catches up with the moves it missed, going from 4
    // straight to 7.
    world().get_mut<Transform>(ball)->scale = glm::vec3(1.0f);
    frame();
    EXPECT_EQ(hit_below(7, 0), ball);
    EXPECT_TRUE(hit_below(4, 0).is_none());
}

// Walls at x = 2, 4 and 6 across the +X direction from the origin.
class EntityQueries : public PhysicsApp {
protected:
    // A half extent of 0.25 puts the near faces at x = 1.75, 3.75 and 5.75. The closing frame()
    // gets the walls into the collision world before a test body queries it.
    EntityQueries() {
        for (int i = 0; i < 3; ++i) {
            walls[i] = spawn_at({2.0f + 2.0f * i, 0, 0});
            world().insert(walls[i], Collider{Cuboid{{0.25f, 2, 2}}});
        }
        frame();
    }
    Entity walls[3];
};

TEST_F(EntityQueries, RaysAnswerWithEntitiesAndHonourExclusions) {
    auto first = physics().cast_ray({}, {1, 0, 0}, 10.0f, true, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->entity, walls[0]);
    EXPECT_NEAR(first->distance, 1.75f, 1e-5f);
    EXPECT_EQ(first->normal, glm::vec3(-1, 0, 0));

    auto behind = physics().cast_ray({}, {1, 0, 0}, 10.0f, true, {all_layers, {walls[0]}});
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->entity, walls[1]);

    // Leaving out the middle wall gives the other two, nearest first. The last argument caps the
    // number of hits, as the call with 1 shows.
    auto hits = physics().cast_ray_all({}, {1, 0, 0}, 10.0f, true, {all_layers, {walls[1]}}, 8);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].entity, walls[0]);
    EXPECT_EQ(hits[1].entity, walls[2]);
    EXPECT_EQ(physics().cast_ray_all({}, {1, 0, 0}, 10.0f, true, {}, 1).size(), 1u);
}

TEST_F(EntityQueries, ShapeCastsAndSlidesNameTheSurfacesEntity) {
    auto hit = physics().cast_shape(Sphere{0.5f}, {}, {1, 0, 0}, 10.0f, {all_layers, {walls[0]}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, walls[1]);
    // The second wall's face at 3.75 less the sphere's radius of 0.5.
    EXPECT_NEAR(hit->distance, 3.25f, 1e-3f);

    std::vector<SurfaceContact> touched;
    // Unhindered, a speed of 100 over 1/64 s covers 1.5625, more than the 1.34 left before the
    // wall, so the move has to be cut short.
    SlideResult result = physics().move_and_slide(Capsule{0.4f, 0.5f}, {}, {100, 0, 0}, 1.0f / 64.0f, {}, {},
                                                  [&](const SurfaceContact& contact) { touched.push_back(contact); });
    EXPECT_NEAR(result.position.x, 1.75f - 0.4f - 0.01f, 2e-3f);
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(touched.front().entity, walls[0]);
    EXPECT_GT(glm::dot(touched.front().normal, glm::vec3(-1, 0, 0)), 0.999f);
}

// A kinematic body (a capsule child) standing on a floor, a sensor zone beside it.
class TouchingLists : public PhysicsApp {
protected:
    // The capsule reaches 0.5 + 0.4 below its centre, so at 0.905 it hangs 0.005 above the floor's
    // top at y = 0. The closing frame() already records that contact in started.
    TouchingLists() {
        floor = spawn_at({0, -0.5f, 0});
        world().insert(floor, Collider{Cuboid{{20, 0.5f, 20}}});
        zone = spawn_at({5, 1, 0});
        world().insert(zone, Collider{Cuboid{{1, 1, 1}}});
        world().insert(zone, Sensor{});
        world().insert(zone, CollidingEntities{});
        body = spawn_at({0, 0.905f, 0});
        world().insert(body, RigidBody::Kinematic);
        world().insert(body, CollidingEntities{});
        capsule = spawn_at({0, 0, 0}, body);
        world().insert(capsule, Collider{Capsule{0.4f, 0.5f}});
        world().insert(capsule, CollisionLayers{8, all_layers});
        frame();
    }

    // Height is left alone, so the floor contact lasts through every such move.
    void move_body(float x) {
        world().get_mut<Transform>(body)->translation.x = x;
        frame();
    }
    // The entity must carry CollidingEntities; in this fixture only zone and body do.
    const std::vector<Entity>& list(Entity entity) { return world().get<CollidingEntities>(entity)->entities; }

    Entity floor, zone, body, capsule;
};

TEST_F(TouchingLists, SensorReportsEnterAndLeaveOnceAndListsBothSides) {
    EXPECT_EQ(list(body), std::vector<Entity>{floor}) << "resting a skin above the floor touches it";
    EXPECT_TRUE(list(zone).empty());
    // Messages put the smaller entity first, so the expected order comes from comparing the two,
    // not from which one is the sensor.
    const auto pair = std::minmax(capsule, zone);

    move_body(5);
    // Still inside the zone, which spans x from 4 to 6, so this step must add no message.
    move_body(5.2f);
    ASSERT_EQ(started.size(), 2u);  // the floor contact, then the zone
    EXPECT_EQ(started[1].a, pair.first);
    EXPECT_EQ(started[1].b, pair.second);
    // The zone lists the collider's entity, not the body above it, whereas the body's list gathers
    // what its child collider touches.
    EXPECT_EQ(list(zone), std::vector<Entity>{capsule});
    std::vector<Entity> expected{floor, zone};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list(body), expected);

    move_body(0);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].a, pair.first);
    EXPECT_EQ(ended[0].b, pair.second);
    EXPECT_TRUE(list(zone).empty());
    EXPECT_EQ(list(body), std::vector<Entity>{floor});
}

TEST_F(TouchingLists, DespawnDisableAndLayersEndTouching) {
    move_body(5);
    ASSERT_EQ(list(zone), std::vector<Entity>{capsule});

    world().insert(zone, ColliderDisabled{});
    frame();
    EXPECT_TRUE(list(zone).empty());
    world().remove<ColliderDisabled>(zone);
    frame();
    ASSERT_EQ(list(zone), std::vector<Entity>{capsule});

    // A zone that interacts with no layer sees nobody.
    world().insert(zone, CollisionLayers{2, 0});
    // The capsule still accepts all layers; a refusal from one side is enough to end the pair.
    frame();
    EXPECT_TRUE(list(zone).empty());
    world().insert(zone, CollisionLayers{2, all_layers});
    frame();
    ASSERT_EQ(list(zone), std::vector<Entity>{capsule});

    // Disabling the zone and changing its layers have already ended pairs. Clearing leaves only
    // the messages caused by the despawn.
    ended.clear();
    world().despawn_recursive(body);
    frame();
    EXPECT_TRUE(list(zone).empty());
    ASSERT_EQ(ended.size(), 2u);  // the zone and the floor, naming the despawned capsule
    for (const CollisionEnded& message : ended) EXPECT_TRUE(message.a == capsule || message.b == capsule);
}

}  // namespace
}  // namespace engine::physics
