/*
 * Checks how the balance JSON turns into a weapon's price, level and currency. Each row of the
 * price table carries its own JSON text, which balance_of() parses and price_of() evaluates, so
 * those cases need no files. The remaining tests cover the stripping of the name prefix and the
 * reading of the balance file from a temporary data folder, including what a malformed or absent
 * file gives.
 */
#include "src/armory/balance.hpp"

#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace brickfire::armory {
namespace {

// A text that cannot be read fails the test but still yields an empty Balance, so a failed result
// is not dereferenced.
Balance balance_of(std::string_view text) {
    const auto balance = json::read<Balance>(text);
    EXPECT_TRUE(balance.ok()) << balance.error();
    return balance.ok() ? *balance : Balance{};
}

struct PriceCase {
    std::string name;
    std::string weapon;
    std::string balance;
    Price expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PriceCase. It makes a failure show the case name.
void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }

class PriceRule : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceRule, GivesPriceLevelAndCurrency) {
    EXPECT_EQ(price_of(GetParam().weapon, balance_of(GetParam().balance)), GetParam().expected);
}

// Expected where the computed price is too large for the integer type: the result stops at the
// maximum instead of overflowing.
constexpr int64_t largest_price = std::numeric_limits<int64_t>::max();

// The first row shows the whole path: "G" 4 with "BC" 1 selects list "LG", "L" 3 takes its third
// entry, and 30 times the factor 1.5 gives 45. Prices are rounded to multiples of five, so 12
// becomes 10 and 12.5 becomes 15, and 5 is the least. A tier past the end of the list uses the
// last entry but keeps its level, as 9 does in the second row, while zero or a negative tier gives
// level 1. In the last row 1e39 exceeds the range of a float, and infinity times 0 is not a
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriceRule,
    ::testing::Values(
        PriceCase{"GemsWithFactor",
                  "Weapon12",
                  R"({"prices": {"LG": [10, 20, 30]}, "economy": {"12": {"L": 3, "G": 4, "BC": 1, "PC": 1.5}}})",
                  {45, 3, true}},
        PriceCase{"TierBeyondListUsesLast",
                  "Weapon12",
                  R"({"prices": {"RC": [100, 250]}, "economy": {"12": {"L": 9}}})",
                  {250, 9, false}},
        PriceCase{"RoundsToFive", "Weapon1", R"({"prices": {"RC": [12]}, "economy": {"1": {}}})", {10, 1, false}},
        PriceCase{
            "HalfRoundsAwayFromZero", "Weapon1", R"({"prices": {"RC": [12.5]}, "economy": {"1": {}}})", {15, 1, false}},
        PriceCase{"AtLeastFive", "Weapon1", R"({"prices": {"RC": [2]}, "economy": {"1": {}}})", {5, 1, false}},
        PriceCase{"ZeroFactor", "Weapon1", R"({"prices": {"RC": [100]}, "economy": {"1": {"PC": 0}}})", {5, 1, false}},
        PriceCase{"NegativeBase", "Weapon1", R"({"prices": {"RC": [-100]}, "economy": {"1": {}}})", {5, 1, false}},
        PriceCase{"TierZeroUsesFirst",
                  "Weapon1",
                  R"({"prices": {"EC": [20, 30]}, "economy": {"1": {"L": 0, "G": 3}}})",
                  {20, 1, false}},
        PriceCase{"NegativeTierUsesFirst",
                  "Weapon1",
                  R"({"prices": {"MC": [20, 30]}, "economy": {"1": {"L": -4, "G": 5}}})",
                  {20, 1, false}},
        PriceCase{"TierCapsAt65",
                  "Weapon1",
                  R"({"prices": {"RC": [)" +
                      [] {
                          // Writes 10, 20 and so on up to 700, so entry n holds n * 10. With 70
                          // entries the list is longer than the cap of 65, so the expected 650
                          // proves that the cap decides and not the end of the list.
                          std::string list;
                          for (int i = 1; i <= 70; ++i) {
                              list += (i > 1 ? "," : "") + std::to_string(i * 10);
                          }
                          return list;
                      }() +
                      R"(]}, "economy": {"1": {"L": 1000}}})",
                  {650, 65, false}},
        PriceCase{"UnknownClassIsR",
                  "Weapon1",
                  R"({"prices": {"RG": [40]}, "economy": {"1": {"G": 9, "BC": 1}}})",
                  {40, 1, true}},
        PriceCase{"CurrencyOtherThanOneIsCoins",
                  "Weapon1",
                  R"({"prices": {"RC": [40], "RG": [90]}, "economy": {"1": {"BC": 2}}})",
                  {40, 1, false}},
        PriceCase{"MissingPriceListGivesDefault",
                  "Weapon1",
                  R"({"prices": {"RC": [40]}, "economy": {"1": {"L": 7, "BC": 1}}})",
                  {500, 1, false}},
        PriceCase{"EmptyPriceListGivesDefault",
                  "Weapon1",
                  R"({"prices": {"RC": []}, "economy": {"1": {"L": 3}}})",
                  {500, 1, false}},
        PriceCase{"NoEconomyEntry", "Weapon2", R"({"prices": {"RC": [40]}, "economy": {"1": {}}})", {500, 1, false}},
        PriceCase{
            "NameWithoutPrefix", "Sword", R"({"prices": {"RC": [40]}, "economy": {"Sword": {}}})", {40, 1, false}},
        PriceCase{
            "PrefixRepeated", "WeaponWeapon3", R"({"prices": {"RC": [40]}, "economy": {"3": {}}})", {40, 1, false}},
        PriceCase{"HugePriceSaturates",
                  "Weapon1",
                  R"({"prices": {"RC": [3e38]}, "economy": {"1": {"PC": 10}}})",
                  {largest_price, 1, false}},
        PriceCase{"NotANumberGivesFive",
                  "Weapon1",
                  R"({"prices": {"RC": [1e39]}, "economy": {"1": {"PC": 0}}})",
                  {5, 1, false}}),
    [](const auto& info) { return info.param.name; });

// The prefix is matched with its exact case and only at the start, which is why the last two names
// come back unchanged. A name that is nothing but the prefix leaves an empty number.
TEST(WeaponNumber, DropsEveryLeadingPrefix) {
    EXPECT_EQ(weapon_number("Weapon12"), "12");
    EXPECT_EQ(weapon_number("WeaponWeapon12"), "12");
    EXPECT_EQ(weapon_number("Weapon"), "");
    EXPECT_EQ(weapon_number("MyWeapon1"), "MyWeapon1");
    EXPECT_EQ(weapon_number("weapon1"), "weapon1");
}

TEST(ReadBalance, ReadsOnlyTheArmoryPart) {
    engine::testing::TempFolder data;
    // Puts the wanted sections beside others the reader has to skip, and an unknown key inside an
    // economy entry, which must not make the file unreadable.
    data.put("weapons/balance.json", R"({
        "prices": {"RC": [1, 2], "XY": [3]},
        "economy": {"7": {"L": 2, "Other": "x"}, "7": {"L": 4}},
        "shop": {"7": {"A": 1.5, "SM": 2}},
        "levels": [{"L": 2}], "rewards": {"TeamFight": {"XP": [1.5]}}, "head_default": "x"})");
    const Balance balance = read_balance(data.path());
    EXPECT_EQ(balance.prices.at("RC"), (std::vector<float>{1, 2}));
    EXPECT_EQ(balance.economy.at("7").tier, 4);  // a repeated weapon number: the later entry wins
    // The middle figure is absent from the file and must stay unset rather than become zero.
    EXPECT_EQ(balance.shop.at("7"), (ShopStats{1.5f, std::nullopt, 2.0f}));

    // Each text has one fault: a field repeated within an entry, a fraction for a whole number, a
    // string for a number, and a boolean for a number. A repeated field is refused although a
    // repeated weapon number is accepted above. Any of these empties the whole balance, not just
    // the section at fault.
    for (const char* bad : {R"({"economy": {"7": {"L": 2, "L": 3}}})", R"({"economy": {"7": {"L": 2.5}}})",
                            R"({"prices": {"RC": ["1"]}})", R"({"shop": {"7": {"A": true}}})"}) {
        data.put("weapons/balance.json", bad);
        const Balance unreadable = read_balance(data.path());
        EXPECT_TRUE(unreadable.prices.empty() && unreadable.economy.empty() && unreadable.shop.empty()) << bad;
    }
    // Without the file the balance is empty, and pricing still has to work and give the default
    // price.
    std::filesystem::remove(data.path() / "weapons/balance.json");
    EXPECT_EQ(price_of("Weapon7", read_balance(data.path())), Price{});
}

}  // namespace
}  // namespace brickfire::armory
