/*
 * Answers a fresh press of F10 with a request for a game start that names nothing; without a key
 * resource it does nothing.
 */
#include "src/match/pause.hpp"

#include <optional>

#include "engine/window/input.hpp"
#include "src/core/app_state.hpp"

namespace brickfire::pause {

void relaunch_hotkey(engine::Sys& sys) {
    const auto* keys = sys.resource<engine::window::ButtonInput<engine::window::KeyCode>>();
    if (keys != nullptr && keys->just_pressed(engine::window::KeyCode::F10)) {
        scene::request_game_start(std::nullopt, false, std::nullopt);
    }
}

}  // namespace brickfire::pause
