#pragma once
// The exported weapon tables as the player's weapons read them: the weapon definitions of
// weapons/weapons.json, a weapon model's weapons/<weapon>/info.json, the rockets of
// rockets/rockets.json and the headshot and reload factors of weapons/balance.json.
//
// Every reader takes a file's whole text and gives the record or the reason it failed; one bad
// value fails the whole file. Flags are JSON integers (0 false, anything else true), never
// true/false; keys of no field are skipped; a field given twice fails its record; a table's
// repeated name keeps the later entry.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::weapons {

struct UnityVec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const UnityVec2&) const = default;
};

struct UnityVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const UnityVec3&) const = default;
};

// One weapon of weapons/weapons.json; every key is optional.
struct WeaponDef {
    int32_t category_nabor = 0;  // 1 Primary, 2 Backup, 3 Melee, 4 Special, 5 Sniper, 6 Heavy
    int32_t ammo_in_clip = 0;
    int32_t initial_ammo = 0;
    int32_t max_ammo = 0;
    int32_t is_melee = 0;
    int32_t is_shot_gun = 0;
    int32_t bazooka = 0;
    int32_t railgun = 0;
    int32_t freezer = 0;
    int32_t is_slowdown = 0;
    float slowdown_coeff = 0.0f;  // speed factor of a slowed bot
    float slowdown_time = 0.0f;   // s
    int32_t is_zooming = 0;
    float field_of_view_zomm = 0.0f;  // degrees while zoomed
    float speed_modifier = 0.0f;
    float tek_koof = 0.0f;      // base spread, degrees
    float up_koof_fire = 0.0f;  // bloom per shot, degrees
    float down_koof = 0.0f;     // bloom removed per second, degrees
    float radius_round_melee = 0.0f;
    int32_t is_round_melee = 0;
    int32_t is_double_shot = 0;
    float shoot_distance_if_zoom = 0.0f;
    int32_t count_shots = 0;  // pellets of a shotgun
    int32_t rocket_num = 0;
    float bazooka_explosion_radius = 0.0f;
    float bazooka_explosion_radius_self = 0.0f;
    float bazooka_impulse_radius = 0.0f;
    float impulse_force_self = 0.0f;
    std::vector<float> damage_by_tier;
    UnityVec2 damage_range;  // percent bounds of the per-pellet damage bonus
    UnityVec3 gun_position;  // the first-person model relative to the camera
    bool operator==(const WeaponDef&) const = default;
};

// weapons/<weapon>/info.json; every key is optional.
struct WeaponInfo {
    std::vector<std::string> clips;                 // animation names, in the model's order
    std::map<std::string, std::string> sounds;      // "shoot", "reload", ... -> file in the weapon folder
    std::map<std::string, float> animations;        // clip name -> length, s
    std::map<std::string, std::string> shot_sides;  // clip name -> "left" or "right"
    bool operator==(const WeaponInfo&) const = default;
};

// One rocket of rockets/rockets.json; every key is optional.
struct RocketDef {
    float start_force = 0.0f;
    int32_t use_gravity = 0;
    float life_time = 0.0f;  // s; not positive: 5 s
    int32_t dont_do_self_damage = 0;
    std::string model;  // not read: the loader sets the model's path
    bool operator==(const RocketDef&) const = default;
};

// The headshot and reload factors of weapons/balance.json; the rest of the file is skipped.
struct HeadCoefs {
    std::map<std::string, float> head;          // weapon number ("61") -> headshot factor
    std::optional<float> head_default;          // null: absent
    std::map<std::string, float> reload_speed;  // weapon number -> reload speed factor
    bool operator==(const HeadCoefs&) const = default;
};

void describe(json::Fields<UnityVec2>& f);
void describe(json::Fields<UnityVec3>& f);
void describe(json::Fields<WeaponDef>& f);
void describe(json::Fields<WeaponInfo>& f);
void describe(json::Fields<RocketDef>& f);
void describe(json::Fields<HeadCoefs>& f);

using WeaponTable = std::map<std::string, WeaponDef>;
using RocketTable = std::map<std::string, RocketDef>;

// The readers; a failure's reason names the place ("... at line 3 column 7").
engine::Result<WeaponTable> read_weapon_defs(std::string_view text);
engine::Result<WeaponInfo> read_weapon_info(std::string_view text);
engine::Result<RocketTable> read_rocket_defs(std::string_view text);
engine::Result<HeadCoefs> read_head_coefs(std::string_view text);

}  // namespace brickfire::weapons
