#pragma once
// The player's options, stored as settings.json in the configuration folder, and the
// process-wide sound-effect volume derived from them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/base/result.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::settings {

enum class AntiAliasing : uint8_t { Off, Msaa, Fxaa, Smaa, Taa };

std::span<const std::string_view> enum_names(AntiAliasing);

// The player's options. No ranges are enforced here: whoever uses a value bounds it.
struct Settings {
    float music = 0.8f;        // music volume, 0 to 1
    float sfx = 0.8f;          // sound-effect volume, 0 to 1
    float sensitivity = 0.5f;  // mouse-look sensitivity, 0 to 1
    float fov = 80.0f;         // vertical field of view of the player camera, degrees
    bool invert_y = false;
    bool music_on = true;
    bool sfx_on = true;
    bool bloom = true;
    bool motion_blur = false;
    bool chromatic_aberration = true;
    bool ambient_occlusion = true;
    AntiAliasing anti_aliasing = AntiAliasing::Smaa;
    bool vsync = true;
    uint32_t fps_limit = 0;  // frames per second; 0 means no cap
    bool operator==(const Settings&) const = default;
};

void describe(json::Fields<Settings>& f);

// settings.json read anew, with the BKFR_GFX preset applied. A missing, unreadable or invalid
// file gives the defaults, silently.
Settings load_settings();

// The settings file's text parsed as a whole: none when it is not a valid settings object.
std::optional<Settings> parse_settings(std::string_view text);

// Applies the BKFR_GFX preset ("on" or "off", exact case) to `settings`.
void apply_graphics_preset(Settings& settings);

// Replaces settings.json atomically with the whole record; a failure keeps the old file and is
// logged as a warning.
void save_settings(const Settings& settings);

// Replaces the file at `path` with `text` atomically, creating its folder first (a failure there
// shows in the write). On failure the old file stays and the reason is given.
engine::Status replace_config_file(const std::filesystem::path& path, std::string_view text);

// The sound-effect volume the settings give: `sfx` (0 when sound effects are off), within 0..1.
float sfx_volume_of(const Settings& settings);

// The process-wide factor of every sound effect's volume; 1.0 until start-up sets it.
// Read and written from any thread.
float sfx_volume();
void set_sfx_volume(float volume);

}  // namespace brickfire::settings
