#pragma once
// The player's coins and gems (wallet.json) and level with experience (progress.json), and the
// level table of the data folder's weapons/balance.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "src/core/json_record.hpp"

namespace brickfire::wallet {

// Both the application-wide resource and the record of wallet.json.
struct Wallet {
    int64_t coins = 0;
    int64_t gems = 0;
    bool operator==(const Wallet&) const = default;
};

// The record of progress.json.
struct Progress {
    int32_t level = 1;
    int64_t xp = 0;  // gathered since the last level-up, not a lifetime total
    bool operator==(const Progress&) const = default;
};

// One row of the level table.
struct Level {
    int32_t L = 0;   // the level this row leads to
    int64_t XP = 0;  // experience that takes the player from level L - 1 to L
};

// The level view of weapons/balance.json; every other key of that file is skipped.
struct Balance {
    std::vector<Level> levels;
};

void describe(json::Fields<Wallet>& f);
void describe(json::Fields<Progress>& f);
void describe(json::Fields<Level>& f);
void describe(json::Fields<Balance>& f);

// wallet.json; a missing file gives 0 and 0, an unreadable one is kept aside (with a warning).
Wallet load_wallet();
// Replaces wallet.json atomically; a failure keeps the old file and logs a warning.
void save_wallet(const Wallet& wallet);

// progress.json; a missing file gives level 1 with 0 experience, an unreadable one is kept aside.
Progress load_progress();

// Experience needed from `level` to the next: the XP of the first row whose L is level + 1 in
// <data_dir>/weapons/balance.json, read at every call. None when there is no such row or the
// file cannot be read.
std::optional<int64_t> xp_to_next_level(const std::filesystem::path& data_dir, int32_t level);

// Adds `gain` to the stored experience, applies every level-up it pays for, saves progress.json
// and tells whether the level rose. Sums saturate; a failed save is logged.
bool add_xp(const std::filesystem::path& data_dir, int64_t gain);

}  // namespace brickfire::wallet
