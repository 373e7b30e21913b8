/*
 * Tests a float-to-integer cast that is defined for every input: NaN becomes zero, values outside
 * the range clamp to the nearest limit, and the rest truncate toward zero. The typed tests run for
 * each pairing of six integer targets with float and double, and the plain tests add fixed values
 * and compile-time use.
 */
#include "engine/base/numeric.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Typed tests take one type per run, so a target and a source are packed into one.
template <typename To, typename From>
struct Conversion {
    using Target = To;
    using Source = From;
};

template <typename C>
class SaturatingCast : public ::testing::Test {};

using Conversions =
    ::testing::Types<Conversion<int8_t, float>, Conversion<int8_t, double>, Conversion<uint8_t, float>,
                     Conversion<uint8_t, double>, Conversion<int32_t, float>, Conversion<int32_t, double>,
                     Conversion<uint32_t, float>, Conversion<uint32_t, double>, Conversion<int64_t, float>,
                     Conversion<int64_t, double>, Conversion<uint64_t, float>, Conversion<uint64_t, double>>;
TYPED_TEST_SUITE(SaturatingCast, Conversions);

TYPED_TEST(SaturatingCast, NonFiniteValues) {
    using To = typename TypeParam::Target;
    using From = typename TypeParam::Source;
    using limits = std::numeric_limits<From>;
    EXPECT_EQ(engine::saturating_cast<To>(limits::quiet_NaN()), To{0});
    // The sign bit of a NaN must not matter, or a negative one might clamp to the lowest limit.
    EXPECT_EQ(engine::saturating_cast<To>(-limits::quiet_NaN()), To{0});
    EXPECT_EQ(engine::saturating_cast<To>(limits::infinity()), std::numeric_limits<To>::max());
    EXPECT_EQ(engine::saturating_cast<To>(-limits::infinity()), std::numeric_limits<To>::lowest());
}

TYPED_TEST(SaturatingCast, OutOfRangeClampsBothWays) {
    using To = typename TypeParam::Target;
    using From = typename TypeParam::Source;
    // Even the largest float, about 3.4e38, is far beyond the largest uint64_t, about 1.8e19, so
    // this clamps for every pair.
    EXPECT_EQ(engine::saturating_cast<To>(std::numeric_limits<From>::max()), std::numeric_limits<To>::max());
    EXPECT_EQ(engine::saturating_cast<To>(std::numeric_limits<From>::lowest()), std::numeric_limits<To>::lowest());
    // Twice the largest value: out of range for every target, and representable in every source.
    const From twice_max = static_cast<From>(std::numeric_limits<To>::max()) * From{2};
    // For uint8_t the value is 510, which clamps to 255, and -510 clamps to 0.
    EXPECT_EQ(engine::saturating_cast<To>(twice_max), std::numeric_limits<To>::max());
    EXPECT_EQ(engine::saturating_cast<To>(-twice_max), std::numeric_limits<To>::lowest());
}

TYPED_TEST(SaturatingCast, ExactLimitsAndTheirNeighbours) {
    using To = typename TypeParam::Target;
    using From = typename TypeParam::Source;
    constexpr To lowest = std::numeric_limits<To>::lowest();
    constexpr To highest = std::numeric_limits<To>::max();
    // The lowest limit is zero or a negative power of two, so it converts to the source type
    // exactly.
    const From low = static_cast<From>(lowest);
    EXPECT_EQ(engine::saturating_cast<To>(low), lowest);
    // The first value toward zero from the lowest limit converts normally.
    const From inside_low = std::nextafter(low, From{0});
    // For int8_t this is just above -128 and truncates to -127. For unsigned targets low is
    // already zero, nextafter returns zero, and the check repeats the one above.
    EXPECT_EQ(engine::saturating_cast<To>(inside_low), static_cast<To>(inside_low));
    // The largest value of a wide type rounds up out of range in the source; just below it is exact.
    const From high = static_cast<From>(highest);
    // The largest int32_t becomes 2147483648 as a float, one past the range, and must come back as
    // 2147483647.
    EXPECT_EQ(engine::saturating_cast<To>(high), highest);
    const From inside_high = std::nextafter(high, From{0});
    // A plain cast is only defined for values in range, so it serves as the expected result only
    // there. For int32_t from float the neighbour is 2147483520.
    if (static_cast<long double>(inside_high) <= static_cast<long double>(highest)) {
        EXPECT_EQ(engine::saturating_cast<To>(inside_high), static_cast<To>(inside_high));
    }
}

TYPED_TEST(SaturatingCast, TruncatesTowardZero) {
    using To = typename TypeParam::Target;
    using From = typename TypeParam::Source;
    EXPECT_EQ(engine::saturating_cast<To>(From{2.75}), To{2});
    EXPECT_EQ(engine::saturating_cast<To>(From{0.5}), To{0});
    EXPECT_EQ(engine::saturating_cast<To>(From{-0.0}), To{0});
    // Resolved at compile time because To{-2} is a narrowing error for unsigned targets.
    if constexpr (std::numeric_limits<To>::is_signed) {
        EXPECT_EQ(engine::saturating_cast<To>(From{-2.75}), To{-2});
        EXPECT_EQ(engine::saturating_cast<To>(From{-0.5}), To{0});
    } else {
        EXPECT_EQ(engine::saturating_cast<To>(From{-2.75}), To{0});
        // Truncates to zero by itself, while -2.75 above gets there by clamping.
        EXPECT_EQ(engine::saturating_cast<To>(From{-0.99}), To{0});
    }
}

// Values whose fraction lies past the limit but whose whole part still fits; truncating and
// clamping must agree on them.
TEST(SaturatingCast, SmallTargetsBetweenTheLimitAndTheNextInteger) {
    EXPECT_EQ(engine::saturating_cast<int8_t>(127.9f), 127);
    EXPECT_EQ(engine::saturating_cast<int8_t>(-128.9f), -128);
    EXPECT_EQ(engine::saturating_cast<uint8_t>(255.5), 255);
    // Needs a double: as a float this would round to 2147483648.
    EXPECT_EQ(engine::saturating_cast<int32_t>(2147483647.5), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
    // have a wider type.
    EXPECT_EQ(engine::saturating_cast<int32_t>(-2147483648.75), -2147483647 - 1);
}

TEST(SaturatingCast, UsableInConstantExpressions) {
    // An out-of-range conversion is not allowed in a constant expression, so these compile only if
    // the range is checked before the cast.
    static_assert(engine::saturating_cast<uint8_t>(300.0f) == 255);
    static_assert(engine::saturating_cast<int8_t>(-1e9) == -128);
    static_assert(engine::saturating_cast<int64_t>(1e30) == std::numeric_limits<int64_t>::max());
}

}  // namespace
