/*
 * Holds the frame loop to a chosen rate and can log the rate reached. Each frame's deadline is one
 * period after the previous stamp; the wait sleeps through most of the time left and spins through
 * the rest. The clock is passed in as an interface, so the waiting logic doesn't depend on real
 * time.
 */
#include "src/core/frame_limit.hpp"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/core/settings.hpp"

namespace brickfire::graphics {

namespace {

// Sleeps wake late by up to about a millisecond: the last stretch is spun instead.
constexpr Nanos longest_spin{1'500'000};
// With 10 ms left the wait sleeps 9 ms and spins about 1 ms; with 1.2 ms left it only spins.
constexpr Nanos sleep_margin{1'000'000};
constexpr float report_interval = 2.0f;  // seconds

class SteadyClock final : public FrameClock {
public:
    Stamp now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Nanos duration) override { std::this_thread::sleep_for(duration); }
    void pause() override {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
};

}  // namespace

// A limit of 60 gives 16,666,667 ns.
Nanos frame_period(uint32_t fps_limit) { return Nanos{std::llround(1.0 / static_cast<double>(fps_limit) * 1e9)}; }

void wait_for_frame_end(FrameLimiter& limiter, uint32_t fps_limit, FrameClock& clock) {
    const Stamp now = clock.now();
    if (fps_limit == 0 || !limiter.stamp) {
        // Stamping even without a limit means that one switched on later counts from the latest
        // frame, not from an old one.
        limiter.stamp = now;
        return;
    }
    const Nanos period = frame_period(fps_limit);
    const Stamp deadline = *limiter.stamp + period;
    if (now < deadline) {
        const Nanos remaining = deadline - now;
        if (remaining > longest_spin) {
            clock.sleep_for(remaining - sleep_margin);
        }
        while (clock.now() < deadline) {
            clock.pause();
        }
    }
    const Stamp after = clock.now();
    // Keeping the deadline, not the actual time, stops small delays from adding up. With a 10 ms
    // period and a deadline at 10, ending at 13 stores 10 and the next deadline is 20; ending at
    // 25 stores 25.
    limiter.stamp = after > deadline + period ? after : deadline;
}

void limit_frame_rate(engine::Sys& sys) {
    SteadyClock clock;
    // The clock holds no state and can be made anew each time; the stamp must last between frames,
    // so it lives in the system's local storage.
    wait_for_frame_end(sys.local<FrameLimiter>(), sys.res<settings::Settings>().fps_limit, clock);
}

std::optional<std::string> FrameRateCounter::add_frame(float delta) {
    elapsed += delta;
    frames += 1;
    if (elapsed < report_interval) {
        return std::nullopt;
    }
    // 120 frames in 2 s report 60 fps and 16.7 ms. The interval test above keeps `elapsed` from
    // being zero here.
    const float rate = static_cast<float>(frames) / elapsed;
    const float frame_ms = elapsed * 1000.0f / static_cast<float>(frames);
    elapsed = 0.0f;
    frames = 0;
    return fmt::format("fps {:.0f} (frame {:.1f} ms)", rate, frame_ms);
}

void log_frame_rate(engine::Sys& sys) {
    if (!env::is_set("BKFR_FPS")) {
        return;
    }
    if (auto line = sys.local<FrameRateCounter>().add_frame(sys.res<engine::app::RealTime>().delta_secs())) {
        engine::log::get("brickfire::graphics")->info("{}", *line);
    }
}

void frame_limit_plugin(engine::app::App& app) {
    app.add_systems<engine::app::Last>(BKFR_SYSTEM(graphics::limit_frame_rate));
}

}  // namespace brickfire::graphics
