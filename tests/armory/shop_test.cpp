/*
 * Checks how items, effects and skins are read from the JSON files of a data folder, how an item
 * gets its price from the balance, and how items are sorted. The reading tests write their own
 * files into a temporary folder, while pricing and sorting work on items built in code. A value of
 * the wrong type has to make a reader's whole result empty, so callers do not get half a file.
 */
#include "src/armory/shop.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace brickfire::armory {
namespace {

using engine::testing::TempFolder;

TEST(ReadItems, ReadsTheShopKeysOnly) {
    TempFolder data;
    data.put("weapons/weapons.json", R"({
        "Weapon7": {"categoryNabor": 2, "localizeWeaponKey": "Key_7", "rarity": 3, "fireRateShop": 60,
                    "ammoInClip": 30, "isMelee": 0, "speedModifier": 1, "dpses": [12.5, 3],
                    "isShotGun": 1, "countShots": 8, "InShopEffects": [3, -1], "damage": {"x": [true]}},
        "Sword": {}})");
    const auto items = read_items(data.path());
    ASSERT_EQ(items.size(), 2u);
    const Item& item = items.at("Weapon7");
    EXPECT_EQ(item.category, 2);
    EXPECT_EQ(item.localize_weapon_key, "Key_7");
    EXPECT_EQ(item.rarity, 3);
    EXPECT_EQ(item.fire_rate_shop, 60);
    EXPECT_EQ(item.ammo_in_clip, 30);
    EXPECT_EQ(item.speed_modifier, 1.0f);
    EXPECT_EQ(item.dpses, (std::vector<float>{12.5f, 3.0f}));
    EXPECT_EQ(item.is_shot_gun, 1);
    EXPECT_EQ(item.count_shots, 8);
    EXPECT_EQ(item.in_shop_effects, (std::vector<int32_t>{3, -1}));
    // An entry without keys is still an item, with default values. The price is not read from this
    // file at all; apply_price() fills it in.
    EXPECT_EQ(items.at("Sword").rarity, 0);
    EXPECT_EQ(items.at("Sword").price, 0);

    // In the first text Weapon1 is fine and only Weapon2 is wrong, yet neither may be returned. It
    // also shows that isMelee is a number in the file and that a boolean is refused.
    for (const char* bad : {R"({"Weapon1": {}, "Weapon2": {"isMelee": true}})", R"({"Weapon1": {"rarity": 1.5}})",
                            R"({"Weapon1": {"localizeWeaponKey": 3}})", R"({"Weapon1": {"dpses": [1, "2"]}})"}) {
        data.put("weapons/weapons.json", bad);
        EXPECT_TRUE(read_items(data.path()).empty()) << bad;
    }
}

TEST(ApplyPrice, FillsPriceAndShopFigures) {
    const auto balance = json::read<Balance>(R"({"prices": {"RG": [100]}, "economy": {"7": {"BC": 1, "L": 2}},
                                                 "shop": {"7": {"SR": 40}}})");
    ASSERT_TRUE(balance.ok()) << balance.error();
    NamedItem priced{"Weapon7", Item{}};
    apply_price(priced, *balance);
    // The tier is 2 but the list has one entry, so the last price, 100, is used while the level
    // stays 2.
    EXPECT_EQ(priced.second.price, 100);
    EXPECT_EQ(priced.second.level, 2);
    EXPECT_TRUE(priced.second.gems);
    EXPECT_EQ(priced.second.shop, (ShopStats{std::nullopt, 40.0f, std::nullopt}));

    // Weapon8 appears in neither section: it gets the default price, and its shop figures stay
    // absent as a whole instead of being present with unset fields.
    NamedItem plain{"Weapon8", Item{}};
    apply_price(plain, *balance);
    EXPECT_EQ(plain.second.price, 500);
    EXPECT_EQ(plain.second.level, 1);
    EXPECT_FALSE(plain.second.gems);
    EXPECT_FALSE(plain.second.shop.has_value());
}

TEST(Effects, ReKeyedByNumber) {
    TempFolder data;
    data.put("weapons/effects.json", R"({"3": {"title": "Key_3", "icon": "fire"}, "x3": {"title": "dropped"},
                                         "-2": {"title": "Key_m2", "desc": "Key_d"}, "3 ": {},
                                         "99999999999": {}, "+": {}, "": {}})");
    const auto effects = read_effects(data.path());
    ASSERT_EQ(effects.size(), 7u);
    // The reader keeps all seven keys; this step drops those that are not entirely a whole number
    // in the 32-bit range. So "3" and "-2" stay, while "x3", "3 " with its trailing space, the
    // lone sign and 99999999999 go.
    const auto by_number = effects_by_number(effects);
    ASSERT_EQ(by_number.size(), 2u);
    EXPECT_EQ(by_number.at(3).title, "Key_3");
    EXPECT_EQ(by_number.at(3).icon, "fire");
    // A missing description stays distinct from an empty one.
    EXPECT_FALSE(by_number.at(3).desc.has_value());
    EXPECT_EQ(by_number.at(-2).desc, "Key_d");

    // "3" and "+3" name the same effect: one of them survives.
    const auto same = effects_by_number({{"3", EffectDef{"a", {}, ""}}, {"+3", EffectDef{"b", {}, ""}}});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_TRUE(same.at(3).title == "a" || same.at(3).title == "b");

    data.put("weapons/effects.json", R"({"3": {"title": 3}})");
    EXPECT_TRUE(read_effects(data.path()).empty());
}

TEST(Skins, NamesOfWeaponsWithSkins) {
    TempFolder data;
    data.put("weapons/skins.json", R"({"Weapon7": ["red", "blue"], "Weapon9": []})");
    // The keys alone count, so Weapon9 is included although its list is empty.
    EXPECT_EQ(read_skins(data.path()), (std::set<std::string>{"Weapon7", "Weapon9"}));

    // The lists are not returned, but their shape is still checked: a string instead of a list, or
    // a number within one, empties the set.
    data.put("weapons/skins.json", R"({"Weapon7": ["red"], "Weapon9": "blue"})");
    EXPECT_TRUE(read_skins(data.path()).empty());
    data.put("weapons/skins.json", R"({"Weapon7": ["red", 1]})");
    EXPECT_TRUE(read_skins(data.path()).empty());
    EXPECT_TRUE(read_skins(data.path() / "absent").empty());
}

NamedItem named(std::string name, int32_t rarity) {
    Item item;
    item.rarity = rarity;
    return {std::move(name), item};
}

TEST(WeaponOrder, RarityThenNumberWithUnnumberedLast) {
    // The names probe what counts as a number: "Weapon+7" is 7 and "12" needs no prefix, but
    // "Weapon-1" is unnumbered, and so is 4294967296, one more than 32 unsigned bits can hold.
    // Rarity goes first, so Weapon3 with -1 leads, and Weapon9 precedes Weapon10 because numbers
    // are compared and not text.
    std::vector<NamedItem> items{
        named("Weapon10", 1),         named("Sword", 0),         named("Weapon9", 1),
        named("Weapon", 0),           named("Weapon2", 0),       named("WeaponX", 0),
        named("Weapon+7", 0),         named("Weapon-1", 0),      named("Weapon3", -1),
        named("Weapon4294967296", 0), named("WeaponWeapon5", 0), named("12", 0),
    };
    // The sort has to be stable, since unnumbered names of equal rarity tie and a plain sort could
    // return them in any order.
    std::stable_sort(items.begin(), items.end(), weapon_order);
    std::vector<std::string> names;
    for (const auto& [name, item] : items) {
        names.push_back(name);
    }
    // Unnumbered names keep their listed order among themselves.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Weapon3", "Weapon2", "WeaponWeapon5", "Weapon+7", "12", "Sword", "Weapon",
                                        "WeaponX", "Weapon-1", "Weapon4294967296", "Weapon9", "Weapon10"}));
    // The largest number that still fits is kept as it is.
    EXPECT_EQ(weapon_order_key(named("Weapon4294967295", 2)), (std::pair<int32_t, uint32_t>{2, 4294967295u}));
}

}  // namespace
}  // namespace brickfire::armory
