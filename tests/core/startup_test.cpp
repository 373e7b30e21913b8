/*
 * Checks the decisions made at startup: which maps can be played, which state the program opens
 * in, how the window is set up and where the data folder lies. Map tests build small data folders
 * on disk, while the switch tests set environment variables through a guard that puts the old
 * values back. Most cases are table rows that pair the inputs with the expected result, and an
 * unset switch is kept apart from one set to an empty text, because several rules depend on that
 * difference.
 */
#include "src/core/startup.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::startup {
namespace {

using scene::AppState;

// Sets or removes switches for one test and restores them afterwards.
class Switches {
public:
    void set(std::string name, std::optional<std::string> value) {
        // The old value has to be read before the next line changes it; an empty optional records
        // that the switch was unset.
        saved_.emplace_back(name, env::get(name));
        value ? env::set(name, *value) : env::remove(name);
    }
    ~Switches() {
        // Going backwards matters when one name is set twice. If a switch was unset and then got
        // "1" and "2", the saved values are none and "1"; restoring "1" first and none last leaves
        // it unset again.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->second ? env::set(it->first, *it->second) : env::remove(it->first);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A data folder whose "maps" holds the named folders; "+" marks a complete (playable) map,
// "-" one without navmesh.json.
void add_maps(const engine::testing::TempFolder& data, const std::vector<std::string>& maps) {
    for (const std::string& entry : maps) {
        const std::string name = entry.substr(1);
        data.put("maps/" + name + "/map.gltf", "{}");
        if (entry[0] == '+') {
            data.put("maps/" + name + "/navmesh.json", "{}");
        }
    }
}

// The lobby rule is a case sensitive prefix: lobby and lobby_night are left out, while lobb and
// Lobby2 stay. Byte order puts capitals before small letters, so Beach and Lobby2 come ahead of
// arena. The plain file scenes.json among the folders is passed over.
TEST(ListMaps, KeepsCompleteNonLobbyMapsInByteOrder) {
    engine::testing::TempFolder data;
    add_maps(data, {"+lobby", "+lobby_night", "+arena", "-z_test", "+Beach", "+lobb", "+Lobby2"});
    data.put("maps/scenes.json", "{}");
    EXPECT_EQ(list_maps(data.path()), (std::vector<std::string>{"Beach", "Lobby2", "arena", "lobb"}));
}

TEST(ListMaps, LinkedFilesCountAndBrokenLinksDoNot) {
    engine::testing::TempFolder data;
    add_maps(data, {"+arena", "-cave", "-pit"});
    // The links are followed: cave counts because its navmesh.json leads to arena's file, pit
    // doesn't because its target is missing, and copy counts as a map of its own although it is
    // arena under another name.
    std::filesystem::create_symlink(data.path() / "maps/arena/navmesh.json", data.path() / "maps/cave/navmesh.json");
    std::filesystem::create_symlink(data.path() / "nowhere.json", data.path() / "maps/pit/navmesh.json");
    std::filesystem::create_directory_symlink(data.path() / "maps/arena", data.path() / "maps/copy");
    EXPECT_EQ(list_maps(data.path()), (std::vector<std::string>{"arena", "cave", "copy"}));
}

TEST(ListMaps, NonTextNamesAndMissingFoldersGiveNothing) {
    engine::testing::TempFolder data;
    // The byte \xff can't occur in UTF-8, so this folder is left out even though its files are
    // complete.
    add_maps(data, {"+ok", "+bad\xff"});
    EXPECT_EQ(list_maps(data.path()), (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(list_maps(data.path() / "absent").empty());
}

TEST(ListMaps, SampleDataFolder) { EXPECT_EQ(list_maps(BKFR_SAMPLE_DATA), (std::vector<std::string>{"arena"})); }

// The fields follow the order of the inputs: command line argument, maps on disk, then the three
// switches. game_changed is what the import check will answer, and asks_import says whether that
// check should be called at all.
struct StartCase {
    std::string name;
    std::optional<std::string> argument;
    std::vector<std::string> maps;
    std::optional<std::string> autoshot;
    std::optional<std::string> mode;
    std::optional<std::string> nobots;
    bool game_changed;
    AppState expected;
    bool asks_import;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartState : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartState, FromArgumentMapsAndSwitches) {
    const StartCase& c = GetParam();
    engine::testing::TempFolder data;
    add_maps(data, c.maps);
    Switches switches;
    // Passing an empty optional removes the switch, so a value from the surrounding shell can't
    // decide the case.
    switches.set("BKFR_AUTOSHOT", c.autoshot);
    switches.set("BKFR_MODE", c.mode);
    switches.set("BKFR_NOBOTS", c.nobots);
    bool asked = false;
    // The callback notes that it was called, which lets the test catch an import check that runs
    // when it isn't needed.
    const AppState state = choose_start_state(c.argument, data.path(), [&] {
        asked = true;
        return c.game_changed;
    });
    // The states are compared through their debug text, so a difference which that text leaves out
    // wouldn't be noticed here.
    EXPECT_EQ(scene::debug_text(state), scene::debug_text(c.expected));
    EXPECT_EQ(asked, c.asks_import);
}

// One playable map is enough to get past Setup; the lobby doesn't count, as the only_lobby row
// shows.
const std::vector<std::string> some_maps = {"+arena", "+lobby"};

// A usable argument decides first, and a map name is accepted even if no such map exists. Without
// one, no playable map means Setup. With maps, an automated run goes straight to Menu, and
// otherwise the import check chooses Setup if the game changed and Menu if not. In these rows {}
// is an unset switch and "" a set one: an empty BKFR_NOBOTS still gives the sandbox, and an empty
// BKFR_AUTOSHOT still skips the check.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartState,
    ::testing::Values(
        StartCase{"no_maps_autoshot", std::nullopt, {}, "shot.png", {}, {}, false, scene::Setup{}, false},
        StartCase{"only_lobby", std::nullopt, {"+lobby", "-z_test"}, {}, {}, {}, false, scene::Setup{}, false},
        StartCase{"autoshot_lobby", std::nullopt, some_maps, "", {}, {}, true, scene::Menu{}, false},
        StartCase{"game_changed", std::nullopt, some_maps, {}, {}, {}, true, scene::Setup{}, true},
        StartCase{"game_unchanged", std::nullopt, some_maps, {}, {}, {}, false, scene::Menu{}, true},
        StartCase{"setup_flag", "--setup", some_maps, {}, {}, {}, false, scene::Setup{}, false},
        StartCase{
            "setup_capitals_is_a_map", "--SETUP", {}, {}, {}, {}, false, scene::Game{"--SETUP", {}, false}, false},
        StartCase{
            "setup_value_is_a_map", "--setup=1", {}, {}, {}, {}, false, scene::Game{"--setup=1", {}, false}, false},
        StartCase{"map_with_mode_and_sandbox",
                  "arena",
                  {},
                  {},
                  "teamfight",
                  "",
                  false,
                  scene::Game{"arena", "teamfight", true},
                  false},
        StartCase{
            "unknown_map_accepted", "nowhere", some_maps, {}, {}, {}, false, scene::Game{"nowhere", {}, false}, false},
        // Names that would leave the data folder's maps count as no argument.
        StartCase{"parent_escape", "../x", some_maps, {}, {}, {}, false, scene::Menu{}, true},
        StartCase{"nested_path", "a/b", {}, {}, {}, {}, false, scene::Setup{}, false},
        StartCase{"backslash", "a\\b", some_maps, "", {}, {}, false, scene::Menu{}, false},
        StartCase{"dot_dot", "..", some_maps, "", {}, {}, false, scene::Menu{}, false},
        StartCase{"empty", "", some_maps, "", {}, {}, false, scene::Menu{}, false},
        StartCase{"not_text", "are\xffna", some_maps, "", {}, {}, false, scene::Menu{}, false}),
    [](const auto& info) { return info.param.name; });

// This is a plain test that shares just the suite name with the fixture above; the parameterized
// one is registered as Cases/StartState, so the two don't clash.
TEST(StartState, RefusedMapNameIsLogged) {
    engine::log::Capture capture;
    choose_start_state("../../etc", BKFR_SAMPLE_DATA, [] { return false; });
    EXPECT_TRUE(capture.contains(engine::log::Level::err, "\"../../etc\""));
}

struct ResolutionCase {
    std::string text;
    std::optional<glm::uvec2> size;
};

// The separator is a small x, and each side needs at least one digit, with one plus allowed in
// front. Each number has to fit 32 bits, so 4294967295 is accepted and 4294967296 is not. Blanks
// and a third number are refused.
TEST(Resolution, Parsing) {
    const std::vector<ResolutionCase> cases = {
        {"1920x1080", glm::uvec2(1920, 1080)},
        {"+800x600", glm::uvec2(800, 600)},
        {"800x+600", glm::uvec2(800, 600)},
        {"4294967295x1", glm::uvec2(4294967295u, 1)},
        {"800x600x2", std::nullopt},
        {"1920X1080", std::nullopt},
        {"1280*720", std::nullopt},
        {"x720", std::nullopt},
        {"1280x", std::nullopt},
        {"-5x10", std::nullopt},
        {"4294967296x1", std::nullopt},
        {" 800x600", std::nullopt},
        {"800 x600", std::nullopt},
        {"+x600", std::nullopt},
        {"", std::nullopt},
    };
    for (const ResolutionCase& c : cases) {
        EXPECT_EQ(parse_resolution(c.text), c.size) << c.text;
    }
}

// The switches' texts and the window they should give. A scale without a value means that no
// override is set.
struct WindowCase {
    std::string name;
    std::optional<std::string> res;
    std::optional<std::string> autoshot;
    glm::uvec2 size;
    std::optional<float> scale;
    bool decorations;
    bool fullscreen;
    bool focused;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class PrimaryWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PrimaryWindow, FromSwitches) {
    const WindowCase& c = GetParam();
    Switches switches;
    switches.set("BKFR_RES", c.res);
    switches.set("BKFR_AUTOSHOT", c.autoshot);
    const engine::window::Window window = primary_window();
    EXPECT_EQ(window.title, "Brickfire (Desktop)");
    EXPECT_EQ(window.physical_size, c.size);
    EXPECT_EQ(window.scale_factor_override, c.scale);
    EXPECT_EQ(window.decorations, c.decorations);
    EXPECT_EQ(window.mode == engine::window::WindowMode::BorderlessFullscreen, c.fullscreen);
    if (c.fullscreen) {
        EXPECT_EQ(window.monitor, 1u);
    }
    EXPECT_EQ(window.focused, c.focused);
    EXPECT_EQ(window.level == engine::window::WindowLevel::AlwaysOnBottom, !c.focused);
}

// Just having BKFR_RES set removes the decorations, even when its text can't be parsed and the
// size stays at 1280x720. A size that does parse also fixes the scale at 1, so the requested
// numbers are physical pixels. An automated run leaves the window unfocused and below the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryWindow,
    ::testing::Values(WindowCase{"unset", std::nullopt, std::nullopt, {1280, 720}, std::nullopt, true, false, true},
                      WindowCase{"full_hd", "1920x1080", std::nullopt, {1920, 1080}, 1.0f, false, true, true},
                      WindowCase{"capital_x", "1920X1080", std::nullopt, {1280, 720}, std::nullopt, false, false, true},
                      WindowCase{"plus_sign", "+800x600", std::nullopt, {800, 600}, 1.0f, false, false, true},
                      WindowCase{"empty", "", std::nullopt, {1280, 720}, std::nullopt, false, false, true},
                      WindowCase{"autoshot", std::nullopt, "out.png", {1280, 720}, std::nullopt, true, false, false}),
    [](const auto& info) { return info.param.name; });

struct DataDirCase {
    std::string name;
    std::optional<std::string> data_switch;
    std::optional<std::string> working_dir;
    std::string expected;
};

void PrintTo(const DataDirCase& c, std::ostream* os) { *os << c.name; }

class DataDir : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(DataDir, MadeAbsoluteWithoutResolving) {
    const DataDirCase& c = GetParam();
    const std::optional<std::filesystem::path> working =
        c.working_dir ? std::optional<std::filesystem::path>(*c.working_dir) : std::nullopt;
    EXPECT_EQ(data_dir_from(c.data_switch, "/opt/bf/exporter", working), c.expected);
}

// A relative folder is joined to the working folder, and single dots and repeated separators
// disappear. A double dot stays, because removing it together with the part before it could point
// elsewhere when that part is a link. A final slash is kept, an empty switch stays empty, and
// without a working folder the path remains relative.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataDir,
    ::testing::Values(DataDirCase{"relative", "data", "/home/u/game", "/home/u/game/data"},
                      DataDirCase{"dots", "./data/../x", "/home/u/game", "/home/u/game/data/../x"},
                      DataDirCase{"repeated_separators", "/srv//data/./maps/", "/home/u", "/srv/data/maps/"},
                      DataDirCase{"empty_stays_empty", "", "/home/u/game", ""},
                      DataDirCase{"exporter_default", std::nullopt, "/home/u", "/opt/bf/exporter/private/export"},
                      DataDirCase{"no_working_dir", "data", std::nullopt, "data"}),
    [](const auto& info) { return info.param.name; });

// The replacement goes by sequence, not by byte: \xff is invalid alone and gives one U+FFFD, while
// \xe2\x82 is the start of an unfinished three-byte character and gives one for both bytes.
TEST(DataDir, ExporterPathThatIsNotTextIsReplacedPerSequence) {
    EXPECT_EQ(data_dir_from(std::nullopt, "/opt/b\xff\xe2\x82/x", std::nullopt),
              "/opt/b\xEF\xBF\xBD\xEF\xBF\xBD/x/private/export");
}

}  // namespace
}  // namespace brickfire::startup
