/*
 * Checks how JSON text on disk becomes typed tables, and what comes back when the text does not
 * fit. The fixture writes the text to a file and reads it back as the table type a test asks for;
 * a rejected file shows up as an empty table, not as an error. Two further tests cover tables
 * loaded on demand: one races threads for the first load, the other uses the process-wide tables.
 * Those keep their first contents, so a later test in the same process would see what was loaded
 * here.
 */
#include "src/core/tables.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace brickfire::tables {
namespace {

using engine::testing::TempFolder;

class TableFile : public ::testing::Test {
protected:
    // The caller names the table type, as in read<ModesTable>(text). Repeated calls within a test
    // reuse one file name, so the new text takes the place of the old.
    template <typename Table>
    Table read(std::string_view text) {
        return read_table<Table>(folder_.put("table.json", text));
    }
    TempFolder folder_;
};

TEST_F(TableFile, ScenesNeedAShortNameInEveryEntry) {
    const auto scenes = read<ScenesTable>(R"({"arena": {"short": "Arena", "gravity": 9.81},
                                              "beach": {"short": "Beach"}, "arena": {"short": "Arena 2"}})");
    // Three entries but two distinct names, so the size is 2.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes.at("arena").short_name, "Arena 2");  // a repeated map name: the later entry wins
    EXPECT_EQ(scenes.at("beach").short_name, "Beach");

    // One entry without a usable "short" empties the whole table; the valid "arena" entry is not
    // kept. The next line shows that the key is case-sensitive.
    EXPECT_TRUE(read<ScenesTable>(R"({"arena": {"short": "Arena"}, "beach": {"gravity": 3}})").empty());
    EXPECT_TRUE(read<ScenesTable>(R"({"arena": {"Short": "Arena"}})").empty());
}

TEST_F(TableFile, WeaponBasicsAreWholeNumbers) {
    // "damage" is not a field of this table and is skipped whatever its type. A field left out
    // reads as 0, as ammoInClip does for Weapon1.
    const auto weapons = read<WeaponBasicsTable>(R"({"Weapon1": {"isMelee": 1, "damage": [1.5]},
                                                     "Weapon2": {"ammoInClip": 30}})");
    ASSERT_EQ(weapons.size(), 2u);
    EXPECT_EQ(weapons.at("Weapon1").is_melee, 1);
    EXPECT_EQ(weapons.at("Weapon1").ammo_in_clip, 0);
    EXPECT_EQ(weapons.at("Weapon2").ammo_in_clip, 30);

    // The JSON type decides, not the value: 30.0 is refused although it equals a whole number, and
    // true is not taken as 1. In the first text the valid Weapon1 is lost along with Weapon2.
    for (const char* bad : {R"({"Weapon1": {"isMelee": 0}, "Weapon2": {"isMelee": true}})",
                            R"({"Weapon1": {"ammoInClip": 30.0}})", R"({"Weapon1": {"ammoInClip": 7.5}})"}) {
        EXPECT_TRUE(read<WeaponBasicsTable>(bad).empty()) << bad;
    }
}

TEST_F(TableFile, ModesMustBeAnObjectOfNameLists) {
    const auto modes = read<ModesTable>(R"({"TeamFight": ["arena", "beach"], "Arena": []})");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes.at("TeamFight"), (std::vector<std::string>{"arena", "beach"}));

    EXPECT_TRUE(read<ModesTable>(R"([["arena"]])").empty());
    // A complete object followed by a second one is refused as a whole; the first is not returned
    // on its own.
    EXPECT_TRUE(read<ModesTable>(R"({"TeamFight": ["arena"]} {"Arena": []})").empty());
    EXPECT_TRUE(read<ModesTable>(R"({"TeamFight": ["arena", 3]})").empty());
}

TEST_F(TableFile, ProfilesReadOptionalEffects) {
    // Covers the ways a setting can be absent or odd without spoiling the file: a null field, an
    // empty effect, a null effect, and keys that match no effect. "bloom" differs from "Bloom" in
    // case, so its 5 is ignored instead of failing as a wrong type.
    const auto profiles = read<ProfilesTable>(R"({
        "DefaultGraphics": {"Bloom": {"enabled": true, "active": null, "intensity": 2, "threshold": 0.9},
                            "MotionBlur": {"shutterAngle": 180.5, "sampleCount": 8},
                            "ColorGrading": {}, "LensDistortion": null, "bloom": 5, "Vignette": {"x": 1}}})");
    ASSERT_EQ(profiles.size(), 1u);
    const graphics::Profile& profile = profiles.at("DefaultGraphics");
    ASSERT_TRUE(profile.bloom.has_value());
    EXPECT_EQ(profile.bloom->enabled, true);
    EXPECT_FALSE(profile.bloom->active.has_value());
    // Written as the integer 2 in the text; float fields accept whole numbers, while sampleCount
    // below does not accept fractions.
    EXPECT_EQ(profile.bloom->intensity, 2.0f);
    EXPECT_EQ(profile.bloom->threshold, 0.9f);
    EXPECT_EQ(profile.motion_blur->sample_count, 8u);
    EXPECT_EQ(profile.motion_blur->shutter_angle, 180.5f);
    // An empty object gives an effect that is present with no fields set, whereas null, as for
    // LensDistortion, gives no effect. Code that reads a profile has to tell these two apart.
    ASSERT_TRUE(profile.color_grading.has_value());
    EXPECT_FALSE(profile.color_grading->brightness.has_value());
    EXPECT_FALSE(profile.lens_distortion.has_value());
    EXPECT_FALSE(profile.ambient_occlusion.has_value());

    // Repeated keys are an error here, both for a field and for an effect, unlike the scenes table
    // where the later entry wins.
    for (const char* bad :
         {R"({"A": {"MotionBlur": {"sampleCount": -1}}})", R"({"A": {"MotionBlur": {"sampleCount": 2.5}}})",
          R"({"A": {"Bloom": {"intensity": 1, "intensity": 2}}})", R"({"A": {"Bloom": {}, "Bloom": {}}})",
          R"({"A": {"Bloom": true}})"}) {
        EXPECT_TRUE(read<ProfilesTable>(bad).empty()) << bad;
    }
}

TEST_F(TableFile, MissingOrUnreadableFileGivesEmptyTable) {
    EXPECT_TRUE(read_table<ModesTable>(folder_.path() / "absent.json").empty());
    EXPECT_TRUE(read_table<ModesTable>(folder_.path()).empty());  // a folder, not a file
    EXPECT_TRUE(read<ModesTable>("").empty());
}

TEST(LazyTable, ConcurrentFirstCallsShareOneLoad) {
    TempFolder folder;
    folder.put("maps/modes.json", R"({"TeamFight": ["arena"]})");
    LazyTable<ModesTable> table("maps/modes.json");
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them. No lock is needed, and join() makes the writes visible to the
    // checks.
    std::vector<const ModesTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes i while the threads run.
        threads.emplace_back([&, i] { seen[i] = &table.get(folder.path()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const ModesTable* result : seen) {
        // Equal addresses show that the callers got one shared table, not equal copies.
        ASSERT_EQ(result, seen[0]);
    }
    EXPECT_EQ(seen[0]->at("TeamFight"), (std::vector<std::string>{"arena"}));
}

// The process-wide tables: each is read at its first use only, from the folder that call gives.
TEST(SharedTables, ReadOnceAndKeptUntilExit) {
    TempFolder data;
    data.put("maps/modes.json", R"({"TeamFight": ["arena"]})");
    data.put("maps/scenes.json", R"({"arena": {"short": "Arena"}})");
    data.put("maps/postprocess.json", R"({"Menu_Custom": {"Bloom": {}}})");
    data.put("weapons/weapons.json", R"({"Weapon7": {"ammoInClip": 12}})");

    EXPECT_EQ(modes_table(data.path()).at("TeamFight"), (std::vector<std::string>{"arena"}));
    EXPECT_EQ(scenes_table(data.path()).at("arena").short_name, "Arena");
    EXPECT_TRUE(postprocess_profiles(data.path()).at("Menu_Custom").bloom.has_value());
    EXPECT_EQ(weapon_basics_table(data.path()).at("Weapon7").ammo_in_clip, 12);

    // From here the disk no longer matches what was loaded: one file is gone, one is emptied, and
    // the other folder holds no tables. Sizes of 1 therefore prove that the later calls neither
    // reload nor look at their folder argument.
    std::filesystem::remove(data.path() / "maps/modes.json");
    data.put("maps/scenes.json", "{}");
    TempFolder other;
    EXPECT_EQ(modes_table(data.path()).size(), 1u);
    EXPECT_EQ(scenes_table(other.path()).size(), 1u);
    EXPECT_EQ(postprocess_profiles(other.path()).size(), 1u);
    EXPECT_EQ(weapon_basics_table(other.path()).size(), 1u);
}

}  // namespace
}  // namespace brickfire::tables
