#pragma once
// What start-up decides before the engine exists: the data folder, the playable maps, the first
// scene and the primary window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/window/window.hpp"
#include "src/core/app_state.hpp"

namespace brickfire::startup {

// The data folder as text: BKFR_DATA, else the exporter folder joined with "private/export",
// made absolute against the working folder without resolving anything (".." and links stay).
std::string data_dir();

// `data_dir` from its inputs: the BKFR_DATA value, the exporter folder and the working folder
// (none when it cannot be read; the path is then returned as it is).
std::string data_dir_from(const std::optional<std::string>& data_switch, const std::filesystem::path& exporter,
                          const std::optional<std::filesystem::path>& working_dir);

// The entry's name when it is a playable map: "map.gltf" and "navmesh.json" exist inside it,
// the name is valid UTF-8 and it is no lobby map (five bytes or more beginning with "lobby").
std::optional<std::string> playable_map_name(const std::filesystem::directory_entry& entry);

// The playable maps of the data folder's "maps" folder, in byte order; empty when it cannot be
// listed.
std::vector<std::string> list_maps(const std::filesystem::path& data_dir);

// The first scene. `first_argument` is the first command-line argument after the program name
// (raw bytes); `game_changed` asks the game import whether the installed game changed since the
// last import, and is only asked when there is no argument, maps exist and BKFR_AUTOSHOT is unset.
// An argument that is not valid text, or that is no plain folder name, counts as no argument.
scene::AppState choose_start_state(const std::optional<std::string>& first_argument,
                                   const std::filesystem::path& data_dir, const std::function<bool()>& game_changed);

// Width and height from "<width>x<height>": two decimal unsigned 32-bit numbers, each with an
// optional leading "+", cut at the first "x". None when the text does not parse.
std::optional<glm::uvec2> parse_resolution(std::string_view text);

// The primary window as BKFR_RES and BKFR_AUTOSHOT ask for it.
engine::window::Window primary_window();

}  // namespace brickfire::startup
