#include "src/world/navmesh_query.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/world/navmesh_fixture.hpp"

namespace brickfire::navmesh {
namespace {

using namespace navmesh::testing;

TEST(NavQueries, EmptyMeshAnswersNone) {
    const NavMesh empty;
    EXPECT_FALSE(polygon_at(empty.polygons, {0, 0, 0}));
    EXPECT_FALSE(snap_to_navmesh(empty, {0, 0, 0}));
    EXPECT_FALSE(find_path(empty, {0, 0, 0}, {1, 0, 1}));
}

// Two overlapping floors: a ground square and a 2.5 m higher deck over half of it; a far pad.
class Floors : public ::testing::Test {
protected:
    Floors() { mesh.polygons = {rect(0, 0, 4, 4, 0), rect(0, 0, 2, 4, 2.5f), rect(20, 20, 21, 21, 0)}; }
    NavMesh mesh;
};

TEST_F(Floors, PolygonUnderAPointIsTheNearestInHeight) {
    struct Case {
        glm::vec3 p;
        std::optional<size_t> expected;
    };
    const std::vector<Case> cases = {
        {{1, 0.2f, 1}, 0},
        {{1, 2, 1}, 1},
        {{1, 1.25f, 1}, 0},  // equal heights: the lower index
        {{3, 2.9f, 1}, 0},
        {{4, 0, 4}, 0},
        {{0, 0, 0}, 0},                      // on a vertex or edge
        {{3.9f, 3.0f, 3.9f}, std::nullopt},  // 3 m above: not held, and no centre within 3 m
        {{2, 3.0f, 2}, 1},                   // held by the deck only
        {{4.5f, 0, 2}, 0},                   // off every outline: the nearest centre within 3 m
        {{10, 0, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polygon_at(mesh.polygons, c.p), c.expected) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST_F(Floors, SnapKeepsThePointAndTakesTheCentreHeight) {
    EXPECT_EQ(snap_to_navmesh(mesh, {3, 1, 1}), glm::vec3(3, 0, 1));
    EXPECT_EQ(snap_to_navmesh(mesh, {1, 2, 3}), glm::vec3(1, 2.5f, 3));
    // Nothing holds it: the nearest centre, however far.
    EXPECT_EQ(snap_to_navmesh(mesh, {3.9f, 3.0f, 3.9f}), glm::vec3(1, 2.5f, 2));
    EXPECT_EQ(snap_to_navmesh(mesh, {100, -50, 100}), glm::vec3(20.5f, 0, 20.5f));
}

TEST(ShrinkPortals, PullsEachEndInByAShareUpToALimit) {
    const std::vector<NavLink> portals = {
        {0, {0, 5, 0}, {2, 9, 0}},  // 2 m: 0.3 m off each end
        {0, {0, 0, 0}, {0, 0, 4}},  // 4 m: 0.4 m
        {0, {1, 0, 1}, {1, 3, 1}},  // vertical, no horizontal length
    };
    const std::vector<PortalSegment> shrunk = shrink_portals(portals);
    ASSERT_EQ(shrunk.size(), 3u);
    EXPECT_NEAR(shrunk[0].a.x, 0.3f, 1e-6f);
    EXPECT_NEAR(shrunk[0].b.x, 1.7f, 1e-6f);
    EXPECT_EQ(shrunk[1].a, glm::vec2(0, 0.4f));
    EXPECT_EQ(shrunk[1].b, glm::vec2(0, 3.6f));
    EXPECT_EQ(shrunk[2].a, glm::vec2(1, 1));
    EXPECT_EQ(shrunk[2].b, glm::vec2(1, 1));
}

TEST(FindPath, SamePolygonIsTheGoalAlone) {
    NavMesh mesh;
    mesh.polygons = strip(3);
    EXPECT_EQ(find_path(mesh, {0.2f, 0, 0.2f}, {0.8f, 0, 0.7f}), (std::vector<glm::vec3>{{0.8f, 0, 0.7f}}));
}

TEST(FindPath, StraightCorridorNeedsNoTurn) {
    NavMesh mesh;
    mesh.polygons = strip(6);
    EXPECT_EQ(find_path(mesh, {0.5f, 0, 0.5f}, {5.5f, 0, 0.4f}), (std::vector<glm::vec3>{{5.5f, 0, 0.4f}}));
}

TEST(FindPath, BendTurnsAtThePortalMiddleThatTheCornerForces) {
    // An L: squares 0-1-2 along x, then 3-4 up along z from square 2; a ramp makes heights differ.
    NavMesh mesh;
    mesh.polygons = {rect(0, 0, 1, 1), rect(1, 0, 2, 1), rect(2, 0, 3, 1), rect(2, 1, 3, 2, 0.2f),
                     rect(2, 2, 3, 3, 0.4f)};
    link_both(mesh.polygons, 0, 1, {1, 0, 0}, {1, 0, 1});
    link_both(mesh.polygons, 1, 2, {2, 0, 0}, {2, 0, 1});
    link_both(mesh.polygons, 2, 3, {2, 0.1f, 1}, {3, 0.1f, 1});
    link_both(mesh.polygons, 3, 4, {2, 0.3f, 2}, {3, 0.3f, 2});
    const glm::vec3 to(2.5f, 0.4f, 2.8f);
    const std::optional<std::vector<glm::vec3>> path = find_path(mesh, {0.2f, 0, 0.5f}, to);
    // From the start the corner (2, 0.85) of the 1-2 portal hides everything past that portal's
    // middle; from there the corner (2.15, 1) hides the goal but not the 3-4 portal's middle. Each
    // waypoint keeps its own height.
    EXPECT_EQ(path, (std::vector<glm::vec3>{{2, 0, 0.5f}, {2.5f, 0.3f, 2}, to}));
}

TEST(FindPath, UnreachableGoalAndOffMeshEnds) {
    NavMesh mesh;
    mesh.polygons = strip(2);
    mesh.polygons.push_back(rect(5, 0, 6, 1));
    mesh.polygons[2].links.push_back(NavLink{1, {}, {}});  // one way only: 2 reaches 1, not back
    EXPECT_FALSE(find_path(mesh, {0.5f, 0, 0.5f}, {5.5f, 0, 0.5f}));
    EXPECT_TRUE(find_path(mesh, {5.5f, 0, 0.5f}, {0.5f, 0, 0.5f}));
    EXPECT_FALSE(find_path(mesh, {0.5f, 0, 0.5f}, {50, 0, 50}));
    EXPECT_FALSE(find_path(mesh, {0.5f, 10, 0.5f}, {1.5f, 0, 0.5f}));
}

TEST(FindPath, JumpLandingIsAlwaysAWaypoint) {
    NavMesh mesh;
    mesh.polygons = {rect(0, 0, 2, 2), rect(4.9f, 0, 6.9f, 2, 0.5f), rect(6.9f, 0, 8.9f, 2, 0.5f)};
    const glm::vec3 landing(5.6f, 0.5f, 1);
    mesh.polygons[0].links.push_back(NavLink{1, landing, landing});
    link_both(mesh.polygons, 1, 2, {6.9f, 0.5f, 0}, {6.9f, 0.5f, 2});
    const glm::vec3 to(8.5f, 0.5f, 1);
    EXPECT_EQ(find_path(mesh, {1, 0, 1}, to), (std::vector<glm::vec3>{landing, to}));
}

// Whole paths over a mesh large enough for outdated open entries and re-expansions, within one
// field and over a jump between fields, both ways.
TEST(FindPath, PathsAcrossTwoFieldsJoinedByJumps) {
    const NavMesh mesh = two_fields();
    struct Case {
        glm::vec3 from;
        glm::vec3 to;
        std::vector<glm::vec3> path;
    };
    const std::vector<Case> cases = {
        {{0.5f, 0, 49.5f},
         {101.5f, 0, 0.5f},
         {{2, 0, 48.5f}, {49.5f, 0, 1}, {52.8499985f, 0, 0.5f}, {101.5f, 0, 0.5f}}},
        {{101.5f, 0, 0.5f},
         {0.5f, 0, 49.5f},
         {{100, 0, 1.5f}, {52.5f, 0, 49}, {49.1500015f, 0, 49.5f}, {0.5f, 0, 49.5f}}},
        {{0.5f, 0, 0.5f}, {49.5f, 0, 49.5f}, {{2, 0, 1.5f}, {49.5f, 0, 49}, {49.5f, 0, 49.5f}}},
        {{10.2f, 0, 3.7f},
         {60.1f, 0, 44.4f},
         {{49.5f, 0, 43}, {52.8499985f, 0, 43.5f}, {54, 0, 44.5f}, {60.1f, 0, 44.4f}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_path(mesh, c.from, c.to), c.path) << c.from.x << " " << c.from.z;
    }
}

TEST(FindPath, SearchGivesUpAfterTwentyThousandExpansions) {
    const glm::vec3 from(0.5f, 0, 0.5f), to(10.5f, 0, 0.5f);
    // The start and 19,999 dead ends make 20,000 expansions; then the goal leaves the open set.
    EXPECT_EQ(find_path(star(19999), from, to), (std::vector<glm::vec3>{{5, 0, 20}, to}));
    // One dead end more would be the 20,001st expansion.
    EXPECT_FALSE(find_path(star(20000), from, to));
}

}  // namespace
}  // namespace brickfire::navmesh
