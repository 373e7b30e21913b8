#pragma once
// The pause state of a game and the key that leaves a game for the lobby.

#include "engine/app/system.hpp"

namespace brickfire::pause {

// True while the pause panel or its settings page is open.
struct Paused {
    bool value = false;
};

// Scene Update: F10 requests the lobby.
void relaunch_hotkey(engine::Sys& sys);

}  // namespace brickfire::pause
