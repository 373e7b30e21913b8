#pragma once
// The player's saved loadout (loadout.json): the weapon in each equip slot, the weapons bought,
// and the switch that unlocks every weapon.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/json_record.hpp"

namespace brickfire::armory {

struct SavedLoadout {
    // Equip-slot number (1 "PrimaryCategory" ... 6 "PremiumCategory") to weapon folder name.
    // Ordered, so that the file is written the same way every time.
    std::map<int32_t, std::string> equipped;
    std::vector<std::string> owned;  // in the order they were bought
    bool unlock_all = false;
    bool operator==(const SavedLoadout&) const = default;
};

void describe(json::Fields<SavedLoadout>& f);

// loadout.json; a missing file gives the empty loadout, an unreadable one is kept aside (with a
// warning) and gives the empty loadout.
SavedLoadout load_loadout();
// Replaces loadout.json atomically; a failure keeps the old file and logs a warning.
void save_loadout(const SavedLoadout& loadout);

// True when `unlock_all` is set, the weapon is one of the always-owned ones, or it was bought.
// Names compare byte for byte.
bool is_weapon_owned(const SavedLoadout& loadout, std::string_view weapon);

}  // namespace brickfire::armory
