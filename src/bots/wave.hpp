#pragma once
// The survival waves as the rest of the game sees them.

#include <cstdint>

namespace brickfire::bots {

// The survival waves of a game scene; all zero at its start, and in a team match `number` stays 0.
struct Wave {
    uint32_t number = 0;        // the current wave; 0 before the first, +1 when a wave starts
    uint32_t remaining = 0;     // monsters of the current wave still to spawn plus those alive
    float next_wave_in = 0.0f;  // s until the next wave while no monster remains
};

}  // namespace brickfire::bots
