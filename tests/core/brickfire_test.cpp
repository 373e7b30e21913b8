// The game binary itself under an X server: it opens its window, shows the scene asked for on the
// command line, and ends cleanly when the window is closed through the window system.

#include <sys/wait.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/game_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire {
namespace {

class Brickfire : public testing::GameTest {
protected:
    void start(const std::vector<std::string>& arguments) {
        game->start(BKFR_BRICKFIRE, {.arguments = arguments,
                                     .environment = {{"XDG_CONFIG_HOME", config.path().string()},
                                                     {"BKFR_DATA", BKFR_SAMPLE_DATA},
                                                     {"SDL_VIDEODRIVER", "x11"}},
                                     .log = config.path() / "game.log"});
    }

    void expect_clean_exit() {
        const std::optional<int> status = game->wait_for_exit();
        ASSERT_TRUE(status.has_value()) << "brickfire did not end after its window was closed";
        EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }

    engine::testing::TempFolder config;
};

TEST_F(Brickfire, SetupOpensTheImportWindowAndClosesCleanly) {
    start({"--setup"});
    const std::optional<Window> window = game->wait_for_window("Brickfire (Desktop) - import");
    ASSERT_TRUE(window.has_value());
    testing::request_close(display, *window);
    expect_clean_exit();
}

TEST_F(Brickfire, MapArgumentOpensTheGameWindow) {
    start({"arena"});
    const std::optional<Window> window = game->wait_for_window("Brickfire (Desktop) - arena");
    ASSERT_TRUE(window.has_value());
    testing::request_close(display, *window);
    expect_clean_exit();
}

}  // namespace
}  // namespace brickfire
