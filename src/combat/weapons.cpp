/*
 * Builds the Loadout of a game from the exported files when its scene starts. load_weapons takes
 * the names from BKFR_LOADOUT or from candidate_weapons and hands those found in the table to
 * carry, which merges definition, info file and balance factors into one WeaponState. A
 * weapons.json that cannot be read yields an empty Loadout, while a bad info.json or balance.json
 * leads to default values and a missing model drops just that weapon. add_weapon_systems must have
 * registered the systems for any of this to run.
 */
#include "src/combat/weapons.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/asset/asset_server.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "src/armory/loadout.hpp"
#include "src/combat/shots.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"

namespace brickfire::weapons {
namespace {

// Also the floor for a reload speed factor, which divides the reload time: a factor of 0 would
// make that time infinite and a negative one would make it negative.
constexpr float shortest_clip = 0.05f;  // s; a clip length at or below this counts as none
constexpr float default_fire_interval = 0.3f;
constexpr float default_reload_time = 1.5f;
constexpr float default_head_coef = 1.4f;
// candidate_weapons writes to the first six names without a bounds check, so default_weapons must
// keep at least this many entries.
constexpr size_t equip_slots = 6;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::weapons"); }

// The length of `clip` when it is longer than the shortest clip.
std::optional<float> clip_length(const std::map<std::string, float>& animations, const std::string& clip) {
    const auto found = animations.find(clip);
    // Written as a negated "greater than" so that a NaN length counts as none too.
    if (found == animations.end() || !(found->second > shortest_clip)) return std::nullopt;
    return found->second;
}

bool file_exists(const std::filesystem::path& path) {
    // The overload with an error code does not throw for a file system error; such a path counts
    // as missing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// `base / name` for a name that comes from the data; a name that would leave its folder or name
// several is refused with a warning and counts as missing.
std::optional<std::filesystem::path> data_path(const std::filesystem::path& base, std::string_view name,
                                               std::string_view file, std::string_view key) {
    auto path = engine::join_plain(base, name);
    if (!path) logger()->warn("{}: {} \"{}\" is not a plain file name; ignored", file, key, name);
    return path;
}

// Number 12 looks up "Rocket_12" and needs rockets/Rocket_12/rocket.gltf on disk. The table is
// read anew for each bazooka. None does not stop carry: the weapon is still carried, with no
// rocket set.
std::optional<RocketDef> find_rocket(const std::filesystem::path& data, int32_t number) {
    const std::string name = fmt::format("Rocket_{}", number);
    const engine::Result<std::string> text = engine::read_file(data / "rockets" / "rockets.json");
    if (!text) return std::nullopt;
    engine::Result<RocketTable> rockets = read_rocket_defs(*text);
    if (!rockets) return std::nullopt;
    const auto found = rockets->find(name);
    if (found == rockets->end()) return std::nullopt;
    const std::string model = "rockets/" + name + "/rocket.gltf";
    if (!file_exists(data / model)) {
        logger()->warn("{} model not exported (run export_rockets.py)", name);
        return std::nullopt;
    }
    RocketDef rocket = found->second;
    rocket.model = model;
    return rocket;
}

// A weapon of the table as the player carries it, or none when its model was not exported.
std::optional<WeaponState> carry(const std::string& name, const WeaponDef& def, const HeadCoefs& coefficients,
                                 const std::filesystem::path& data, engine::asset::AssetServer& server) {
    const auto folder = data_path(data / "weapons", name, "weapons.json", "weapon");
    if (!folder || !file_exists(*folder / "weapon.gltf")) return std::nullopt;
    const engine::Result<std::string> text = engine::read_file(*folder / "info.json");
    // A missing or invalid info.json is not fatal: the empty record gives default times, no sounds
    // and no clip names below.
    engine::Result<WeaponInfo> read = text ? read_weapon_info(*text) : engine::Result<WeaponInfo>(WeaponInfo{});
    const WeaponInfo info = read ? std::move(*read) : WeaponInfo{};

    WeaponState weapon;
    weapon.name = name;
    weapon.def = def;
    // A negative clip would reload for ever and a negative pellet count drain the reserve.
    weapon.def.ammo_in_clip = std::max(def.ammo_in_clip, 0);
    weapon.def.max_ammo = std::max(def.max_ammo, 0);
    weapon.def.count_shots = std::max(def.count_shots, 0);
    weapon.clip_names = info.clips;
    weapon.shot_sides = info.shot_sides;
    weapon.loading = clip_length(info.animations, "Loading");
    // "Shoot" wins over "Shoot1", but only when it is long enough: with "Shoot" at 0.04 and
    // "Shoot1" at 0.2 the interval is 0.2, and with neither it is 0.3.
    weapon.fire_interval = clip_length(info.animations, "Shoot")
                               .value_or(clip_length(info.animations, "Shoot1").value_or(default_fire_interval));
    // Must be set before the next line divides by it; it is above 0.05 or exactly 1, so a 2 s clip
    // at factor 1.25 reloads in 1.6 s.
    weapon.reload_speed = reload_speed_factor(coefficients, name);
    weapon.reload_time = clip_length(info.animations, "Reload").value_or(default_reload_time) / weapon.reload_speed;
    // Uses the clamped copy in weapon.def, not def. The first clip comes out of max_ammo: 30 per
    // clip and 120 in all leave a reserve of 90, while a max_ammo of 20 still gives a full clip of
    // 30 and a reserve of 0.
    weapon.clip = weapon.def.is_melee != 0 ? 0 : weapon.def.ammo_in_clip;
    weapon.reserve = std::max(weapon.def.max_ammo - weapon.clip, 0);
    weapon.head_coef = head_factor(coefficients, name);
    if (def.bazooka != 0) weapon.rocket = find_rocket(data, def.rocket_num);
    const std::string info_file = "weapons/" + name + "/info.json";
    for (const auto& [key, file] : info.sounds) {
        // The joined path serves only as a check; the server gets a path that starts at "weapons/"
        // instead of the data folder. A refused name skips this one sound.
        if (data_path(*folder, file, info_file, "sound " + key)) {
            weapon.sounds[key] = server.load<engine::audio::AudioClip>("weapons/" + name + "/" + file);
        }
    }
    return weapon;
}

// The pieces of `text` between commas, untrimmed, empty ones kept.
std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        // At the last piece comma is npos, so the count exceeds what is left and substr stops at
        // the end of the text. "a,,b" gives "a", "" and "b"; an empty text gives one empty piece.
        pieces.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return pieces;
        start = comma + 1;
    }
}

}  // namespace

// "Weapon61" gives "61", and a name without the prefix comes back unchanged. The result is a view
// into the caller's text and must not outlive it.
std::string_view weapon_number_key(std::string_view name) {
    constexpr std::string_view prefix = "Weapon";
    while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    return name;
}

float reload_speed_factor(const HeadCoefs& coefficients, std::string_view name) {
    // The map compares plain std::string keys and cannot search by string_view, hence the copy.
    const auto found = coefficients.reload_speed.find(std::string(weapon_number_key(name)));
    return found != coefficients.reload_speed.end() && found->second > shortest_clip ? found->second : 1.0f;
}

float head_factor(const HeadCoefs& coefficients, std::string_view name) {
    const auto found = coefficients.head.find(std::string(weapon_number_key(name)));
    // A weapon's own entry decides even when it is low: 0.8 is raised to 1 and does not fall
    // through to head_default.
    if (found != coefficients.head.end()) return std::max(found->second, 1.0f);
    if (coefficients.head_default) return std::max(*coefficients.head_default, 1.0f);
    return default_head_coef;
}

std::vector<std::string> candidate_weapons(const std::map<int32_t, std::string>& equipped, const WeaponTable& table) {
    std::vector<std::string> names(std::begin(default_weapons), std::end(default_weapons));
    for (size_t slot = 1; slot <= equip_slots; ++slot) {
        const auto found = equipped.find(static_cast<int32_t>(slot));
        if (found != equipped.end() && table.contains(found->second)) names[slot - 1] = found->second;
    }
    // Cuts the built-in list back to the six slots; the loop below appends what they lack. With
    // "Weapon2" saved in slot 1, the six start with "Weapon2", and "Weapon3", "Weapon11" and
    // "Weapon75" follow, so "Weapon2" is not listed again. A weapon saved in two slots stays in
    // both.
    names.resize(equip_slots);
    const std::vector<std::string> slots = names;
    for (std::string_view name : default_weapons) {
        if (std::find(slots.begin(), slots.end(), name) == slots.end()) names.emplace_back(name);
    }
    return names;
}

void load_weapons(engine::Sys& sys) {
    const std::filesystem::path data = sys.res<DataDir>().path;
    const std::filesystem::path folder = data / "weapons";
    const engine::Result<std::string> text = engine::read_file(folder / "weapons.json");
    const engine::Result<WeaponTable> table =
        text ? read_weapon_defs(*text) : engine::Result<WeaponTable>(engine::Error{text.error()});
    if (!table) {
        logger()->error("weapons.json: {} (run export_weapons.py)", table.error());
        // Systems that ask for the resource still find one, with no weapons in it; current is 0
        // even then, so an index check is needed before use.
        sys.commands().insert_resource(Loadout{});
        return;
    }
    logger()->info("{} weapon definitions", table->size());
    const engine::Result<std::string> balance = engine::read_file(folder / "balance.json");
    // Without a usable balance file every weapon gets headshot factor 1.4 and reload speed 1.
    engine::Result<HeadCoefs> coefs = balance ? read_head_coefs(*balance) : engine::Result<HeadCoefs>(HeadCoefs{});
    const HeadCoefs coefficients = coefs ? std::move(*coefs) : HeadCoefs{};

    const std::optional<std::string> chosen = env::get("BKFR_LOADOUT");
    // Pieces are looked up untrimmed: in "Weapon3, Weapon1" the second name starts with a space
    // and does not match "Weapon1".
    const std::vector<std::string> names =
        chosen ? split_commas(*chosen) : candidate_weapons(armory::load_loadout().equipped, *table);
    auto& server = sys.res_mut<engine::asset::AssetServer>();
    Loadout loadout;
    for (const std::string& name : names) {
        const auto def = table->find(name);
        // A skipped name leaves no gap, so later weapons move up and an index in the loadout need
        // not match the equip slot.
        if (def == table->end()) continue;
        if (auto weapon = carry(name, def->second, coefficients, data, server)) {
            loadout.weapons.push_back(std::move(*weapon));
        }
    }
    // The views point into loadout.weapons, so they must be used before loadout is moved into the
    // resource.
    std::vector<std::string_view> loaded;
    for (const WeaponState& weapon : loadout.weapons) loaded.push_back(weapon.name);
    logger()->info("loadout: {}", fmt::join(loaded, ", "));
    sys.commands().insert_resource(std::move(loadout));
}

void add_weapon_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Startup>(world, BKFR_SYSTEM(load_weapons));
    scene::add_scene_systems<scene::Update>(world, BKFR_SYSTEM(fire_weapon));
}

}  // namespace brickfire::weapons
