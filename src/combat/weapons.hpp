#pragma once
// The weapons the player carries in a game: which ones (BKFR_LOADOUT, else the built-in list with
// the saved equipment in its first six places), their data read when the scene starts, and the
// registration of the weapon systems.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/system.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"
#include "src/combat/sound.hpp"
#include "src/combat/weapon_data.hpp"

namespace brickfire::weapons {

// One carried weapon.
struct WeaponState {
    std::string name;  // "Weapon61": the folder weapons/<name>
    WeaponDef def;
    std::vector<std::string> clip_names;  // the model's animations by index
    std::optional<RocketDef> rocket;      // bazookas whose rocket was found
    std::optional<float> loading;         // s of the "Loading" clip, when longer than 0.05
    std::map<std::string, std::string> shot_sides;
    std::map<std::string, sound::ClipHandle> sounds;  // "shoot", "reload", "empty", ...
    float fire_interval = 0.3f;                       // s between shots
    float reload_time = 1.5f;                         // s
    int32_t clip = 0;                                 // rounds in the clip
    int32_t reserve = 0;                              // rounds in reserve
    float bloom = 0.0f;                               // degrees of extra spread from firing
    float head_coef = 1.4f;                           // headshot damage factor
    float reload_speed = 1.0f;                        // also the "Reload" clip's playback speed
};

// The carried weapons of a game and the timers the weapon systems share.
struct Loadout {
    std::vector<WeaponState> weapons;  // in carrying order
    size_t current = 0;                // index into `weapons`; check it against the length
    std::optional<engine::ecs::Entity> view_model;
    std::optional<std::string> anim_request;  // "Shoot", "Reload" or "Loading"
    float cooldown = 0.0f;                    // s until the current weapon may fire
    float reload_timer = 0.0f;                // s until the running reload completes; 0: none
    float shot_pulse = 0.0f;                  // 1 at each shot, falling at 6 per second
    float raise = 0.0f;                       // degrees of switch-in tilt
    bool shot_toggle = false;                 // alternates "Shoot1" and "Shoot2"
    std::vector<float> flash_x;               // sideways position of each flash point
    std::optional<glm::vec3> muzzle_offset;   // the muzzle in camera space
};

// The built-in weapons in carrying order; the first six are the equip slots 1 to 6.
inline constexpr std::string_view default_weapons[] = {"Weapon3",  "Weapon1", "Weapon9",  "Weapon5", "Weapon61",
                                                       "Weapon50", "Weapon2", "Weapon11", "Weapon75"};

// The name without every leading "Weapon": the key of the balance file's weapon maps.
std::string_view weapon_number_key(std::string_view name);

// The reload speed factor of `name`: its "reload_speed" entry when above 0.05, else 1.
float reload_speed_factor(const HeadCoefs& coefficients, std::string_view name);

// The headshot factor of `name`: its "head" entry, else "head_default", at least 1; 1.4 without.
float head_factor(const HeadCoefs& coefficients, std::string_view name);

// The names to load without BKFR_LOADOUT: the built-in list with the saved equipment (slot to
// weapon name) in its first six places where `table` knows the weapon, then the rest of the
// built-in list that is not among those six.
std::vector<std::string> candidate_weapons(const std::map<int32_t, std::string>& equipped, const WeaponTable& table);

// Scene Startup: reads the weapon files and inserts the game's Loadout.
void load_weapons(engine::Sys& sys);

// The weapon systems of a game scene, in their schedules.
void add_weapon_systems(engine::ecs::World& world);

}  // namespace brickfire::weapons
