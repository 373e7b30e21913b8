/*
 * Checks how the wallet and the player's progress travel between memory and their JSON files in
 * the config folder, and how experience turns into levels. The tests put raw text into a file,
 * call a load, save or add function, then compare the result with the file's text and with the
 * warnings captured in the log. The level tests also write a balance table into the data folder
 * first, because a level's cost is read from there while the progress itself stays in the config
 * folder.
 */
#include "src/armory/wallet.hpp"

#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "src/core/json_writer.hpp"
#include "tests/armory/config_folder.hpp"

namespace brickfire::wallet {
namespace {

using Profiles = brickfire::testing::ConfigFolderTest;

TEST_F(Profiles, FreshMachineGivesDefaultsAndFirstSaveCreatesTheFolder) {
    EXPECT_EQ(load_wallet(), Wallet{});
    EXPECT_EQ(load_progress(), (Progress{1, 0}));
    // Loading must have no side effects: the two loads above may not create the folder, so this
    // has to be checked before the save.
    EXPECT_FALSE(std::filesystem::exists(config()));

    save_wallet(Wallet{1234, -5});
    // Pins the exact layout: two-space indent, no newline at the end, and a negative amount stored
    // unchanged.
    EXPECT_EQ(config_text("wallet.json"), "{\n  \"coins\": 1234,\n  \"gems\": -5\n}");
    EXPECT_EQ(load_wallet(), (Wallet{1234, -5}));
    EXPECT_EQ(log_.count_at_least(engine::log::Level::warn), 0u);
}

// `readable` picks which half of the test applies; an unreadable text is expected to give the zero
// wallet.
struct WalletCase {
    std::string name;
    std::string text;
    Wallet expected;
    bool readable;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes.
void PrintTo(const WalletCase& c, std::ostream* os) { *os << c.name; }

class WalletFile : public brickfire::testing::ConfigFolderTest, public ::testing::WithParamInterface<WalletCase> {};

TEST_P(WalletFile, ReadsOrKeepsTheBrokenFileAside) {
    const WalletCase& c = GetParam();
    put_config("wallet.json", c.text);
    EXPECT_EQ(load_wallet(), c.expected);
    if (c.readable) {
        // A readable file stays byte for byte as it was, so even the array form is not rewritten
        // on load.
        EXPECT_EQ(config_text("wallet.json"), c.text);
        EXPECT_EQ(log_.count_at_least(engine::log::Level::warn), 0u);
    } else {
        // The broken file is renamed, not copied: its old name is free again and its text survives
        // under the new one.
        EXPECT_FALSE(std::filesystem::exists(config() / "wallet.json"));
        EXPECT_EQ(config_text("wallet.json.broken"), c.text);
        EXPECT_TRUE(warned("wallet.json is unreadable"));
        EXPECT_TRUE(warned("wallet.json.broken"));
    }
}

// A file counts as a whole or not at all: in FractionalCoins the valid 4 gems are dropped together
// with the bad 2.5 coins. Missing values become 0 and unknown keys are ignored. BeyondRange is
// 2^63, one more than an int64_t can hold, and the byte FF never occurs in valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, WalletFile,
                         ::testing::Values(WalletCase{"OnlyCoins", R"({"coins": 5})", {5, 0}, true},
                                           WalletCase{"ExtraKey", R"({"gems": 3, "version": 2})", {0, 3}, true},
                                           WalletCase{"ArrayForm", "[7, 8]", {7, 8}, true},
                                           WalletCase{"ShortArrayForm", "[7]", {7, 0}, true},
                                           WalletCase{"FractionalCoins", R"({"coins": 2.5, "gems": 4})", {0, 0}, false},
                                           WalletCase{"CoinsAsText", R"({"coins": "5"})", {0, 0}, false},
                                           WalletCase{"CoinsTwice", R"({"coins": 5, "coins": 6})", {0, 0}, false},
                                           WalletCase{
                                               "BeyondRange", R"({"coins": 9223372036854775808})", {0, 0}, false},
                                           WalletCase{"TwoValues", R"({"coins": 5} {})", {0, 0}, false},
                                           WalletCase{"NotUtf8", "{\"coins\": 5, \"x\": \"\xFF\"}", {0, 0}, false},
                                           WalletCase{"Empty", "", {0, 0}, false}),
                         [](const auto& info) { return info.param.name; });

// Each load moves the file away before the next one is put. The second copy is numbered .2, and no
// earlier copy is overwritten.
TEST_F(Profiles, BrokenFilesAreKeptUnderTheNextFreeName) {
    put_config("wallet.json", "{broken one");
    EXPECT_EQ(load_wallet(), Wallet{});
    put_config("wallet.json", "{broken two");
    EXPECT_EQ(load_wallet(), Wallet{});
    put_config("wallet.json", "{broken three");
    EXPECT_EQ(load_wallet(), Wallet{});
    EXPECT_EQ(config_text("wallet.json.broken"), "{broken one");
    EXPECT_EQ(config_text("wallet.json.broken.2"), "{broken two");
    EXPECT_EQ(config_text("wallet.json.broken.3"), "{broken three");

    // The next save writes a fresh file and leaves the kept copies alone.
    save_wallet(Wallet{1, 2});
    EXPECT_EQ(load_wallet(), (Wallet{1, 2}));
    EXPECT_EQ(config_text("wallet.json.broken"), "{broken one");
}

TEST_F(Profiles, FailedSavesWarnAndKeepWhatWasThere) {
    // wallet.json is a folder: it cannot be replaced and must survive as it was.
    std::filesystem::create_directories(config() / "wallet.json" / "inside");
    save_wallet(Wallet{10, 0});
    EXPECT_TRUE(warned("could not save the wallet to " + (config() / "wallet.json").string() + ": "));
    EXPECT_TRUE(std::filesystem::exists(config() / "wallet.json" / "inside"));

    block_config_folder();
    save_wallet(Wallet{10, 0});
    // The count includes the warning of the first save, so the blocked folder adds exactly one
    // more.
    EXPECT_EQ(log_.count_at_least(engine::log::Level::warn), 2u);
}

class LevelTable : public brickfire::testing::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        // A row's L is the level being reached and XP its cost: going from 1 to 2 takes 100, from
        // 2 to 3 takes 150.
        levels(R"([{"L": 2, "XP": 100}, {"L": 3, "XP": 150}])");
    }
    // The rows are pasted in as raw text, so a test can pass a malformed table.
    void levels(std::string_view rows) {
        data_.put("weapons/balance.json", R"({"prices": {"RC": [1]}, "levels": )" + std::string(rows) + "}");
    }
    // Writes the file directly instead of going through add_xp, so the starting state does not
    // depend on the code under test.
    void progress(int32_t level, int64_t xp) { put_config("progress.json", json::write(Progress{level, xp})); }
};

TEST_F(LevelTable, NextLevelNeedsTheFirstMatchingRow) {
    EXPECT_EQ(xp_to_next_level(data_.path(), 1), 100);
    EXPECT_EQ(xp_to_next_level(data_.path(), 2), 150);
    // No row has L 4, 3 being the highest, so there is no next level.
    EXPECT_EQ(xp_to_next_level(data_.path(), 3), std::nullopt);

    levels(R"([{"L": 2, "XP": 100}, {"L": 2, "XP": 7}])");
    EXPECT_EQ(xp_to_next_level(data_.path(), 1), 100);

    // One incomplete row spoils the whole table: the row for level 2 is fine, yet level 1 gets no
    // answer.
    levels(R"([{"L": 2, "XP": 100}, {"L": 3}])");
    EXPECT_EQ(xp_to_next_level(data_.path(), 1), std::nullopt);

    // 100.0 is a whole number in value but not written as an integer, and is refused.
    levels(R"([{"L": 2, "XP": 100.0}])");
    EXPECT_EQ(xp_to_next_level(data_.path(), 1), std::nullopt);

    std::filesystem::remove(data_.path() / "weapons/balance.json");
    EXPECT_EQ(xp_to_next_level(data_.path(), 1), std::nullopt);
}

struct XpCase {
    std::string name;
    Progress stored;
    int64_t gain;
    Progress expected;
    bool rose;
};

void PrintTo(const XpCase& c, std::ostream* os) { *os << c.name; }

class AddXp : public LevelTable, public ::testing::WithParamInterface<XpCase> {};

TEST_P(AddXp, AppliesEveryLevelUpItPaysFor) {
    const XpCase& c = GetParam();
    progress(c.stored.level, c.stored.xp);
    EXPECT_EQ(add_xp(data_.path(), c.gain), c.rose);
    EXPECT_EQ(load_progress(), c.expected);
    EXPECT_EQ(log_.count_at_least(engine::log::Level::warn), 0u);
}

constexpr int64_t xp_max = std::numeric_limits<int64_t>::max();
constexpr int64_t xp_min = std::numeric_limits<int64_t>::min();

// TwoLevelsAtOnce: 90 + 200 = 290, less 100 for level 2 leaves 190, less 150 for level 3 leaves
// 40. A loss can push the experience below zero, but the level is kept.
INSTANTIATE_TEST_SUITE_P(Cases, AddXp,
                         ::testing::Values(XpCase{"TwoLevelsAtOnce", {1, 90}, 200, {3, 40}, true},
                                           XpCase{"BelowTheNextLevel", {1, 90}, 5, {1, 95}, false},
                                           XpCase{"ExactlyEnough", {1, 0}, 100, {2, 0}, true},
                                           XpCase{"TopLevelAccumulates", {3, 10}, 1000, {3, 1010}, false},
                                           XpCase{"NegativeGainKeepsTheLevel", {2, 10}, -50, {2, -40}, false},
                                           XpCase{"SumSaturatesHigh", {3, xp_max - 1}, 10, {3, xp_max}, false},
                                           XpCase{"SumSaturatesLow", {3, xp_min + 1}, -10, {3, xp_min}, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LevelTable, LevelArithmeticNeverOverflows) {
    // A row that a wrapped-around level number would match.
    levels(R"([{"L": -2147483648, "XP": 0}, {"L": 5, "XP": -9223372036854775807}])");
    // The highest int32_t plus one would wrap to -2147483648, which is the first row's L at a cost
    // of 0.
    progress(std::numeric_limits<int32_t>::max(), 0);
    EXPECT_FALSE(add_xp(data_.path(), 1));
    EXPECT_EQ(load_progress(), (Progress{std::numeric_limits<int32_t>::max(), 1}));

    // A negative requirement pays out experience; the difference saturates.
    progress(4, xp_max - 5);
    // Even a gain of 0 runs the level check. Subtracting the negative cost from xp_max - 5 would
    // exceed int64_t, so the result stays at the maximum.
    EXPECT_TRUE(add_xp(data_.path(), 0));
    EXPECT_EQ(load_progress(), (Progress{5, xp_max}));
}

TEST_F(LevelTable, AddXpWithoutLevelTableStillSavesTheGain) {
    std::filesystem::remove(data_.path() / "weapons/balance.json");
    EXPECT_FALSE(add_xp(data_.path(), 40));
    EXPECT_EQ(config_text("progress.json"), "{\n  \"level\": 1,\n  \"xp\": 40\n}");

    // A missing level reads as 1, not 0.
    put_config("progress.json", R"({"xp": 40})");
    EXPECT_EQ(load_progress(), (Progress{1, 40}));
}

TEST_F(LevelTable, AddXpLogsAFailedSave) {
    block_config_folder();
    // The level-up is reported although nothing could be stored; without a file the player starts
    // at level 1 with 0, so 100 is exactly enough.
    EXPECT_TRUE(add_xp(data_.path(), 100));
    EXPECT_TRUE(warned("could not save the progress to "));
}

}  // namespace
}  // namespace brickfire::wallet
