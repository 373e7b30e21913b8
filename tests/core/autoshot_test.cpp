// The game binary's automated run on the sample data: it shows the lobby or a game, writes one
// screenshot and exits with a status that says whether the file was written.

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/asset/png.hpp"
#include "tests/support/game_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire {
namespace {

using namespace std::chrono_literals;

// The game scene's clear colour, sRGB (0.45, 0.65, 0.9) in bytes.
constexpr std::array<int, 3> game_clear_srgb{115, 166, 230};

// Within rounding of the clear colour.
bool is_clear_colour(const uint8_t* pixel) {
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - game_clear_srgb[c]) > 2) {
            return false;
        }
    }
    return true;
}

class AutomatedRun : public ::testing::Test {
protected:
    // Runs brickfire with `arguments` and `variables` (set, or removed when none) on the sample
    // data until it ends; its wait status, or none when it did not end within two minutes.
    std::optional<int> run(std::vector<std::string> arguments,
                           std::map<std::string, std::optional<std::string>> variables) {
        variables.merge(std::map<std::string, std::optional<std::string>>{
            {"XDG_CONFIG_HOME", folder.path().string()},
            {"BKFR_DATA", BKFR_SAMPLE_DATA},
            // An exporter folder without an exporter: the import screen finds no game.
            {"BKFR_RE", (folder.path() / "exporter").string()},
            {"SDL_VIDEODRIVER", "x11"}});
        testing::GameProcess game(nullptr);
        game.start(BKFR_BRICKFIRE, {.arguments = std::move(arguments), .environment = variables, .log = log});
        const std::optional<int> status = game.wait_for_exit(120s);
        EXPECT_TRUE(status.has_value()) << "brickfire did not end\n" << game.log_text();
        return status;
    }

    // The run ended by itself with `code`.
    static void expect_exit_code(const std::optional<int>& status, int code) {
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), code);
    }

    static engine::asset::Image read_png(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto image = engine::asset::decode_png(bytes);
        EXPECT_TRUE(image) << path << " is no PNG";
        return image ? std::move(*image) : engine::asset::Image{};
    }

    engine::testing::TempFolder folder;
    const std::filesystem::path log = folder.path() / "game.log";
};

class AutomatedRunOnX : public AutomatedRun {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
    }
};

TEST_F(AutomatedRunOnX, LobbyShotHasTheWindowSize) {
    const std::filesystem::path shot = folder.path() / "lobby.png";
    expect_exit_code(run({}, {{"BKFR_AUTOSHOT", shot.string()}, {"BKFR_AUTOSHOT_FRAME", "30"}}), 0);
    const engine::asset::Image image = read_png(shot);
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
}

TEST_F(AutomatedRunOnX, GameShotShowsTheMap) {
    const std::filesystem::path shot = folder.path() / "arena.png";
    expect_exit_code(run({"arena"}, {{"BKFR_AUTOSHOT", shot.string()}, {"BKFR_RES", "640x360"}}), 0);
    const engine::asset::Image image = read_png(shot);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 360u);
    // From the spawn point the camera faces the south wall, with the floor below it.
    const std::array<std::array<size_t, 2>, 6> places = {
        {{320, 180}, {40, 40}, {600, 40}, {40, 330}, {600, 330}, {320, 340}}};
    for (const auto& [x, y] : places) {
        const uint8_t* pixel = &image.bytes[(y * image.width + x) * 4];
        EXPECT_FALSE(is_clear_colour(pixel)) << "nothing drawn at " << x << "," << y;
    }
}

TEST_F(AutomatedRunOnX, AShotThatCannotBeWrittenFailsTheRun) {
    const std::filesystem::path shot = folder.path() / "no such folder" / "shot.png";
    expect_exit_code(run({}, {{"BKFR_AUTOSHOT", shot.string()}, {"BKFR_AUTOSHOT_FRAME", "10"}}), 1);
    EXPECT_FALSE(std::filesystem::exists(shot));
}

struct ImportSceneStart {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> data;  // the data folder below the test's folder; the sample data when none
    bool empty_maps = false;          // the data folder is made, with an empty "maps" folder
};

void PrintTo(const ImportSceneStart& start, std::ostream* out) { *out << start.name; }

class AutomatedRunOnTheImportScreen : public AutomatedRunOnX, public ::testing::WithParamInterface<ImportSceneStart> {};

// Whatever makes a run start on the import screen, the automated run shoots it there and ends.
TEST_P(AutomatedRunOnTheImportScreen, ShootsItAndEnds) {
    const std::filesystem::path shot = folder.path() / "import.png";
    std::map<std::string, std::optional<std::string>> variables{{"BKFR_AUTOSHOT", shot.string()},
                                                                {"BKFR_AUTOSHOT_FRAME", "30"}};
    if (GetParam().data) {
        variables["BKFR_DATA"] = (folder.path() / *GetParam().data).string();
        if (GetParam().empty_maps) {
            std::filesystem::create_directories(folder.path() / *GetParam().data / "maps");
        }
    }
    expect_exit_code(run(GetParam().arguments, variables), 0);
    EXPECT_EQ(read_png(shot).width, 1280u);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("scene: Setup"), std::string::npos) << text;
    EXPECT_EQ(text.find("scene: Menu"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Starts, AutomatedRunOnTheImportScreen,
                         ::testing::Values(ImportSceneStart{"SetupArgument", {"--setup"}, std::nullopt},
                                           ImportSceneStart{"MissingDataFolder", {}, "no such folder"},
                                           ImportSceneStart{"DataFolderWithoutMaps", {}, "data", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutomatedRun, AnEmptyShotPathFailsBeforeAWindowOpens) { expect_exit_code(run({}, {{"BKFR_AUTOSHOT", ""}}), 1); }

}  // namespace
}  // namespace brickfire
