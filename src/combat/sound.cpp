/*
 * Reads an index of sound files into a bank of clip handles and plays clips from it as one-shot
 * entities. The bank is filled at start-up and afterwards only read. The playing systems pick a
 * clip by key and number and hand it to one shared spawning function, which accepts an empty pick,
 * so a missing sound ends in silence rather than an error. The player's sounds come from changes
 * between frames, so their system keeps the last state it saw in a system-local struct, while
 * lobby clicks arrive as events.
 */
#include "src/combat/sound.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "engine/app/time.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/audio/components.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/math/transform.hpp"
#include "src/combat/player.hpp"
#include "src/combat/player_camera.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/match/team_match.hpp"
#include "src/ui/ngui.hpp"

namespace brickfire::sound {
namespace {

using engine::audio::AudioClip;
using nlohmann::json;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::sound"); }

// The clip's asset path for the log, or a marker when it has none (made in code, or not loaded yet).
std::string clip_name(engine::ecs::World& world, const ClipHandle& clip) {
    const auto* clips = world.resource<engine::asset::Assets<AudioClip>>();
    const AudioClip* loaded = clips != nullptr ? clips->get(clip) : nullptr;
    return loaded != nullptr && !loaded->path.empty() ? loaded->path : "<no path>";
}

// An empty list passes; its key then enters the bank with no clips, which pick_sound treats like a
// missing key.
bool is_list_of_texts(const json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const json& item : value) {
        if (!item.is_string()) {
            return false;
        }
    }
    return true;
}

// True when `index` is an object of objects of lists of texts.
bool has_index_shape(const json& index) {
    if (!index.is_object()) {
        return false;
    }
    for (const auto& [category, sounds] : index.items()) {
        if (!sounds.is_object()) {
            return false;
        }
        for (const auto& [name, paths] : sounds.items()) {
            if (!is_list_of_texts(paths)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<ClipHandle> pick_sound(const SoundBank& bank, std::string_view key, uint64_t n) {
    const auto it = bank.sounds.find(std::string(key));
    // The empty test also keeps the modulo below from dividing by zero.
    if (it == bank.sounds.end() || it->second.empty()) {
        return std::nullopt;
    }
    // Any n is valid: with 5 clips, n = 48 gives 48 % 5 = 3, the fourth clip.
    return it->second[n % it->second.size()];
}

void play_sound(engine::ecs::Commands& commands, const std::optional<ClipHandle>& clip,
                std::optional<glm::vec3> position, float volume, float spatial_scale) {
    if (!clip) {
        return;
    }
    logger()->debug("sound {}", clip_name(commands.world(), *clip));
    engine::audio::PlaybackSettings settings;
    settings.mode = engine::audio::PlaybackMode::Despawn;
    settings.volume = volume * settings::sfx_volume();
    settings.spatial = position.has_value();
    settings.spatial_scale = glm::vec3(spatial_scale);
    const engine::ecs::Entity entity = commands.spawn(engine::audio::AudioPlayer{*clip}, settings);
    if (position) {
        // The global transform is inserted together with the local one, so the entity has its
        // world position from the start.
        const auto place = engine::math::Transform::from_translation(*position);
        commands.insert(entity, place);
        commands.insert(entity, engine::math::GlobalTransform::from(place));
    }
}

SoundBank read_sound_index(std::string_view text, const std::function<ClipHandle(const std::string&)>& load) {
    const json index = json::parse(text, nullptr, false);
    // The whole shape is checked before the first clip is requested, so a fault late in the index
    // causes no stray loads, and the get<std::string>() below can't meet another type.
    if (index.is_discarded() || !has_index_shape(index)) {
        return {};
    }
    SoundBank bank;
    for (const auto& [category, sounds] : index.items()) {
        for (const auto& [name, paths] : sounds.items()) {
            std::vector<ClipHandle> clips;
            for (const json& path : paths) {
                clips.push_back(load("sounds/" + path.get<std::string>()));
            }
            bank.sounds[category + "/" + name] = std::move(clips);
        }
    }
    return bank;
}

void load_sound_index(engine::Sys& sys) {
    const std::filesystem::path folder = sys.res<DataDir>().path;
    auto& server = sys.res_mut<engine::asset::AssetServer>();
    const engine::Result<std::string> text = engine::read_file(folder / "sounds" / "index.json");
    SoundBank bank;
    // After a failed read the empty bank is still inserted, so the systems find a SoundBank and
    // their picks come back empty.
    if (text) {
        bank = read_sound_index(*text, [&server](const std::string& path) { return server.load<AudioClip>(path); });
    }
    sys.commands().insert_resource(std::move(bank));
}

void add_spatial_listener(engine::Sys& sys) {
    const auto camera = sys.query<engine::ecs::With<combat::PlayerCamera>>().single();
    if (!camera) {
        throw std::runtime_error("the listener needs exactly one PlayerCamera entity");
    }
    sys.commands().insert(std::get<0>(*camera),
                          engine::audio::SpatialListener{{-0.15f, 0.0f, 0.0f}, {0.15f, 0.0f, 0.0f}});
}

void sound_plugin(engine::app::App& app) {
    app.add_systems<engine::app::Startup>(BKFR_SYSTEM(sound::load_sound_index));
    // Sees what the scene's Update systems did this frame (the clicks of the lobby's screens).
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(sound::lobby_button_sounds).after(&scene::run_scene_update));
}

namespace {

// What player_sounds remembers from frame to frame.
struct PlayerSoundState {
    std::optional<size_t> last_weapon;
    uint64_t random = 0;
    float previous_health = 0.0f;
    float step_timer = 0.0f;  // s until the next footstep
    bool was_grounded = false;
    // Set at the end of the first full pass; until then, differences from the zeroed fields mean
    // nothing and must not sound.
    bool initialised = false;
    float airborne = 0.0f;         // s since the body left the ground
    float damage_cooldown = 0.0f;  // s until a hit sounds again
};

constexpr float player_spatial_scale = 0.25f;

// The array order must match the order of the loadout's weapons: index 2 gives the melee key,
// index 6 or above the general one. The returned views point at string literals, so they stay
// valid.
std::string_view switch_sound(size_t index) {
    constexpr std::array<std::string_view, 6> keys = {
        "player/ChangeWeaponClip_Primary", "player/ChangeWeaponClip_Backup", "player/ChangeWeaponClip_Melee",
        "player/ChangeWeaponClip_Special", "player/ChangeWeaponClip_Sniper", "player/ChangeWeaponClip_Heavy"};
    return index < keys.size() ? keys[index] : "player/ChangeWeaponClip";
}

}  // namespace

void player_sounds(engine::Sys& sys) {
    const auto* bank = sys.resource<SoundBank>();
    const auto player = sys.query<combat::Player>().single();
    // Leaving here touches no state: timers stand still and the comparison values stay those of
    // the last full pass.
    if (bank == nullptr || !player) return;
    const combat::Player& body = std::get<1>(*player);
    auto& state = sys.local<PlayerSoundState>();
    const float dt = sys.res<engine::app::VirtualTime>().delta_secs();
    const auto play = [&](const std::optional<ClipHandle>& clip, float volume) {
        play_sound(sys.commands(), clip, std::nullopt, volume, player_spatial_scale);
    };
    const auto first = [&](std::string_view key) { return pick_sound(*bank, key, 0); };

    // These tests compare the body with was_grounded and airborne of the last pass, so they must
    // run before the block below overwrites both.
    if (state.initialised) {
        // The upward speed test separates a jump from walking off an edge, which leaves the ground
        // without a sound.
        if (state.was_grounded && !body.grounded && body.velocity.y > 1.0f) play(first("player/jumpAudio"), 0.8f);
        if (!state.was_grounded && body.grounded && state.airborne > 0.3f) play(first("player/jumpDownAudio"), 0.8f);
    }
    if (body.grounded) {
        state.airborne = 0.0f;
        state.was_grounded = true;
        const float speed = glm::length(glm::vec2(body.velocity.x, body.velocity.z));
        if (speed > 1.0f) {
            // The timer runs faster with speed, within limits: steps come about every 0.35 s at
            // speed 5, every 0.35 / 1.6 = 0.22 s from speed 8 up, and every 0.35 / 0.6 = 0.58 s at
            // speed 3 or less.
            state.step_timer -= std::clamp(speed / 5.0f, 0.6f, 1.6f) * dt;
            if (state.step_timer <= 0.0f) {
                state.step_timer = 0.35f;
                // A linear congruential step in wrapping 64-bit arithmetic. The low bits of such a
                // generator repeat in short cycles, so the pick drops the lowest 8: the first
                // state is 12345, and 12345 >> 8 = 48.
                state.random = state.random * 1103515245u + 12345u;
                play(pick_sound(*bank, "player/stepWalkAudioClips", state.random >> 8), 0.5f);
            }
        } else {
            // At zero the next step is already due, so one sounds as soon as the player sets off.
            state.step_timer = 0.0f;
        }
    } else {
        state.airborne += dt;
        state.was_grounded = false;
        state.step_timer = 0.0f;
    }
    if (const auto* vitals = sys.resource<combat::PlayerVitals>()) {
        state.damage_cooldown -= dt;
        // A drop of 0.01 or less in one frame is silent, and because previous_health follows the
        // health each frame, such small drops don't add up to a hit.
        if (state.initialised && vitals->health < state.previous_health - 0.01f) {
            if (vitals->health <= 0.0f) {
                play(first("player/deadPlayerSound"), 1.0f);
                if (!team_match::is_team_mode()) play(first("player/killedByMonster"), 1.0f);
            } else if (state.damage_cooldown <= 0.0f) {
                // A hit during the cooldown is dropped, not played late; the death sound above
                // ignores the cooldown.
                state.damage_cooldown = 0.3f;
                play(first("player/damagePlayerSound"), 0.9f);
            }
        }
        state.previous_health = vitals->health;
    }
    if (const auto* loadout = sys.resource<weapons::Loadout>()) {
        if (state.initialised && state.last_weapon && loadout->current != *state.last_weapon &&
            !loadout->weapons.empty()) {
            play(first(switch_sound(loadout->current)), 0.8f);
            // The switch sound needs only the index, but the weapon's own clip needs an existing
            // entry, hence the range check.
            if (loadout->current < loadout->weapons.size()) {
                const auto& sounds = loadout->weapons[loadout->current].sounds;
                const auto loading = sounds.find("loading");
                if (loading != sounds.end()) play(loading->second, 0.8f);
            }
        }
        state.last_weapon = loadout->current;
    }
    state.initialised = true;
}

void build_sound_plugin(engine::ecs::World& world) {
    scene::add_scene_systems<scene::PostStartup>(world, BKFR_SYSTEM(add_spatial_listener));
    scene::add_scene_systems<scene::Update>(world, BKFR_SYSTEM(player_sounds));
}

// The match is exact, case included: "BtnClan" finds its own key, while "btnclan" falls through to
// "ui/Click".
std::string_view lobby_click_key(std::string_view node_name) {
    static constexpr std::pair<std::string_view, std::string_view> kButtons[] = {
        {"BtnClan", "lobby/socialLobbyButtonSound"},      {"BtnArmory", "lobby/arsenalLobbyButtonSound"},
        {"BtnFriends", "lobby/friendsLobbyButtonSound"},  {"BtnSettings", "lobby/settingsLobbyButtonSound"},
        {"btn_Profile", "lobby/profileLobbyButtonSound"}, {"BtnLobby_Craft", "lobby/craftLobbyButtonSound"},
    };
    for (const auto& [node, key] : kButtons) {
        if (node == node_name) {
            return key;
        }
    }
    return "ui/Click";
}

void lobby_button_sounds(engine::Sys& sys) {
    const SoundBank* bank = sys.resource<SoundBank>();
    if (bank == nullptr) {
        return;
    }
    for (const ngui::NguiClick& click : sys.read<ngui::NguiClick>()) {
        std::optional<ClipHandle> clip = pick_sound(*bank, lobby_click_key(click.name), 0);
        if (!clip) {
            // Stands in for a button whose own key has no clip. If this one is missing too,
            // play_sound gets no clip and does nothing.
            clip = pick_sound(*bank, "ui/Click", 0);
        }
        play_sound(sys.commands(), clip, std::nullopt, 1.0f, 0.25f);
    }
}

}  // namespace brickfire::sound
