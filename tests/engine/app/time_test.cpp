/*
 * Feeds hand-picked deltas to the clocks as plain objects, with no App or real waiting.
 * VirtualTime turns real deltas into capped, pausable ones, and FixedTime saves up deltas and pays
 * them out in whole timesteps.
 */
#include "engine/app/time.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine::app {
namespace {

TEST(VirtualTime, FollowsRealTimeUpToTheMaximumStep) {
    VirtualTime time;
    time.advance(0.1);
    EXPECT_DOUBLE_EQ(time.delta, 0.1);
    time.advance(2.0);
    EXPECT_DOUBLE_EQ(time.delta, 0.25);
    EXPECT_DOUBLE_EQ(time.elapsed, 0.35);
    // A negative delta counts as zero, so the clock cannot run backwards.
    time.advance(-1.0);
    EXPECT_DOUBLE_EQ(time.delta, 0.0);
}

TEST(VirtualTime, StandsStillWhilePaused) {
    VirtualTime time;
    time.advance(0.1);
    time.pause();
    time.advance(0.2);
    EXPECT_TRUE(time.is_paused());
    EXPECT_DOUBLE_EQ(time.delta, 0.0);
    EXPECT_DOUBLE_EQ(time.elapsed, 0.1);
    EXPECT_DOUBLE_EQ(time.elapsed_wrapped, 0.1);
    time.unpause();
    time.advance(0.2);
    // The 0.2 s passed in during the pause is not made up afterwards. The odd literal is what 0.1
    // + 0.2 gives in doubles.
    EXPECT_DOUBLE_EQ(time.elapsed, 0.30000000000000004);
}

TEST(VirtualTime, WrappedElapsedRestartsEveryHour) {
    VirtualTime time;
    for (int i = 0; i < 14'400; ++i) {  // 3600 s in steps of 0.25 s
        time.advance(0.25);
    }
    time.advance(0.125);
    EXPECT_DOUBLE_EQ(time.elapsed, 3600.125);
    EXPECT_NEAR(time.elapsed_wrapped, 0.125, 1e-9);
}

struct StepCase {
    std::vector<double> frames;  // virtual deltas fed one per frame
    std::vector<int> steps;      // fixed steps taken in each frame
    double overstep_fraction;    // after the last frame
};

class FixedTimeSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(FixedTimeSteps, TakesAsManyStepsAsTheAccumulatedTimeAllows) {
    FixedTime fixed;
    std::vector<int> steps;
    for (double delta : GetParam().frames) {
        fixed.accumulate(delta);
        int taken = 0;
        // A true result uses up one timestep, so the loop ends once less than a whole step
        // remains.
        while (fixed.expend()) {
            ++taken;
            EXPECT_DOUBLE_EQ(fixed.delta, 1.0 / 64);
        }
        steps.push_back(taken);
    }
    EXPECT_EQ(steps, GetParam().steps);
    EXPECT_NEAR(fixed.overstep_fraction(), GetParam().overstep_fraction, 1e-9);
}

// 0.05 s is 3.2 timesteps: three steps and 0.2 left over. Frames of 0.01 s add 0.64 of a step
// each, so the total goes 0.64, then 1.28 (one step, 0.28 left), then 0.92.
INSTANTIATE_TEST_SUITE_P(Cases, FixedTimeSteps,
                         ::testing::Values(StepCase{{1.0 / 64}, {1}, 0.0}, StepCase{{0.0}, {0}, 0.0},
                                           StepCase{{0.05}, {3}, 0.2}, StepCase{{0.01, 0.01, 0.01}, {0, 1, 0}, 0.92},
                                           StepCase{{0.25}, {16}, 0.0}, StepCase{{1.0 / 128, 1.0 / 128}, {0, 1}, 0.0}));

TEST(FixedTime, AZeroTimestepTakesNoStep) {
    FixedTime fixed;
    fixed.timestep = 0.0;
    fixed.accumulate(1.0);
    // A true result here would keep a caller's while loop going for ever, as a zero step never
    // uses up the stored second.
    EXPECT_FALSE(fixed.expend());
    EXPECT_EQ(fixed.overstep_fraction(), 0.0);
}

}  // namespace
}  // namespace engine::app
