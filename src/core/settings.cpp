/*
 * Loads, saves and adjusts the player's options and holds the sound-effect volume for the whole
 * process. Reading goes from the file's text through parse_settings to a record, on which the
 * environment's graphics preset is then laid; saving writes the whole record back. The volume is
 * kept apart from the record, so a changed option is heard only after sfx_volume_of has been
 * passed on to set_sfx_volume.
 */
#include "src/core/settings.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "src/core/config_dir.hpp"
#include "src/core/env.hpp"
#include "src/core/json_writer.hpp"

namespace brickfire::settings {

namespace {

// Listed in the order of the enumerators, so change both together: Smaa has the value 3 and is
// entry 3 here.
constexpr std::array<std::string_view, 5> anti_aliasing_names = {"Off", "Msaa", "Fxaa", "Smaa", "Taa"};

std::atomic<float> sfx_volume_value{1.0f};

}  // namespace

// The argument only selects the overload for this enum; its value is not used.
std::span<const std::string_view> enum_names(AntiAliasing) { return anti_aliasing_names; }

// Reading and writing both go by this list, so a new option needs a line here besides its member.
// The strings are the keys in players' existing files, and renaming one cuts it off from the
// stored value.
void describe(json::Fields<Settings>& f) {
    f.name = "Settings";
    f.field("music", &Settings::music, json::defaulted);
    f.field("sfx", &Settings::sfx, json::defaulted);
    f.field("sensitivity", &Settings::sensitivity, json::defaulted);
    f.field("fov", &Settings::fov, json::defaulted);
    f.field("invert_y", &Settings::invert_y, json::defaulted);
    f.field("music_on", &Settings::music_on, json::defaulted);
    f.field("sfx_on", &Settings::sfx_on, json::defaulted);
    f.field("bloom", &Settings::bloom, json::defaulted);
    f.field("motion_blur", &Settings::motion_blur, json::defaulted);
    f.field("chromatic_aberration", &Settings::chromatic_aberration, json::defaulted);
    f.field("ambient_occlusion", &Settings::ambient_occlusion, json::defaulted);
    f.field("anti_aliasing", &Settings::anti_aliasing, json::defaulted);
    f.field("vsync", &Settings::vsync, json::defaulted);
    f.field("fps_limit", &Settings::fps_limit, json::defaulted);
}

std::optional<Settings> parse_settings(std::string_view text) {
    // The file holds one object; the record reader's array form is not a settings file.
    const size_t start = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to look at, so npos is tested before indexing.
    if (start == std::string_view::npos || text[start] != '{') {
        return std::nullopt;
    }
    engine::Result<Settings> settings = json::read<Settings>(text);
    return settings ? std::optional<Settings>(*settings) : std::nullopt;
}

void apply_graphics_preset(Settings& settings) {
    const std::optional<std::string> preset = env::get("BKFR_GFX");
    // An unset variable equals neither text and changes nothing, as does "ON". "on" leaves motion
    // blur as the player chose it, while "off" also turns it off.
    if (preset == "on") {
        settings.bloom = settings.chromatic_aberration = settings.ambient_occlusion = true;
        settings.anti_aliasing = AntiAliasing::Smaa;
    } else if (preset == "off") {
        settings.bloom = settings.motion_blur = settings.chromatic_aberration = settings.ambient_occlusion = false;
        settings.anti_aliasing = AntiAliasing::Msaa;
    }
}

Settings load_settings() {
    Settings settings;
    if (engine::Result<std::string> text = engine::read_file(config_dir() / "settings.json")) {
        settings = parse_settings(*text).value_or(Settings{});
    }
    // Comes after the file so that the preset wins. The returned record contains it, so saving
    // that record also stores the preset's values.
    apply_graphics_preset(settings);
    return settings;
}

engine::Status replace_config_file(const std::filesystem::path& path, std::string_view text) {
    // Passing an error code keeps create_directories from throwing when the folder cannot be made.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return engine::write_file_atomic(path, text);
}

void save_settings(const Settings& settings) {
    const std::filesystem::path path = config_dir() / "settings.json";
    if (engine::Status written = replace_config_file(path, json::write(settings)); !written) {
        engine::log::get("brickfire::settings")
            ->warn("could not save settings to {}: {}", path.string(), written.error());
    }
}

float sfx_volume_of(const Settings& settings) {
    const float volume = settings.sfx_on ? settings.sfx : 0.0f;
    // Bounds hand-edited values: 1.5 becomes 1 and -0.2 becomes 0.
    return std::min(std::max(volume, 0.0f), 1.0f);
}

float sfx_volume() { return sfx_volume_value.load(std::memory_order_relaxed); }

// Stores the value as given; the range is kept by sfx_volume_of. Relaxed order is enough because
// the number stands alone and no other data is published with it.
void set_sfx_volume(float volume) { sfx_volume_value.store(volume, std::memory_order_relaxed); }

}  // namespace brickfire::settings
