#pragma once
// The game's sound bank and its short sounds: the exported sound index read once per run, the
// pick of a clip by key and number, one-shot playback, and the lobby's button clicks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/ecs/commands.hpp"

namespace brickfire::sound {

using ClipHandle = engine::asset::Handle<engine::audio::AudioClip>;

// Every sound of the index by key "category/sound", each with its clips in file order.
// Built once at start-up; lives for the whole run.
struct SoundBank {
    std::unordered_map<std::string, std::vector<ClipHandle>> sounds;
};

// The clip at `n` modulo the key's list length; none when the key is missing or has no clips.
std::optional<ClipHandle> pick_sound(const SoundBank& bank, std::string_view key, uint64_t n);

// Spawns a one-shot player of `clip` that despawns when the sound ends, at `volume` times the
// effects volume of this moment. With a position it is spatial, heard from there with
// `spatial_scale` on all three axes. No clip: nothing happens.
void play_sound(engine::ecs::Commands& commands, const std::optional<ClipHandle>& clip,
                std::optional<glm::vec3> position, float volume, float spatial_scale);

// The bank of an index file's text: keys of categories and sounds joined by "/", each clip
// requested through `load` with "sounds/{path}". Text that is not an object of objects of lists
// of texts gives an empty bank.
SoundBank read_sound_index(std::string_view text, const std::function<ClipHandle(const std::string&)>& load);

// Engine Startup, once per run: reads "sounds/index.json" of the data folder into SoundBank
// (empty, silently, when the file is missing or malformed).
void load_sound_index(engine::Sys& sys);

// The sound key of a click on the lobby node `node_name` ("ui/Click" for any other node).
std::string_view lobby_click_key(std::string_view node_name);

// Scene PostStartup: puts the sound listener, ears 0.15 m left and right, on the single
// PlayerCamera entity; with none or several the run is skipped with a warning.
void add_spatial_listener(engine::Sys& sys);

// Scene Update: the player's own sounds: jumps and landings, footsteps, damage (at most one every
// 0.3 s), death, and the weapon switch. The first frame only takes note of the state.
void player_sounds(engine::Sys& sys);

// The game scene's sound registration: add_spatial_listener in the scene PostStartup,
// player_sounds in the scene Update.
void build_sound_plugin(engine::ecs::World& world);

// Engine Update, after the scene Update: plays the click sound of every NguiClick of the frame.
// Without a SoundBank it does nothing and leaves the clicks unread.
void lobby_button_sounds(engine::Sys& sys);

// The application-wide sound systems, which no scene switch removes: load_sound_index at
// Startup, then lobby_button_sounds in Update after the scene's Update.
void sound_plugin(engine::app::App& app);

}  // namespace brickfire::sound
