#pragma once
// The armory's view of weapons/balance.json: price lists, per-weapon economy and shop figures,
// and the rule that turns them into a weapon's price, currency and level.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/core/json_record.hpp"

namespace brickfire::armory {

// One weapon's entry of "economy"; every key optional.
struct Economy {
    std::optional<int32_t> tier;         // "L": index into the price list, and the weapon's level
    std::optional<int32_t> price_class;  // "G": 3 "E", 4 "L", 5 "M", anything else "R"
    std::optional<float> price_factor;   // "PC": multiplies the listed price
    std::optional<int32_t> currency;     // "BC": 1 means gems, anything else coins
};

// One weapon's entry of "shop": figures that replace the computed ones of the details panel.
struct ShopStats {
    std::optional<float> fire_rate;  // "A"
    std::optional<float> capacity;   // "SR"
    std::optional<float> mobility;   // "SM"
    bool operator==(const ShopStats&) const = default;
};

struct Balance {
    std::unordered_map<std::string, std::vector<float>> prices;  // price key ("LG") to price list
    std::unordered_map<std::string, Economy> economy;            // weapon number to economy
    std::unordered_map<std::string, ShopStats> shop;             // weapon number to shop figures
};

void describe(json::Fields<Economy>& f);
void describe(json::Fields<ShopStats>& f);
void describe(json::Fields<Balance>& f);

// <data_dir>/weapons/balance.json as the armory reads it; empty tables when it is missing or
// any part the armory reads is invalid. Read afresh at every call.
Balance read_balance(const std::filesystem::path& data_dir);

// The weapon's name with every leading "Weapon" removed: "Weapon12" gives "12", "Sword" stays.
std::string_view weapon_number(std::string_view weapon);

struct Price {
    int64_t amount = 500;
    int32_t level = 1;
    bool gems = false;  // else coins
    bool operator==(const Price&) const = default;
};

// The price, level and currency of `weapon` by the balance tables; 500 coins at level 1 when
// the weapon has no economy entry or its price list is missing or empty.
Price price_of(std::string_view weapon, const Balance& balance);

}  // namespace brickfire::armory
