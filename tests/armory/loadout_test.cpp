/*
 * Checks the saved loadout through its file in a temporary configuration folder: the exact text
 * written, the way back, and what unreadable content or a failed save leads to. The fixture gives
 * each of these tests its own folder and log, so none depends on another. The ownership rule is
 * tested apart, on loadouts built in memory.
 */
#include "src/armory/loadout.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/armory/config_folder.hpp"

namespace brickfire::armory {
namespace {

using Loadouts = brickfire::testing::ConfigFolderTest;

TEST_F(Loadouts, EmptyLoadoutIsWrittenWithEmptyMapAndList) {
    // Nothing has been saved yet, so this covers loading without a file.
    EXPECT_EQ(load_loadout(), SavedLoadout{});
    save_loadout(SavedLoadout{});
    EXPECT_EQ(config_text("loadout.json"), "{\n  \"equipped\": {},\n  \"owned\": [],\n  \"unlock_all\": false\n}");
}

TEST_F(Loadouts, SavedLoadoutReadsBack) {
    SavedLoadout loadout;
    // The slots are listed out of order on purpose: the map sorts them, so the file has 1 before
    // 3, while the owned list keeps its order.
    loadout.equipped = {{3, "Weapon7"}, {1, "Weapon12"}};
    loadout.owned = {"Weapon12", "Weapon7", "Sword \"X\""};
    loadout.unlock_all = true;
    save_loadout(loadout);
    EXPECT_EQ(config_text("loadout.json"),
              "{\n  \"equipped\": {\n    \"1\": \"Weapon12\",\n    \"3\": \"Weapon7\"\n  },\n"
              "  \"owned\": [\n    \"Weapon12\",\n    \"Weapon7\",\n    \"Sword \\\"X\\\"\"\n  ],\n"
              "  \"unlock_all\": true\n}");
    EXPECT_EQ(load_loadout(), loadout);
}

TEST_F(Loadouts, ExtraKeyIsReadAndGoneAfterTheNextSave) {
    // The slot key "+2" has to be read as the number 2.
    put_config("loadout.json", R"({"version": 3, "owned": ["Weapon7"], "equipped": {"+2": "Weapon7"}})");
    const SavedLoadout loadout = load_loadout();
    EXPECT_EQ(loadout.owned, (std::vector<std::string>{"Weapon7"}));
    EXPECT_EQ(loadout.equipped, (std::map<int32_t, std::string>{{2, "Weapon7"}}));
    save_loadout(loadout);
    EXPECT_EQ(config_text("loadout.json").find("version"), std::string::npos);
}

TEST_F(Loadouts, UnreadableLoadoutIsKeptAsideAndGivesTheEmptyOne) {
    // The faults are a slot key that is not a number, one just past the 32-bit maximum of
    // 2147483647, a string in place of a list, and a number in place of a boolean.
    for (const char* text :
         {R"({"equipped": {"primary": "Weapon7"}, "owned": ["Weapon7"]})", R"({"equipped": {"2147483648": "Weapon7"}})",
          R"({"owned": "Weapon7"})", R"({"unlock_all": 1})"}) {
        put_config("loadout.json", text);
        EXPECT_EQ(load_loadout(), SavedLoadout{}) << text;
    }
    // Later broken files must not replace the first one: it keeps the plain name, and the fourth
    // ends in ".4".
    EXPECT_EQ(config_text("loadout.json.broken"), R"({"equipped": {"primary": "Weapon7"}, "owned": ["Weapon7"]})");
    EXPECT_TRUE(std::filesystem::exists(config() / "loadout.json.broken.4"));
    EXPECT_TRUE(warned("loadout.json is unreadable"));
}

TEST_F(Loadouts, FailedSaveWarns) {
    block_config_folder();
    save_loadout(SavedLoadout{});
    EXPECT_TRUE(warned("could not save the loadout to "));
}

TEST(IsWeaponOwned, AlwaysOwnedBoughtOrUnlocked) {
    const SavedLoadout empty;
    SavedLoadout bought;
    bought.owned = {"Weapon7"};
    SavedLoadout unlocked;
    unlocked.unlock_all = true;
    // The rows refer to the loadouts above instead of copying them. Two weapons are owned even
    // with an empty loadout, names must match exactly, down to case and trailing space, and
    // unlock_all covers even a name that is no known weapon.
    const struct {
        const SavedLoadout& loadout;
        std::string weapon;
        bool owned;
    } cases[] = {
        {empty, "Weapon11", true},   {empty, "weapon11", false},   {empty, "Weapon75", true},
        {empty, "Weapon4", false},   {empty, "Weapon7", false},    {bought, "Weapon7", true},
        {bought, "Weapon7 ", false}, {unlocked, "Anything", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_weapon_owned(c.loadout, c.weapon), c.owned) << c.weapon;
    }
}

}  // namespace
}  // namespace brickfire::armory
