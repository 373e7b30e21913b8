#pragma once
// Float-to-integer conversion that is defined for every input: a plain cast of NaN or of a
// value out of the target's range is undefined behaviour.

#include <concepts>
#include <limits>

namespace engine {

// Truncates toward zero; NaN gives 0, values beyond the range clamp to its ends.
template <std::integral To, std::floating_point From>
constexpr To saturating_cast(From value) {
    if (value != value) {  // NaN
        return To{0};
    }
    constexpr From lowest = static_cast<From>(std::numeric_limits<To>::lowest());
    // The largest value of a wide integer type converts to the next power of two, which is just
    // out of range; everything at or beyond it clamps.
    constexpr From upper_bound = static_cast<From>(std::numeric_limits<To>::max());
    if (value <= lowest) {
        return std::numeric_limits<To>::lowest();
    }
    if (value >= upper_bound) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

}  // namespace engine
