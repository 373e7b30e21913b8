/*
 * Checks ray casts against each shape, then the filters, the list of all hits, the lifetime of
 * colliders and the building of mesh data. The shape table puts one collider in a fresh world and
 * compares distance, normal and point with values worked out by hand. The filter tests share a row
 * of boxes along +x, where the id that comes back tells which boxes were passed over. The last
 * tests cover refused input, reused handles and triangle data held by several colliders.
 */
#include <cmath>
#include <optional>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "tests/engine/physics/scenes.hpp"

namespace engine::physics {
namespace {

using testing::add;
using testing::solid;

constexpr float tolerance = 1e-4f;

void expect_near(glm::vec3 actual, glm::vec3 expected, float tol = tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

glm::quat about(glm::vec3 axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

// Two triangles in the plane x + y = 1 (unscaled), to check normals of scaled meshes.
std::shared_ptr<const TriangleMeshData> slanted_plane() {
    // Two corners lie on each side, at (-3, 4) and (3, -2), and both satisfy x + y = 1. The input
    // is valid, so value() has a result to unwrap.
    return TriangleMeshData::build({{-3, 4, -5}, {3, -2, -5}, {3, -2, 5}, {-3, 4, 5}}, {0, 1, 2, 0, 2, 3}).value();
}

struct RayCase {
    const char* name;
    Shape shape;
    Pose pose;
    glm::vec3 origin;
    // Need not have unit length; distances are still in world units, as "box_turned" shows with a
    // direction of length 3.
    glm::vec3 direction;
    float max_distance;
    // Whether a ray starting inside the shape hits at once, at distance 0, or goes on to the far
    // surface.
    bool solid;
    std::optional<float> distance;  // none: a miss
    // Faces against the ray. It stays zero for misses and for solid hits from inside, which have
    // no surface to take a normal from.
    glm::vec3 normal{0.0f};
};

class RayShapes : public ::testing::TestWithParam<RayCase> {};

TEST_P(RayShapes, FirstHitHasDistanceNormalAndPoint) {
    const RayCase& c = GetParam();
    CollisionWorld world;
    add(world, solid(c.shape, c.pose.position, 7, c.pose.rotation));
    auto hit = world.cast_ray(c.origin, c.direction, c.max_distance, c.solid, {});
    // Stops the test if one side has a hit and the other has none, so past the next line both
    // optionals hold a value.
    ASSERT_EQ(hit.has_value(), c.distance.has_value());
    if (!hit) return;
    EXPECT_EQ(hit->id, 7u);
    EXPECT_NEAR(hit->distance, *c.distance, tolerance);
    expect_near(hit->normal, c.normal);
    // The direction is normalised here because the table also contains longer ones.
    expect_near(hit->point, c.origin + glm::normalize(c.direction) * *c.distance);
}

const glm::vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};

// Distances follow from the shapes. "box_turned" has its half extent of 1 along x after the turn,
// so the face is at 4. In "capsule_cap_slope" the ray passes 0.3 above the cap's centre, and with
// radius 0.5 it meets x = 0.4, so 2.6 from x = 3 with normal (0.8, 0.6). "mesh_is_hollow" asks for
// solid but still hits the far face, as a mesh has no inside. Scaling the slanted plane by 2 in x
// gives x / 2 + y = 1, so y = 0.8 at x = 0.4, or 5.8 from y = -5.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayShapes,
    ::testing::Values(
        RayCase{"box_face", Cuboid{{1, 1, 1}}, {{5, 0, 0}}, {0, 0, 0}, x, 100, true, 4.0f, -x},
        RayCase{"box_turned", Cuboid{{2, 1, 1}}, {{5, 0, 0}, about(z, 90)}, {0, 0, 0}, x * 3.0f, 100, true, 4.0f, -x},
        RayCase{"box_too_far", Cuboid{{1, 1, 1}}, {{5, 0, 0}}, {0, 0, 0}, x, 3.9f, true, std::nullopt},
        RayCase{"box_behind", Cuboid{{1, 1, 1}}, {{5, 0, 0}}, {0, 0, 0}, -x, 100, true, std::nullopt},
        RayCase{"box_solid_inside", Cuboid{{1, 1, 1}}, {{5, 0, 0}}, {5, 0, 0}, x, 100, true, 0.0f, {0, 0, 0}},
        RayCase{"box_hollow_inside", Cuboid{{1, 1, 1}}, {{5, 0, 0}}, {5, 0, 0}, x, 100, false, 1.0f, -x},
        RayCase{"box_flat", Cuboid{{1, 0, 1}}, {{0, -2, 0}}, {0, 0, 0}, -y, 100, true, 2.0f, y},
        RayCase{"sphere", Sphere{1}, {{0, 0, -5}}, {0, 0, 0}, -z, 100, true, 4.0f, z},
        RayCase{"sphere_solid_inside", Sphere{1}, {{0, 0, 0}}, {0.5f, 0, 0}, z, 100, true, 0.0f, {0, 0, 0}},
        RayCase{"sphere_hollow_inside", Sphere{1}, {{0, 0, 0}}, {0, 0, 0}, z, 100, false, 1.0f, -z},
        RayCase{"sphere_tangent_miss", Sphere{1}, {{0, 0, -5}}, {1.01f, 0, 0}, -z, 100, true, std::nullopt},
        RayCase{"capsule_side", Capsule{0.5f, 1}, {}, {3, 0.5f, 0}, -x, 100, true, 2.5f, x},
        RayCase{"capsule_top", Capsule{0.5f, 1}, {}, {0, 5, 0}, -y, 100, true, 3.5f, y},
        RayCase{"capsule_cap_slope", Capsule{0.5f, 1}, {}, {3, 1.3f, 0}, -x, 100, true, 2.6f, {0.8f, 0.6f, 0}},
        RayCase{"capsule_lying", Capsule{0.5f, 1}, {{0, 0, 0}, about(z, 90)}, {5, 0, 0}, -x, 100, true, 3.5f, x},
        RayCase{"capsule_hollow_inside", Capsule{0.5f, 1}, {}, {0, 0, 0}, y, 100, false, 1.5f, -y},
        RayCase{"capsule_solid_inside", Capsule{0.5f, 1}, {}, {0, 1.2f, 0}, x, 100, true, 0.0f, {0, 0, 0}},
        RayCase{"mesh_face",
                TriangleMesh{testing::box_mesh({-1, -1, -1}, {1, 1, 1})},
                {{5, 0, 0}},
                {0, 0.3f, 0.2f},
                x,
                100,
                true,
                4.0f,
                -x},
        RayCase{"mesh_is_hollow",
                TriangleMesh{testing::box_mesh({-1, -1, -1}, {1, 1, 1})},
                {{5, 0, 0}},
                {5, 0.3f, 0.2f},
                x,
                100,
                true,
                1.0f,
                -x},
        RayCase{"mesh_scaled",
                TriangleMesh{testing::box_mesh({-1, -1, -1}, {1, 1, 1}), {2, 1, 1}},
                {{10, 0, 0}},
                {0, 0.3f, 0.2f},
                x,
                100,
                true,
                8.0f,
                -x},
        RayCase{"mesh_scaled_normal",
                TriangleMesh{slanted_plane(), {2, 1, 1}},
                {},
                {0.4f, -5, 0},
                y,
                100,
                true,
                5.8f,
                glm::normalize(glm::vec3(-0.5f, -1, 0))},
        RayCase{"mesh_mirrored_normal",
                TriangleMesh{slanted_plane(), {-2, 1, 1}},
                {},
                {0.4f, -5, 0},
                y,
                100,
                true,
                6.2f,
                glm::normalize(glm::vec3(0.5f, -1, 0))},
        RayCase{"mesh_turned",
                TriangleMesh{slanted_plane()},
                {{0, 0, 0}, about(y, 180)},
                {0.4f, -5, 0},
                y,
                100,
                true,
                6.4f,
                glm::normalize(glm::vec3(1, -1, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

// A direction of zero or NaN, an origin with NaN and a negative length all count as a miss. An
// infinite length is allowed and means no limit.
TEST(RayQueries, ZeroOrNonFiniteRaysHitNothing) {
    CollisionWorld world;
    add(world, solid(Sphere{1}, {0, 0, 0}, 1));
    EXPECT_FALSE(world.cast_ray({0, 0, -5}, {0, 0, 0}, 10, true, {}));
    EXPECT_FALSE(world.cast_ray({0, 0, -5}, {0, 0, NAN}, 10, true, {}));
    EXPECT_FALSE(world.cast_ray({NAN, 0, -5}, {0, 0, 1}, 10, true, {}));
    EXPECT_FALSE(world.cast_ray({0, 0, -5}, {0, 0, 1}, -1, true, {}));
    EXPECT_TRUE(world.cast_ray({0, 0, -5}, {0, 0, 1}, INFINITY, true, {}));
}

// Boxes along +x: a sensor at 1, a member of layer 1 at 2, a disabled one at 3, a member of
// layer 4 at 4.
class RayFilters : public ::testing::Test {
protected:
    void SetUp() override {
        ColliderDesc sensor = solid(Cuboid{{0.1f, 1, 1}}, {1, 0, 0}, 10);
        sensor.sensor = true;
        // A member of every layer, so no mask can leave it out: when a ray passes it, that is
        // because it is a sensor.
        sensor.membership = all_layers;
        add(world, sensor);
        first = add(world, solid(Cuboid{{0.1f, 1, 1}}, {2, 0, 0}, 20));
        ColliderDesc disabled = solid(Cuboid{{0.1f, 1, 1}}, {3, 0, 0}, 30);
        disabled.enabled = false;
        // Keeps its handle although disabled, so a test can enable it later.
        hidden = add(world, disabled);
        ColliderDesc bot = solid(Cuboid{{0.1f, 1, 1}}, {4, 0, 0}, 40);
        bot.membership = 4;
        add(world, bot);
    }

    // Reduces the hit to its id, which is enough to tell how far along the row the ray got.
    std::optional<std::uint64_t> first_id(QueryFilter filter) const {
        auto hit = world.cast_ray({0, 0, 0}, {1, 0, 0}, 100, true, filter);
        return hit ? std::optional(hit->id) : std::nullopt;
    }

    CollisionWorld world;
    ColliderHandle first, hidden;
};

TEST_F(RayFilters, MasksExclusionsSensorsAndDisabledColliders) {
    const std::uint64_t twenty[] = {20};
    // Masks are bits: 4 passes over box 20 to reach 40, and 5 accepts both layers. Mask 2 matches
    // only the sensor, which does not count, so nothing is found. The second member lists ids to
    // ignore, so {5, twenty} also ends at 40.
    EXPECT_EQ(first_id({}), 20u);
    EXPECT_EQ(first_id({1}), 20u);
    EXPECT_EQ(first_id({4}), 40u);
    EXPECT_EQ(first_id({2}), std::nullopt);
    EXPECT_EQ(first_id({1, twenty}), std::nullopt);
    EXPECT_EQ(first_id({5, twenty}), 40u);
}

TEST_F(RayFilters, LayerAndEnabledChangesApplyAtOnce) {
    // In no layer any more, so no mask finds it. Box 30 is next in the row but still disabled,
    // which leaves 40.
    world.set_layers(first, 0, 0);
    EXPECT_EQ(first_id({5}), 40u);
    // Once enabled, 30 is nearer than 40. The query follows directly, with no update call in
    // between.
    world.set_enabled(hidden, true);
    EXPECT_EQ(first_id({5}), 30u);
    world.set_layers(first, 1, all_layers);
    EXPECT_EQ(first_id({5}), 20u);
}

TEST_F(RayFilters, AllHitsAreSortedOnePerColliderAndLimited) {
    // The ray enters and leaves this box through two of its triangles, yet it may appear only
    // once, with the nearer hit at 8 - 1 = 7.
    add(world, solid(TriangleMesh{testing::box_mesh({-1, -1, -1}, {1, 1, 1})}, {8, 0, 0}, 50));
    auto hits = world.cast_ray_all({0, 0, 0}, {1, 0, 0}, 100, true, {}, 64);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].id, 20u);
    EXPECT_EQ(hits[1].id, 40u);
    EXPECT_EQ(hits[2].id, 50u);
    EXPECT_NEAR(hits[2].distance, 7.0f, tolerance);
    // The limit keeps the nearest hits, not just any two; a limit of 0 gives an empty list.
    auto two = world.cast_ray_all({0, 0, 0}, {1, 0, 0}, 100, true, {}, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].id, 40u);
    EXPECT_TRUE(world.cast_ray_all({0, 0, 0}, {1, 0, 0}, 100, true, {}, 0).empty());
    // Starts inside box 20, which mask 4 leaves out along with the mesh, so only 40 remains.
    auto from_inside = world.cast_ray_all({2, 0, 0}, {1, 0, 0}, 100, true, {4}, 64);
    ASSERT_EQ(from_inside.size(), 1u);
    EXPECT_EQ(from_inside[0].id, 40u);
}

TEST(RayQueries, GeneratedMapIsHitAtItsVertices) {
    constexpr int cells = 40;
    auto map = testing::height_field(cells, 1.0f, 0.8f);
    CollisionWorld world;
    add(world, solid(TriangleMesh{map}, {0, 0, 0}, 1));
    const std::uint64_t map_id[] = {1};
    for (int i = 0; i < 200; ++i) {
        // The remainder is 0 to 38, so both indices are within 1 to 39 and never on the map's
        // border at 0 or 40, where a ray could slip past the edge.
        const int vx = 1 + (i * 7) % (cells - 1), vz = 1 + (i * 13) % (cells - 1);
        // A row has one vertex more than it has cells, so the stride is 41: vx = 8, vz = 14 is
        // vertex 14 * 41 + 8 = 582.
        const glm::vec3 vertex = map->vertices()[vz * (cells + 1) + vx];
        // Aimed exactly at a point where several triangles meet, the place where a ray could slip
        // between them.
        auto hit = world.cast_ray(vertex + glm::vec3(0, 10, 0), {0, -1, 0}, 20, true, {1});
        ASSERT_TRUE(hit) << "vertex " << vx << "," << vz;
        EXPECT_NEAR(hit->distance, 10.0f, 1e-3f);
        EXPECT_GT(hit->normal.y, 0.5f);
        // The same ray must miss when the mask or the ignored id rules the map out.
        EXPECT_FALSE(world.cast_ray(vertex + glm::vec3(0, 10, 0), {0, -1, 0}, 20, true, {2}));
        EXPECT_FALSE(world.cast_ray(vertex + glm::vec3(0, 10, 0), {0, -1, 0}, 20, true, {1, map_id}));
    }
}

TEST(ColliderLifetime, StaleHandlesAndInvalidShapesAreRefused) {
    CollisionWorld world;
    auto bad = world.add(solid(Sphere{-1}, {0, 0, 0}, 1));
    ASSERT_FALSE(bad);
    // The message has to name the bad value, not just report a failure.
    EXPECT_NE(bad.error().find("radius"), std::string::npos);
    EXPECT_FALSE(world.add(solid(Capsule{0.5f, NAN}, {0, 0, 0}, 1)));
    // A scale of zero on one axis would flatten the box, so it is refused.
    EXPECT_FALSE(world.add(solid(TriangleMesh{testing::box_mesh({0, 0, 0}, {1, 1, 1}), {1, 0, 1}}, {0, 0, 0}, 1)));
    EXPECT_FALSE(world.add(solid(Sphere{1}, {INFINITY, 0, 0}, 1)));
    // A refused add must leave nothing behind.
    EXPECT_EQ(world.size(), 0u);

    ColliderHandle a = add(world, solid(Sphere{1}, {0, 0, 5}, 1));
    world.remove(a);
    EXPECT_FALSE(world.contains(a));
    ColliderHandle b = add(world, solid(Sphere{1}, {0, 0, 5}, 2));
    // The slot is used again, but the handles differ. This is what lets the second remove(a) be
    // ignored instead of taking out b.
    EXPECT_EQ(a.index, b.index);
    EXPECT_NE(a, b);
    world.remove(a);  // stale: ignored
    EXPECT_TRUE(world.contains(b));
    EXPECT_EQ(world.cast_ray({0, 0, 0}, {0, 0, 1}, 10, true, {})->id, 2u);
    // A zero quaternion is no rotation and a negative half extent is no box. Both changes are
    // refused as a whole, so the sphere keeps its old pose and radius: 5 - 1 = 4 below.
    EXPECT_FALSE(world.set_pose(b, {{0, 0, 0}, glm::quat(0, 0, 0, 0)}));
    EXPECT_FALSE(world.set_shape(b, Cuboid{{-1, 1, 1}}));
    EXPECT_EQ(world.cast_ray({0, 0, 0}, {0, 0, 1}, 10, true, {})->distance, 4.0f);
}

TEST(MeshData, BuildRejectsBrokenInput) {
    // In turn: no triangles at all, a number of indices that is not a multiple of three, an index
    // past the last vertex, and a coordinate that is not finite.
    EXPECT_FALSE(TriangleMeshData::build({{0, 0, 0}}, {}));
    EXPECT_FALSE(TriangleMeshData::build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1}));
    EXPECT_FALSE(TriangleMeshData::build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}));
    EXPECT_FALSE(TriangleMeshData::build({{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}, {0, 1, 2}));
    auto ok = TriangleMeshData::build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value()->triangle_count(), 1u);
}

TEST(MeshData, SharedTreeOutlivesItsOwnerWhileCollidersUseIt) {
    CollisionWorld world;
    ColliderHandle big;
    {
        // This local pointer is gone at the end of the block, after which only the colliders keep
        // the triangles alive.
        auto mesh = testing::box_mesh({-1, -1, -1}, {1, 1, 1});
        add(world, solid(TriangleMesh{mesh}, {0, 0, 0}, 1));
        big = add(world, solid(TriangleMesh{mesh, {3, 3, 3}}, {20, 0, 0}, 2));
    }
    // The unscaled box starts at z = -1 and the one scaled by 3 at z = -3, so from z = -10 the
    // distances are 9 and 7 although both use the same data.
    EXPECT_NEAR(world.cast_ray({0, 0, -10}, {0, 0, 1}, 20, true, {})->distance, 9.0f, tolerance);
    EXPECT_NEAR(world.cast_ray({20, 0, -10}, {0, 0, 1}, 20, true, {})->distance, 7.0f, tolerance);
    world.remove(big);
    EXPECT_FALSE(world.cast_ray({20, 0, -10}, {0, 0, 1}, 20, true, {}));
}

}  // namespace
}  // namespace engine::physics
