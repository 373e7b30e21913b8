/*
 * Checks how a map's JSON description becomes a MapInfo, how gravity is looked up in
 * maps/scenes.json, how map names are lower-cased, and how the startup system publishes the
 * result. Reader tests parse literals directly, while folder tests write files first and then load
 * them by map name. Two kinds of failure are kept apart: a description that cannot be read at all,
 * and one that reads as text but does not parse. The LoadMapInfo fixture hands its resources from
 * one run to the next, so leftovers of an earlier map would show up.
 */
#include "src/world/map.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "src/core/app_resources.hpp"
#include "src/world/text.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::map {
namespace {

using engine::log::Capture;
using engine::log::Level;
using engine::testing::TempFolder;

TEST(MapInfoReader, EmptyObjectGivesFileDefaults) {
    const auto info = read_map_info("{}");
    ASSERT_TRUE(info) << info.error();
    EXPECT_FALSE(info->skybox);
    EXPECT_FALSE(info->render.fog);
    EXPECT_FALSE(info->render.ambient_mode || info->render.ambient_sky || info->render.ambient_intensity ||
                 info->render.fog_color || info->render.fog_mode || info->render.fog_start || info->render.fog_end ||
                 info->render.fog_density);
    EXPECT_TRUE(info->lights.empty());
    EXPECT_TRUE(info->markers.empty());
    EXPECT_EQ(info->lightmap_scale, 1.0f);
    // A default-constructed MapInfo has scale 0, so the 1 above is put there by the reader. Later
    // tests use this difference to tell a reset from a parsed empty file.
    EXPECT_EQ(MapInfo{}.lightmap_scale, 0.0f);
}

TEST(MapInfoReader, ReadsEveryRecordWithDefaults) {
    // Mixes given, null and omitted keys: a null fog_density reads as absent, and the unknown key
    // is ignored instead of failing the file.
    const auto info = read_map_info(R"({
        "skybox": {"png": "sky.png", "tint": [1, 0.5, 0.25]},
        "render": {"ambient_mode": -1, "fog": true, "fog_mode": 3, "fog_density": null},
        "lights": [{"name": "Sun", "type": 1, "color": [1, 1, 1], "intensity": 2, "direction": [0, -1, 0]}],
        "lightmap_scale": 0.5,
        "markers": [{"name": "PlayerSpawnPoint", "position": [1, 2, 3]}],
        "unknown": [1, 2]
    })");
    ASSERT_TRUE(info) << info.error();
    ASSERT_TRUE(info->skybox);
    EXPECT_EQ(info->skybox->png, "sky.png");
    EXPECT_EQ(info->skybox->tint, glm::vec3(1, 0.5f, 0.25f));
    EXPECT_EQ(info->skybox->rotation, 0.0f);
    EXPECT_EQ(info->render.ambient_mode, -1);
    EXPECT_TRUE(info->render.fog);
    EXPECT_EQ(info->render.fog_mode, 3u);
    EXPECT_FALSE(info->render.fog_density);
    ASSERT_EQ(info->lights.size(), 1u);
    const LightDef& sun = info->lights[0];
    EXPECT_EQ(sun.direction, glm::vec3(0, -1, 0));
    EXPECT_EQ(sun.position, glm::vec3(0));
    // Keys the light leaves out become zero, except spot_angle, which stays absent so that no
    // angle can be told from an angle of 0.
    EXPECT_EQ(sun.range, 0.0f);
    EXPECT_EQ(sun.baked, 0u);
    EXPECT_FALSE(sun.spot_angle);
    EXPECT_EQ(info->lightmap_scale, 0.5f);
    ASSERT_EQ(info->markers.size(), 1u);
    EXPECT_EQ(info->markers[0].position, glm::vec3(1, 2, 3));
}

// Null is allowed here and means the same as leaving the key out. That is not so for each key: a
// null render or fog fails the file, as the cases below show.
TEST(MapInfoReader, NullSkyboxMeansNoSky) {
    const auto info = read_map_info(R"({"skybox": null})");
    ASSERT_TRUE(info) << info.error();
    EXPECT_FALSE(info->skybox);
}

// One text that must fail to read. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits.
struct BadInfo {
    std::string name;
    std::string text;
    std::string error;  // part of the reason
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const BadInfo& c, std::ostream* os) { *os << c.name; }

class MapInfoError : public ::testing::TestWithParam<BadInfo> {};

TEST_P(MapInfoError, FailsTheFile) {
    const auto info = read_map_info(GetParam().text);
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().find(GetParam().error), std::string::npos) << info.error();
    // The message must also give a position, so a broken file can be repaired from the log alone.
    EXPECT_NE(info.error().find("line"), std::string::npos) << info.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapInfoError,
    ::testing::Values(
        BadInfo{"NullRender", R"({"render": null})", "struct RenderSettings"},
        BadInfo{"NullFog", R"({"render": {"fog": null}})", "boolean"},
        BadInfo{"LightWithoutDirection",
                R"({"lights": [{"name": "a", "type": 0, "color": [1, 1, 1], "intensity": 1}]})", "direction"},
        BadInfo{"MarkerWithTwoNumbers", R"({"markers": [{"name": "a", "position": [1, 2]}]})", "3 numbers"},
        BadInfo{"MarkerWithFourNumbers", R"({"markers": [{"name": "a", "position": [1, 2, 3, 4]}]})", "3 numbers"},
        BadInfo{"MarkerPositionAsObject", R"({"markers": [{"name": "a", "position": {"x": 1}}]})", "3 numbers"},
        BadInfo{"TwoMarkerKeys", R"({"markers": [], "markers": []})", "duplicate field `markers`"},
        BadInfo{"NegativeFogMode", R"({"render": {"fog_mode": -1}})", "unsigned"}, BadInfo{"NotJson", "{", "line"}),
    [](const auto& info) { return info.param.name; });

// A data folder with maps/scenes.json.
class GravityTable : public ::testing::Test {
protected:
    void scenes(const std::string& text) { folder.put("maps/scenes.json", text); }
    TempFolder folder;
};

// The magnitude counts and is raised to at least 0.1, so -20 gives 20 and 0.05 gives 0.1. A value
// that is no number, or does not fit a float, gives the default 9.81.
TEST_F(GravityTable, MagnitudeOfTheEntryAtLeastATenth) {
    struct Case {
        std::string gravity;
        float expected;
    };
    // The largest float is about 3.4e38: 3e38 passes unchanged, 1e39 fits only a double, and
    // -1e400 fits neither.
    const std::vector<Case> cases = {{"-20", 20.0f},    {"0", 0.1f},     {"0.05", 0.1f},  {"12.5", 12.5f},
                                     {"\"20\"", 9.81f}, {"null", 9.81f}, {"1e39", 9.81f}, {"-1e400", 9.81f},
                                     {"3e38", 3e38f},   {"[20]", 9.81f}};
    for (const Case& c : cases) {
        // The value is pasted in as raw JSON, which lets a case be a string, null or an array.
        scenes(R"({"arena": {"short": "A", "gravity": )" + c.gravity + "}}");
        EXPECT_EQ(read_map_gravity(folder.path(), "arena"), c.expected) << c.gravity;
    }
}

TEST_F(GravityTable, KeyIsTheLowerCasedMapName) {
    // Only the requested name is lowered; table keys are compared as written. Asking for "Beach"
    // looks up "beach", which is not there, so that entry can never be reached.
    scenes(R"({"arena": {"gravity": 5}, "Beach": {"gravity": 6}, "ärena": {"gravity": 7}})");
    EXPECT_EQ(read_map_gravity(folder.path(), "ARENA"), 5.0f);
    EXPECT_EQ(read_map_gravity(folder.path(), "Beach"), 9.81f);
    EXPECT_EQ(read_map_gravity(folder.path(), "ÄRENA"), 7.0f);
}

TEST_F(GravityTable, UnusableTableGivesDefault) {
    // Asked before any table is written, so this is the missing-file case.
    EXPECT_EQ(read_map_gravity(folder.path(), "arena"), 9.81f);
    // The last text holds a usable entry followed by a stray x: trailing text spoils the whole
    // table.
    for (const std::string text : {"{", "[]", R"({"arena": 5})", R"({"arena": {}})", R"({"other": {"gravity": 5}})",
                                   R"({"arena": {"gravity": 5}} x)"}) {
        scenes(text);
        EXPECT_EQ(read_map_gravity(folder.path(), "arena"), 9.81f) << text;
    }
}

// Lowering can lengthen the text (two bytes become three for the dotted I) and depends on the
// position in the word, so a byte-wise or letter-by-letter table would not do.
TEST(LowerCase, FullUnicodeMapping) {
    EXPECT_EQ(lower_case("DeadColl_ÄÖ"), "deadcoll_äö");
    EXPECT_EQ(lower_case("İ"), "i\xcc\x87");  // dotted capital I lowers to i + combining dot
    EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");    // final sigma
}

// A game scene's PreStartup with `load_map_info` on a data folder of our own.
class LoadMapInfo : public ::testing::Test {
protected:
    // Each run builds a new app but starts it with the resources the previous run ended with, as
    // if the next map were loaded after it.
    void run(const std::string& map) {
        engine::app::App app;
        // The members are moved from here until they are assigned again after the update, so
        // nothing in between may read them.
        app.world().insert_resource(std::move(markers));
        app.world().insert_resource(std::move(info));
        app.insert_resource(DataDir{folder.path().string()});
        app.insert_resource(CurrentMap{map});
        app.add_systems<engine::app::PreStartup>(BKFR_SYSTEM(load_map_info));
        app.update();
        markers = app.world().res<MapMarkers>();
        info = app.world().res<MapInfo>();
    }
    TempFolder folder;
    MapMarkers markers;
    MapInfo info;
    // Collects across runs; a test that loops has to clear it before each run or it would match
    // older lines.
    Capture log;
};

TEST_F(LoadMapInfo, InsertsMarkersAndInfo) {
    folder.put("maps/a/info.json",
               R"({"lightmap_scale": 2, "markers": [{"name": "PlayerSpawnPoint", "position": [1, 0, 2]}]})");
    run("a");
    ASSERT_EQ(markers.markers.size(), 1u);
    EXPECT_EQ(markers.markers[0].name, "PlayerSpawnPoint");
    EXPECT_EQ(info.lightmap_scale, 2.0f);
    // The markers are published as their own resource and also stay in the info.
    EXPECT_EQ(info.markers.size(), 1u);
    EXPECT_EQ(log.count_at_least(Level::warn), 0u);
}

TEST_F(LoadMapInfo, MissingDescriptionResetsWhatAnEarlierMapLeft) {
    folder.put("maps/a/info.json", R"({"skybox": {"png": "s.png", "tint": [1, 1, 1]},
                                       "markers": [{"name": "PlayerSpawnPoint", "position": [1, 0, 2]}]})");
    run("a");
    ASSERT_EQ(markers.markers.size(), 1u);
    run("b");
    EXPECT_TRUE(log.contains(Level::err, "/maps/b/info.json: "));
    EXPECT_TRUE(log.contains(Level::err, "(did you export the map?)"));
    EXPECT_TRUE(markers.markers.empty());
    EXPECT_FALSE(info.skybox);
    // Zero, not the reader's 1, shows that the info was replaced by a default MapInfo and not by
    // an empty description.
    EXPECT_EQ(info.lightmap_scale, 0.0f);
}

TEST_F(LoadMapInfo, BrokenDescriptionLogsTheReadingErrorAndResets) {
    folder.put("maps/a/info.json", R"({"markers": [{"name": "PlayerSpawnPoint", "position": [1, 0, 2]}]})");
    run("a");
    folder.put("maps/b/info.json", R"({"markers": [{"name": "x", "position": [1, 0]}]})");
    run("b");
    // Only the first part is joined as a path; the rest is appended with forward slashes, just as
    // the message spells it.
    const std::string path = (folder.path() / "maps").string() + "/b/info.json";
    EXPECT_TRUE(log.contains(Level::err, path + ": expected an array of 3 numbers")) << path;
    EXPECT_FALSE(log.contains(Level::err, "did you export"));
    EXPECT_TRUE(markers.markers.empty());
}

TEST_F(LoadMapInfo, UnreadableTextAndForeignFolderNamesAreMissingDescriptions) {
    folder.put("maps/a/info.json", "{\"skybox\": \"\xff\"}");
    // Both ".." and "a/../.." lead from maps back to this valid file. Without it the runs would
    // fail for lack of a file, and the test would not show that such names are refused.
    folder.put("info.json", "{}");
    for (const std::string map : {"a", "..", "a/../.."}) {
        log.clear();
        run(map);
        EXPECT_TRUE(log.contains(Level::err, "(did you export the map?)")) << map;
    }
}

TEST_F(LoadMapInfo, SetsGravityAndLogsOnlyADifferentOne) {
    struct Case {
        std::string gravity;
        std::string line;  // empty: no line
    };
    // 9.815 is 0.005 away from the default and stays silent, while 9.8 is 0.01 away and is logged.
    for (const Case& c : std::vector<Case>{
             {"9.8", "map gravity 9.80 m/s^2"}, {"9.81", ""}, {"9.815", ""}, {"20", "map gravity 20.00 m/s^2"}}) {
        folder.put("maps/scenes.json", R"({"a": {"gravity": )" + c.gravity + "}}");
        log.clear();
        run("a");
        // Gravity is set even when no line is logged. It is read here after the app is gone, so it
        // lives outside the world.
        EXPECT_EQ(map_gravity(), static_cast<float>(std::stod(c.gravity)));
        if (c.line.empty()) {
            EXPECT_FALSE(log.contains(Level::info, "map gravity")) << c.gravity;
        } else {
            EXPECT_TRUE(log.contains(Level::info, c.line)) << c.gravity;
        }
    }
}

TEST(SampleMap, ArenaDescriptionReads) {
    const MapLoad load = load_map_info_from(BKFR_SAMPLE_DATA, "arena");
    EXPECT_TRUE(load.info.skybox);
    EXPECT_FALSE(load.info.lights.empty());
    EXPECT_FALSE(load.markers.markers.empty());
    EXPECT_EQ(load.markers.markers.size(), load.info.markers.size());
    // The value outlives a load, so after a test in the same process that set 20, this holds only
    // if the load sets it anew.
    EXPECT_EQ(map_gravity(), 9.81f);
}

}  // namespace
}  // namespace brickfire::map
