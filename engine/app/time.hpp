#pragma once
// Clocks, in seconds. The app advances them at the start of every frame.

#include <cstdint>

namespace engine::app {

// Wall-clock time between frames.
struct RealTime {
    double delta = 0.0;
    double elapsed = 0.0;

    float delta_secs() const { return static_cast<float>(delta); }
    float elapsed_secs() const { return static_cast<float>(elapsed); }
    void advance(double seconds);
};

// Game time: follows real time, stands still while paused, and never steps more than
// `max_delta` in one frame (a long hitch does not become a long game step).
struct VirtualTime {
    static constexpr double kWrapPeriod = 3600.0;  // elapsed_wrapped restarts at 0 after this

    double delta = 0.0;
    double elapsed = 0.0;
    double elapsed_wrapped = 0.0;
    double max_delta = 0.25;
    bool paused = false;

    float delta_secs() const { return static_cast<float>(delta); }
    float elapsed_secs() const { return static_cast<float>(elapsed); }
    float elapsed_wrapped_secs() const { return static_cast<float>(elapsed_wrapped); }
    void pause() { paused = true; }
    void unpause() { paused = false; }
    bool is_paused() const { return paused; }
    // One frame of `real_delta` seconds.
    void advance(double real_delta);
};

// The fixed step: accumulates virtual time and hands it out in steps of `timestep`.
// Inside a fixed system, `delta` is the step length and `elapsed` the fixed time so far.
struct FixedTime {
    static constexpr double kDefaultHz = 64.0;

    double timestep = 1.0 / kDefaultHz;
    double delta = 0.0;
    double elapsed = 0.0;
    double overstep = 0.0;  // accumulated time not yet stepped

    float delta_secs() const { return static_cast<float>(delta); }
    float elapsed_secs() const { return static_cast<float>(elapsed); }
    // How far into the next step the virtual clock is, 0..1: the blend factor for interpolation.
    double overstep_fraction() const { return timestep > 0.0 ? overstep / timestep : 0.0; }
    void accumulate(double virtual_delta) { overstep += virtual_delta; }
    // Takes one step out of the accumulated time; false when less than a step is left.
    bool expend();
};

// Frames completed so far; wraps at 2^32.
struct FrameCount {
    uint32_t value = 0;
};

}  // namespace engine::app
