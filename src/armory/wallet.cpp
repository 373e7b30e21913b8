/*
 * Keeps the player's money and progress in two separate profile files and turns experience into
 * levels. `add_xp` loads the progress, adds the gain, pays for as many levels as the sum covers at
 * the costs `xp_to_next_level` finds, and saves the result. Neither file is cached, so each call
 * starts from what is on disk.
 */
#include "src/armory/wallet.hpp"

#include <limits>

#include "src/armory/profile_file.hpp"
#include "src/core/tables.hpp"

namespace brickfire::wallet {

namespace {

constexpr std::string_view log_target = "brickfire::wallet";

// Experience sums are done wide and clamped, so that no file content can make them overflow.
int64_t clamp_to_int64(__int128 value) {
    constexpr __int128 low = std::numeric_limits<int64_t>::min();
    constexpr __int128 high = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value < low ? low : value > high ? high : value);
}

}  // namespace

void describe(json::Fields<Wallet>& f) {
    f.name = "Wallet";
    f.field("coins", &Wallet::coins, json::defaulted);
    f.field("gems", &Wallet::gems, json::defaulted);
}

void describe(json::Fields<Progress>& f) {
    f.name = "Progress";
    f.field("level", &Progress::level, json::defaulted);
    f.field("xp", &Progress::xp, json::defaulted);
}

void describe(json::Fields<Level>& f) {
    f.name = "Level";
    // Both keys are required, since a row is of use only as a level together with its cost.
    f.field("L", &Level::L, json::required);
    f.field("XP", &Level::XP, json::required);
}

void describe(json::Fields<Balance>& f) {
    f.name = "Balance";
    f.field("levels", &Balance::levels, json::defaulted);
}

Wallet load_wallet() { return profile::load<Wallet>("wallet.json", log_target); }

void save_wallet(const Wallet& wallet) { profile::save_or_warn("wallet.json", wallet, "wallet", log_target); }

Progress load_progress() { return profile::load<Progress>("progress.json", log_target); }

std::optional<int64_t> xp_to_next_level(const std::filesystem::path& data_dir, int32_t level) {
    if (level == std::numeric_limits<int32_t>::max()) {
        return std::nullopt;  // no level lies beyond the largest number
    }
    const Balance balance = tables::read_table<Balance>(data_dir / "weapons" / "balance.json");
    for (const Level& row : balance.levels) {
        // The cost of leaving a level stands in the row of the next one: at level 3 the row with L
        // 4 counts. Rows may be in any order, and the first match wins.
        if (row.L == level + 1) {
            return row.XP;
        }
    }
    return std::nullopt;
}

bool add_xp(const std::filesystem::path& data_dir, int64_t gain) {
    Progress progress = load_progress();
    const int32_t start_level = progress.level;
    // Widened before adding, as the sum of two 64-bit numbers can overflow 64 bits but not 128.
    progress.xp = clamp_to_int64(static_cast<__int128>(progress.xp) + gain);
    // One gain can pay for several levels. With 290 xp at level 1 and costs of 100 and 150, the
    // player reaches level 3 with 40 left. A level without a row ends the climb and the xp stays.
    for (auto needed = xp_to_next_level(data_dir, progress.level); needed && progress.xp >= *needed;
         needed = xp_to_next_level(data_dir, progress.level)) {
        progress.xp = clamp_to_int64(static_cast<__int128>(progress.xp) - *needed);
        ++progress.level;  // xp_to_next_level answers none at the largest level, so this cannot overflow
    }
    // Saved even when the level stays the same, because the xp has changed. A failed save is only
    // logged, so the result below can be true although the file is old.
    profile::save_or_warn("progress.json", progress, "progress", log_target);
    return progress.level > start_level;
}

}  // namespace brickfire::wallet
