/*
 * Checks the loading of a map's navigation mesh, from navmesh.json and colliders.json to the final
 * linked polygons. Trampoline boxes among the colliders decide two things: polygons lying on them
 * are removed and the rest renumbered, and jump links are then added between separate parts. Most
 * tests write both files into a temporary folder, load them and compare polygons, links and log
 * lines. The collider tests call the reader and the box calculation directly, and the last test
 * runs the system on the sample map.
 */
#include "src/world/navmesh.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "src/core/app_resources.hpp"
#include "src/world/navmesh_file.hpp"
#include "src/world/navmesh_search.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/world/navmesh_fixture.hpp"

namespace brickfire::navmesh {
namespace {

using engine::log::Capture;
using engine::log::Level;
using namespace navmesh::testing;

// A box collider entry translated to `at`; `extra` adds or overrides keys.
std::string box_entry(glm::vec3 at, const std::string& extra) {
    // The matrix is written column by column, so the translation is in the last four numbers.
    // Later keys win over earlier ones, which lets `extra` replace the kind; without a size the
    // box is a unit cube.
    return R"({"name": "T", "kind": "box", "trigger": false, "world": [1,0,0,0, 0,1,0,0, 0,0,1,0, )" +
           std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) + ",1]" + extra + "}";
}

// Begins with a comma because it is appended to an entry that is still open.
const std::string trampoline = R"(, "tag": "Trampoline")";

// One map folder "m" in a temporary data folder.
class LoadNavmesh : public ::testing::Test {
protected:
    void navmesh(const std::string& text) { folder.put("maps/m/navmesh.json", text); }
    void colliders(const std::string& text) { folder.put("maps/m/colliders.json", text); }
    NavMesh load() { return load_navmesh_from(folder.path(), "m"); }
    std::string path() const { return (folder.path() / "maps").string() + "/m/navmesh.json"; }
    // Counts only this module's info lines, so output from other modules cannot disturb the
    // expected number.
    size_t info_lines() const {
        size_t count = 0;
        for (const auto& record : log.records()) {
            count += record.level == Level::info && record.target == "brickfire::navmesh";
        }
        return count;
    }

    engine::testing::TempFolder folder;
    Capture log;
};

TEST_F(LoadNavmesh, MissingFileWarnsWithTheReadErrorAndGivesAnEmptyMesh) {
    // The trampoline alone would enable jumps; without a mesh the flag has to stay false all the
    // same.
    colliders("[" + box_entry({0, 0, 0}, trampoline) + "]");
    const NavMesh mesh = load();
    EXPECT_TRUE(mesh.polygons.empty());
    EXPECT_FALSE(mesh.jumps_enabled);
    EXPECT_TRUE(log.contains(Level::warn, path() + ": Some("));
    EXPECT_TRUE(log.contains(Level::warn, "No such file or directory"));
    EXPECT_TRUE(log.contains(Level::warn, ") (no path finding; run export_navmesh.py)"));
    EXPECT_EQ(info_lines(), 0u);
}

TEST_F(LoadNavmesh, MalformedFilesWarnWithNone) {
    // In order: no links, a vertex of two numbers, a vertex index past the end, a link to polygon
    // 2 of two, a link with one end point, a negative index, a key given twice, and a byte that is
    // not UTF-8.
    const std::vector<std::string> texts = {
        "not json",
        R"({"verts": [], "polys": []})",
        R"({"verts": [[0, 0]], "polys": [], "links": []})",
        R"({"verts": [[0, 0, 0]], "polys": [[0, 1]], "links": [[]]})",
        R"({"verts": [[0, 0, 0]], "polys": [[0], [0]], "links": [[[2, [0, 0, 0], [0, 0, 0]]], []]})",
        R"({"verts": [[0, 0, 0]], "polys": [[0]], "links": [[[0, [0, 0, 0]]]]})",
        R"({"verts": [[0, 0, 0]], "polys": [[-1]], "links": [[]]})",
        R"({"verts": [], "polys": [], "links": [], "links": []})",
        "{\"verts\": [], \"polys\": [], \"links\": [], \"x\": \"\xff\"}",
    };
    for (const std::string& text : texts) {
        log.clear();
        navmesh(text);
        const NavMesh mesh = load();
        EXPECT_TRUE(mesh.polygons.empty()) << text;
        // A text that reads but does not parse is reported as None. The last one already fails
        // while being read, so it carries the read error instead.
        EXPECT_TRUE(log.contains(Level::warn, path() + ": None (no path finding; run export_navmesh.py)") ||
                    log.contains(Level::warn, "Some(stream did not contain valid UTF-8)"))
            << text;
        EXPECT_EQ(info_lines(), 0u) << text;
    }
}

TEST_F(LoadNavmesh, PolygonCountIsTheShorterList) {
    // Five polygons but only four link lists: the fifth polygon is dropped, and the unknown key is
    // ignored.
    navmesh(
        R"({"verts": [[0, 0, 0], [2, 0, 0], [0, 0, 2]], "polys": [[0, 1, 2], [0, 1, 2], [0, 1, 2], [0, 1, 2], [0, 1, 2]],
                "links": [[], [], [], []], "extra": 1})");
    const NavMesh mesh = load();
    ASSERT_EQ(mesh.polygons.size(), 4u);
    EXPECT_EQ(mesh.polygons[0].verts[1], glm::vec3(2, 0, 0));
    // The centre is the mean of the corners: (0 + 2 + 0) / 3 in x.
    EXPECT_NEAR(mesh.polygons[0].center.x, 2.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 4 polygons"));
    EXPECT_EQ(info_lines(), 1u);
}

TEST_F(LoadNavmesh, WithoutTrampolineBoxesNoJumpsAreMade) {
    // Two parts far apart enough to be unlinked but within jumping reach.
    navmesh(nav_json({rect(0, 0, 2, 2), rect(3, 0, 5, 2)}));
    // Tag and kind are matched exactly, so "trampoline" and "Box" do not count. The last list
    // holds a proper trampoline, but its second entry has no matrix and so the whole list is
    // rejected.
    const std::vector<std::string> lists = {
        "",  // no colliders.json
        "[" + box_entry({9, 0, 9}, R"(, "tag": "trampoline")") + "]",
        "[" + box_entry({9, 0, 9}, R"(, "kind": "Box", "tag": "Trampoline")") + "]",
        "[" + box_entry({9, 0, 9}, trampoline) + ", {\"kind\": \"box\"}]",  // one bad entry spoils the list
    };
    for (const std::string& list : lists) {
        // Takes away the list of the previous round, so the empty case really runs without a file.
        // Removing a file that is not there is no error.
        std::filesystem::remove(folder.path() / "maps/m/colliders.json");
        if (!list.empty()) {
            colliders(list);
        }
        log.clear();
        const NavMesh mesh = load();
        EXPECT_FALSE(mesh.jumps_enabled) << list;
        EXPECT_TRUE(mesh.polygons[0].links.empty()) << list;
        EXPECT_EQ(info_lines(), 1u) << list;
        EXPECT_TRUE(log.contains(Level::info, "navmesh: 2 polygons")) << list;
    }
}

// The box only has to exist, not to touch the mesh. The gap of 1 m is then jumped once in each
// direction, which makes the 2 jumps.
TEST_F(LoadNavmesh, BoxThatRemovesNothingStillEnablesJumps) {
    navmesh(nav_json({rect(0, 0, 2, 2), rect(3, 0, 5, 2)}));
    colliders("[" + box_entry({20, 0, 20}, trampoline) + "]");
    const NavMesh mesh = load();
    EXPECT_TRUE(mesh.jumps_enabled);
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 0 polygons on trampolines left out"));
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 2 jumps between separate parts"));
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 2 polygons"));
}

TEST_F(LoadNavmesh, NullSizeAndTagReadAsAbsent) {
    // A unit box at the origin: the centre of polygon 0 sits on it.
    navmesh(nav_json({rect(-0.25f, -0.25f, 0.25f, 0.25f), rect(5, 5, 6, 6)}));
    // Null size means the unit cube, so the box spans -0.5 to 0.5 and takes the centre at the
    // origin. The null tag in the second entry must not spoil the list.
    colliders("[" + box_entry({0, 0, 0}, R"(, "size": null, "tag": "Trampoline", "radius": null)") + ", " +
              box_entry({30, 0, 30}, R"(, "tag": null)") + "]");
    const NavMesh mesh = load();
    EXPECT_TRUE(mesh.jumps_enabled);
    ASSERT_EQ(mesh.polygons.size(), 1u);
    EXPECT_EQ(mesh.polygons[0].center, glm::vec3(5.5f, 0, 5.5f));
}

// Centres are kept out from 1 below the box to 1.5 above it, limits included: y from 4 - 1 = 3 to
// 6 + 1.5 = 7.5. In x and z the faces themselves are the limit.
TEST_F(LoadNavmesh, KeepTestIncludesTheBoxFacesAndTheReachAboveAndBelow) {
    // Box 2 x 2 x 2 around (10, 5, 10): x and z in [9, 11], y in [4, 6]; centres on the limits go.
    const std::vector<std::pair<glm::vec3, bool>> centres = {
        {{9, 5, 10}, true},      {{11, 5, 11}, true},      {{10, 3, 10}, true},      {{10, 7.5f, 10}, true},
        {{8.99f, 5, 10}, false}, {{10, 2.99f, 10}, false}, {{10, 7.51f, 10}, false}, {{10, 5, 11.01f}, false},
    };
    std::vector<NavPolygon> polygons;
    for (const auto& [c, gone] : centres) {
        // Offsets of 0.25 are exact in binary, so the centres meant to lie on a limit are not
        // moved off it by rounding.
        polygons.push_back(rect(c.x - 0.25f, c.z - 0.25f, c.x + 0.25f, c.z + 0.25f, c.y));
    }
    navmesh(nav_json(polygons));
    // The negative height is taken by its magnitude; the box still reaches from 4 to 6.
    colliders("[" + box_entry({10, 5, 10}, R"(, "size": [2, -2, 2])" + trampoline) + "]");
    const NavMesh mesh = load();
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 4 polygons on trampolines left out"));
    ASSERT_EQ(mesh.polygons.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The table lists the four removed centres first. Survivors keep their order, so survivor
        // i is entry i + 4.
        EXPECT_FALSE(centres[i + 4].second);
        EXPECT_NEAR(mesh.polygons[i].center.x, centres[i + 4].first.x, 1e-4f);
        EXPECT_NEAR(mesh.polygons[i].center.y, centres[i + 4].first.y, 1e-4f);
    }
}

TEST_F(LoadNavmesh, RemovedPolygonsTakeTheirLinksAlongAndTargetsAreRenumbered) {
    // 0 - 1 - 2 - 3 in a row; polygon 1 is on the trampoline.
    std::vector<NavPolygon> polygons = strip(4);
    navmesh(nav_json(polygons));
    // The box covers x from 1 to 2; the neighbours' centres at 0.5 and 2.5 lie outside, so only
    // polygon 1 goes.
    colliders("[" + box_entry({1.5f, 0, 0.5f}, trampoline) + "]");
    const NavMesh mesh = load();
    ASSERT_EQ(mesh.polygons.size(), 3u);
    for (const NavLink& link : mesh.polygons[0].links) {
        // The one link polygon 0 had led to the removed polygon. A jump is recognised by its two
        // portal ends being the same point.
        EXPECT_EQ(link.a, link.b) << "only jumps are left";
    }
    ASSERT_GE(mesh.polygons[1].links.size(), 1u);  // the file's links come before jumps
    // Old polygons 2 and 3 are now 1 and 2. Their shared portal at x = 3 keeps its place, only the
    // target numbers change.
    EXPECT_EQ(mesh.polygons[1].links[0].to, 2u);
    EXPECT_EQ(mesh.polygons[1].links[0].a, glm::vec3(3, 0, 0));
    ASSERT_GE(mesh.polygons[2].links.size(), 1u);
    EXPECT_EQ(mesh.polygons[2].links[0].to, 1u);
    // An index built before removal or before the jumps were added would point at the wrong links.
    EXPECT_EQ(mesh.link_index, index_links(mesh.polygons)) << "the path search's index covers the final links";
}

TEST(NavCollider, TrampolineBoxBoundsFollowTheWorldMatrix) {
    // Turned 90 degrees about y, scaled 2 along the object's x, moved to (1, 2, 3); centre offset.
    const auto colliders = read_nav_colliders(R"([{"kind": "box", "tag": "Trampoline", "center": [0.5, 0, 0],
        "size": [1, 2, 3], "world": [0,0,-2,0, 0,1,0,0, 1,0,0,0, 1,2,3,1]}])");
    ASSERT_TRUE(colliders) << colliders.error();
    const auto box = collider_box_aabb((*colliders)[0]);
    ASSERT_TRUE(box);
    // Object x in [0, 1] -> world z in [3 - 2, 3]; object z in [-1.5, 1.5] -> world x in [-0.5, 2.5].
    EXPECT_EQ(box->min, glm::vec3(-0.5f, 1, 1));
    // In y the size of 2 lies around the height 2, which gives 1 to 3.
    EXPECT_EQ(box->max, glm::vec3(2.5f, 3, 3));
}

TEST(NavCollider, OnlyExactBoxAndTagMakeATrampoline) {
    const auto colliders = read_nav_colliders(R"([{"kind": "box", "world": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]},
        {"kind": "sphere", "tag": "Trampoline", "world": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]},
        {"kind": "box", "tag": "TRAMPOLINE", "world": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]},
        {"kind": "box", "tag": "Trampoline", "world": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]}])");
    ASSERT_TRUE(colliders) << colliders.error();
    // The first has no tag, the second is a sphere and the third has its tag in capitals.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(collider_box_aabb((*colliders)[i])) << i;
    }
    const auto unit = collider_box_aabb((*colliders)[3]);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->min, glm::vec3(-0.5f));
    EXPECT_EQ(unit->max, glm::vec3(0.5f));
    // A matrix with fewer than 16 numbers fails the whole reading instead of skipping the entry.
    EXPECT_FALSE(read_nav_colliders(R"([{"kind": "box", "world": [1, 2, 3]}])"));
}

TEST(SampleNavmesh, ArenaLosesItsTrampolineTopAndJoinsTheLedge) {
    engine::app::App app;
    // Both resources have to be in place before the update, because the startup system takes its
    // folder and map name from them.
    app.insert_resource(DataDir{BKFR_SAMPLE_DATA});
    app.insert_resource(CurrentMap{"arena"});
    app.add_systems<engine::app::PreStartup>(BKFR_SYSTEM(load_navmesh));
    Capture log;
    app.update();
    const NavMesh& mesh = app.world().res<NavMesh>();
    EXPECT_TRUE(mesh.jumps_enabled);
    EXPECT_TRUE(log.contains(Level::info, "navmesh: 1 polygons on trampolines left out"));
    EXPECT_TRUE(log.contains(Level::info, "jumps between separate parts"));
    size_t jumps = 0;
    for (const NavPolygon& polygon : mesh.polygons) {
        for (const NavLink& link : polygon.links) {
            jumps += link.a == link.b;
        }
    }
    EXPECT_GE(jumps, 1u);
    // The logged count is taken after the removal, so it equals the size of the final mesh.
    EXPECT_TRUE(log.contains(Level::info, "navmesh: " + std::to_string(mesh.polygons.size()) + " polygons"));
}

}  // namespace
}  // namespace brickfire::navmesh
