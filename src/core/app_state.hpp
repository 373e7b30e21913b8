#pragma once
// The scene to show, and the one process-wide slot where scene requests wait for the switch.

#include <optional>
#include <string>
#include <variant>

namespace brickfire::scene {

// The import screen.
struct Setup {
    bool operator==(const Setup&) const = default;
};
// The lobby.
struct Menu {
    bool operator==(const Menu&) const = default;
};
// A game on a map.
struct Game {
    std::string map;                  // folder name under the data folder's "maps"
    std::optional<std::string> mode;  // match mode ("teamfight", "Arena" ...), none for the default
    bool sandbox = false;             // play without bots
    bool operator==(const Game&) const = default;
};

using AppState = std::variant<Setup, Menu, Game>;

// The state as the switch logs it: "Setup", "Menu" or
// `Game { map: "a", mode: Some("teamfight"), sandbox: true }`.
std::string debug_text(const AppState& state);

// Stores `state` as the pending request, dropping any request not yet taken. Any thread.
void request_scene(AppState state);

// Takes the pending request out of the slot (the slot is then empty); none when there is none.
std::optional<AppState> take_scene_request();

// Logs "starting {} mode={} sandbox={}" and, unless BKFR_NO_RELAUNCH is set, requests a game on
// `map`, or the lobby when there is no map.
void request_game_start(std::optional<std::string> map, bool sandbox, std::optional<std::string> mode);

// A game start on `map` in the mode the current game runs in (BKFR_MODE, none when unset).
void restart_in_current_mode(std::string map, bool sandbox);

}  // namespace brickfire::scene
