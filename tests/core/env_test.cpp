/*
 * Checks the program's own copy of the environment variables: how it is filled, which values count
 * as set, and that changes stay inside the copy. Seed variables go into the real environment
 * during static initialisation; the tests then read, set and remove through the store. The store
 * is shared by the whole process, so what one test changes is seen by those after it.
 */
#include "src/core/env.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The store reads the process environment once, at first use: put the seed variables in place
// before any test runs.
const bool seeded = [] {
    ::setenv("BKFR_ENV_TEST_SEEDED", "from the environment", 1);
    ::setenv("BKFR_ENV_TEST_BAD_UTF8", "caf\xC3", 1);
    ::setenv("BKFR_ENV_TEST_EMPTY", "", 1);
    return true;
}();

bool snapshot_has(const std::string& line) {
    const std::vector<std::string> lines = brickfire::env::snapshot();
    // Whole NAME=value lines are compared, so a matching name with another value isn't found.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(EnvStore, SeededFromTheProcessEnvironment) {
    ASSERT_TRUE(seeded);
    EXPECT_EQ(brickfire::env::get("BKFR_ENV_TEST_SEEDED"), "from the environment");
    EXPECT_TRUE(snapshot_has("BKFR_ENV_TEST_SEEDED=from the environment"));
}

TEST(EnvStore, InvalidUtf8CountsAsUnset) {
    // The value ends in C3, which opens a two-byte sequence that is never completed.
    EXPECT_EQ(brickfire::env::get("BKFR_ENV_TEST_BAD_UTF8"), std::nullopt);
    EXPECT_FALSE(brickfire::env::is_set("BKFR_ENV_TEST_BAD_UTF8"));
    // ED A0 80 would encode a surrogate, which UTF-8 forbids; values given to set are held to the
    // same rule as the seeded ones.
    brickfire::env::set("BKFR_ENV_TEST_SET_BAD", "\xED\xA0\x80");
    EXPECT_FALSE(brickfire::env::is_set("BKFR_ENV_TEST_SET_BAD"));
}

TEST(EnvStore, EmptyValueCountsAsSet) {
    EXPECT_TRUE(brickfire::env::is_set("BKFR_ENV_TEST_EMPTY"));
    EXPECT_EQ(brickfire::env::get("BKFR_ENV_TEST_EMPTY"), "");
    brickfire::env::set("BKFR_ENV_TEST_SET_EMPTY", "");
    EXPECT_TRUE(brickfire::env::is_set("BKFR_ENV_TEST_SET_EMPTY"));
    EXPECT_TRUE(snapshot_has("BKFR_ENV_TEST_SET_EMPTY="));
}

TEST(EnvStore, SetReplacesAndRemoveUnsets) {
    EXPECT_FALSE(brickfire::env::is_set("BKFR_ENV_TEST_SWITCH"));
    brickfire::env::set("BKFR_ENV_TEST_SWITCH", "1");
    brickfire::env::set("BKFR_ENV_TEST_SWITCH", "a=b c");
    EXPECT_EQ(brickfire::env::get("BKFR_ENV_TEST_SWITCH"), "a=b c");
    // The value holds an equals sign of its own, so the name ends at the first one in the line.
    EXPECT_TRUE(snapshot_has("BKFR_ENV_TEST_SWITCH=a=b c"));
    EXPECT_FALSE(snapshot_has("BKFR_ENV_TEST_SWITCH=1"));

    brickfire::env::remove("BKFR_ENV_TEST_SWITCH");
    EXPECT_FALSE(brickfire::env::is_set("BKFR_ENV_TEST_SWITCH"));
    EXPECT_FALSE(snapshot_has("BKFR_ENV_TEST_SWITCH=a=b c"));
    brickfire::env::remove("BKFR_ENV_TEST_SWITCH");  // removing twice is harmless
    EXPECT_FALSE(brickfire::env::is_set("BKFR_ENV_TEST_SWITCH"));
}

// The store is the program's view: changing it leaves the real environment alone.
TEST(EnvStore, LeavesTheProcessEnvironmentAlone) {
    brickfire::env::set("BKFR_ENV_TEST_PRIVATE", "store only");
    EXPECT_EQ(std::getenv("BKFR_ENV_TEST_PRIVATE"), nullptr);
    // This has to come after SeededFromTheProcessEnvironment, because the name is gone from the
    // shared store from here on.
    brickfire::env::remove("BKFR_ENV_TEST_SEEDED");
    EXPECT_STREQ(std::getenv("BKFR_ENV_TEST_SEEDED"), "from the environment");
}

}  // namespace
