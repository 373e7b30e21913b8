// The game binary on the sample arena with the player's test switches: the body's trace lines show
// it landing, walking where the view looks, climbing a step, jumping, dying below the map and
// coming back after the respawn wait.

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/vec3.hpp>

#include "tests/support/game_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire {
namespace {

// One "player pos=... vel=... grounded=..." line.
struct Trace {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    bool grounded = false;
};

// One line of the log that matters here: a trace line, or a death.
struct Line {
    std::optional<Trace> trace;
    bool died = false;
};

class PlayerRun : public testing::GameTest {
protected:
    // Plays the arena with BKFR_TRACE and `variables` (which win over the defaults) for `seconds` of the program's
    // time, then reads the log's trace and death lines in order.
    void play(const std::map<std::string, std::optional<std::string>>& variables, int seconds) {
        testing::GameProcess::Options options;
        options.arguments = {"arena"};
        options.environment = {{"XDG_CONFIG_HOME", folder.path().string()},
                               {"BKFR_DATA", BKFR_SAMPLE_DATA},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"BKFR_LOG", "info"},
                               {"BKFR_TRACE", "1"},
                               {"BKFR_RES", "320x180"},
                               {"BKFR_AUTOSHOT", (folder.path() / "end.png").string()},
                               {"BKFR_AUTOSHOT_TIME", std::to_string(seconds)}};
        for (const auto& [name, value] : variables) options.environment.insert_or_assign(name, value);
        options.log = folder.path() / "log.txt";
        game->start(BKFR_BRICKFIRE, options);
        const auto status = game->wait_for_exit(std::chrono::seconds(120));
        log = game->log_text();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the run failed:\n" << log;
        const std::string n = R"((-?[0-9]+\.[0-9]{2}))";
        const std::regex trace("player pos=\\[" + n + ", " + n + ", " + n + "\\] vel=\\[" + n + ", " + n + ", " + n +
                               "\\] grounded=(true|false)");
        std::istringstream text_lines(log);
        for (std::string text; std::getline(text_lines, text);) {
            std::smatch match;
            if (std::regex_search(text, match, trace)) {
                Trace t;
                for (int i = 0; i < 3; ++i) {
                    t.position[i] = std::stof(match[1 + i]);
                    t.velocity[i] = std::stof(match[4 + i]);
                }
                t.grounded = match[7] == "true";
                lines.push_back({t, false});
            } else if (text.find("player died (score 0, kills 0)") != std::string::npos) {
                lines.push_back({std::nullopt, true});
            }
        }
    }

    std::vector<Trace> traces() const {
        std::vector<Trace> out;
        for (const Line& line : lines) {
            if (line.trace) out.push_back(*line.trace);
        }
        return out;
    }

    engine::testing::TempFolder folder;
    std::string log;
    std::vector<Line> lines;
};

// The spawn marker is at (0, 0, -8) and the body stands 1 m above its feet; east of it lies a
// 0.4 m step (x 6..10) before the east wall (its inner face at x = 10).
TEST_F(PlayerRun, TheAutomaticWalkLandsWalksWhereTheViewLooksClimbsTheStepAndJumps) {
    play({{"BKFR_AUTOWALK", "1"}, {"BKFR_YAW", "-90"}}, 6);
    EXPECT_NE(log.find("player spawn at [0, 1, -8]"), std::string::npos) << log;
    const std::vector<Trace> seen = traces();
    ASSERT_GE(seen.size(), 5u) << log;

    bool on_the_floor = false, walked_east = false, on_the_step = false, jumped = false;
    float last_x = seen.front().position.x;
    for (const Trace& t : seen) {
        EXPECT_GE(t.position.x, last_x - 0.01f) << "the walk never turns back\n" << log;
        last_x = t.position.x;
        on_the_floor |= t.grounded && t.position.x < 5.6f && std::abs(t.position.y - 1.0f) < 0.05f;
        walked_east |= t.position.x > 3.0f && t.velocity.x == 7.0f && t.velocity.z == 0.0f;
        on_the_step |= t.grounded && t.position.x > 6.4f && std::abs(t.position.y - 1.4f) < 0.05f;
        jumped |= !t.grounded && t.velocity.y > 0.0f && t.position.y > 1.5f;
        EXPECT_LT(t.position.x, 10.0f - 0.39f) << "the east wall holds the body\n" << log;
        EXPECT_GT(t.position.y, 0.9f) << "the body never sinks into the floor\n" << log;
    }
    EXPECT_TRUE(on_the_floor) << "the body stands on the floor before the step\n" << log;
    EXPECT_TRUE(walked_east) << log;
    EXPECT_TRUE(on_the_step) << "walking climbs the 0.4 m step\n" << log;
    EXPECT_TRUE(jumped) << log;
}

// Outside the walls nothing holds the body above the kill volume 10 m down.
TEST_F(PlayerRun, ABodyFallingIntoTheKillVolumeDiesAndComesBackAtItsSpawnPointAfterThreeSeconds) {
    play({{"BKFR_SPAWN", "15,0,0"}}, 10);
    EXPECT_NE(log.find("player spawn at [15, 0, 0]"), std::string::npos) << log;
    std::vector<size_t> deaths;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].died) deaths.push_back(i);
    }
    ASSERT_GE(deaths.size(), 2u) << "died, came back and died again\n" << log;
    // Trace lines come every 0.5 s of game time (a frame later at worst): the second death follows
    // the first after the 3 s wait and another fall, far less than a team match's 10 s.
    const size_t between = deaths[1] - deaths[0] - 1;
    EXPECT_GE(between, 4u) << log;
    EXPECT_LE(between, 12u) << log;
    for (const Trace& t : traces()) {
        EXPECT_EQ(t.position.x, 15.0f) << "the body only ever goes back to its own spawn point\n" << log;
        EXPECT_EQ(t.position.z, 0.0f) << log;
        EXPECT_LE(t.position.y, 0.0f) << log;
        EXPECT_GT(t.position.y, -12.0f) << "the kill volume catches the body\n" << log;
    }
}

// The spawn point faces the south wall 2 m away; the sniper rifle holds 5 rounds and fires every
// 0.4 s. Nothing finishes a reload yet, so the run ends with the reload started.
TEST_F(PlayerRun, TheAutomaticFireEmptiesTheClipIntoTheWallAndStartsTheReload) {
    play({{"BKFR_AUTOFIRE", "1"}, {"BKFR_TRACE_SHOTS", "1"}, {"BKFR_LOADOUT", "Weapon9"}, {"BKFR_LOG", "debug"}}, 6);
    EXPECT_NE(log.find("loadout: Weapon9"), std::string::npos) << log;
    // The first shot may leave before the map's collision is in (it hits nothing then).
    size_t shots = 0, world_hits = 0, last_shot = 0;
    for (size_t at = 0; (at = log.find("shot Weapon9: ", at)) != std::string::npos; ++at) {
        ++shots;
        last_shot = at;
        world_hits += log.compare(at, 25, "shot Weapon9: world near ") == 0 ? 1 : 0;
    }
    EXPECT_EQ(shots, 5u) << log;
    EXPECT_GE(world_hits, 3u) << log;
    EXPECT_EQ(log.find("shot Weapon9: bot"), std::string::npos) << log;
    const size_t reload = log.find("sound weapons/Weapon9/reload.wav");
    ASSERT_NE(reload, std::string::npos) << log;
    EXPECT_GT(reload, last_shot) << "the reload starts after the last shot";
}

}  // namespace
}  // namespace brickfire
