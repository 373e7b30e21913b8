/*
 * Loads and saves the player's loadout through the shared profile code and answers whether a
 * weapon may be used. The built-in weapons live in a table here, so ownership has to be asked of
 * `is_weapon_owned`, not read from `owned` alone.
 */
#include "src/armory/loadout.hpp"

#include <algorithm>
#include <array>

#include "src/armory/profile_file.hpp"

namespace brickfire::armory {

namespace {

constexpr std::string_view log_target = "brickfire::armory";

// Weapons every player has from the start; they are not listed in `owned`.
constexpr std::array<std::string_view, 9> always_owned{"Weapon1",  "Weapon2",  "Weapon3",  "Weapon5", "Weapon9",
                                                       "Weapon11", "Weapon50", "Weapon61", "Weapon75"};

}  // namespace

void describe(json::Fields<SavedLoadout>& f) {
    f.name = "SavedLoadout";
    // All three keys may be absent from the file; the members' own defaults then stand.
    f.field("equipped", &SavedLoadout::equipped, json::defaulted);
    f.field("owned", &SavedLoadout::owned, json::defaulted);
    f.field("unlock_all", &SavedLoadout::unlock_all, json::defaulted);
}

SavedLoadout load_loadout() { return profile::load<SavedLoadout>("loadout.json", log_target); }

void save_loadout(const SavedLoadout& loadout) {
    profile::save_or_warn("loadout.json", loadout, "loadout", log_target);
}

bool is_weapon_owned(const SavedLoadout& loadout, std::string_view weapon) {
    // Both searches compare whole folder names: "Weapon1" is found, "1" is not.
    return loadout.unlock_all || std::ranges::find(always_owned, weapon) != always_owned.end() ||
           std::ranges::find(loadout.owned, weapon) != loadout.owned.end();
}

}  // namespace brickfire::armory
