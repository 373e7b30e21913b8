// The player's respawn after death and the spawn protection's countdown, in every game mode.

#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/physics/interpolation.hpp"
#include "src/bots/bots.hpp"
#include "src/match/results.hpp"
#include "tests/combat/player_app.hpp"

namespace brickfire::bots {
namespace {

using combat::testing::step;

class Respawn : public combat::testing::PlayerApp {
protected:
    // The attacks run in the fixed schedule and the respawn in the per-frame one. The player
    // spawns at the origin, which is where the tests expect it back.
    Respawn() {
        scene::add_scene_systems<scene::FixedUpdate>(world(), BKFR_SYSTEM(survival_bot_attacks));
        scene::add_scene_systems<scene::Update>(world(), BKFR_SYSTEM(respawn_player));
        floor();
        spawn_at({0.0f, 1.02f, 0.0f});
    }
    // Steps while dead; the number of steps until the player lives again, at most `limit`.
    int steps_until_alive(int limit) {
        // Counting from 1 includes the step in which the health returns; -1 means the limit passed
        // first.
        for (int i = 1; i <= limit; ++i) {
            steps();
            if (vitals().health > 0.0f) return i;
        }
        return -1;
    }
    // Moves the body off the spawn point so that a return is visible, and sets a health below 0 to
    // show that the respawn does not depend on exactly 0. Score and kills are there for the log
    // line.
    void die_away_from_the_spawn() {
        engine::physics::teleport(world(), root, engine::math::Transform::from_translation({4.0f, 1.02f, 4.0f}));
        player_mut().velocity = {1.0f, 2.0f, 3.0f};
        vitals().health = -3.0f;
        vitals().score = 120;
        vitals().kills = 4;
    }
};

// A null mode leaves BKFR_MODE unset.
struct WaitCase {
    const char* name;
    const char* mode;
    int steps;
};

class RespawnWait : public Respawn, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RespawnWait, BringsThePlayerBackAtTheSpawnPointWithFullHealthAndProtection) {
    if (GetParam().mode != nullptr) env::set("BKFR_MODE", GetParam().mode);
    // 64 steps make one second, so three seconds outlast the 2.3 seconds of protection from the
    // first spawn.
    steps(64 * 3);
    ASSERT_EQ(vitals().spawn_protection, 0.0f);
    engine::log::Capture capture;
    die_away_from_the_spawn();
    // The limit of 12 seconds lies above the longest expected wait, 10 seconds or 640 steps.
    EXPECT_EQ(steps_until_alive(64 * 12), GetParam().steps);
    EXPECT_EQ(vitals().health, 9.0f);
    EXPECT_EQ(vitals().respawn_timer, 0.0f);
    EXPECT_NEAR(position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    int lines = 0;
    for (const auto& record : capture.records()) lines += record.text == "player died (score 120, kills 4)" ? 1 : 0;
    // The player stays dead for hundreds of steps, but the death may be logged once only.
    EXPECT_EQ(lines, 1);
    steps();
    EXPECT_FLOAT_EQ(vitals().spawn_protection, 2.3f - step) << "counted down from 2.3 by the next step";
}

// The timer starts in the frame of the death and ends in the frame it reaches 0.
INSTANTIATE_TEST_SUITE_P(Modes, RespawnWait,
                         ::testing::Values(WaitCase{"Survival", nullptr, 3 * 64}, WaitCase{"Arena", "Arena", 3 * 64},
                                           WaitCase{"TeamMatch", "TeamFight", 10 * 64}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Respawn, NoRespawnOnceTheSurvivalRunHasEnded) {
    world().insert_resource(results::MatchOver{true});
    die_away_from_the_spawn();
    // Four seconds is longer than the three a survival respawn takes, so -1 here means no respawn
    // at all.
    EXPECT_EQ(steps_until_alive(64 * 4), -1);
    EXPECT_EQ(vitals().respawn_timer, 0.0f) << "the timer never started";
}

TEST_F(Respawn, SpawnProtectionCountsDownByTheStepToZero) {
    steps(64);
    EXPECT_NEAR(vitals().spawn_protection, 1.3f, 1e-4f);
    // Two more seconds exceed the 1.3 left; the timer must stop at exactly 0 and not go negative.
    steps(64 * 2);
    EXPECT_EQ(vitals().spawn_protection, 0.0f);
}

}  // namespace
}  // namespace brickfire::bots
