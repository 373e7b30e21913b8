#pragma once
// Arithmetic of the animator's inner loops: single-precision arc cosine and sine a few times
// cheaper than the C library's and accurate to a few units in the last place of a float (every
// key blend of every bone calls them), and the larger and smaller of two floats where a NaN
// gives way to the other value.

#include <cmath>
#include <numbers>

namespace brickfire::animator {

// The larger of a and b; a NaN gives way to the other (as std::fmax, without the library call).
inline float max_of(float a, float b) { return b > a || a != a ? b : a; }
inline float min_of(float a, float b) { return b < a || a != a ? b : a; }

namespace trig_detail {
// pi split into the nearest float and what that misses, so that pi - x keeps its precision.
inline constexpr float pi_high = std::numbers::pi_v<float>;
inline constexpr float pi_low = -8.7422777e-8f;
}  // namespace trig_detail

// acos(x) for x in [-1, 1] (NaN outside, and for NaN), absolute error below 1e-7.
inline float fast_acos(float x) {
    const float a = std::fabs(x);
    if (!(a <= 1.0f)) {
        return std::acos(x);
    }
    // Abramowitz and Stegun 4.4.46: acos(a) = sqrt(1 - a) * P(a) on [0, 1].
    float p = -0.0012624911f;
    p = p * a + 0.0066700901f;
    p = p * a - 0.0170881256f;
    p = p * a + 0.0308918810f;
    p = p * a - 0.0501743046f;
    p = p * a + 0.0889789874f;
    p = p * a - 0.2145988016f;
    p = p * a + 1.5707963050f;
    const float r = std::sqrt(1.0f - a) * p;
    return x < 0.0f ? (trig_detail::pi_high - r) + trig_detail::pi_low : r;
}

// sin(x) for x in [-pi/2, pi/2]; also lane by lane on vectors of floats.
template <typename F>
inline F fast_sin_quarter(F x) {
    const F x2 = x * x;
    F p = x2 * -2.5052108e-8f + 2.7557319e-6f;
    p = p * x2 - 1.9841270e-4f;
    p = p * x2 + 8.3333333e-3f;
    p = p * x2 - 1.6666667e-1f;
    return x + x * x2 * p;
}

// sin(x) for x in [-1/2, 1/2], where the series to x^7 is as exact as a float.
template <typename F>
inline F fast_sin_small(F x) {
    const F x2 = x * x;
    F p = x2 * -1.9841270e-4f + 8.3333333e-3f;
    p = p * x2 - 1.6666667e-1f;
    return x + x * x2 * p;
}

// sin(x); arguments beyond [-pi, pi] (rare here: angles of at most a half turn times a weight)
// go to the C library.
inline float fast_sin(float x) {
    using trig_detail::pi_high;
    using trig_detail::pi_low;
    if (!(std::fabs(x) <= pi_high)) {
        return std::sin(x);
    }
    // sin(x) = sin(pi - x) folds the argument into [-pi/2, pi/2].
    if (x > pi_high / 2.0f) {
        x = (pi_high - x) + pi_low;
    } else if (x < -pi_high / 2.0f) {
        x = (-pi_high - x) - pi_low;
    }
    return fast_sin_quarter(x);
}

}  // namespace brickfire::animator
