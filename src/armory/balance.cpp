/*
 * Works out what a weapon costs from the tables of balance.json. `price_of` cuts the weapon's name
 * down to its number, finds its economy entry, builds a two-letter key from class and currency,
 * takes the listed price for the tier, applies the factor and rounds. The `describe` functions
 * bind the file's keys to the records that `read_balance` fills. Nothing is cached here, so the
 * caller holds the tables it passes in.
 */
#include "src/armory/balance.hpp"

#include <algorithm>
#include <cmath>

#include "engine/base/numeric.hpp"
#include "src/core/tables.hpp"

namespace brickfire::armory {

namespace {

// Price lists have this many tiers at most; a tier beyond it uses the last one.
constexpr int32_t highest_tier = 65;

// A missing class counts as 0 and so falls to 'R' with the unlisted numbers.
char class_letter(std::optional<int32_t> price_class) {
    switch (price_class.value_or(0)) {
        case 3: return 'E';
        case 4: return 'L';
        case 5: return 'M';
        default: return 'R';
    }
}

// max(round(v / 5) * 5, 5) in 32-bit floats, halves away from zero; not a number gives 5.
int64_t round_price(float base) {
    // 12.5 / 5 is 2.5, which rounds to 3 and gives 15; 12 gives 10.
    const float rounded = std::round(base / 5.0f) * 5.0f;
    // Must come before the `std::max` below, which would return its first argument, the NaN,
    // because every comparison with NaN is false.
    if (std::isnan(rounded)) {
        return 5;
    }
    return engine::saturating_cast<int64_t>(std::max(rounded, 5.0f));
}

}  // namespace

void describe(json::Fields<Economy>& f) {
    f.name = "Economy";
    f.field("L", &Economy::tier, json::optional);
    f.field("G", &Economy::price_class, json::optional);
    f.field("PC", &Economy::price_factor, json::optional);
    f.field("BC", &Economy::currency, json::optional);
}

void describe(json::Fields<ShopStats>& f) {
    f.name = "ShopStats";
    f.field("A", &ShopStats::fire_rate, json::optional);
    f.field("SR", &ShopStats::capacity, json::optional);
    f.field("SM", &ShopStats::mobility, json::optional);
}

void describe(json::Fields<Balance>& f) {
    f.name = "Balance";
    f.field("prices", &Balance::prices, json::defaulted);
    f.field("economy", &Balance::economy, json::defaulted);
    f.field("shop", &Balance::shop, json::defaulted);
}

Balance read_balance(const std::filesystem::path& data_dir) {
    return tables::read_table<Balance>(data_dir / "weapons" / "balance.json");
}

std::string_view weapon_number(std::string_view weapon) {
    constexpr std::string_view prefix = "Weapon";
    while (weapon.starts_with(prefix)) {
        weapon.remove_prefix(prefix.size());
    }
    return weapon;
}

Price price_of(std::string_view weapon, const Balance& balance) {
    const auto economy = balance.economy.find(std::string(weapon_number(weapon)));
    if (economy == balance.economy.end()) {
        return Price{};
    }
    const Economy& entry = economy->second;
    // A missing, zero or negative tier becomes 1, which keeps `tier - 1` below from wrapping round
    // to a huge index.
    const int32_t tier = std::clamp(entry.tier.value_or(1), 1, highest_tier);
    const bool gems = entry.currency == 1;
    // Class 4 with currency 1 gives "LG"; an entry with neither gives "RC".
    const std::string key{class_letter(entry.price_class), gems ? 'G' : 'C'};
    const auto prices = balance.prices.find(key);
    // The empty check guards `list.back()`, which is undefined on an empty list.
    if (prices == balance.prices.end() || prices->second.empty()) {
        return Price{};
    }
    const std::vector<float>& list = prices->second;
    // Tier 1 is element 0. In a list of 10 prices tier 12 takes the tenth, though the level
    // returned is still 12.
    float base = static_cast<size_t>(tier) <= list.size() ? list[static_cast<size_t>(tier) - 1] : list.back();
    if (entry.price_factor) {
        base *= *entry.price_factor;
    }
    return Price{round_price(base), tier, gems};
}

}  // namespace brickfire::armory
