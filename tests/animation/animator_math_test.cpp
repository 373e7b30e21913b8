/*
 * Sweeps the fast acos and sine approximations against the double-precision functions and bounds
 * their worst error, then checks how they and the max and min helpers treat NaN.
 */
#include "src/animation/animator_math.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace brickfire::animator {
namespace {

// The largest error of `fast` against the double-precision function over [low, high].
template <typename Fast, typename Exact>
double worst_error(Fast fast, Exact exact, float low, float high) {
    double worst = 0.0;
    constexpr int steps = 200000;
    for (int i = 0; i <= steps; ++i) {
        // Counting in integers keeps rounding from piling up and includes both ends, 200001 points
        // in all.
        const float x = low + (high - low) * float(i) / float(steps);
        // The exact function gets the rounded float that was really passed, so rounding x does not
        // count as an error.
        worst = std::fmax(worst, std::fabs(double(fast(x)) - exact(double(x))));
    }
    return worst;
}

TEST(AnimatorMath, FastTrigonometryIsAccurateToAFewUnitsInTheLastPlace) {
    // Lambdas are needed because std::acos and std::sin are overloaded and cannot be deduced as
    // template arguments.
    const auto acos = [](double x) { return std::acos(x); };
    const auto sin = [](double x) { return std::sin(x); };
    EXPECT_LT(worst_error(fast_acos, acos, -1.0f, 1.0f), 5e-7);
    EXPECT_LT(worst_error([](float x) { return fast_sin(x); }, sin, -7.0f, 7.0f), 3e-7);
    EXPECT_LT(worst_error([](float x) { return fast_sin_quarter(x); }, sin, -1.5707964f, 1.5707964f), 3e-7);
    EXPECT_LT(worst_error([](float x) { return fast_sin_small(x); }, sin, -0.5f, 0.5f), 1e-7);
    EXPECT_TRUE(std::isnan(fast_acos(std::numeric_limits<float>::quiet_NaN())));
    // An input outside the domain gives NaN and is not clamped to 1.
    EXPECT_TRUE(std::isnan(fast_acos(1.5f)));
    EXPECT_EQ(fast_acos(1.0f), 0.0f);
}

TEST(AnimatorMath, MaxAndMinLetANanGiveWay) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(max_of(nan, 2.0f), 2.0f);
    EXPECT_EQ(max_of(2.0f, nan), 2.0f);
    EXPECT_EQ(max_of(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(min_of(nan, 2.0f), 2.0f);
    EXPECT_EQ(min_of(2.0f, nan), 2.0f);
    EXPECT_EQ(min_of(1.0f, 2.0f), 1.0f);
}

}  // namespace
}  // namespace brickfire::animator
