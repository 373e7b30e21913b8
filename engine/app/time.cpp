/*
 * Advances the clocks by one frame or one fixed step; the real and virtual clocks count negative
 * input as zero.
 */
#include "engine/app/time.hpp"

#include <algorithm>
#include <cmath>

namespace engine::app {

void RealTime::advance(double seconds) {
    delta = std::max(seconds, 0.0);
    elapsed += delta;
}

void VirtualTime::advance(double real_delta) {
    delta = paused ? 0.0 : std::clamp(real_delta, 0.0, max_delta);
    elapsed += delta;
    elapsed_wrapped = std::fmod(elapsed_wrapped + delta, kWrapPeriod);
}

bool FixedTime::expend() {
    // A step of zero or less would never use up the overstep, so a caller's loop could not end.
    if (timestep <= 0.0 || overstep < timestep) {
        return false;
    }
    overstep -= timestep;
    delta = timestep;
    elapsed += timestep;
    return true;
}

}  // namespace engine::app
