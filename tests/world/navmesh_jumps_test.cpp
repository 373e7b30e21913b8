#include "src/world/navmesh_jumps.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/world/navmesh_landing_grid.hpp"
#include "src/world/navmesh_outline.hpp"
#include "tests/world/navmesh_fixture.hpp"

namespace brickfire::navmesh {
namespace {

using namespace navmesh::testing;

constexpr float earth = 9.81f;

struct JumpCase {
    std::string name;
    float gap;    // m between A's right edge and B's left edge
    float dy;     // height of B above A
    float depth;  // extent of both along z
    size_t a_to_b;
    size_t b_to_a;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

size_t jumps_to(const NavPolygon& polygon, uint64_t target) {
    size_t count = 0;
    for (const NavLink& link : polygon.links) {
        count += link.to == target && link.a == link.b;
    }
    return count;
}

class JumpReach : public ::testing::TestWithParam<JumpCase> {};

// Part A is [0, 2] x [0, depth] at height 0; part B, 2 m wide, begins `gap` beyond it.
TEST_P(JumpReach, LinksPartsWithinReach) {
    const JumpCase& c = GetParam();
    std::vector<NavPolygon> polygons = {rect(0, 0, 2, c.depth), rect(2 + c.gap, 0, 4 + c.gap, c.depth, c.dy)};
    const size_t made = add_jump_links(polygons, earth);
    EXPECT_EQ(jumps_to(polygons[0], 1), c.a_to_b);
    EXPECT_EQ(jumps_to(polygons[1], 0), c.b_to_a);
    EXPECT_EQ(made, c.a_to_b + c.b_to_a);
}

INSTANTIATE_TEST_SUITE_P(Cases, JumpReach,
                         ::testing::Values(
                             // Reach on level ground is about 4.85 m: the fourth probe (3.0 m, need 3.6 m) lands.
                             JumpCase{"LevelGapFitsAtTheFourthProbe", 2.9f, 0, 2, 1, 1},
                             // The first probe inside is the seventh (5.25 m, need 5.85 m): out of reach.
                             JumpCase{"LevelGapBeyondReach", 4.6f, 0, 2, 0, 0},
                             // 25 - 2 * 9.81 * 1.3 < 0: no jump up, but one down.
                             JumpCase{"TooHighToJumpUp", 1, 1.3f, 2, 0, 1},
                             // dy = -8 is not above -8, and +8 is too high.
                             JumpCase{"ExactlyEightBelow", 1, -8, 2, 0, 0},
                             JumpCase{"JustAboveEightBelow", 1, -7.99f, 2, 1, 0},
                             // Edges shorter than 0.5 m make no jumps.
                             JumpCase{"ShortEdges", 1, 0, 0.4f, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(JumpLinks, LandingLiesBeyondTheProbeAtTheTargetsCentreHeight) {
    std::vector<NavPolygon> polygons = {rect(0, 0, 2, 2), rect(4.9f, 0, 6.9f, 2, 0.5f)};
    add_jump_links(polygons, earth);
    ASSERT_EQ(polygons[0].links.size(), 1u);
    const NavLink& jump = polygons[0].links[0];
    EXPECT_EQ(jump.to, 1u);
    EXPECT_NEAR(jump.a.x, 5.6f, 1e-5f);
    EXPECT_EQ(jump.a.y, 0.5f);
    EXPECT_EQ(jump.a.z, 1.0f);
    EXPECT_EQ(jump.a, jump.b);
}

TEST(JumpLinks, LowerGravityReachesFarther) {
    std::vector<NavPolygon> polygons = {rect(0, 0, 2, 2), rect(6.6f, 0, 8.6f, 2)};
    EXPECT_EQ(add_jump_links(polygons, earth / 2), 2u);
}

TEST(JumpLinks, EdgeWithAPortalOnItIsNotAJumpEdge) {
    // B (index 0) has no links; A (index 1) links one way to B, so A is a part of its own. The
    // portal's middle lies `offset` off A's right edge.
    for (const auto& [offset, a_jumps] : std::vector<std::pair<float, size_t>>{{0.0f, 0}, {0.1f, 0}, {0.2f, 1}}) {
        std::vector<NavPolygon> polygons = {rect(4.9f, 0, 6.9f, 2), rect(0, 0, 2, 2)};
        polygons[1].links.push_back(NavLink{0, {2 + offset, 0, 0}, {2 + offset, 0, 2}});
        add_jump_links(polygons, earth);
        EXPECT_EQ(jumps_to(polygons[1], 0), a_jumps) << offset;
        EXPECT_EQ(jumps_to(polygons[0], 1), 1u) << offset;
    }
}

TEST(JumpLinks, OnePartGetsNone) {
    std::vector<NavPolygon> polygons = strip(3);
    polygons.push_back(rect(3, 5, 4, 6));
    polygons[3].links.push_back(NavLink{0, {}, {}});
    polygons[0].links.push_back(NavLink{3, {}, {}});
    EXPECT_EQ(add_jump_links(polygons, earth), 0u);
    std::vector<NavPolygon> none;
    EXPECT_EQ(add_jump_links(none, earth), 0u);
}

TEST(MeshParts, FloodsOnlyAlongTheLinksDirection) {
    std::vector<NavPolygon> forward = {rect(0, 0, 1, 1), rect(1, 0, 2, 1), rect(2, 0, 3, 1)};
    std::vector<NavPolygon> backward = forward;
    forward[0].links.push_back(NavLink{1, {}, {}});
    forward[1].links.push_back(NavLink{2, {}, {}});
    backward[1].links.push_back(NavLink{0, {}, {}});
    backward[2].links.push_back(NavLink{1, {}, {}});
    EXPECT_EQ(mesh_parts(forward), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(mesh_parts(backward), (std::vector<uint32_t>{0, 1, 2}));
}

// The grid must find exactly what a scan over every polygon in index order finds, also for
// outlines whose test holds points outside them.
TEST(LandingGrid, AnswersAsAScanOfEveryPolygon) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20, 20);
    std::uniform_real_distribution<float> size(0.2f, 3);
    std::vector<NavPolygon> polygons;
    for (int i = 0; i < 300; ++i) {
        const float x = coordinate(random), z = coordinate(random);
        polygons.push_back(rect(x, z, x + size(random), z + size(random)));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto outline = [](std::vector<glm::vec3> verts) { return NavPolygon{std::move(verts), {}, {}}; };
    polygons.push_back(outline({{0, 0, 0}, {10, 0, 10}}));                      // a segment: its whole line
    polygons.push_back(outline({{-5, 0, 0}, {5, 0, 0.000001f}, {0, 0, 0}}));    // a sliver
    polygons.push_back(outline({{0, 0, 0}, {4, 0, 0}, {1, 0, 1}, {0, 0, 4}}));  // not convex
    polygons.push_back(outline({{3, 0, 3}, {3.001f, 0, 3}, {3.001f, 0, 3.5f}, {3, 0, 3.5f}}));  // short edges
    polygons.push_back(rect(-500, -500, 500, 500));                                             // very large
    polygons.push_back(outline({{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
    polygons.push_back(outline({}));
    const LandingGrid grid(polygons);
    auto holds = [&](const glm::vec2& p) {
        return [&, p](uint32_t j) {
            return !polygons[j].verts.empty() && outline_holds(polygons[j].verts, p.x, p.y) && j % 7 != 3;
        };
    };
    std::vector<glm::vec2> probes = {{nan, 0}, {std::numeric_limits<float>::infinity(), 1}, {20, 20}, {-7, 0}};
    for (int i = 0; i < 4000; ++i) {
        probes.emplace_back(coordinate(random), coordinate(random));
    }
    for (const NavPolygon& polygon : polygons) {
        for (const glm::vec3& v : polygon.verts) {
            probes.emplace_back(v.x, v.z);  // corners and borders are held too
        }
    }
    for (const glm::vec2& p : probes) {
        std::optional<uint32_t> scanned;
        for (uint32_t j = 0; j < polygons.size() && !scanned; ++j) {
            if (holds(p)(j)) {
                scanned = j;
            }
        }
        EXPECT_EQ(grid.first(p.x, p.y, holds(p)), scanned) << p.x << ", " << p.y;
    }
}

}  // namespace
}  // namespace brickfire::navmesh
