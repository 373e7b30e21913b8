/*
 * Checks the parts a path search runs on: the set of open polygons, the flat link index and the
 * records one search leaves for the next. Each is held against something simpler, namely a sorted
 * multiset, a hand-written list or a search with fresh records. The random test changes the model
 * and the open set in step, one push or removal on both sides at a time.
 */
#include "src/world/navmesh_search.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/world/navmesh_query.hpp"
#include "tests/world/navmesh_fixture.hpp"

namespace brickfire::navmesh {
namespace {

using namespace navmesh::testing;

// Random pushes and removals against an ordered set: entries leave by f, equal f lower polygon
// first, values that are no number last; the set is used again after clearing.
TEST(OpenSet, TakesOutTheLeastFirstAndPolygonOrderOnEqualF) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coin(0, 2);
    std::uniform_int_distribution<uint32_t> polygon(0, 40);
    // 1.0 stands twice and only 41 polygon numbers exist, so equal f and even equal pairs come up
    // often.
    const std::vector<float> fs = {
        0.0f, 0.5f, 1.0f, 1.0f, 2.25f, 7.0f, 1e-30f, 3e30f, std::numeric_limits<float>::infinity(), std::nanf("")};
    std::uniform_int_distribution<size_t> pick(0, fs.size() - 1);
    OpenSet open;
    for (int round = 0; round < 3; ++round) {
        std::multiset<std::pair<float, uint32_t>> expected;
        open.clear();
        for (int step = 0; step < 3000; ++step) {
            // Two of three draws push, so the set grows by about 1,000 entries a round; an empty
            // model forces a push, as there is nothing to pop.
            if (coin(random) > 0 || expected.empty()) {
                const float f = fs[pick(random)];
                const uint32_t p = polygon(random);
                open.push(f, p);
                // NaN would break the ordering the multiset relies on, so the model stores
                // infinity; NaN and true infinity then tie and leave by polygon number.
                expected.insert({std::isnan(f) ? std::numeric_limits<float>::infinity() : f, p});
            } else {
                ASSERT_EQ(open.pop(), expected.begin()->second) << "step " << step;
                expected.erase(expected.begin());
            }
        }
        while (!expected.empty()) {
            ASSERT_FALSE(open.empty());
            ASSERT_EQ(open.pop(), expected.begin()->second);
            expected.erase(expected.begin());
        }
        EXPECT_TRUE(open.empty());
    }
}

TEST(IndexLinks, ListsTargetsAndPortalMidpointsPolygonByPolygon) {
    std::vector<NavPolygon> polygons = strip(3);
    polygons[2].links.push_back(NavLink{0, {4, 1, 2}, {4, 1, 2}});
    const NavLinkIndex index = index_links(polygons);
    // Running totals of 1, 2 and 2 links: those of polygon i lie from first[i] up to first[i + 1],
    // so there is one entry more than polygons.
    EXPECT_EQ(index.first, (std::vector<uint32_t>{0, 1, 3, 5}));
    const std::vector<IndexedLink> expected = {
        {1, {1, 0, 0.5f}}, {0, {1, 0, 0.5f}}, {2, {2, 0, 0.5f}}, {1, {2, 0, 0.5f}}, {0, {4, 1, 2}}};
    EXPECT_EQ(index.links, expected);
    EXPECT_EQ(index_links({}).first, (std::vector<uint32_t>{0}));
}

// One set of records serves searches of different meshes one after the other, also after a
// search that failed or used up its budget, and answers as fresh records do.
TEST(PathSearch, ReusedRecordsAnswerAsFreshOnes) {
    NavMesh fields = two_fields();
    NavMesh indexed = fields;
    indexed.link_index = index_links(indexed.polygons);
    NavMesh small;
    small.polygons = strip(4);
    // No link joins this square to the strip, so the query towards x = 10.5 fails.
    small.polygons.push_back(rect(10, 0, 11, 1));
    const NavMesh budget = star(20000);
    struct Query {
        const NavMesh* mesh;
        glm::vec3 from;
        glm::vec3 to;
    };
    // The order matters: a failed search and one that runs out of budget sit between good ones,
    // and large and small meshes alternate, so leftovers would show in a later answer.
    const std::vector<Query> queries = {
        {&fields, {0.5f, 0, 49.5f}, {101.5f, 0, 0.5f}},  {&small, {0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}},
        {&small, {0.5f, 0, 0.5f}, {10.5f, 0, 0.5f}},     {&budget, {0.5f, 0, 0.5f}, {10.5f, 0, 0.5f}},
        {&indexed, {60.2f, 0, 3.1f}, {12.5f, 0, 40.5f}}, {&fields, {101.5f, 0, 0.5f}, {0.5f, 0, 49.5f}},
        {&small, {3.5f, 0, 0.5f}, {0.2f, 0, 0.9f}},      {&indexed, {0.5f, 0, 0.5f}, {49.5f, 0, 49.5f}},
    };
    PathSearch search;
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& q = queries[i];
        EXPECT_EQ(find_path(*q.mesh, q.from, q.to, search), find_path(*q.mesh, q.from, q.to)) << "query " << i;
    }
}

}  // namespace
}  // namespace brickfire::navmesh
