/*
 * Reads the shop's tables and prepares them for display and sorting. The readers load their files
 * afresh, `effects_by_number` re-keys the effects so that an item's effect numbers can be looked
 * up, and `apply_price` adds to an item what the balance tables say about it. The order functions
 * rank items by rarity and number and need no prices.
 */
#include "src/armory/shop.hpp"

#include <limits>

#include "src/core/decimal.hpp"
#include "src/core/tables.hpp"

namespace brickfire::armory {

void describe(json::Fields<Item>& f) {
    f.name = "Item";
    f.field("categoryNabor", &Item::category, json::defaulted);
    f.field("localizeWeaponKey", &Item::localize_weapon_key, json::defaulted);
    f.field("rarity", &Item::rarity, json::defaulted);
    f.field("fireRateShop", &Item::fire_rate_shop, json::defaulted);
    f.field("ammoInClip", &Item::ammo_in_clip, json::defaulted);
    f.field("isMelee", &Item::is_melee, json::defaulted);
    f.field("speedModifier", &Item::speed_modifier, json::defaulted);
    f.field("dpses", &Item::dpses, json::defaulted);
    f.field("isShotGun", &Item::is_shot_gun, json::defaulted);
    f.field("countShots", &Item::count_shots, json::defaulted);
    f.field("InShopEffects", &Item::in_shop_effects, json::defaulted);
}

void describe(json::Fields<EffectDef>& f) {
    f.name = "EffectDef";
    f.field("title", &EffectDef::title, json::defaulted);
    f.field("desc", &EffectDef::desc, json::optional);
    f.field("icon", &EffectDef::icon, json::defaulted);
}

std::map<std::string, Item> read_items(const std::filesystem::path& data_dir) {
    return tables::read_table<std::map<std::string, Item>>(data_dir / "weapons" / "weapons.json");
}

std::map<std::string, EffectDef> read_effects(const std::filesystem::path& data_dir) {
    return tables::read_table<std::map<std::string, EffectDef>>(data_dir / "weapons" / "effects.json");
}

std::set<std::string> read_skins(const std::filesystem::path& data_dir) {
    const auto skins =
        tables::read_table<std::map<std::string, std::vector<std::string>>>(data_dir / "weapons" / "skins.json");
    std::set<std::string> names;
    // Only the key matters: a weapon with an empty skin list is still included.
    for (const auto& [weapon, skin_names] : skins) {
        names.insert(weapon);
    }
    return names;
}

std::map<int32_t, EffectDef> effects_by_number(const std::map<std::string, EffectDef>& effects) {
    std::map<int32_t, EffectDef> by_number;
    for (const auto& [key, effect] : effects) {
        if (const std::optional<int32_t> number = parse_decimal<int32_t>(key)) {
            // The source map goes through its keys as text, where '+' sorts before the digits, so
            // "+7" is stored first and "7" then replaces it.
            by_number.insert_or_assign(*number, effect);
        }
    }
    return by_number;
}

// Price and shop figures are looked up separately, so a weapon without an economy entry gets the
// default price and can still have shop figures.
void apply_price(NamedItem& item, const Balance& balance) {
    const Price price = price_of(item.first, balance);
    item.second.price = price.amount;
    item.second.level = price.level;
    item.second.gems = price.gems;
    const auto shop = balance.shop.find(std::string(weapon_number(item.first)));
    // Assigned in both cases, so that pricing an item again with other tables leaves no old
    // figures behind.
    item.second.shop = shop == balance.shop.end() ? std::nullopt : std::optional<ShopStats>(shop->second);
}

// A name without a usable number, such as "Sword", takes the largest value and so comes after the
// lower-numbered weapons of its rarity.
std::pair<int32_t, uint32_t> weapon_order_key(const NamedItem& item) {
    const std::optional<uint32_t> number = parse_decimal<uint32_t>(weapon_number(item.first));
    return {item.second.rarity, number.value_or(std::numeric_limits<uint32_t>::max())};
}

// Pairs compare by their first part, then the second: (1, 40) comes before (2, 3). Unnumbered
// weapons of one rarity have equal keys, so only a stable sort keeps their order.
bool weapon_order(const NamedItem& a, const NamedItem& b) { return weapon_order_key(a) < weapon_order_key(b); }

}  // namespace brickfire::armory
