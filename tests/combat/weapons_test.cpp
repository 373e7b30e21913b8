// The game's loadout as load_weapons builds it from real files in a temporary data folder: which
// weapons, in which order, and what each carried weapon's numbers come to.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/app_resources.hpp"
#include "tests/armory/config_folder.hpp"

namespace brickfire::weapons {
namespace {

using engine::log::Level;

// Writes a data folder, starts an app on it and looks at the resulting Loadout. Files and
// BKFR_LOADOUT must be set before load() or names() is called, because the tables are read once,
// in the Startup schedule.
class LoadWeapons : public brickfire::testing::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        // The switch overrides saved equipment and belongs to the whole process, so a value from
        // the shell or from another test would change which weapons are loaded.
        env::remove("BKFR_LOADOUT");
    }
    void TearDown() override {
        env::remove("BKFR_LOADOUT");
        ConfigFolderTest::TearDown();
    }

    // The weapon table `entries` (a JSON object's members), each named weapon exported.
    void weapons(const std::string& entries, const std::vector<std::string>& exported) {
        data_.put("weapons/weapons.json", "{" + entries + "}");
        for (const std::string& name : exported) data_.put("weapons/" + name + "/weapon.gltf", "{}");
    }
    // The nine built-in weapons, all exported, plus `extra` entries.
    void nine_weapons(const std::string& extra = "") {
        std::string entries;
        std::vector<std::string> names;
        for (std::string_view name : default_weapons) {
            entries += (entries.empty() ? "\"" : ", \"") + std::string(name) + "\": {}";
            names.emplace_back(name);
        }
        weapons(entries + extra, names);
    }

    // Each call replaces the app, so the files are read afresh and a reference from an earlier
    // call is no longer valid. One update is enough, since load_weapons fills the Loadout within
    // that frame and does not wait for assets.
    const Loadout& load() {
        app.emplace();
        app->add_plugin("engine::asset", engine::asset::asset_plugin({.root = data_.path(), .worker_count = 1}));
        app->insert_resource(DataDir{data_.path().string()});
        app->add_systems<engine::app::Startup>(BKFR_SYSTEM(load_weapons));
        app->update();
        return app->world().res<Loadout>();
    }
    // Starts a new app through load() on each call, so it reflects the files and the environment
    // as they are at that moment.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const WeaponState& weapon : load().weapons) out.push_back(weapon.name);
        return out;
    }
    bool logged(Level level, std::string_view text) const { return log_.contains(level, text); }

    std::optional<engine::app::App> app;
};

TEST_F(LoadWeapons, WithoutSavedEquipmentTheNineBuiltInWeaponsComeInTheirOrder) {
    // Weapon12 is in the table but not in the built-in list and not equipped, so it counts among
    // the 10 definitions and is not carried.
    nine_weapons(R"(, "Weapon12": {})");
    EXPECT_EQ(names(), (std::vector<std::string>{"Weapon3", "Weapon1", "Weapon9", "Weapon5", "Weapon61", "Weapon50",
                                                 "Weapon2", "Weapon11", "Weapon75"}));
    EXPECT_TRUE(logged(Level::info, "10 weapon definitions"));
    EXPECT_TRUE(logged(Level::info,
                       "loadout: Weapon3, Weapon1, Weapon9, Weapon5, Weapon61, Weapon50, Weapon2, "
                       "Weapon11, Weapon75"));
}

TEST_F(LoadWeapons, SavedEquipmentTakesTheFirstSixPlacesWhenItsWeaponIsInTheTableAndExported) {
    nine_weapons(R"(, "Weapon12": {}, "Weapon13": {})");  // Weapon13 has no model
    // The built-in slots are 3, 1, 9, 5, 61, 50. Slot 1 becomes 12 and slot 4 becomes 13, while
    // slot 5 keeps 61. The displaced 3 and 5 then lead the rest, before 2, 11 and 75, and 13 drops
    // out at the end for lack of a model.
    put_config("loadout.json", R"({"equipped": {"1": "Weapon12", "4": "Weapon13", "5": "Weapon99", "7": "Weapon12"}})");
    data_.put("weapons/Weapon12/weapon.gltf", "{}");
    EXPECT_EQ(names(), (std::vector<std::string>{"Weapon12", "Weapon1", "Weapon9", "Weapon61", "Weapon50", "Weapon3",
                                                 "Weapon5", "Weapon2", "Weapon11", "Weapon75"}))
        << "Weapon13 takes slot 4 from Weapon5 but is skipped for want of a model; Weapon99 is unknown; slot 7 "
           "is no slot";
}

struct CandidateCase {
    const char* name;
    // Maps a slot number to a weapon name, as the saved equipment does; valid slots are 1 to 6.
    std::map<int32_t, std::string> equipped;
    std::vector<std::string> expected;
};

class Candidates : public ::testing::TestWithParam<CandidateCase> {};

// candidate_weapons works on names and the table alone. Whether a model is exported is decided
// later, so no files are needed here.
TEST_P(Candidates, FillTheSixSlotsThenTheRestOfTheBuiltInList) {
    WeaponTable table;
    for (std::string_view name : default_weapons) table[std::string(name)] = {};
    table["WeaponX"] = {};
    EXPECT_EQ(candidate_weapons(GetParam().equipped, table), GetParam().expected);
}

// In the second case slot 2 changes from Weapon1 to Weapon9 while slot 3 keeps its own Weapon9.
// Repeats within the slots are therefore kept, and only the rest of the built-in list leaves out
// names already placed, which is why Weapon1 follows the slots.
INSTANTIATE_TEST_SUITE_P(Slots, Candidates,
                         ::testing::Values(CandidateCase{"NewWeaponInSlot1",
                                                         {{1, "WeaponX"}},
                                                         {"WeaponX", "Weapon1", "Weapon9", "Weapon5", "Weapon61",
                                                          "Weapon50", "Weapon3", "Weapon2", "Weapon11", "Weapon75"}},
                                           CandidateCase{"RepeatedInTheSlots",
                                                         {{2, "Weapon9"}},
                                                         {"Weapon3", "Weapon9", "Weapon9", "Weapon5", "Weapon61",
                                                          "Weapon50", "Weapon1", "Weapon2", "Weapon11", "Weapon75"}},
                                           CandidateCase{
                                               "SlotsOutsideOneToSixAndUnknownNamesIgnored",
                                               {{0, "WeaponX"}, {7, "WeaponX"}, {-1, "WeaponX"}, {3, "WeaponY"}},
                                               {"Weapon3", "Weapon1", "Weapon9", "Weapon5", "Weapon61", "Weapon50",
                                                "Weapon2", "Weapon11", "Weapon75"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadWeapons, TheLoadoutSwitchNamesTheWeaponsExactlyAndOverridesTheSavedEquipment) {
    nine_weapons();
    put_config("loadout.json", R"({"equipped": {"1": "Weapon9"}})");
    // Names are split at commas and not trimmed, so " Weapon3" and "Weapon5 " match nothing. The
    // empty piece and the unknown Weapon404 are dropped too, while the repeated Weapon2 stays
    // twice.
    env::set("BKFR_LOADOUT", "Weapon2,Weapon2, Weapon3,,Weapon5 ,Weapon404,Weapon75");
    EXPECT_EQ(names(), (std::vector<std::string>{"Weapon2", "Weapon2", "Weapon75"}));
    // Set but empty is not the same as unset: it asks for no weapons, and neither the saved
    // equipment nor the built-in list steps in.
    env::set("BKFR_LOADOUT", "");
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(logged(Level::info, "loadout: "));
}

TEST_F(LoadWeapons, AnUnreadableWeaponTableGivesAnEmptyLoadoutAndSaysWhereItBroke) {
    nine_weapons();
    // Column 28 is where the number 30.0 begins, counting from 1. One bad value costs the whole
    // table, so even the other exported weapons are not carried.
    data_.put("weapons/weapons.json", "{\"Weapon3\": {\"ammoInClip\": 30.0}}");
    EXPECT_TRUE(load().weapons.empty());
    EXPECT_TRUE(logged(Level::err, "weapons.json: "));
    EXPECT_TRUE(logged(Level::err, "at line 1 column 28 (run export_weapons.py)"));
    // A missing table ends like a broken one, in a Loadout that exists but is empty.
    std::filesystem::remove(data_.path() / "weapons" / "weapons.json");
    EXPECT_TRUE(load().weapons.empty());
    // The index is 0 even when there are no weapons, so code that uses it has to check for an
    // empty list first.
    EXPECT_EQ(app->world().res<Loadout>().current, 0u);
}

// One weapon "Weapon61" loaded from its table entry, info file and balance file.
struct WeaponCase {
    const char* name;
    const char* def;
    const char* info;     // null: no info file
    const char* balance;  // null: no balance file
    // The length of "Shoot" if it is long enough, else that of "Shoot1", else 0.3. A "Shoot" of
    // 0.04 is too short and gives way to a "Shoot1" of 0.2, but one of 0.1 is kept even when
    // "Shoot1" is there.
    float fire_interval;
    // Empty when the info file has no "Loading" animation or one that is too short: 0.05 is
    // dropped, 0.6 is kept.
    std::optional<float> loading;
    // Already divided by the reload speed: an animation of 2.0 at speed 2.0 gives 1.0. Without a
    // "Reload" length it starts from 1.5.
    float reload_time;
    // A factor as small as 0.01 is replaced by 1, which keeps the division from stretching a 2
    // second reload to 200.
    float reload_speed;
    // The weapon's own factor comes first, then head_default, then 1.4. An own factor of 0.5 is
    // raised to 1 and does not fall back to the default of 3.
    float head_coef;
    int32_t clip;
    // What maxAmmo leaves once the clip is filled, and not below zero: 210 - 30 = 180, but 20 with
    // a clip of 30 gives 0 and the clip still holds 30. A melee weapon has a clip of 0, so its
    // maxAmmo of 10 stays here whole.
    int32_t reserve;
};

class OneWeapon : public LoadWeapons, public ::testing::WithParamInterface<WeaponCase> {};

TEST_P(OneWeapon, TakesItsTimesFactorsAndAmmunitionFromItsFiles) {
    const WeaponCase& c = GetParam();
    weapons(std::string(R"("Weapon61": )") + c.def, {"Weapon61"});
    if (c.info != nullptr) data_.put("weapons/Weapon61/info.json", c.info);
    if (c.balance != nullptr) data_.put("weapons/balance.json", c.balance);
    env::set("BKFR_LOADOUT", "Weapon61");
    // The reference points into the fixture's app, so it holds as long as load() is not called
    // again.
    const Loadout& loadout = load();
    ASSERT_EQ(loadout.weapons.size(), 1u);
    const WeaponState& w = loadout.weapons[0];
    EXPECT_FLOAT_EQ(w.fire_interval, c.fire_interval);
    EXPECT_EQ(w.loading, c.loading);
    EXPECT_FLOAT_EQ(w.reload_time, c.reload_time);
    EXPECT_FLOAT_EQ(w.reload_speed, c.reload_speed);
    EXPECT_FLOAT_EQ(w.head_coef, c.head_coef);
    EXPECT_EQ(w.clip, c.clip);
    EXPECT_EQ(w.reserve, c.reserve);
    EXPECT_EQ(w.bloom, 0.0f);
}

// A broken info or balance file gives the same numbers as a missing one, so neither keeps the
// weapon out of the loadout. In HeadDefault the key "6" must not match weapon 61, which shows that
// the number is compared whole and not by its beginning.
INSTANTIATE_TEST_SUITE_P(
    Files, OneWeapon,
    ::testing::Values(
        WeaponCase{"NoInfoNoBalance", "{}", nullptr, nullptr, 0.3f, std::nullopt, 1.5f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"BrokenInfoIsEmpty", "{}", "{\"clips\": 3}", nullptr, 0.3f, std::nullopt, 1.5f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"ShortShootFallsToShoot1", "{}", R"({"animations": {"Shoot": 0.04, "Shoot1": 0.2}})", nullptr, 0.2f,
                   std::nullopt, 1.5f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"ShortShootAlone", "{}", R"({"animations": {"Shoot": 0.04, "Loading": 0.05}})", nullptr, 0.3f,
                   std::nullopt, 1.5f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"ShootAndLoading", "{}", R"({"animations": {"Shoot": 0.1, "Shoot1": 0.2, "Loading": 0.6}})", nullptr,
                   0.1f, 0.6f, 1.5f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"ReloadSpeedDividesTheReload", "{}", R"({"animations": {"Reload": 2.0}})",
                   R"({"reload_speed": {"61": 2.0}})", 0.3f, std::nullopt, 1.0f, 2.0f, 1.4f, 0, 0},
        WeaponCase{"TinyReloadSpeedIsOne", "{}", R"({"animations": {"Reload": 2.0}})",
                   R"({"reload_speed": {"61": 0.01}})", 0.3f, std::nullopt, 2.0f, 1.0f, 1.4f, 0, 0},
        WeaponCase{"HeadFactorAtLeastOne", "{}", nullptr, R"({"head": {"61": 0.5}, "head_default": 3})", 0.3f,
                   std::nullopt, 1.5f, 1.0f, 1.0f, 0, 0},
        WeaponCase{"HeadDefault", "{}", nullptr, R"({"head": {"6": 3}, "head_default": 2.5})", 0.3f, std::nullopt, 1.5f,
                   1.0f, 2.5f, 0, 0},
        WeaponCase{"BrokenBalanceIsEmpty", "{}", nullptr, R"({"head": {"61": "x"}})", 0.3f, std::nullopt, 1.5f, 1.0f,
                   1.4f, 0, 0},
        WeaponCase{"MeleeHasNoClip", R"({"isMelee": 1, "ammoInClip": 30, "maxAmmo": 10})", nullptr, nullptr, 0.3f,
                   std::nullopt, 1.5f, 1.0f, 1.4f, 0, 10},
        WeaponCase{"ReserveIsWhatTheClipLeaves", R"({"ammoInClip": 30, "maxAmmo": 20})", nullptr, nullptr, 0.3f,
                   std::nullopt, 1.5f, 1.0f, 1.4f, 30, 0},
        WeaponCase{"FullReserve", R"({"ammoInClip": 30, "maxAmmo": 210})", nullptr, nullptr, 0.3f, std::nullopt, 1.5f,
                   1.0f, 1.4f, 30, 180},
        WeaponCase{"NegativeAmmunitionIsNone", R"({"ammoInClip": -5, "maxAmmo": -3})", nullptr, nullptr, 0.3f,
                   std::nullopt, 1.5f, 1.0f, 1.4f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadWeapons, NegativeCountsAreZeroInTheCarriedDefinitionAndItsOtherValuesStay) {
    weapons(R"("Weapon2": {"isShotGun": 1, "countShots": -4, "ammoInClip": -1, "maxAmmo": -9, "tekKoof": 4})",
            {"Weapon2"});
    data_.put("weapons/Weapon2/info.json", R"({"clips": ["Idle", "Shoot"], "shot_sides": {"Shoot": "left"}})");
    env::set("BKFR_LOADOUT", "Weapon2");
    const WeaponState& w = load().weapons.at(0);
    // The fields left out of the expected value must be 0, so countShots, ammoInClip and maxAmmo
    // are raised to zero in the stored definition itself. This is for counts and not for integers
    // in general: a negative rocketNum is kept, as the Rockets cases show.
    EXPECT_EQ(w.def, (WeaponDef{.is_shot_gun = 1, .tek_koof = 4.0f}));
    EXPECT_EQ(w.clip_names, (std::vector<std::string>{"Idle", "Shoot"}));
    EXPECT_EQ(w.shot_sides, (std::map<std::string, std::string>{{"Shoot", "left"}}));
    EXPECT_FALSE(w.rocket);
}

struct RocketCase {
    const char* name;
    // Written into the name "Rocket_<number>", which is both the key in rockets.json and the
    // folder of the model.
    int32_t number;
    const char* rockets;       // null: no rockets.json
    const char* model_folder;  // null: no model exported
    // The model path relative to the data folder, or empty if the weapon must carry no rocket.
    std::optional<std::string> model;
};

class Rockets : public LoadWeapons, public ::testing::WithParamInterface<RocketCase> {};

TEST_P(Rockets, ABazookaCarriesItsRocketWhenTheTableHasItAndItsModelIsExported) {
    const RocketCase& c = GetParam();
    weapons(R"("Weapon50": {"bazooka": 1, "rocketNum": )" + std::to_string(c.number) + "}", {"Weapon50"});
    if (c.rockets != nullptr) data_.put("rockets/rockets.json", c.rockets);
    if (c.model_folder != nullptr) data_.put(std::string("rockets/") + c.model_folder + "/rocket.gltf", "{}");
    env::set("BKFR_LOADOUT", "Weapon50");
    // at(0) throws if the list is empty, so each case also checks that a bazooka without a usable
    // rocket is still carried.
    const WeaponState& w = load().weapons.at(0);
    // Asserted before the model is compared, because that line dereferences the expected optional.
    ASSERT_EQ(w.rocket.has_value(), c.model.has_value());
    if (w.rocket) {
        EXPECT_EQ(w.rocket->model, *c.model);
        EXPECT_EQ(w.rocket->start_force, 900.0f);
    }
}

// The table entry and the model file are both required, and each of the last four cases takes one
// of them away. In BrokenTable the boolean flag fails the whole rockets file, so it ends like a
// missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rockets,
    ::testing::Values(RocketCase{"Exported", 3, R"({"Rocket_3": {"startForce": 900}})", "Rocket_3",
                                 "rockets/Rocket_3/rocket.gltf"},
                      RocketCase{"NegativeNumber", -2, R"({"Rocket_-2": {"startForce": 900}})", "Rocket_-2",
                                 "rockets/Rocket_-2/rocket.gltf"},
                      RocketCase{"NotInTheTable", 3, R"({"Rocket_4": {}})", "Rocket_3", std::nullopt},
                      RocketCase{"NoTable", 3, nullptr, "Rocket_3", std::nullopt},
                      RocketCase{"BrokenTable", 3, R"({"Rocket_3": {"useGravity": true}})", "Rocket_3", std::nullopt},
                      RocketCase{"ModelNotExported", 3, R"({"Rocket_3": {}})", nullptr, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadWeapons, AMissingRocketModelIsReported) {
    weapons(R"("Weapon50": {"bazooka": 1, "rocketNum": 3})", {"Weapon50"});
    data_.put("rockets/rockets.json", R"({"Rocket_3": {}})");
    env::set("BKFR_LOADOUT", "Weapon50");
    // The returned Loadout is ignored; only the warning written during start-up matters here.
    load();
    EXPECT_TRUE(logged(Level::warn, "Rocket_3 model not exported (run export_rockets.py)"));
}

TEST_F(LoadWeapons, NamesFromTheDataBecomePathsOnlyAsSingleFileNames) {
    // The odd name is a valid table entry and its model file exists, so nothing but the check of
    // the name can keep it out of the loadout.
    weapons(R"("../Weapon61": {}, "Weapon61": {})", {"Weapon61"});
    data_.put("Weapon61/weapon.gltf", "{}");  // what "weapons/../Weapon61" would reach
    data_.put("weapons/Weapon61/info.json",
              R"({"sounds": {"shoot": "shoot.wav", "reload": "../../../secret.wav", "empty": "a/b.wav"}})");
    env::set("BKFR_LOADOUT", "../Weapon61,Weapon61");
    const Loadout& loadout = load();
    ASSERT_EQ(loadout.weapons.size(), 1u);
    EXPECT_EQ(loadout.weapons[0].name, "Weapon61");
    std::vector<std::string> sounds;
    // Only "shoot" is left, although no shoot.wav was written to the folder. A key in this map
    // therefore says that the name was accepted, not that the clip could be loaded.
    for (const auto& [key, handle] : loadout.weapons[0].sounds) sounds.push_back(key);
    EXPECT_EQ(sounds, std::vector<std::string>{"shoot"});
    EXPECT_TRUE(logged(Level::warn, "weapons.json: weapon \"../Weapon61\" is not a plain file name; ignored"));
    EXPECT_TRUE(logged(Level::warn,
                       "weapons/Weapon61/info.json: sound reload \"../../../secret.wav\" is not a plain file name"));
    EXPECT_TRUE(logged(Level::warn, "weapons/Weapon61/info.json: sound empty \"a/b.wav\" is not a plain file name"));
}

TEST_F(LoadWeapons, TheSampleDataGivesTheNineBuiltInWeaponsWithTheirSoundsClipsAndTheRocket) {
    // Does the steps of load() by hand, because that method always points the app at the temporary
    // folder.
    app.emplace();
    app->add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 1}));
    app->insert_resource(DataDir{BKFR_SAMPLE_DATA});
    app->add_systems<engine::app::Startup>(BKFR_SYSTEM(load_weapons));
    app->update();
    const Loadout& loadout = app->world().res<Loadout>();
    ASSERT_EQ(loadout.weapons.size(), 9u);
    for (const WeaponState& weapon : loadout.weapons) {
        EXPECT_TRUE(weapon.sounds.contains("shoot") && weapon.sounds.contains("empty")) << weapon.name;
        // Weapon50 is the one weapon here that may carry a rocket, and the equality also fails if
        // another one does.
        EXPECT_EQ(weapon.rocket.has_value(), weapon.name == "Weapon50") << weapon.name;
        // The clip names of the info file name the model's animations, whose lengths set the timings.
        EXPECT_EQ(weapon.clip_names, (std::vector<std::string>{"Idle", "Walk", "Shoot", "Reload"})) << weapon.name;
        engine::asset::LoadContext context;
        // The model is read directly and not through the asset server, so its animations are
        // available at once, without waiting for a worker.
        const auto model = engine::scene::load_gltf(
            std::filesystem::path(BKFR_SAMPLE_DATA) / "weapons" / weapon.name / "weapon.gltf", {}, context);
        ASSERT_TRUE(model) << weapon.name << ": " << model.error();
        // Sizes are asserted first because the loop and the fixed indices below rely on both lists
        // having the same length.
        ASSERT_EQ(model->animations.size(), weapon.clip_names.size()) << weapon.name;
        for (size_t i = 0; i < weapon.clip_names.size(); ++i) {
            EXPECT_EQ(model->animations[i].name, weapon.clip_names[i]) << weapon.name;
            EXPECT_FALSE(model->animations[i].channels.empty()) << weapon.name << " " << weapon.clip_names[i];
        }
        // Index 2 is "Shoot" and index 3 is "Reload", by the clip order checked above. The info
        // file's lengths must agree with the model's, or shots and reloads would run out of step
        // with their animations.
        EXPECT_FLOAT_EQ(model->animations[2].duration, weapon.fire_interval) << weapon.name;
        EXPECT_FLOAT_EQ(model->animations[3].duration / weapon.reload_speed, weapon.reload_time) << weapon.name;
    }
    // Positions follow the built-in order, counted from 0: Weapon61 is at 4 and Weapon50 at 5.
    EXPECT_EQ(loadout.weapons[5].rocket->model, "rockets/Rocket_1/rocket.gltf");
    EXPECT_FLOAT_EQ(loadout.weapons[4].head_coef, 2.0f) << "Weapon61";
    EXPECT_FLOAT_EQ(loadout.weapons[4].reload_speed, 1.5f);
}

// This is the form in which the balance file names a weapon. The prefix is removed for as long as
// it repeats, with its case respected, and a name without it comes back unchanged.
TEST(WeaponNumberKey, LosesEveryLeadingWeapon) {
    EXPECT_EQ(weapon_number_key("Weapon61"), "61");
    EXPECT_EQ(weapon_number_key("WeaponWeapon7"), "7");
    EXPECT_EQ(weapon_number_key("Sword"), "Sword");
    EXPECT_EQ(weapon_number_key("weapon3"), "weapon3");
}

}  // namespace
}  // namespace brickfire::weapons
