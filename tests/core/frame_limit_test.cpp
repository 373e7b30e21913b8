/*
 * Checks the frame limiter and the frame-rate counter without waiting in real time. A fake clock
 * moves forward on sleeps, pauses and simulated work, so each wait is exact and can be counted.
 * The limiter keeps a stamp for the end of the last frame and waits until one period after it, so
 * the tests first run a frame that sets the stamp.
 */
#include "src/core/frame_limit.hpp"

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "src/core/env.hpp"

namespace brickfire::graphics {
namespace {

using namespace std::chrono_literals;

// A clock that only moves when the limiter sleeps or spins, or when a test lets time pass.
class FakeClock final : public FrameClock {
public:
    Stamp now() override { return time; }
    void sleep_for(Nanos duration) override {
        sleeps.push_back(duration);
        time += duration + oversleep;
    }
    void pause() override {
        ++pauses;
        time += spin_step;
    }

    Stamp time{};
    Nanos oversleep{0};
    // One microsecond for each pause, so spinning away a millisecond takes 1000 pauses.
    Nanos spin_step{1000};
    std::vector<Nanos> sleeps;
    int pauses = 0;
};

class FrameLimit : public ::testing::Test {
protected:
    // One frame whose work takes `work`, then the limiter; the limiter's stamp after it.
    Stamp frame(Nanos work, uint32_t fps_limit) {
        clock.time += work;
        wait_for_frame_end(limiter, fps_limit, clock);
        // The stamp is optional and empty at first; wait_for_frame_end fills it even when there is
        // no limit.
        return *limiter.stamp;
    }

    FakeClock clock;
    FrameLimiter limiter;
};

TEST(FramePeriod, IsTheReciprocalToTheNearestNanosecond) {
    // 1e9 / 60 = 16,666,666.67 rounds up, while 1e9 / 144 = 6,944,444.44 rounds down.
    EXPECT_EQ(frame_period(60), Nanos{16'666'667});
    EXPECT_EQ(frame_period(144), Nanos{6'944'444});
    EXPECT_EQ(frame_period(1), Nanos{1'000'000'000});
}

TEST_F(FrameLimit, NoLimitNeverWaitsButFollowsTheClock) {
    frame(3ms, 0);
    const Stamp stamp = frame(5ms, 0);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.pauses, 0);
    EXPECT_EQ(stamp, clock.time);
    // A limit set now measures its first period from the end of the previous frame.
    EXPECT_EQ(frame(10ms, 60), stamp + frame_period(60));
}

TEST_F(FrameLimit, SleepsMostOfTheRestAndSpinsTheLastMillisecond) {
    const Stamp start = frame(0ms, 60);
    EXPECT_TRUE(clock.sleeps.empty()) << "the first frame has nothing to wait for";
    // The work leaves 16,666,667 - 10,000,000 = 6,666,667 ns. All but the last 1,000,000 is slept,
    // and that part is spun away in 1000 pauses of 1000 ns.
    const Stamp end = frame(10ms, 60);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], Nanos{16'666'667 - 10'000'000 - 1'000'000});
    EXPECT_EQ(clock.pauses, 1000);
    EXPECT_EQ(end, start + frame_period(60));
    EXPECT_GE(clock.time, end);
}

struct RemainingCase {
    Nanos remaining;
    std::optional<Nanos> sleep;
};

class FrameLimitRemaining : public FrameLimit, public ::testing::WithParamInterface<RemainingCase> {};

TEST_P(FrameLimitRemaining, SleepsOnlyWhenMoreThanOneAndAHalfMillisecondsRemain) {
    frame(0ms, 60);
    frame(frame_period(60) - GetParam().remaining, 60);
    if (GetParam().sleep) {
        ASSERT_EQ(clock.sleeps.size(), 1u);
        EXPECT_EQ(clock.sleeps[0], *GetParam().sleep);
    } else {
        EXPECT_TRUE(clock.sleeps.empty());
        EXPECT_GT(clock.pauses, 0);
    }
}

// The limit is exclusive: 1,500,000 ns is spun in full, while one nanosecond more sleeps for
// 1,500,001 - 1,000,000 = 500,001.
INSTANTIATE_TEST_SUITE_P(Remaining, FrameLimitRemaining,
                         ::testing::Values(RemainingCase{1'500'000ns, std::nullopt},
                                           RemainingCase{1'500'001ns, 500'001ns}, RemainingCase{1'600'000ns, 600'000ns},
                                           RemainingCase{16'000'000ns, 15'000'000ns}));

TEST_F(FrameLimit, KeepsTheAverageRateWhenSleepsWakeLate) {
    // Waking 700 us late still falls inside the millisecond kept for spinning: 300 us are left to
    // spin, and the frame ends on time.
    clock.oversleep = 700us;
    const Stamp start = frame(0ms, 60);
    Stamp end = start;
    for (int i = 0; i < 600; ++i) {
        end = frame(4ms, 60);
    }
    EXPECT_EQ(end - start, 600 * frame_period(60));
}

TEST_F(FrameLimit, AStallRestartsTheScheduleInsteadOfCatchingUp) {
    frame(0ms, 60);
    const Stamp after_stall = frame(100ms, 60);
    EXPECT_EQ(after_stall, clock.time);
    EXPECT_TRUE(clock.sleeps.empty());
    // The stamp stands at 100 ms. On the old schedule this frame would have been due at 33.3 ms,
    // long past, and frames would run without a wait until they had caught up.
    frame(2ms, 60);
    EXPECT_EQ(*limiter.stamp, after_stall + frame_period(60)) << "the next frame waits a whole period";
}

TEST(FrameRateCounter, ReportsEveryTwoSecondsAndStartsAgain) {
    FrameRateCounter counter;
    // Seven quarters make 1.75 s, too short for a report; the eighth frame reaches 2 s, and 8 / 2
    // = 4.
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(counter.add_frame(0.25f).has_value());
    }
    EXPECT_EQ(counter.add_frame(0.25f), "fps 4 (frame 250.0 ms)");
    EXPECT_EQ(counter.frames, 0u);
    std::optional<std::string> line;
    int frames = 0;
    while (!line && frames < 1000) {
        line = counter.add_frame(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(line, "fps 60 (frame 16.7 ms)");
    // 1/60 has no exact float value, so the sum may reach 2 s a frame early or late.
    EXPECT_NEAR(frames, 120, 1);
}

TEST(LogFrameRate, LogsWithBkfrFpsSetEvenWhenEmpty) {
    engine::log::Capture capture;
    engine::app::App app;
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(log_frame_rate));
    env::remove("BKFR_FPS");
    for (int i = 0; i < 5; ++i) {
        app.update_with_delta(1.0);
    }
    EXPECT_FALSE(capture.contains(engine::log::Level::info, "fps"));
    env::set("BKFR_FPS", "");
    // Four frames of 0.5 s make 2 s, hence fps 2. The five seconds with the variable unset must
    // not be counted in, or the figures would differ.
    for (int i = 0; i < 4; ++i) {
        app.update_with_delta(0.5);
    }
    env::remove("BKFR_FPS");
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "fps 2 (frame 500.0 ms)"));
}

}  // namespace
}  // namespace brickfire::graphics
