// The readers of the exported weapon tables: what every file's keys become, and which texts fail
// the whole file.

#include <string>

#include <gtest/gtest.h>

#include "src/combat/weapon_data.hpp"

namespace brickfire::weapons {
namespace {

TEST(WeaponDefs, EveryKeyIsReadIntoItsFieldAndUnknownKeysAreSkipped) {
    // Neighbouring flags hold different numbers (bazooka 2, railgun 3, freezer 4), so a value read
    // into the wrong field shows up. The last three keys and the "w" in damageRange are unknown to
    // the reader, and their mixed or nested values must not fail the file. Whole numbers such as
    // "slowdownTime": 2 are accepted for float fields.
    const auto table = read_weapon_defs(R"({"Weapon61": {
        "categoryNabor": 1, "ammoInClip": 30, "InitialAmmo": 31, "maxAmmo": 210, "isMelee": 0,
        "isShotGun": 1, "bazooka": 2, "railgun": 3, "freezer": 4, "isSlowdown": 5, "slowdownCoeff": 0.4,
        "slowdownTime": 2, "isZooming": -1, "fieldOfViewZomm": 20.5, "speedModifier": 1.1, "tekKoof": 2,
        "upKoofFire": 0.5, "downKoof": 3.0, "radiusRoundMelee": 4.5, "isRoundMelee": 6, "isDoubleShot": 7,
        "shootDistanceIfZoom": 80.0, "countShots": 8, "rocketNum": -3, "bazookaExplosionRadius": 3.5,
        "bazookaExplosionRadiusSelf": 2.5, "bazookaImpulseRadius": 3.25, "impulseForceSelf": 12.0,
        "damageByTier": [0.9, 1, 2.5], "damageRange": {"x": 5, "y": 10, "w": 1},
        "gunPosition": {"x": 0.2, "y": -0.25, "z": 0.45},
        "rarity": 2, "dpses": [1.0, "x"], "localizeWeaponKey": {"any": [null, true]}}})");
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table->size(), 1u);
    const WeaponDef& d = table->at("Weapon61");
    const WeaponDef expected{.category_nabor = 1,
                             .ammo_in_clip = 30,
                             .initial_ammo = 31,
                             .max_ammo = 210,
                             .is_melee = 0,
                             .is_shot_gun = 1,
                             .bazooka = 2,
                             .railgun = 3,
                             .freezer = 4,
                             .is_slowdown = 5,
                             .slowdown_coeff = 0.4f,
                             .slowdown_time = 2.0f,
                             .is_zooming = -1,
                             .field_of_view_zomm = 20.5f,
                             .speed_modifier = 1.1f,
                             .tek_koof = 2.0f,
                             .up_koof_fire = 0.5f,
                             .down_koof = 3.0f,
                             .radius_round_melee = 4.5f,
                             .is_round_melee = 6,
                             .is_double_shot = 7,
                             .shoot_distance_if_zoom = 80.0f,
                             .count_shots = 8,
                             .rocket_num = -3,
                             .bazooka_explosion_radius = 3.5f,
                             .bazooka_explosion_radius_self = 2.5f,
                             .bazooka_impulse_radius = 3.25f,
                             .impulse_force_self = 12.0f,
                             .damage_by_tier = {0.9f, 1.0f, 2.5f},
                             .damage_range = {5.0f, 10.0f},
                             .gun_position = {0.2f, -0.25f, 0.45f}};
    // Comparing whole structs also covers a field that the expected value does not list: it would
    // have to equal its default.
    EXPECT_EQ(d, expected);
}

TEST(WeaponDefs, AnEmptyEntryIsAWeaponOfZerosAndTheLaterOfTwoNamesWins) {
    const auto table =
        read_weapon_defs(R"( {"Weapon7": {}, "Weapon8": {"ammoInClip": 5}, "Weapon8": {"maxAmmo": 9}} )");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->at("Weapon7"), WeaponDef{});
    // The later entry replaces the earlier one entirely; the two are not merged, so the 5 of
    // ammoInClip is gone.
    EXPECT_EQ(table->at("Weapon8"), WeaponDef{.max_ammo = 9});
}

struct BadCase {
    const char* name;
    // Raw JSON text that becomes the value of "Weapon2", so it may also be something other than an
    // object.
    const char* entry;
};

class BadWeaponTable : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWeaponTable, FailsTheWholeFile) {
    // Weapon1 is valid on purpose: a reader that merely dropped the bad entry would still return a
    // table with Weapon1 in it and fail the test. The closing brace is added here, so the entry
    // "{}} x" ends the table early and leaves text behind it.
    const std::string text = std::string(R"({"Weapon1": {"ammoInClip": 12}, "Weapon2": )") + GetParam().entry + "}";
    const auto table = read_weapon_defs(text);
    EXPECT_FALSE(table) << text;
    if (!table) {
        // The message has to carry a position, since load_weapons passes it on to the log for
        // whoever exported the file.
        EXPECT_NE(table.error().find("line "), std::string::npos) << table.error();
        EXPECT_NE(table.error().find("column "), std::string::npos) << table.error();
    }
}

// Integers are strict: 30.0 and 3e1 are refused although their values are whole, and 2147483648 is
// one more than an int32_t can hold. A key given twice inside one weapon is an error, unlike a
// weapon name given twice in the table, where the later entry wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWeaponTable,
    ::testing::Values(BadCase{"FlagAsBoolean", R"({"isMelee": true})"},
                      BadCase{"IntegerWithAPoint", R"({"ammoInClip": 30.0})"},
                      BadCase{"IntegerWithAnExponent", R"({"ammoInClip": 3e1})"},
                      BadCase{"IntegerBeyond32Bits", R"({"maxAmmo": 2147483648})"},
                      BadCase{"IntegerAsText", R"({"countShots": "8"})"}, BadCase{"NullNumber", R"({"tekKoof": null})"},
                      BadCase{"VectorWithoutY", R"({"damageRange": {"x": 5}})"},
                      BadCase{"VectorWithoutZ", R"({"gunPosition": {"x": 1, "y": 2}})"},
                      BadCase{"TextInTheTierList", R"({"damageByTier": [1.0, "2"]})"},
                      BadCase{"KeyGivenTwice", R"({"categoryNabor": 1, "categoryNabor": 2})"},
                      BadCase{"EntryNotAnObject", R"("Weapon2")"}, BadCase{"EntryAsAListOfValues", R"([1, 12])"},
                      BadCase{"VectorAsAList", R"({"gunPosition": [1, 2, 3]})"}, BadCase{"TrailingText", R"({}} x)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WeaponInfoFile, ReadsClipsSoundsLengthsAndSidesAndEachMayBeMissing) {
    // "exported_by" is not a known key and is skipped, whatever its type.
    const auto full = read_weapon_info(R"({"clips": ["Idle", "Shoot1", "Shoot2"],
        "sounds": {"shoot": "shoot.wav", "reload": "reload.wav"}, "animations": {"Shoot1": 0.2, "Reload": 2},
        "shot_sides": {"Shoot1": "left", "Shoot2": "right"}, "exported_by": 3})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (WeaponInfo{{"Idle", "Shoot1", "Shoot2"},
                                 {{"shoot", "shoot.wav"}, {"reload", "reload.wav"}},
                                 {{"Shoot1", 0.2f}, {"Reload", 2.0f}},
                                 {{"Shoot1", "left"}, {"Shoot2", "right"}}}));
    // A section that is left out stays empty and is no error, so an info file may hold as little
    // as its clip list.
    const auto clips_only = read_weapon_info(R"({"clips": ["Idle"]})");
    ASSERT_TRUE(clips_only);
    EXPECT_EQ(*clips_only, WeaponInfo{.clips = {"Idle"}});
    // A section that is present must have the right types: a length written as text or a sound
    // given as a number fails the file, and so does a root that is not an object.
    EXPECT_FALSE(read_weapon_info(R"({"animations": {"Shoot": "0.3"}})"));
    EXPECT_FALSE(read_weapon_info(R"({"sounds": {"shoot": 1}})"));
    EXPECT_FALSE(read_weapon_info(R"([])"));
}

TEST(RocketDefs, MissingKeysAreZeroAndTheModelIsNotRead) {
    // Rocket_1 has a "model" in the file, yet the expected value below leaves that field empty.
    // The path is filled in by load_weapons, which builds it from the rocket's name, so the table
    // cannot point to a model elsewhere.
    const auto table = read_rocket_defs(R"({"Rocket_1": {"startForce": 500, "model": "elsewhere.gltf"},
        "Rocket_2": {"startForce": 900.5, "useGravity": 1, "lifeTime": 4, "dontDoSelfDamage": 1}})");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->at("Rocket_1"), RocketDef{.start_force = 500.0f});
    EXPECT_EQ(table->at("Rocket_2"), (RocketDef{900.5f, 1, 4.0f, 1, ""}));
    // Flags are integers here as in the weapon table, so a JSON boolean fails the file.
    EXPECT_FALSE(read_rocket_defs(R"({"Rocket_1": {"useGravity": false}})"));
    EXPECT_FALSE(read_rocket_defs(R"({"Rocket_1": [500]})"));
    EXPECT_FALSE(read_rocket_defs(R"([])"));
}

TEST(HeadCoefsFile, ReadsTheThreeKeysAndSkipsTheRestOfTheBalanceFile) {
    // The same file carries other balance data, such as prices and levels, which must pass through
    // unread. The map keys are the weapon numbers as text, "61" rather than "Weapon61".
    const auto coefs = read_head_coefs(R"({"prices": {"EC": [1, 2]}, "head": {"61": 2, "9": 3.5},
        "head_default": 1.25, "reload_speed": {"61": 1.5}, "levels": [{"L": 2}]})");
    ASSERT_TRUE(coefs) << coefs.error();
    EXPECT_EQ(*coefs, (HeadCoefs{{{"61", 2.0f}, {"9", 3.5f}}, 1.25f, {{"61", 1.5f}}}));
    // A null default counts as not given and leaves the struct's own default. This holds for
    // head_default alone: a null inside "head" is an error, as checked below.
    const auto null_default = read_head_coefs(R"({"head_default": null})");
    ASSERT_TRUE(null_default);
    EXPECT_EQ(*null_default, HeadCoefs{});
    // An empty object is a valid file whose result equals a default HeadCoefs.
    const auto empty = read_head_coefs("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, HeadCoefs{});
    EXPECT_FALSE(read_head_coefs(R"({"head": {"61": null}})"));
    EXPECT_FALSE(read_head_coefs(R"({"reload_speed": []})"));
    EXPECT_FALSE(read_head_coefs(R"([{}])"));
}

}  // namespace
}  // namespace brickfire::weapons
