/*
 * Binds JSON keys to the record members and gives access to the lookup tables, pairing each
 * accessor with one file path relative to the data folder.
 */
#include "src/core/tables.hpp"

namespace brickfire::tables {

void describe(json::Fields<Scene>& f) {
    f.name = "Scene";
    f.field("short", &Scene::short_name, json::required);
}

void describe(json::Fields<W>& f) {
    f.name = "W";
    f.field("isMelee", &W::is_melee, json::defaulted);
    f.field("ammoInClip", &W::ammo_in_clip, json::defaulted);
}

const ModesTable& modes_table(const std::filesystem::path& data_dir) {
    // A function-local static is constructed thread-safely on the first call; the load itself is
    // guarded separately by `call_once` inside `get`. The accessors below work the same way.
    static LazyTable<ModesTable> table("maps/modes.json");
    return table.get(data_dir);
}

const ProfilesTable& postprocess_profiles(const std::filesystem::path& data_dir) {
    static LazyTable<ProfilesTable> table("maps/postprocess.json");
    return table.get(data_dir);
}

const ScenesTable& scenes_table(const std::filesystem::path& data_dir) {
    static LazyTable<ScenesTable> table("maps/scenes.json");
    return table.get(data_dir);
}

const WeaponBasicsTable& weapon_basics_table(const std::filesystem::path& data_dir) {
    static LazyTable<WeaponBasicsTable> table("weapons/weapons.json");
    return table.get(data_dir);
}

}  // namespace brickfire::tables
