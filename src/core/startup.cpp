/*
 * Works out where the game data lies, which scene to open and how the window looks, using
 * environment switches, the first command-line argument and the disk. `data_dir` gathers inputs
 * and leaves the text work to `data_dir_from`, which reads no switch itself. `choose_start_state`
 * prefers a usable argument and otherwise falls back to `state_without_argument`, which depends on
 * `list_maps`. Folder and file queries use the error-code overloads, so a failed query turns into
 * an empty or false result instead of an exception.
 */
#include "src/core/startup.hpp"

#include <algorithm>
#include <limits>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/base/utf8.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_dir.hpp"
#include "src/import/game_check.hpp"

namespace brickfire::startup {

namespace {

std::optional<std::filesystem::path> working_dir() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::nullopt : std::optional(path);
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

scene::AppState state_without_argument(const std::filesystem::path& data_dir,
                                       const std::function<bool()>& game_changed) {
    // The map check comes first: without a playable map even a BKFR_AUTOSHOT run lands in Setup.
    if (list_maps(data_dir).empty()) {
        return scene::Setup{};
    }
    if (env::is_set("BKFR_AUTOSHOT")) {
        return scene::Menu{};
    }
    return game_changed() ? scene::AppState(scene::Setup{}) : scene::AppState(scene::Menu{});
}

std::optional<uint32_t> parse_u32(std::string_view text) {
    const std::optional<uint64_t> value = setup::parse_u64_decimal(text);
    // 4294967295 passes; 4294967296 is refused here because the cast below would wrap it to 0.
    if (!value || *value > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

}  // namespace

std::string data_dir_from(const std::optional<std::string>& data_switch, const std::filesystem::path& exporter,
                          const std::optional<std::filesystem::path>& working_dir) {
    const std::string text = data_switch ? *data_switch : engine::lossy_utf8((exporter / "private/export").string());
    // An empty text is returned unchanged, which also guarantees that `front` below has a
    // character to read.
    if (text.empty()) {
        return text;
    }
    if (!working_dir && text.front() != '/') {
        return text;
    }
    return engine::lossy_utf8(setup::absolute_lexically(text, working_dir));
}

std::string data_dir() {
    const std::optional<std::string> data_switch = env::get("BKFR_DATA");
    // The empty path is a placeholder: `data_dir_from` ignores the exporter folder when BKFR_DATA
    // has a value, so `exporter_dir` is not called then.
    return data_dir_from(data_switch, data_switch ? std::filesystem::path() : setup::exporter_dir(), working_dir());
}

std::optional<std::string> playable_map_name(const std::filesystem::directory_entry& entry) {
    if (!path_exists(entry.path() / "map.gltf") || !path_exists(entry.path() / "navmesh.json")) {
        return std::nullopt;
    }
    std::string name = entry.path().filename().string();
    // The prefix test is case-sensitive: "lobby_2" is dropped while "Lobby" is kept.
    if (!engine::is_valid_utf8(name) || (name.size() >= 5 && name.starts_with("lobby"))) {
        return std::nullopt;
    }
    return name;
}

std::vector<std::string> list_maps(const std::filesystem::path& data_dir) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(data_dir / "maps", error);
    // A failed open or step sets `error` and ends the loop; names found before a failed step are
    // still returned.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (std::optional<std::string> name = playable_map_name(*it)) {
            names.push_back(std::move(*name));
        }
    }
    // The order of a directory listing is unspecified, so the sort is what makes the result
    // repeatable.
    std::stable_sort(names.begin(), names.end());
    return names;
}

scene::AppState choose_start_state(const std::optional<std::string>& first_argument,
                                   const std::filesystem::path& data_dir, const std::function<bool()>& game_changed) {
    // Invalid UTF-8 skips this block without a log line, while a name that is not a plain
    // component is logged below.
    if (first_argument && engine::is_valid_utf8(*first_argument)) {
        if (*first_argument == "--setup") {
            return scene::Setup{};
        }
        // The name becomes a folder under the data folder: nothing else may reach outside it.
        if (engine::is_plain_component(*first_argument)) {
            // Nothing here checks the name against `list_maps`, so the Game state may name a
            // folder that does not exist.
            return scene::Game{*first_argument, env::get("BKFR_MODE"), env::is_set("BKFR_NOBOTS")};
        }
        engine::log::get("brickfire::startup")
            ->error("the map name \"{}\" on the command line is not a plain folder name; starting without it",
                    *first_argument);
    }
    return state_without_argument(data_dir, game_changed);
}

std::optional<glm::uvec2> parse_resolution(std::string_view text) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    // "1280x720" is cut at index 4 into "1280" and "720"; a second "x" would stay in the height
    // text.
    const std::optional<uint32_t> width = parse_u32(text.substr(0, x));
    const std::optional<uint32_t> height = parse_u32(text.substr(x + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return glm::uvec2(*width, *height);
}

engine::window::Window primary_window() {
    engine::window::Window window;
    window.title = "Brickfire (Desktop)";
    window.physical_size = {1280, 720};
    if (const std::optional<std::string> resolution = env::get("BKFR_RES")) {
        window.decorations = false;
        // A BKFR_RES that does not parse still removes the decorations, but keeps 1280 by 720 and
        // leaves the scale factor alone.
        if (const std::optional<glm::uvec2> size = parse_resolution(*resolution)) {
            window.physical_size = *size;
            window.scale_factor_override = 1.0f;
        }
        // Compares the raw text, so "+1920x1080" yields the same size but does not switch to
        // fullscreen.
        if (*resolution == "1920x1080") {
            window.mode = engine::window::WindowMode::BorderlessFullscreen;
            window.monitor = 1;
        }
    }
    if (env::is_set("BKFR_AUTOSHOT")) {
        window.focused = false;
        window.level = engine::window::WindowLevel::AlwaysOnBottom;
    }
    return window;
}

}  // namespace brickfire::startup
