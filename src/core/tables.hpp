#pragma once
// The four lookup tables read lazily from the data folder and shared by several subsystems.
// Each is read at its first use, at most once per process, and kept unchanged until exit; a
// missing, unreadable or invalid file gives an empty table, silently.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/graphics_profile.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::tables {

// One entry of maps/scenes.json as the scene table sees it.
struct Scene {
    std::string short_name;  // the map's short display name (key "short", required)
};

// One entry of weapons/weapons.json as the weapon basics see it.
struct W {
    int32_t is_melee = 0;      // non-zero for melee weapons
    int32_t ammo_in_clip = 0;  // shots per magazine
};

void describe(json::Fields<Scene>& f);
void describe(json::Fields<W>& f);

using ModesTable = std::unordered_map<std::string, std::vector<std::string>>;
using ProfilesTable = std::unordered_map<std::string, graphics::Profile>;
using ScenesTable = std::unordered_map<std::string, Scene>;
using WeaponBasicsTable = std::unordered_map<std::string, W>;

// Reads a whole table file; any failure gives the empty table.
template <typename Table>
Table read_table(const std::filesystem::path& path) {
    engine::Result<Table> table = json::read_file<Table>(path);
    return table ? std::move(*table) : Table{};
}

// A table file read once, at the first `get`. Concurrent first calls wait for the one load;
// later calls only read the stored table.
template <typename Table>
class LazyTable {
public:
    explicit LazyTable(std::filesystem::path relative_path) : relative_path_(std::move(relative_path)) {}

    // The table; only the first call's `data_dir` is used.
    const Table& get(const std::filesystem::path& data_dir) {
        std::call_once(once_, [&] { table_ = read_table<Table>(data_dir / relative_path_); });
        return table_;
    }

private:
    std::filesystem::path relative_path_;
    std::once_flag once_;
    Table table_;
};

// Mode key ("TeamFight") to the names of its maps, from maps/modes.json.
const ModesTable& modes_table(const std::filesystem::path& data_dir);
// Profile name to post-process profile, from maps/postprocess.json.
const ProfilesTable& postprocess_profiles(const std::filesystem::path& data_dir);
// Map folder name to its scene entry, from maps/scenes.json.
const ScenesTable& scenes_table(const std::filesystem::path& data_dir);
// Weapon name to its basics, from weapons/weapons.json.
const WeaponBasicsTable& weapon_basics_table(const std::filesystem::path& data_dir);

}  // namespace brickfire::tables
