/*
 * Checks playback time and weights without an app, a graph or real clips. An entry receives the
 * clip length with each advance() call, so tests pick lengths freely and node indices are plain
 * numbers. The first group follows one entry through speeds, repeats, seeking and odd input. The
 * second covers which entries a player holds, and the last drives crossfades, where the
 * transitions object changes weights and stops nodes on the player passed to it.
 */
#include "engine/anim/player.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace engine::anim {
namespace {

// One entry played through a 2-second clip in steps, from its settings.
struct AdvanceCase {
    const char* name;
    float speed;
    RepeatAnimation repeat;
    std::vector<float> steps;  // deltas, seconds
    float expected_time;
    bool expected_finished;
};

class AdvanceTest : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(AdvanceTest, MovesThroughTheClip) {
    const AdvanceCase& c = GetParam();
    AnimationPlayer player;
    // The entry is a reference into the player and is used for the rest of the test, so nothing
    // else is played or stopped in between.
    ActiveAnimation& entry = player.play(3).set_speed(c.speed).set_repeat(c.repeat);
    // Called after the speed is set, because replay() picks the starting end from the direction: a
    // backwards run begins at the clip's end, so 0.5 s into the 2 s clip it stands at 1.5. A NaN
    // speed fails this comparison and starts at 0.
    if (c.speed < 0.0f) {
        entry.replay();
    }
    for (float step : c.steps) {
        entry.advance(step, 2.0f);
    }
    EXPECT_NEAR(entry.seek_time(), c.expected_time, 1e-5f);
    EXPECT_EQ(entry.is_finished(), c.expected_finished);
}

// Play-once times stop at the ends: 1.5 + 1.0 gives 2.0, not 2.5. Repeating ones wrap, over
// several laps if needed: 7.25 less three laps of 2 is 1.25, and backwards 2 - 2.5 = -0.5 becomes
// 1.5. A NaN step is skipped and must not stick, so the 0.5 after it still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvanceTest,
    ::testing::Values(AdvanceCase{"OnceMidway", 1.0f, RepeatAnimation::Never, {0.5f, 0.5f}, 1.0f, false},
                      AdvanceCase{"OnceReachesTheEnd", 1.0f, RepeatAnimation::Never, {1.5f, 1.0f}, 2.0f, true},
                      AdvanceCase{"OnceExactlyAtTheEnd", 1.0f, RepeatAnimation::Never, {2.0f}, 2.0f, true},
                      AdvanceCase{"ForeverWraps", 1.0f, RepeatAnimation::Forever, {1.5f, 1.0f}, 0.5f, false},
                      AdvanceCase{"ForeverManyLaps", 1.0f, RepeatAnimation::Forever, {7.25f}, 1.25f, false},
                      AdvanceCase{"DoubleSpeed", 2.0f, RepeatAnimation::Never, {0.25f, 0.25f}, 1.0f, false},
                      AdvanceCase{"BackwardsFromTheEnd", -1.0f, RepeatAnimation::Never, {0.5f}, 1.5f, false},
                      AdvanceCase{"BackwardsFinishesAtStart", -1.0f, RepeatAnimation::Never, {1.0f, 1.5f}, 0.0f, true},
                      AdvanceCase{"BackwardsForever", -1.0f, RepeatAnimation::Forever, {2.5f}, 1.5f, false},
                      AdvanceCase{"NaNSpeedStands", NAN, RepeatAnimation::Never, {1.0f}, 0.0f, false},
                      AdvanceCase{"NaNDeltaStands", 1.0f, RepeatAnimation::Never, {NAN, 0.5f}, 0.5f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActiveAnimationTest, SeekAndReplayStartAgain) {
    ActiveAnimation entry;
    entry.advance(3.0f, 2.0f);
    ASSERT_TRUE(entry.is_finished());
    // Seeking clears the finished state, so the next advance() moves on from the new time: 0.5 +
    // 0.25 = 0.75.
    entry.seek_to(0.5f);
    EXPECT_FALSE(entry.is_finished());
    entry.advance(0.25f, 2.0f);
    EXPECT_FLOAT_EQ(entry.seek_time(), 0.75f);
    entry.advance(5.0f, 2.0f);
    // Going forwards, replay() means back to 0, and it clears the finished state as seeking does.
    entry.replay();
    EXPECT_FALSE(entry.is_finished());
    EXPECT_EQ(entry.seek_time(), 0.0f);
}

TEST(ActiveAnimationTest, EmptyClipFinishesAPlayOnceAtOnce) {
    ActiveAnimation once;
    // With no length, time 0 is already the end. A repeating entry has no end to reach, and
    // wrapping by a length of 0 must not finish it either.
    once.advance(0.1f, 0.0f);
    EXPECT_TRUE(once.is_finished());
    ActiveAnimation forever;
    forever.repeat().advance(0.1f, 0.0f);
    EXPECT_FALSE(forever.is_finished());
}

TEST(AnimationPlayerTest, PlayKeepsARunningEntryAndStopAllEndsEverything) {
    AnimationPlayer player;
    // 0.5 s at double speed puts the entry at 1.0, a time that a restart would visibly lose.
    player.play(1).set_speed(2.0f).advance(0.5f, 4.0f);
    EXPECT_EQ(player.play(1).seek_time(), 1.0f) << "playing a running node must not restart it";
    player.play(2);
    EXPECT_TRUE(player.is_playing_animation(1));
    EXPECT_TRUE(player.is_playing_animation(2));
    player.stop(1);
    EXPECT_FALSE(player.is_playing_animation(1));
    // A stopped node has no entry at all, so callers that keep a node index must expect null here.
    EXPECT_EQ(player.animation(1), nullptr);
    player.stop_all();
    EXPECT_TRUE(player.playing().empty());
}

// Weights of the old and new node at times into a 1-second crossfade.
struct CrossfadeCase {
    float time;
    float old_weight;  // negative: the old node has stopped
    float new_weight;
};

TEST(AnimationTransitionsTest, CrossfadeMovesWeightsLinearlyAndStopsTheOldNode) {
    AnimationPlayer player;
    AnimationTransitions transitions;
    transitions.play(player, 1, 0.0f).repeat();
    ASSERT_EQ(player.animation(1)->weight(), 1.0f);

    // No time has passed yet: main() already names the new node, while the weights still favour
    // the old one.
    transitions.play(player, 2, 1.0f);
    EXPECT_EQ(transitions.main(), 2u);
    const std::vector<CrossfadeCase> cases = {{0.0f, 1.0f, 0.0f},    {0.25f, 0.75f, 0.25f}, {0.5f, 0.5f, 0.5f},
                                              {0.75f, 0.25f, 0.75f}, {1.0f, -1.0f, 1.0f},   {1.5f, -1.0f, 1.0f}};
    float now = 0.0f;
    for (const CrossfadeCase& c : cases) {
        // The cases hold times since the start of the fade, but advance() takes a step, so the
        // difference from the previous case is passed. The first step is 0 and checks the weights
        // before any fading.
        transitions.advance(player, c.time - now);
        now = c.time;
        // Looked up again in each round, because the entry is removed when the fade ends and a
        // kept pointer would dangle.
        const ActiveAnimation* old_entry = player.animation(1);
        if (c.old_weight < 0.0f) {
            EXPECT_EQ(old_entry, nullptr) << "at " << c.time;
        } else {
            ASSERT_NE(old_entry, nullptr) << "at " << c.time;
            EXPECT_NEAR(old_entry->weight(), c.old_weight, 1e-6f) << "at " << c.time;
        }
        // The two weights add up to 1 throughout the fade, so the blended pose does not dip
        // towards one side.
        EXPECT_NEAR(player.animation(2)->weight(), c.new_weight, 1e-6f) << "at " << c.time;
    }
}

TEST(AnimationTransitionsTest, InterruptedFadeContinuesFromTheCurrentWeights) {
    AnimationPlayer player;
    AnimationTransitions transitions;
    transitions.play(player, 1, 0.0f);
    transitions.play(player, 2, 1.0f);
    transitions.advance(player, 0.25f);
    // Back to node 1 halfway through: it fades in from 0.75, node 2 out from 0.25.
    transitions.play(player, 1, 0.5f);
    transitions.advance(player, 0.25f);
    // After 0.25 s of the first fade the weights are 0.75 and 0.25. Halfway through the new
    // half-second fade, node 1 has gained half of its missing 0.25, giving 0.875, and node 2 has
    // lost half of its 0.25, giving 0.125. Starting again from 0 and 1 would make the pose jump.
    EXPECT_NEAR(player.animation(1)->weight(), 0.875f, 1e-6f);
    EXPECT_NEAR(player.animation(2)->weight(), 0.125f, 1e-6f);
    transitions.advance(player, 0.25f);
    EXPECT_FALSE(player.is_playing_animation(2));
    EXPECT_EQ(player.animation(1)->weight(), 1.0f);
}

TEST(AnimationTransitionsTest, ZeroDurationSwitchesAtOnce) {
    AnimationPlayer player;
    AnimationTransitions transitions;
    transitions.play(player, 1, 0.0f);
    transitions.play(player, 2, 0.0f);
    // The old node is gone as soon as play() returns, with no advance() needed.
    EXPECT_FALSE(player.is_playing_animation(1));
    EXPECT_EQ(player.animation(2)->weight(), 1.0f);
    // A NaN duration acts like zero: node 2 is stopped at once and node 3 is the single entry
    // left. A fade measured against NaN would never reach its end.
    transitions.play(player, 3, NAN);
    EXPECT_EQ(player.playing().size(), 1u);
}

}  // namespace
}  // namespace engine::anim
