/*
 * Checks that integers are written with a space between groups of three digits.
 */
#include "src/core/format.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brickfire::format {
namespace {

TEST(FormatThousands, GroupsDigitsByThreesWithPlainSpaces) {
    // The smallest value needs its own case: 2 147 483 648 doesn't fit in int32_t, so the sign
    // can't be dropped by negating the number.
    const std::vector<std::pair<int32_t, std::string>> cases{
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1 000"},
        {100000, "100 000"},
        {1234567, "1 234 567"},
        {-1, "-1"},
        {-999, "-999"},
        {-1000, "-1 000"},
        {std::numeric_limits<int32_t>::max(), "2 147 483 647"},
        {std::numeric_limits<int32_t>::min(), "-2 147 483 648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_thousands(value), text) << value;
    }
}

}  // namespace
}  // namespace brickfire::format
