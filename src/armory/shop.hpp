#pragma once
// The shop's view of the weapon tables: weapons.json read as `Item`s, effects.json, skins.json,
// pricing of the items, and the shop's weapon order.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/armory/balance.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::armory {

// A weapon as the shop sees it. Every file key is optional (absent: 0, empty text or list).
struct Item {
    int32_t category = 0;                  // "categoryNabor": equip slot 1 ... 6
    std::string localize_weapon_key;       // "localizeWeaponKey": localisation key of the title
    int32_t rarity = 0;                    // "rarity": 0 to 5
    int32_t fire_rate_shop = 0;            // "fireRateShop": fire-rate figure
    int32_t ammo_in_clip = 0;              // "ammoInClip": capacity figure
    int32_t is_melee = 0;                  // "isMelee": 1 for melee weapons
    float speed_modifier = 0.0f;           // "speedModifier": mobility figure
    std::vector<float> dpses;              // "dpses": damage per second, the first is shown
    int32_t is_shot_gun = 0;               // "isShotGun": 1 for shotguns
    int32_t count_shots = 0;               // "countShots": pellets per shot
    std::vector<int32_t> in_shop_effects;  // "InShopEffects": effect numbers

    // Filled by `apply_price`, never read from the file.
    int64_t price = 0;
    int32_t level = 0;
    bool gems = false;  // the price is in gems, else in coins
    std::optional<ShopStats> shop;
};

// One entry of weapons/effects.json.
struct EffectDef {
    std::string title;                // localisation key
    std::optional<std::string> desc;  // localisation key of a longer description
    std::string icon;                 // sprite name of the layout's atlases
};

// A weapon folder name with its shop record.
using NamedItem = std::pair<std::string, Item>;

void describe(json::Fields<Item>& f);
void describe(json::Fields<EffectDef>& f);

// Each reader reads its file under <data_dir>/weapons afresh; a missing or invalid file gives
// the empty table.
std::map<std::string, Item> read_items(const std::filesystem::path& data_dir);
std::map<std::string, EffectDef> read_effects(const std::filesystem::path& data_dir);
// The names of the weapons that have skins (the keys of skins.json).
std::set<std::string> read_skins(const std::filesystem::path& data_dir);

// The effects keyed by number: keys that are a signed 32-bit decimal ("7", "+7", "-7") become
// that number; other keys are dropped. Of two keys with the same number the later in the
// table's order ("7" after "+7") is kept.
std::map<int32_t, EffectDef> effects_by_number(const std::map<std::string, EffectDef>& effects);

// Fills the item's price, level, currency and shop figures from the balance tables.
void apply_price(NamedItem& item, const Balance& balance);

// (rarity, weapon number); a name whose number is not an unsigned 32-bit decimal takes 4294967295.
std::pair<int32_t, uint32_t> weapon_order_key(const NamedItem& item);
// True when `a` sorts before `b`: by rarity, then by weapon number. Use with a stable sort.
bool weapon_order(const NamedItem& a, const NamedItem& b);

}  // namespace brickfire::armory
