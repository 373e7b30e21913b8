// The game binary's automated run on the sample data: it shows the lobby or a game, writes one
// screenshot and exits with a status that says whether the file was written.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/asset/png.hpp"
#include "src/core/env.hpp"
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

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

class AutomatedRun : public ::testing::Test {
protected:
    // Runs brickfire with `arguments` and the extra variables `variables` ("NAME=value") until it
    // ends; its wait status, or none when it did not end within two minutes.
    std::optional<int> run(std::vector<std::string> arguments, const std::vector<std::string>& variables) {
        std::vector<std::string> environment = env::snapshot();
        environment.push_back("XDG_CONFIG_HOME=" + folder.path().string());
        environment.push_back("BKFR_DATA=" BKFR_SAMPLE_DATA);
        environment.push_back("SDL_VIDEODRIVER=x11");
        environment.insert(environment.end(), variables.begin(), variables.end());
        arguments.insert(arguments.begin(), BKFR_BRICKFIRE);
        pid_t pid = 0;
        if (::posix_spawn(&pid, BKFR_BRICKFIRE, nullptr, nullptr, pointers(arguments).data(),
                          pointers(environment).data()) != 0) {
            ADD_FAILURE() << "cannot start " << BKFR_BRICKFIRE;
            return std::nullopt;
        }
        for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return status;
            }
            std::this_thread::sleep_for(50ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }

    // The run ended by itself with `code`.
    static void expect_exit_code(const std::optional<int>& status, int code) {
        ASSERT_TRUE(status.has_value()) << "brickfire did not end";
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
    expect_exit_code(run({}, {"BKFR_AUTOSHOT=" + shot.string(), "BKFR_AUTOSHOT_FRAME=30"}), 0);
    const engine::asset::Image image = read_png(shot);
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
}

TEST_F(AutomatedRunOnX, GameShotShowsTheMap) {
    const std::filesystem::path shot = folder.path() / "arena.png";
    expect_exit_code(run({"arena"}, {"BKFR_AUTOSHOT=" + shot.string(), "BKFR_RES=640x360"}), 0);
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
    expect_exit_code(run({}, {"BKFR_AUTOSHOT=" + shot.string(), "BKFR_AUTOSHOT_FRAME=10"}), 1);
    EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(AutomatedRun, AnEmptyShotPathFailsBeforeAWindowOpens) { expect_exit_code(run({}, {"BKFR_AUTOSHOT="}), 1); }

}  // namespace
}  // namespace brickfire
