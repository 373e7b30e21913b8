#pragma once
// The player's frame-rate limit, held by sleeping and then spinning at the end of each frame, and
// the developer's frame-rate log.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/app/system.hpp"

namespace brickfire::graphics {

using Nanos = std::chrono::nanoseconds;
using Stamp = std::chrono::steady_clock::time_point;

// What the limiter needs of the platform: a monotonic clock, a sleep and a processor pause hint.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual Stamp now() = 0;
    virtual void sleep_for(Nanos duration) = 0;
    virtual void pause() = 0;
};

// When the previous frame was allowed to end; none before the first frame.
struct FrameLimiter {
    std::optional<Stamp> stamp;
};

// 1 / `fps_limit` seconds, to the nearest nanosecond. `fps_limit` must not be 0.
Nanos frame_period(uint32_t fps_limit);

// Waits until one period after the previous frame's end (`fps_limit` 0: no wait). After an
// overrun of more than a period the schedule restarts from now instead of catching up.
void wait_for_frame_end(FrameLimiter& limiter, uint32_t fps_limit, FrameClock& clock);

// Engine Last, whole run: holds the frame loop to Settings' fps_limit.
void limit_frame_rate(engine::Sys& sys);

// Registers limit_frame_rate in the engine's Last, for the whole run.
void frame_limit_plugin(engine::app::App& app);

// Frames and real seconds since the last report.
struct FrameRateCounter {
    float elapsed = 0.0f;
    uint32_t frames = 0;

    // Counts a frame of `delta` seconds; once 2 s have gone by, gives the report line
    // "fps {:.0} (frame {:.1} ms)" and starts again from zero.
    std::optional<std::string> add_frame(float delta);
};

// Scene Update: with BKFR_FPS set, logs the real frame rate about every two seconds.
void log_frame_rate(engine::Sys& sys);

}  // namespace brickfire::graphics
